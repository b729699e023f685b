#pragma once

#include "panels/effects/StripHelpers.h"
#include "ui/KnobComponent.h"
#include "ui/StepArrowButton.h"
#include "ui/VUMeter.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <memory>

class TapeDelay;
struct TempoState;
struct StripSwitches;

/**
    The collapsible tape-echo strip: time, feedback, wet, tone and output knobs, the band sends,
    the tempo display with tap tempo, the MS/SYNC switch that locks the echo time to a note
    division, and the echo's output meter. Collapsed it shows only ON, a summary line and a small
    level bar. It edits the processor's TapeDelay directly; message thread only.
*/
class DelayPanel : public juce::Component,
                   private juce::Timer
{
public:
    /** `firstOpen`: no session or program has set the sound yet, so the strip may switch the
        echo on; otherwise building the strip writes nothing into the engine. */
    DelayPanel (TapeDelay* tapeDelay, TempoState* tempoState, bool firstOpen);
    ~DelayPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;

    /** The 66 ms duties: send lights, meter, tempo text, and a repaint of what of the face changed. Public so tests can tick it. */
    void timerCallback() override;

    /** Re-reads the engine into the knobs, switches and opacity. */
    void refreshFromEngine();

    /** The collapsed strip's line: time in milliseconds, feedback and wet level in whole percent. */
    juce::String summaryText() const;

    /** Shows the shared tempo and, in sync mode, re-applies the division at it. */
    void refreshTempoLabel();

    /** TAP: a tap now, on the high-resolution millisecond clock. */
    void tapTempo();

    /** A tap at `nowMs`: from the second tap within 3 s the tempo is the mean of the last four intervals. */
    void tapTempo (double nowMs);

    /** MS (false) or SYNC (true): turns the TIME knob into milliseconds or a note division. */
    void setSyncMode (bool on);

    /** Sets the echo time to the selected division at the shared tempo; nothing without a tempo. */
    void applySyncedTime();

    /** "120.0 BPM", or "-- BPM" without a tempo. */
    juce::String tempoText() const;

    //==============================================================================
    // Presets.

    /** The preset screen's click: the preset menu over the files saved now. */
    void showPresetMenu();

    /** The preset menu for a list of saved files. */
    juce::PopupMenu presetMenu (const juce::Array<juce::File>& files) const;

    /** What a menu item does; `files` is the list the menu was built with. */
    void handlePresetMenu (int itemId, const juce::Array<juce::File>& files);

    /** Built-in row `row` (0..11) on the five knob settings; other rows do nothing. */
    void applyFactoryPreset (int row);

    /** The previous (-1) or next (+1) built-in row, from the last one applied. */
    void stepFactoryPreset (int delta);

    /** INIT: the echo's defaults; sync mode and the built-in row are kept. */
    void resetToInit();

    /** The menu's quick load: time, feedback, wet, tone, output and the division of a file. */
    void quickLoadPresetFile (const juce::File& file);

    void showLoadDialog();

    /** The load dialog's reading: every setting of the file, then the strip re-reads the echo. */
    void readPresetFile (const juce::File& file);

    void showSaveDialog();

    /** Saves the echo as a preset file for a save-dialog choice (with the preset extension). */
    void writePresetFile (const juce::File& file);

    /** TAPE CHARACTER: opens the call-out with the tape model's eight knobs. */
    void showTapeCharacter();

    /** The MS/SYNC lever switch; defined in DelayTimeModeSwitch.h. */
    class DelayTimeModeSwitch;

    //==============================================================================
    std::function<float()> getMeterLevel;
    std::function<void()> onExpandToggled;
    bool expanded = false;

    TapeDelay* delay = nullptr;
    TempoState* tempo = nullptr;

    std::unique_ptr<KnobComponent> timeKnob, feedbackKnob, wetKnob, toneKnob, outputKnob;
    VUMeter outputMeter;
    juce::Rectangle<int> outputCaptionArea;

    juce::TextButton onButton { "DELAY" };
    juce::TextButton send1Button { "SEND 1" }, send2Button { "SEND 2" };
    juce::TextButton tapeCharacterButton { "TAPE CHARACTER" };
    juce::TextButton saveButton { "SAVE" }, loadButton { "LOAD" }, initButton { "INIT" };
    juce::TextButton presetScreen { "PRESET" };
    vlx::StepArrowButton prevPresetButton { 0 }, nextPresetButton { 1 };
    int presetIndex = -1;
    juce::String presetName;
    juce::TextButton lowButton { "LOW" }, midButton { "MID" }, highButton { "HIGH" };
    juce::TextButton tapButton { "TAP" };
    std::unique_ptr<DelayTimeModeSwitch> modeSwitch;
    juce::Label bpmLabel { "bpml", "-- BPM" };
    juce::ComboBox divisionBox;
    bool syncOn = false;
    std::unique_ptr<juce::FileChooser> fileChooser;

    /** The open tape-character call-out, if any; it closes with the strip. */
    juce::Component::SafePointer<juce::CallOutBox> tapeCharacterBox;

    /** The strip's face as last repainted. */
    StripLook shownLook;

private:
    /** Repaints what of the strip's own face changed since it was last repainted. */
    void repaintChanges();
    void timeKnobChanged();
    void divisionChanged();
    StripSwitches switches();
    void showPresetName (const juce::String& name);
    void showMainKnobs (float feedback, float mix, float damp, float output);
    void showTimeKnob();
    void showLoadedTime (float delayMs, int division);
    void closeTapeCharacter();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelayPanel)
};
