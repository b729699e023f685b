#pragma once

#include "ui/PresetFormat.h"

#include <juce_core/juce_core.h>
#include <memory>

/**
    Reading, writing and deleting preset files, and the names they show, as plain functions the
    siren, delay and reverb strips share (their asynchronous dialogs and confirmations are in
    PresetPrompts).

    A preset file comes from anywhere the user points a dialog at, so reading treats it as hostile:
    only a file (links followed) of 1 byte to `maxFileBytes` is read, into memory, and parsed
    from there; text that declares a document type, nests absurdly deep or is not UTF-8 is refused.
*/
struct PresetFiles
{
    static constexpr juce::int64 maxFileBytes = maxPresetFileBytes;

    /** The file's root element when it is a readable preset of the format; null otherwise. */
    static std::unique_ptr<juce::XmlElement> read (const juce::File& file, const PresetFormat& format);

    /** The root element of preset text held in memory (UTF-8, an optional byte-order mark) when it
        is acceptable and of the format; null otherwise. */
    static std::unique_ptr<juce::XmlElement> parse (const void* data, size_t numBytes, const PresetFormat& format);

    /** Adds a preset's attributes in order: numbers, integers (without a point) and switches (0 or 1). */
    struct AttributeWriter
    {
        juce::XmlElement& element;

        /** A float setting; one that is not finite is left out, so reading the file gives its default. */
        AttributeWriter& number (const char* name, float value);
        AttributeWriter& integer (const char* name, int value);
        AttributeWriter& flag (const char* name, bool value);
    };

    /** A preset's text: XML declaration, lines wrapped at 60 columns, CR LF line ends, no byte-order mark. */
    static juce::String toText (const juce::XmlElement& element);

    /**
        Replaces `target` with `text` atomically: the text goes to a temporary file beside it, is
        checked to be complete, and is then renamed over the target. False when anything failed;
        the target is then exactly as it was.
    */
    static bool writeText (const juce::File& target, const juce::String& text);

    /** The file a save-dialog choice is written to: the chosen file with the format's extension. */
    static juce::File saveTarget (const juce::File& chosen, const PresetFormat& format);

    /** Whether saving to the chosen file must ask first: the file it is written to exists, however it
        was reached (chosen as it is, typed without the extension, or renamed by the extension rule). */
    static bool saveNeedsConfirmation (const juce::File& chosen, const PresetFormat& format);

    /** Deletes a preset file; false when it could not be deleted. */
    static bool remove (const juce::File& file);

    /** A preset's name: its file name without the extension ("a.b" for "a.b.vxdelay"). */
    static juce::String nameOf (const juce::File& file);

    /** What a preset screen shows for a name: the name up to 16 characters, else its first 14 and
        ".."; "PRESET" when there is no name. */
    static juce::String screenText (const juce::String& name);
};
