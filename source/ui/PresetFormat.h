#pragma once

#include "ui/PresetsFolder.h"

/**
    One kind of preset file, as the siren, delay and reverb strips each have one: its extension,
    its root element, its load and save dialogs, and the item ids of its preset menu.

    Saved file i loads with `loadIdBase` + i and is deleted with `deleteIdBase` + i while the files
    fit those ranges (`filesWithOwnIds`); every further file takes its load and delete ids from two
    ranges above all other ids, so no two items of a menu ever share an id, however many files the
    folder holds.
*/
struct PresetFormat
{
    const char* extension;   // without the dot
    const char* rootTag;
    PresetFileDialog loadDialog;
    PresetFileDialog saveDialog;
    int factoryIdBase;       // built-in row r has the id factoryIdBase + r
    int numFactory;
    int loadIdBase;
    int deleteIdBase;

    static const PresetFormat siren, delay, reverb;

    static constexpr int overflowLoadIdBase = 1000000;
    static constexpr int overflowDeleteIdBase = 2000000;
    static constexpr int maxOverflowFiles = overflowDeleteIdBase - overflowLoadIdBase;

    /** How many files keep the ids of the menu's own ranges: the load range ends where the delete
        range starts, and the delete range where the built-in items start (when they lie above it). */
    int filesWithOwnIds() const noexcept;

    /** The most files one menu lists (the rest of a larger folder is left out). */
    int maxListedFiles() const noexcept { return filesWithOwnIds() + maxOverflowFiles; }

    int loadId (int fileIndex) const noexcept;
    int deleteId (int fileIndex) const noexcept;

    /** The file index an item id loads or deletes, or -1 when it is no such item for `numFiles` files. */
    int fileToLoad (int itemId, int numFiles) const noexcept;
    int fileToDelete (int itemId, int numFiles) const noexcept;

    /** The built-in row of an item id, or -1. */
    int factoryRow (int itemId) const noexcept;

private:
    int fileIn (int itemId, int numFiles, int ownBase, int overflowBase) const noexcept;
};
