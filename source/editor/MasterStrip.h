#pragma once

#include "ui/KnobComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <utility>
#include <memory>

struct MixState;

/**
    The narrow section right of the siren panel: the siren LEVEL knob and a two-channel peak meter of
    the instrument's output. It reaches the siren level only through the editor's two callbacks.
*/
class MasterStrip : public juce::Component,
                    private juce::Timer
{
public:
    explicit MasterStrip (MixState* mixState);
    ~MasterStrip() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Moves the knob to the siren level unless the user is dragging it; changes under 0.001 are ignored. */
    void syncFromProcessor();

    /** The 33 ms duty: follow the level, decay the held peaks, repaint the meter when a segment changes. Public so tests can tick it. */
    void timerCallback() override;

    /** "-inf" below 0.001, else the level in dB with one decimal place. */
    static juce::String formatLevel (double value);

    /** Lit segments of `numSegments` for a peak (dB floored at -100, clamped to -48..+6). */
    static int litSegments (float peak, int numSegments);

    std::function<float()> onGetLevel;
    std::function<void (float)> onSetLevel;

    MixState* mix = nullptr;
    std::unique_ptr<KnobComponent> levelKnob;
    juce::Rectangle<int> meterArea;
    float heldPeakL = 0.0f, heldPeakR = 0.0f;

    /** The lit segments of each channel as last repainted. */
    std::pair<int, int> shownLitSegments { 0, 0 };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MasterStrip)
};
