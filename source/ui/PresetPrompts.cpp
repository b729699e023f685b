/*
 * Runs the asynchronous steps around preset files: the file dialog, the delete confirmation and
 * the save with its replace prompt, each ending in a PresetFiles call once the user has answered.
 */
#include "ui/PresetPrompts.h"
#include "ui/PresetFiles.h"

void PresetPrompts::launchDialog (std::unique_ptr<juce::FileChooser>& holder, const PresetFormat& format,
                                  bool forSaving, juce::Component& owner,
                                  std::function<void (const juce::File&)> onResult)
{
    // The chooser is stored in the caller's holder, which keeps it alive while the asynchronous
    // dialog is open.
    holder = makePresetFileChooser (forSaving ? format.saveDialog : format.loadDialog);

    // No overwrite warning from the dialog: `save` asks about an existing file itself, also where
    // the extension rule leads to a file the dialog never saw.
    const int flags = (forSaving ? juce::FileBrowserComponent::saveMode : juce::FileBrowserComponent::openMode)
                    | juce::FileBrowserComponent::canSelectFiles;

    holder->launchAsync (flags, [safeOwner = juce::Component::SafePointer<juce::Component> (&owner),
                                 handler = std::move (onResult)] (const juce::FileChooser& chooser)
    {
        // A cancelled dialog yields an empty file; save returns early on one.
        if (safeOwner != nullptr && handler)
            handler (chooser.getResult());
    });
}

void PresetPrompts::confirmDelete (const juce::File& file)
{
    juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::WarningIcon, "Delete Preset",
                                        "Delete \"" + PresetFiles::nameOf (file) + "\"?", "Delete", "Cancel", nullptr,
                                        juce::ModalCallbackFunction::create ([file] (int result)
                                        {
                                            deleteConfirmed (result, file);
                                        }));
}

void PresetPrompts::deleteConfirmed (int result, const juce::File& file)
{
    // Only 1, the first button (Delete or Replace), acts; Cancel or a dismissed box leaves the
    // file alone.
    if (result == 1)
        PresetFiles::remove (file);
}

void PresetPrompts::save (const juce::File& chosen, const PresetFormat& format, const juce::XmlElement& element)
{
    if (chosen.getFullPathName().isEmpty())
        return;

    // Target and text are fixed now and captured by value, so a confirmed replace writes exactly
    // what was chosen and serialised at this moment.
    const auto target = PresetFiles::saveTarget (chosen, format);
    const auto text = PresetFiles::toText (element);

    // A save that needs no confirmation writes at once, with no prompt.
    if (! PresetFiles::saveNeedsConfirmation (chosen, format))
    {
        PresetFiles::writeText (target, text);
        return;
    }

    juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::WarningIcon, "Replace Preset",
                                        "Replace \"" + PresetFiles::nameOf (target) + "\"?", "Replace", "Cancel",
                                        nullptr,
                                        juce::ModalCallbackFunction::create ([target, text] (int result)
                                        {
                                            replaceConfirmed (result, target, text);
                                        }));
}

void PresetPrompts::replaceConfirmed (int result, const juce::File& target, const juce::String& text)
{
    if (result == 1)
        PresetFiles::writeText (target, text);
}
