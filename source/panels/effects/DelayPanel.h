#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

class TapeDelay;
struct TempoState;

/** The collapsible tape-echo strip. */
class DelayPanel : public juce::Component
{
public:
    /** `firstOpen`: no session or program has set the sound yet, so the strip may write its defaults. */
    DelayPanel (TapeDelay* tapeDelay, TempoState* tempoState, bool firstOpen);
    ~DelayPanel() override;

    void paint (juce::Graphics&) override;

    void refreshFromEngine();
    void refreshTempoLabel();

    bool expanded = false;
    std::function<void()> onExpandToggled;
    std::function<float()> getMeterLevel;

private:
    TapeDelay* delay = nullptr;
    TempoState* tempo = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelayPanel)
};
