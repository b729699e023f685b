#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

/** The one presets folder: <user application data>/Veltrane/Presets. Not created here. */
juce::File presetsFolder();

/** The most a preset file may hold; anything larger is not a preset and is neither listed nor read. */
constexpr juce::int64 maxPresetFileBytes = 64 * 1024;

/** Whether a file may be listed and read as a preset: a file (links followed) holding 1 byte to
    `maxPresetFileBytes`. A pipe, a device or a link to one reports no size and is refused, so no
    reader ever opens it and hangs. */
bool isReadablePresetFile (const juce::File& file);

/** The readable preset files directly inside the presets folder whose names end in "." + extension,
    sorted by full path without regard to case. Creates the folder when missing; empty when it
    cannot be made or read. */
juce::Array<juce::File> listPresetFiles (const juce::String& extension);

/** The load and save dialogs of the three preset strips. */
enum class PresetFileDialog
{
    delayLoad,
    delaySave,
    sirenLoad,
    sirenSave,
    reverbLoad,
    reverbSave
};

struct PresetDialogText
{
    juce::String title;
    juce::String pattern;
};

PresetDialogText presetDialogText (PresetFileDialog dialog);

/** A native file dialog for one of those actions, starting in the presets folder; the caller keeps
    it and launches it asynchronously. */
std::unique_ptr<juce::FileChooser> makePresetFileChooser (PresetFileDialog dialog);
