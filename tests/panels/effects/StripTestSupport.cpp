/*
 * Helpers that let effect-strip tests act on a strip and inspect it without a window. Presses go
 * straight to a component's mouse handlers, and knobs are turned through their sliders with
 * synchronous notification. A strip is painted into an image whose pixels are then read back, and
 * layout checks compare each named child's bounds with an expected rectangle.
 */
#include "panels/effects/StripTestSupport.h"
#include "support/ImageProbe.h"

namespace StripTestSupport
{
    void pressAt (juce::Component& component, juce::Point<int> position)
    {
        const auto now = juce::Time::getCurrentTime();
        // The event has click count 1 with the left button held; the release reuses it at the same
        // point, so no drag distance is ever seen.
        const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), position.toFloat(),
                                      juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f,
                                      0.0f, 0.0f, &component, &component, now, position.toFloat(), now, 1, false);
        // Calling the handlers directly skips hit-testing and parents, so this component gets the
        // press even if a child lies under the point.
        component.mouseDown (event);
        component.mouseUp (event.withNewPosition (position.toFloat()));
    }

    void click (juce::Button& button)
    {
        pressAt (button, button.getLocalBounds().getCentre());
    }

    void turnKnob (KnobComponent& knob, double value)
    {
        // sendNotificationSync runs the slider's listeners before this returns, so a test can read
        // the engine immediately afterwards.
        knob.slider.setValue (value, juce::sendNotificationSync);
    }

    std::vector<juce::Component*> childrenWithArea (juce::Component& parent)
    {
        std::vector<juce::Component*> result;

        // Children with zero width or height are skipped.
        for (auto* child : parent.getChildren())
            if (! child->getBounds().isEmpty())
                result.push_back (child);

        return result;
    }

    juce::Image render (juce::Component& strip)
    {
        // Passing false to paintEntireComponent applies the strip's own alpha, so it is blended
        // over the opaque dark background.
        return ImageProbe::paint (strip.getWidth(), strip.getHeight(), juce::Colour (0xff111111),
                                  [&strip] (juce::Graphics& g) { strip.paintEntireComponent (g, false); });
    }

    int brightestChannel (const juce::Image& image)
    {
        int most = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                // An empty image returns 0.
                most = juce::jmax (most, (int) c.getRed(), (int) c.getGreen(), (int) c.getBlue());
            }

        return most;
    }

    int litLevelBarSegments (const juce::Image& image)
    {
        const int w = image.getWidth(), y = image.getHeight() / 2;
        int lit = 0;

        for (int i = 0; i < 12; ++i)
        {
            const float f = (float) i / 12.0f;
            // Higher segments have brighter full colours: i = 11 gives f ≈ 0.92 and 0xd0, i = 9
            // gives f = 0.75 and 0xcc, and lower segments use 0xb4. The cut-off 0.325 × brightest
            // + 4 sits midway between the two opacities; for 0xb4 (180) it is 62.5.
            const int brightest = f > 0.88f ? 0xd0 : f > 0.72f ? 0xcc : 0xb4;
            // Segment i is sampled on the middle row at x = w - 167 + 9i + 3; for a 752-wide image
            // and i = 11, that is x = 687.
            const auto pixel = image.getPixelAt (w - 167 + 9 * i + 3, y);

            // Lit segments are drawn at an opacity of 0.4 or more, unlit ones at 0.25.
            if (juce::jmax (pixel.getRed(), pixel.getGreen()) > 0.325f * (float) brightest + 4.0f)
                ++lit;
        }

        return lit;
    }

    void expectBounds (std::initializer_list<ExpectedBounds> cases)
    {
        // Each failure names its case through `what`, and every case is checked even after one
        // fails.
        for (const auto& c : cases)
            EXPECT_EQ (c.component.getBounds(), c.bounds) << c.what;
    }
}
