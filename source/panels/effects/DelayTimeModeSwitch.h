#pragma once

#include "panels/effects/DelayPanel.h"
#include "ui/TwoPositionSwitch.h"

/**
    The delay strip's MS/SYNC switch: a lever in a slot running down from the MS label to the
    SYNC label, with an LED at each end. Clicks and state are the shared two-position switch's.
*/
class DelayPanel::DelayTimeModeSwitch : public TwoPositionSwitch
{
public:
    DelayTimeModeSwitch() = default;

    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelayTimeModeSwitch)
};
