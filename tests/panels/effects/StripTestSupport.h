#pragma once

#include "ui/KnobComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <vector>

/** Driving the effect strips as a user would, without a window. */
namespace StripTestSupport
{
    /** A left-button press and release at a point of the component, delivered to it directly. */
    void pressAt (juce::Component& component, juce::Point<int> position);

    /** A press in the middle of a button: buttons that act on mouse-down act at once. */
    void click (juce::Button& button);

    /** Turns a knob as a drag would: the value is set with notification. */
    void turnKnob (KnobComponent& knob, double value);

    /** The direct children that were given an area. */
    std::vector<juce::Component*> childrenWithArea (juce::Component& parent);

    /** The strip drawn as the screen shows it, its own opacity included. */
    juce::Image render (juce::Component& strip);
}
