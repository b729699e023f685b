#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

/**
    The shared part of a two-position mode switch (MS / SYNC): any click flips it and reports the
    new position. The owning panel derives from it to paint it, sets `onChange`, and writes
    `isSync` directly when it changes the mode itself.
*/
class TwoPositionSwitch : public juce::Component
{
public:
    TwoPositionSwitch() = default;
    ~TwoPositionSwitch() override;

    /** false: the MS position; true: the SYNC position. */
    bool isSync = false;

    /** Called with the new position after each click; may be empty. */
    std::function<void (bool)> onChange;

    void mouseDown (const juce::MouseEvent&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TwoPositionSwitch)
};
