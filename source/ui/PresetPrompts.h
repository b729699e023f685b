#pragma once

#include "ui/PresetFormat.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <memory>

/**
    The asynchronous shells around the preset files: the load and save dialogs, the delete
    confirmation and the question before a save replaces another file. Their results go to plain
    functions (here and in PresetFiles) that tests call directly. No callback here outlives what it
    touches: a dialog's result reaches its strip only while the strip exists, and the two
    confirmations capture nothing but the file (and the text to write).
*/
struct PresetPrompts
{
    /**
        Makes the format's load or save dialog, keeps it in `holder` (deleting any earlier one) and
        launches it. `onResult` gets the chosen file (empty when cancelled), only while `owner`
        exists.
    */
    static void launchDialog (std::unique_ptr<juce::FileChooser>& holder, const PresetFormat& format, bool forSaving,
                              juce::Component& owner, std::function<void (const juce::File&)> onResult);

    /** Asks "Delete Preset" / Delete "name"? with the buttons "Delete" and "Cancel"; "Delete" removes the file. */
    static void confirmDelete (const juce::File& file);

    /** The delete confirmation's result: 1 ("Delete") removes the file, anything else does nothing. */
    static void deleteConfirmed (int result, const juce::File& file);

    /**
        Saves a preset chosen in the save dialog with the format's extension: at once when no such
        file exists yet, else after asking "Replace Preset" / Replace "name"? with the buttons
        "Replace" and "Cancel". The dialog itself never warns about overwriting, so this is the one
        question. An empty choice does nothing.
    */
    static void save (const juce::File& chosen, const PresetFormat& format, const juce::XmlElement& element);

    /** The replace question's result: 1 ("Replace") writes the text over the target, anything else does nothing. */
    static void replaceConfirmed (int result, const juce::File& target, const juce::String& text);
};
