#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

class SpringReverb;

/** The collapsible spring-reverb strip. */
class ReverbPanel : public juce::Component
{
public:
    /** `firstOpen`: no session or program has set the sound yet, so the strip may write its defaults. */
    ReverbPanel (SpringReverb* springReverb, bool firstOpen);
    ~ReverbPanel() override;

    void paint (juce::Graphics&) override;

    void refreshFromEngine();

    bool expanded = false;
    std::function<void()> onExpandToggled;
    std::function<float()> getMeterLevel;

private:
    SpringReverb* reverb = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReverbPanel)
};
