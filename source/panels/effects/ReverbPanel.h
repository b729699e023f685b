#pragma once

#include "panels/effects/ReverbOutputFilterSetting.h"
#include "panels/effects/StripHelpers.h"
#include "ui/KnobComponent.h"
#include "ui/StepArrowButton.h"
#include "ui/VUMeter.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <memory>

class SpringReverb;
struct StripSwitches;

/**
    The collapsible spring-reverb strip: decay, tone, mix, width, boing and dwell knobs, the input
    bands, CRASH, the output-filter column (one knob over eight filter points, STEP and Q) and the
    reverb's output meter. Collapsed it shows only ON, a summary line and a small level bar. It
    edits the processor's SpringReverb directly; message thread only.
*/
class ReverbPanel : public juce::Component,
                    private juce::Timer
{
public:
    /** `firstOpen`: no session or program has set the sound yet, so the strip switches the spring
        on, opens its output filter and applies "ONE SPRING"; otherwise building the strip writes
        nothing into the engine. */
    ReverbPanel (SpringReverb* springReverb, bool firstOpen);
    ~ReverbPanel() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** The 66 ms duties: send lights, meter, and a repaint of what of the face changed. Public so tests can tick it. */
    void timerCallback() override;

    /** Re-reads the engine into the knobs, switches, opacity and output-filter column. */
    void refreshFromEngine();

    /** The collapsed strip's line: decay, damping and wet level in whole percent. */
    juce::String summaryText() const;

    //==============================================================================
    // Output filter.

    /** The filter the knob position selects in the current mode (MORPH, LP or HP). */
    ReverbOutputFilterSetting filterKnobToSetting (double knobValue) const;

    /** The frequency knob's action: writes the selected filter into the engine and the readout. */
    void applyFilterKnob();

    /** The readout text for a knob position in the current mode. */
    juce::String formatFilterSetting (double knobValue) const;

    /** Detents from STEP and the mode: 0.25 in LP or HP, 0.125 in MORPH, none with STEP off. */
    void updateFilterStep();

    /** Puts the filter column on the engine's filter: a point with detents is written back as it
        stands; a cutoff between the points shows STEP off and is left as it is. */
    void refreshFilterFromEngine();

    /** The knob position whose setting is point k of the low-pass or high-pass travel. */
    static double filterKnobPositionFor (int point, bool highPass) noexcept;

    /** The knob position, in the current mode, at a reach of the smooth sweep. */
    double filterKnobPositionForReach (double reach, bool highPass) const noexcept;

    //==============================================================================
    // Built-in presets.

    /** Applies built-in row `row`'s six tank settings to the engine; other rows do nothing. */
    void quickPresetToEngine (int row);

    /** Puts the six tank knobs on built-in row `row`; other rows do nothing. */
    void quickPresetToKnobs (int row);

    /** The previous (-1) or next (+1) built-in row, from the last one chosen. */
    void stepPreset (int delta);

    /** INIT: the tank's defaults, bands 0, 1, 1, sends off, ON; DWELL, the output filter and the
        preset name are kept. */
    void resetToInit();

    /** The preset screen's click: the preset menu over the files saved now. */
    void showPresetMenu();

    /** The preset menu for a list of saved files; the last built-in row chosen is ticked. */
    juce::PopupMenu presetMenu (const juce::Array<juce::File>& files) const;

    /** What a menu item does; `files` is the list the menu was built with. */
    void handlePresetMenu (int itemId, const juce::Array<juce::File>& files);

    /** The menu's quick load: the six tank settings of a file. */
    void quickLoadPresetFile (const juce::File& file);

    void showLoadDialog();

    /** The load dialog's reading: the tank, bands, ON and output filter of a file, then the strip
        re-reads the spring. */
    void readPresetFile (const juce::File& file);

    void showSaveDialog();

    /** Saves the spring as a preset file for a save-dialog choice (with the preset extension). */
    void writePresetFile (const juce::File& file);

    //==============================================================================
    std::function<float()> getMeterLevel;
    std::function<void()> onExpandToggled;
    bool expanded = false;

    SpringReverb* reverb = nullptr;

    juce::TextButton onButton { "REVERB" };
    juce::TextButton send1Button { "SEND 1" }, send2Button { "SEND 2" };
    juce::TextButton lowButton { "LOW" }, midButton { "MID" }, highButton { "HIGH" };
    juce::TextButton saveButton { "SAVE" }, loadButton { "LOAD" }, initButton { "INIT" };
    juce::TextButton presetScreen { "PRESET" };
    vlx::StepArrowButton prevPresetButton { 0 }, nextPresetButton { 1 };
    juce::String presetName;
    int presetIndex = -1;
    std::unique_ptr<KnobComponent> decayKnob, toneKnob, mixKnob, widthKnob, boingKnob, dwellKnob;
    juce::TextButton crashButton { "CRASH" };
    std::unique_ptr<KnobComponent> filterKnob, qKnob;
    juce::TextButton morphButton { "MORPH" }, lowPassButton { "LP" }, highPassButton { "HP" };
    juce::TextButton stepButton { "STEP" };
    juce::Label filterReadout;
    juce::Label filterCaption { {}, "OUTPUT FILTER" };
    juce::Label qCaption { {}, "Q" };
    juce::Label qReadout { {}, "0.71" };
    bool morphMode = true;
    bool filterStepped = true;
    VUMeter outputMeter;
    juce::Rectangle<int> outputCaptionArea;
    std::unique_ptr<juce::FileChooser> fileChooser;
    juce::Rectangle<int> dividerArea;

    /** The strip's face as last repainted. */
    StripLook shownLook;

private:
    /** Repaints what of the strip's own face changed since it was last repainted. */
    void repaintChanges();
    void buildOutputFilter (bool firstOpen);
    void layoutOutputFilter (int fx, int colW, int y2, int r2, int top, int knobW);
    StripSwitches switches();
    void setFilterMode (bool lowPass, bool highPass);
    void setFilterStepped (bool stepped);
    void stepToggled();
    void showSweptFilter (float cutoffHz, bool highPass);
    void chooseBuiltIn (int row);
    void showPresetName (const juce::String& name);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReverbPanel)
};
