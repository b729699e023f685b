/*
 * Turns preset files into XML and back: read bounds the file and hands its bytes to parse, which
 * runs every check before the framework's parser sees the text; toText and writeText form the save
 * path, and writeText touches the target only once a complete copy exists beside it.
 */
#include "ui/PresetFiles.h"

#include "processor/SessionContainer.h"

#include <cmath>

std::unique_ptr<juce::XmlElement> PresetFiles::read (const juce::File& file, const PresetFormat& format)
{
    if (file.getFullPathName().isEmpty() || ! isReadablePresetFile (file))
        return {};

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return {};

    // Bounded again in case the file grew since it was measured.
    juce::MemoryBlock data;
    // Asking for one byte more than the limit lets an oversized file show up as too long instead
    // of being cut to a size that would pass.
    in.readIntoMemoryBlock (data, maxFileBytes + 1);

    if ((juce::int64) data.getSize() > maxFileBytes)
        return {};

    return parse (data.getData(), data.getSize(), format);
}

std::unique_ptr<juce::XmlElement> PresetFiles::parse (const void* data, size_t numBytes, const PresetFormat& format)
{
    if (data == nullptr || numBytes == 0 || numBytes > (size_t) maxFileBytes)
        return {};

    auto* text = static_cast<const char*> (data);

    if (numBytes >= 3 && juce::CharPointer_UTF8::isByteOrderMark (text))
    {
        // The three-byte UTF-8 byte-order mark is dropped, so the validity check and the parser
        // start at the first character.
        text += 3;
        numBytes -= 3;
    }

    // Invalid UTF-8 would let the framework's decoder read past the end of the text.
    if (numBytes == 0 || ! juce::CharPointer_UTF8::isValidString (text, (int) numBytes))
        return {};

    if (! SessionContainer::hasAcceptableStructure (text, numBytes))
        return {};

    // The framework's parser takes a root cut off inside its start tag for a whole element; a
    // file cut short must change nothing.
    const auto document = juce::String::fromUTF8 (text, (int) numBytes);

    // Trailing whitespace is ignored; a whole document ends with the root's closing '>'.
    if (! document.trimEnd().endsWithChar ('>'))
        return {};

    auto element = juce::parseXML (document);

    // A well-formed file of another format, such as a delay preset opened from the siren strip, is
    // refused by its root tag.
    if (element == nullptr || ! element->hasTagName (format.rootTag))
        return {};

    return element;
}

PresetFiles::AttributeWriter& PresetFiles::AttributeWriter::number (const char* name, float value)
{
    if (std::isfinite (value))
        element.setAttribute (name, (double) value);

    // Returning the writer lets a preset chain its attributes in one expression.
    return *this;
}

PresetFiles::AttributeWriter& PresetFiles::AttributeWriter::integer (const char* name, int value)
{
    element.setAttribute (name, value);
    return *this;
}

PresetFiles::AttributeWriter& PresetFiles::AttributeWriter::flag (const char* name, bool value)
{
    element.setAttribute (name, value ? 1 : 0);
    return *this;
}

juce::String PresetFiles::toText (const juce::XmlElement& element)
{
    juce::XmlElement::TextFormat textFormat;
    textFormat.lineWrapLength = 60;
    textFormat.newLineChars = "\r\n";
    return element.toString (textFormat);
}

bool PresetFiles::writeText (const juce::File& target, const juce::String& text)
{
    const auto folder = target.getParentDirectory();

    if (target.getFileName().isEmpty() || target.isDirectory() || ! folder.isDirectory())
        return false;

    // Hidden and without the preset extension, so no menu lists it while it is written.
    const auto temporary = folder.getChildFile (".preset-" + juce::Uuid().toString() + ".tmp");
    const auto numBytes = text.getNumBytesAsUTF8();
    bool complete = false;

    {
        // Scoped so the stream is closed before the file's size is measured and before it is
        // renamed.
        juce::FileOutputStream out (temporary);

        if (! out.openedOk())
            return false;

        complete = out.write (text.toRawUTF8(), numBytes);
        out.flush();
        complete = complete && out.getStatus().wasOk();
    }

    // The size on disk must equal the UTF-8 byte count, which catches a short write the stream did
    // not report.
    complete = complete && temporary.getSize() == (juce::int64) numBytes;

    if (complete && temporary.replaceFileIn (target))
        return true;

    temporary.deleteFile();
    return false;
}

juce::File PresetFiles::saveTarget (const juce::File& chosen, const PresetFormat& format)
{
    return chosen.withFileExtension (format.extension);
}

bool PresetFiles::saveNeedsConfirmation (const juce::File& chosen, const PresetFormat& format)
{
    return saveTarget (chosen, format).existsAsFile();
}

bool PresetFiles::remove (const juce::File& file)
{
    return file.getFullPathName().isNotEmpty() && file.deleteFile();
}

juce::String PresetFiles::nameOf (const juce::File& file)
{
    return file.getFileNameWithoutExtension();
}

juce::String PresetFiles::screenText (const juce::String& name)
{
    if (name.isEmpty())
        return "PRESET";

    // 14 characters plus ".." make 16, so a cut name is as wide as the longest whole one: a
    // 20-character name shows its first 14 and "..".
    return name.length() <= 16 ? name : name.substring (0, 14) + "..";
}
