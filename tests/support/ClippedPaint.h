#pragma once

#include "editor/PadBank.h"
#include "ui/DrawingHelpers.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/**
    Paints the way a window repaints a few small areas: into an image with the clip set to a list of
    rectangles. Whatever a painter skips or narrows for the sake of the clip (`drawWithinReach`),
    every pixel must come out as when it draws every piece in the clip as given.
*/
namespace ClippedPaint
{
    using Painter = std::function<void (juce::Graphics&)>;

    /** A w x h ARGB image cleared to a colour no painter uses, then painted within `clip` only. */
    inline juce::Image paint (int width, int height, const juce::RectangleList<int>& clip, const Painter& painter)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        image.clear (image.getBounds(), juce::Colour (0xff13ff57));
        juce::LowLevelGraphicsSoftwareRenderer context (image, {}, clip);
        juce::Graphics g (context);
        painter (g);
        return image;
    }

    /** Small rectangles strewn over an area at odd steps, so pieces are cut at every offset. */
    inline juce::RectangleList<int> lattice (juce::Rectangle<int> area, int stepX, int stepY, int w, int h)
    {
        juce::RectangleList<int> list;
        for (int y = area.getY(), row = 0; y < area.getBottom(); y += stepY, ++row)
            for (int x = area.getX() + (row * 5) % stepX; x < area.getRight(); x += stepX)
                list.addWithoutMerging (juce::Rectangle<int> (x, y, w, h).getIntersection (area));
        return list;
    }

    /** An area less a centred inner square, in four strips, as a ring around a dial is repainted. */
    inline void addFrame (juce::RectangleList<int>& list, juce::Rectangle<int> area, float innerFraction)
    {
        const auto side = (int) ((float) juce::jmin (area.getWidth(), area.getHeight()) * innerFraction);
        const auto inner = juce::Rectangle<int> (side, side).withCentre (area.getCentre());
        list.addWithoutMerging (area.withBottom (inner.getY()));
        list.addWithoutMerging (area.withTop (inner.getBottom()));
        list.addWithoutMerging (inner.withX (area.getX()).withRight (inner.getX()));
        list.addWithoutMerging (inner.withX (inner.getRight()).withRight (area.getRight()));
    }

    /** The strips around every knob's dial and inside every button's or pad's edge under `parent`,
        as the learn pulse repaints them, in `window`'s pixels. */
    inline void addControlFrames (juce::RectangleList<int>& clip, juce::Component& window, juce::Component& parent)
    {
        for (auto* c : parent.getChildren())
        {
            if (! c->isVisible() || c->getWidth() <= 0)
                continue;

            const auto area = window.getLocalArea (c, c->getLocalBounds());

            if (auto* slider = dynamic_cast<juce::Slider*> (c); slider != nullptr && slider->isRotary())
                addFrame (clip, area, 0.66f);
            else if (dynamic_cast<juce::Button*> (c) != nullptr || dynamic_cast<PadBank::Pad*> (c) != nullptr)
                addFrame (clip, area, 0.7f);

            addControlFrames (clip, window, *c);
        }
    }

    /** How many pixels inside the clip differ between two paints made with it. Only those reach the
        screen: the window shows the repainted areas alone. */
    inline int differences (const juce::Image& a, const juce::Image& b, const juce::RectangleList<int>& clip)
    {
        const auto inside = paint (a.getWidth(), a.getHeight(), clip, [] (juce::Graphics& g) { g.fillAll (juce::Colours::white); });
        int count = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (inside.getPixelAt (x, y) == juce::Colours::white && a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    ++count;
        return count;
    }

    /** A paint made with the clip put to use, against the same paint drawing every piece. */
    inline int differencesFromDrawingEverything (int width, int height, const juce::RectangleList<int>& clip, const Painter& painter)
    {
        drawingWithinReach = false;
        const auto everything = paint (width, height, clip, painter);
        drawingWithinReach = true;
        return differences (paint (width, height, clip, painter), everything, clip);
    }
}
