/*
 * Finds the presets folder under the user's application data directory and lists the preset files
 * in it that pass the size check. It also gives each load or save dialog its title and wildcard.
 * makePresetFileChooser joins that text with the folder to make a native chooser that opens there.
 */
#include "ui/PresetsFolder.h"

#include <algorithm>

juce::File presetsFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Veltrane")
        .getChildFile ("Presets");
}

bool isReadablePresetFile (const juce::File& file)
{
    // Through the framework's own file calls only: a path rebuilt from UTF-8 text is decoded in
    // another code page on some platforms and would miss names with non-ASCII letters.
    if (! file.existsAsFile())
        return false;

    // A size of 0 refuses both empty files and entries whose size cannot be read; the upper limit
    // is maxPresetFileBytes.
    const auto size = file.getSize();
    return size > 0 && size <= maxPresetFileBytes;
}

juce::Array<juce::File> listPresetFiles (const juce::String& extension)
{
    const auto folder = presetsFolder();
    // The result of createDirectory is not checked; the isDirectory test below returns an empty
    // list when the folder could not be made.
    folder.createDirectory();

    juce::Array<juce::File> files;

    if (! folder.isDirectory())
        return files;

    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*." + extension))
        if (isReadablePresetFile (file))
            files.add (file);

    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
    {
        const auto order = a.getFullPathName().compareIgnoreCase (b.getFullPathName());
        // Paths equal apart from case, such as "a.vxdelay" and "A.vxdelay", fall back to a
        // case-sensitive comparison, so the order is strict and does not depend on the listing
        // order.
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

    // Reached only for a value outside the enum, giving an empty title and pattern.
    return {};
}

std::unique_ptr<juce::FileChooser> makePresetFileChooser (PresetFileDialog dialog)
{
    const auto text = presetDialogText (dialog);
    // The final argument asks for the platform's native dialog box.
    return std::make_unique<juce::FileChooser> (text.title, presetsFolder(), text.pattern, true);
}
