#pragma once

#include "ui/PresetFormat.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

/**
    The preset menu the siren, delay and reverb strips share: building it, reading back what an
    item id means against the file list the menu was built with, and showing it. Building and
    reading are plain functions a test can drive without a window; `show` is the thin
    asynchronous shell around them.
*/
class PresetMenu
{
public:
    enum FixedItemIds
    {
        saveItemId = 1,
        loadItemId = 2,
        initItemId = 3
    };

    /** What an item id asks for. */
    struct Choice
    {
        enum class Action
        {
            none,
            save,
            load,
            init,
            factory,
            loadFile,
            deleteFile
        };

        Action action = Action::none;
        int factoryRow = -1;   // for `factory`
        juce::File file;       // for `loadFile` and `deleteFile`
    };

    /** The saved files a menu opening now lists: the folder's files of the format, at most as many
        as the menu has ids for. */
    static juce::Array<juce::File> listFiles (const PresetFormat& format);

    /**
        "Save Preset...", "Load Preset...", "Reset to Default (INIT)", the "Factory Presets"
        sub-menu (the row `tickedRow` ticked; -1 for none) and, when there are saved files, the
        "Saved Presets" header with one item per file and the "Delete Preset" sub-menu. Items show
        each file's preset name.
    */
    static juce::PopupMenu build (const PresetFormat& format, const juce::StringArray& factoryNames, int tickedRow,
                                  const juce::Array<juce::File>& files);

    /** What `itemId` means in a menu built with `files` (0, a dismissed menu, means nothing). */
    static Choice decode (const PresetFormat& format, int itemId, const juce::Array<juce::File>& files);

    /**
        Shows the menu asynchronously at `target`. `onResult` receives the item id and the file list
        the menu was built with, and only while `owner` still exists.
    */
    static void show (juce::PopupMenu menu, juce::Component& owner, juce::Component& target,
                      juce::Array<juce::File> files,
                      std::function<void (int itemId, const juce::Array<juce::File>& files)> onResult);
};
