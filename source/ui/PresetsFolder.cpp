#include "ui/PresetsFolder.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

juce::File presetsFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Veltrane")
        .getChildFile ("Presets");
}

juce::Array<juce::File> listPresetFiles (const juce::String& extension)
{
    const auto folder = presetsFolder();
    folder.createDirectory();

    juce::Array<juce::File> files;

    if (! folder.isDirectory())
        return files;

    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*." + extension))
    {
        // Only plain files: a pipe or device under a preset name would hang or mislead the reader.
        std::error_code error;
        if (std::filesystem::is_regular_file (file.getFullPathName().toStdString(), error))
            files.add (file);
    }

    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
    {
        const auto order = a.getFullPathName().compareIgnoreCase (b.getFullPathName());
        return order != 0 ? order < 0 : a.getFullPathName() < b.getFullPathName();
    });

    return files;
}

PresetDialogText presetDialogText (PresetFileDialog dialog)
{
    switch (dialog)
    {
        case PresetFileDialog::delayLoad: return { "Load Delay Preset", "*.vxdelay" };
        case PresetFileDialog::delaySave: return { "Save Delay Preset", "*.vxdelay" };
        case PresetFileDialog::sirenLoad: return { "Load Siren Preset", "*.vxsiren" };
        case PresetFileDialog::sirenSave: return { "Save Siren Preset", "*.vxsiren" };
        case PresetFileDialog::reverbLoad: return { "Load Reverb Preset", "*.vxverb" };
        case PresetFileDialog::reverbSave: return { "Save Reverb Preset", "*.vxverb" };
    }

    return {};
}

std::unique_ptr<juce::FileChooser> makePresetFileChooser (PresetFileDialog dialog)
{
    const auto text = presetDialogText (dialog);
    return std::make_unique<juce::FileChooser> (text.title, presetsFolder(), text.pattern, true);
}
