/*
 * Wraps XML state into the framework's binary container and unwraps it defensively. Unwrapping
 * checks the header, bounds the text, requires valid UTF-8 and runs a light tag scan before
 * handing the text to the framework's parser. The scan counts open elements and refuses document
 * type declarations.
 */
#include "processor/SessionContainer.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <cstring>

void SessionContainer::wrap (const juce::XmlElement& document, juce::MemoryBlock& destination)
{
    juce::AudioProcessor::copyXmlToBinary (document, destination);
}

std::unique_ptr<juce::XmlElement> SessionContainer::unwrap (const void* data, int sizeInBytes)
{
    // The 8-byte header (magic, then length) must be followed by at least one byte of text, so
    // exactly 8 bytes is refused.
    if (data == nullptr || sizeInBytes <= 8)
        return {};

    const auto* bytes = static_cast<const char*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) != magic)
        return {};

    // Read as signed, so a stored length above the signed 32-bit maximum comes out negative and is
    // refused below.
    const auto statedLength = (juce::int32) juce::ByteOrder::littleEndianInt (bytes + 4);

    if (statedLength <= 0)
        return {};

    // An over-long length still parses what is there; the text ends at the first zero byte.
    const auto available = (size_t) juce::jmin (statedLength, sizeInBytes - 8);
    const auto* text = bytes + 8;
    const auto* end = static_cast<const char*> (std::memchr (text, 0, available));
    // For example, a stated length of 100 in 50 bytes of data gives 42 available bytes; a zero
    // byte at offset 10 of the text then gives a length of 10.
    const auto length = end != nullptr ? (size_t) (end - text) : available;

    // Invalid UTF-8 would let the framework's decoder read past the end of the text.
    if (length == 0 || ! juce::CharPointer_UTF8::isValidString (text, (int) length))
        return {};

    if (! hasAcceptableStructure (text, length))
        return {};

    return juce::parseXML (juce::String::fromUTF8 (text, (int) length));
}

bool SessionContainer::hasAcceptableStructure (const char* text, size_t length)
{
    const auto startsWith = [text, length] (size_t at, const char* token)
    {
        const auto n = std::strlen (token);
        return at + n <= length && std::memcmp (text + at, token, n) == 0;
    };

    // Returns the index just past the token, or the length when it is absent, which ends the scan.
    const auto skipPast = [text, length] (size_t from, const char* token) -> size_t
    {
        const auto n = std::strlen (token);

        for (size_t i = from; i + n <= length; ++i)
            if (std::memcmp (text + i, token, n) == 0)
                return i + n;

        return length;
    };

    int depth = 0;
    size_t i = 0;

    while (i < length)
    {
        if (text[i] != '<')
        {
            ++i;
            continue;
        }

        if (startsWith (i, "<!--"))
        {
            i = skipPast (i + 4, "-->");
        }
        else if (startsWith (i, "<![CDATA["))
        {
            i = skipPast (i + 9, "]]>");
        }
        else if (startsWith (i, "<!"))
        {
            // A document type: its entities expand recursively in the framework's parser.
            return false;
        }
        else if (startsWith (i, "<?"))
        {
            // Processing instructions, the XML declaration among them, do not count towards depth.
            i = skipPast (i + 2, "?>");
        }
        else if (startsWith (i, "</"))
        {
            // The framework's parser lets any end tag close the current element.
            depth = juce::jmax (0, depth - 1);
            i = skipPast (i + 2, ">");
        }
        else
        {
            // A start tag: find its end outside quoted attribute values.
            char quote = 0;
            size_t j = i + 1;

            // A '>' inside a quoted attribute value does not end the tag; an unclosed quote runs
            // the scan to the end.
            for (; j < length; ++j)
            {
                if (quote != 0)
                {
                    if (text[j] == quote)
                        quote = 0;
                }
                else if (text[j] == '"' || text[j] == '\'')
                {
                    quote = text[j];
                }
                else if (text[j] == '>')
                {
                    break;
                }
            }

            // In "<a/>" the '>' follows '/', so depth is unchanged; "<>" fails the j > i + 1 test
            // and counts as an open element.
            const bool selfClosing = j < length && j > i + 1 && text[j - 1] == '/';

            if (! selfClosing && ++depth > maxNestingDepth)
                return false;

            // Without a closing '>', j equals length, and the loop ends.
            i = j + 1;
        }
    }

    return true;
}
