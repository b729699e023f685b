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

    /** The names of a table of built-in rows (anything with a `name`), in table order. */
    template <typename Rows>
    static juce::StringArray namesOf (const Rows& rows)
    {
        juce::StringArray names;

        for (const auto& row : rows)
            names.add (row.name);

        return names;
    }

    /** What `itemId` means in a menu built with `files` (0, a dismissed menu, means nothing). */
    static Choice decode (const PresetFormat& format, int itemId, const juce::Array<juce::File>& files);

    /** What a strip does for each kind of item; the delete confirmation is the same for every strip. */
    struct Handlers
    {
        std::function<void()> save, load, init;
        std::function<void (int row)> factory;
        std::function<void (const juce::File&)> loadFile;
    };

    /** Runs the handler `itemId` asks for (a saved file's deletion asks first); ids that mean
        nothing do nothing. */
    static void handle (const PresetFormat& format, int itemId, const juce::Array<juce::File>& files,
                        const Handlers& handlers);

    using MenuBuilder = std::function<juce::PopupMenu (const juce::Array<juce::File>& files)>;
    using ResultHandler = std::function<void (int itemId, const juce::Array<juce::File>& files)>;

    /**
        Lists the format's files, builds the menu over them and shows it asynchronously at `target`.
        `onResult` receives the item id and that same file list, and only while `owner` still exists.
    */
    static void show (const PresetFormat& format, juce::Component& owner, juce::Component& target,
                      const MenuBuilder& buildMenu, ResultHandler onResult);
};
