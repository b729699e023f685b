#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <vector>

/**
    Headless rendering for user-interface tests: paint into an image (no display needed), read
    pixels back, and write the image as a PNG under the build folder so a person can look at it.
*/
namespace ImageProbe
{
    using Painter = std::function<void (juce::Graphics&)>;
    using PixelTest = std::function<bool (juce::Colour)>;

    /** A w x h ARGB image filled with a background, then painted. */
    juce::Image paint (int width, int height, juce::Colour background, const Painter& painter);

    /** Like paint, with everything drawn magnified by `scale` (thin strokes become whole pixels). */
    juce::Image paintScaled (int width, int height, float scale, juce::Colour background, const Painter& painter);

    /** Tiles laid out left to right in rows of `columns`, `gap` pixels apart, for one PNG per family. */
    juce::Image sheet (const std::vector<juce::Image>& tiles, int columns, int gap, juce::Colour background);

    /** The component and its children as the screen would show them over a background. */
    juce::Image snapshot (juce::Component& component, juce::Colour background);

    /** Writes the image, magnified by a whole factor without smoothing, to
        <test output>/<relativePath>.png and returns the file. */
    juce::File save (const juce::Image& image, const juce::String& relativePath, int zoom = 1);

    /** Colours equal within a tolerance per channel (alpha included). */
    bool near (juce::Colour a, juce::Colour b, int tolerance = 2);

    /** The colour `over` composited onto an opaque `under`, as the renderer blends it. */
    juce::Colour over (juce::Colour under, juce::Colour colour);

    /** Number of pixels that differ between two images of the same size. */
    int differingPixels (const juce::Image& a, const juce::Image& b);

    /** Number of pixels in the area (clipped to the image) that pass the test. */
    int count (const juce::Image& image, juce::Rectangle<int> area, const PixelTest& test);

    /** Smallest rectangle holding every pixel that passes the test; empty when none does. */
    juce::Rectangle<int> boundsOf (const juce::Image& image, const PixelTest& test);

    /** A test for pixels near a colour. */
    PixelTest isNear (juce::Colour colour, int tolerance = 2);

    /** A test for pixels that differ from a colour by more than a tolerance. */
    PixelTest differsFrom (juce::Colour colour, int tolerance = 2);

    /** "0xaarrggbb", for failure messages. */
    std::string hex (juce::Colour colour);
}

/** Points HOME at a fresh empty folder for the scope (under the test program's own HOME when the
    test runner set one, else the system temporary folder) and removes it afterwards. */
class ScopedTemporaryHome
{
public:
    ScopedTemporaryHome();
    ~ScopedTemporaryHome();

    const juce::File& folder() const noexcept { return home; }

private:
    juce::File home;
    juce::String previousHome;
    bool hadHome = false;
};
