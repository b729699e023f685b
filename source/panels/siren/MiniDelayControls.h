#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class TapeDelay;

/**
    The siren section's handle on the tape echo: its on and freeze switches and the SPIN throw.
    It has no visible area of its own.
*/
class MiniDelayControls : public juce::Component
{
public:
    MiniDelayControls (TapeDelay* delayToControl, const juce::String& title);
    ~MiniDelayControls() override;

    juce::TextButton onButton { "ON" };
    juce::TextButton infButton { "INF" };

private:
    TapeDelay* delay = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MiniDelayControls)
};
