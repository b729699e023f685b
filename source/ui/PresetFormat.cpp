/*
 * Defines the three preset formats and maps saved-file indexes to menu item ids and back, with
 * fileIn shared by the load and delete lookups.
 */
#include "ui/PresetFormat.h"

const PresetFormat PresetFormat::siren { "vxsiren", "SirenPreset", PresetFileDialog::sirenLoad,
                                         PresetFileDialog::sirenSave, 900, 27, 100, 600 };
const PresetFormat PresetFormat::delay { "vxdelay", "DelayPreset", PresetFileDialog::delayLoad,
                                         PresetFileDialog::delaySave, 800, 12, 100, 600 };
const PresetFormat PresetFormat::reverb { "vxverb", "ReverbPreset", PresetFileDialog::reverbLoad,
                                          PresetFileDialog::reverbSave, 10, 5, 200, 700 };

namespace
{
    int indexIn (int itemId, int base, int count) noexcept
    {
        return itemId >= base && itemId - base < count ? itemId - base : -1;
    }
}

int PresetFormat::filesWithOwnIds() const noexcept
{
    // For siren, factory 900 lies above delete 600, so the delete range holds 300 ids and min
    // (500, 300) gives 300 files; for reverb, factory 10 lies below, so the delete range runs up
    // to overflowLoadIdBase and the load range's 500 decides.
    const int deleteRoom = factoryIdBase > deleteIdBase ? factoryIdBase - deleteIdBase
                                                        : overflowLoadIdBase - deleteIdBase;
    return juce::jmin (deleteIdBase - loadIdBase, deleteRoom);
}

int PresetFormat::loadId (int fileIndex) const noexcept
{
    const int own = filesWithOwnIds();
    // Siren file 305 is past its 300 own ids, so it loads with 1000005, the sixth id of the
    // overflow range.
    return fileIndex < own ? loadIdBase + fileIndex : overflowLoadIdBase + (fileIndex - own);
}

int PresetFormat::deleteId (int fileIndex) const noexcept
{
    const int own = filesWithOwnIds();
    return fileIndex < own ? deleteIdBase + fileIndex : overflowDeleteIdBase + (fileIndex - own);
}

int PresetFormat::fileIn (int itemId, int numFiles, int ownBase, int overflowBase) const noexcept
{
    const int own = filesWithOwnIds();

    if (const int i = indexIn (itemId, ownBase, juce::jmin (own, numFiles)); i >= 0)
        return i;

    // With fewer files than own ids the count is negative and indexIn finds nothing, so overflow
    // ids match only files that exist.
    if (const int j = indexIn (itemId, overflowBase, juce::jmin (maxOverflowFiles, numFiles - own)); j >= 0)
        return own + j;

    return -1;
}

int PresetFormat::fileToLoad (int itemId, int numFiles) const noexcept
{
    return fileIn (itemId, numFiles, loadIdBase, overflowLoadIdBase);
}

int PresetFormat::fileToDelete (int itemId, int numFiles) const noexcept
{
    return fileIn (itemId, numFiles, deleteIdBase, overflowDeleteIdBase);
}

int PresetFormat::factoryRow (int itemId) const noexcept
{
    return indexIn (itemId, factoryIdBase, numFactory);
}
