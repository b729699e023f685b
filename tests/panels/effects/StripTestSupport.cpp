#include "panels/effects/StripTestSupport.h"
#include "support/ImageProbe.h"

namespace StripTestSupport
{
    void pressAt (juce::Component& component, juce::Point<int> position)
    {
        const auto now = juce::Time::getCurrentTime();
        const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), position.toFloat(),
                                      juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f,
                                      0.0f, 0.0f, &component, &component, now, position.toFloat(), now, 1, false);
        component.mouseDown (event);
        component.mouseUp (event.withNewPosition (position.toFloat()));
    }

    void click (juce::Button& button)
    {
        pressAt (button, button.getLocalBounds().getCentre());
    }

    void turnKnob (KnobComponent& knob, double value)
    {
        knob.slider.setValue (value, juce::sendNotificationSync);
    }

    std::vector<juce::Component*> childrenWithArea (juce::Component& parent)
    {
        std::vector<juce::Component*> result;

        for (auto* child : parent.getChildren())
            if (! child->getBounds().isEmpty())
                result.push_back (child);

        return result;
    }

    juce::Image render (juce::Component& strip)
    {
        return ImageProbe::paint (strip.getWidth(), strip.getHeight(), juce::Colour (0xff111111),
                                  [&strip] (juce::Graphics& g) { strip.paintEntireComponent (g, false); });
    }
}
