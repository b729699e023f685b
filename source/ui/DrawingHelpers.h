#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The typeface every caption asks for by name; made once, safe to call from any thread. */
const juce::String& uiFontName();

/** The user-interface typeface at a height, plain unless a style is given. */
juce::Font uiFont (float height, int styleFlags = juce::Font::plain);

/** The framework's default monospaced typeface, used by numeric readouts. */
juce::Font monospacedFont (float height, int styleFlags = juce::Font::plain);

/** The framework's default sans-serif typeface. */
juce::Font defaultSansFont (float height, int styleFlags = juce::Font::plain);

/** The user-interface typeface at 10, bold. */
juce::Font smallBoldFont();

/** Width of a text button's caption in the 11-px bold caption font, truncated, plus 24 of padding. */
int measureTextButtonWidth (const juce::String& text);

/** "999 Hz" below a kilohertz (halves round to even), "12.3 kHz" from there; "-- Hz" when not finite. */
juce::String formatFrequency (double hz);

/** A lit meter segment: a gradient from the colour brightened to the colour darkened, with a highlight. */
void drawBevelBar (juce::Graphics& g, juce::Rectangle<float> bar, juce::Colour colour);

/** The dark rounded well of the siren section's knob groups and the master strip, 7 units below the top. */
void drawSectionWell (juce::Graphics& g, float width, float height);

/** The dark recessed plate drawn behind value readouts. */
void drawRecessedPlate (juce::Graphics& g, juce::Rectangle<float> area, float horizontalInset, float verticalInset);

/** The LED of a mode switch, glowing orange when on. */
void drawSwitchLed (juce::Graphics& g, float centreX, float centreY, float radius, bool on);

/** Where a single line of text drawn into `area` with `justification` can put ink: the line's
    extent (at most the area's width, as longer text is cut short) placed in the area, with half
    the font's height to spare on every side for overhanging glyphs. For `drawWithinReach`. */
juce::Rectangle<float> textReach (const juce::Font& font, const juce::String& text, juce::Rectangle<float> area,
                                  juce::Justification justification);

/** Strokes a rounded rectangle's outline exactly as `juce::Graphics::drawRoundedRectangle` does,
    but keeps the outline the stroke makes of it (for this thread, per rectangle, corner, thickness
    and pixel scale), so that a control repainted frame after frame does not build it again. */
void strokeRoundedRectangle (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize, float lineThickness);

/** The same, with the rectangle given by its position and size. */
void strokeRoundedRectangle (juce::Graphics& g, float x, float y, float width, float height, float cornerSize, float lineThickness);

/** Whether outlines are kept from one paint to the next (true, the default) or made afresh each
    time, as a test does to compare the two. */
extern bool keepingStrokeOutlines;

/** Whether `drawWithinReach` makes use of the clip (true, the default) or simply draws every piece,
    as a test does to compare the two. */
extern bool drawingWithinReach;

/** Draws one piece of a picture unless the box it can reach (its geometry, strokes included)
    lies wholly outside the clip. The window's renderer rasterises each shape only over the part
    of the clip the shape reaches, so a piece that is drawn costs what its own neighbourhood
    costs. The pixels are those of drawing without it. */
template <typename Draw>
void drawWithinReach (juce::Graphics& g, juce::Rectangle<float> reach, Draw&& draw)
{
    if (! drawingWithinReach)
    {
        draw();
        return;
    }

    if (g.clipRegionIntersects (reach.getSmallestIntegerContainer().expanded (2)))
        draw();
}

/** Whether anything inside a disc could land in the clip: three boxes that together cover the
    disc (a wide, a square and a tall one), each with a pixel to spare, are tested against it, so
    a clip that leaves only the corners of the disc's bounding box (the strips around a knob's
    dial) is found to miss it. */
bool discReachesClip (juce::Graphics& g, juce::Point<float> centre, float radius);

/** `drawWithinReach` for a piece that lies within a disc: skipped too when the clip misses the
    disc though not its bounding box. */
template <typename Draw>
void drawWithinReachOfDisc (juce::Graphics& g, juce::Point<float> centre, float radius, Draw&& draw)
{
    if (drawingWithinReach && ! discReachesClip (g, centre, radius))
        return;

    draw();
}

/** Adds the outline of a stroke along `line` to `path` exactly as juce::Path::addLineSegment
    does, taking the line's length (juce_hypot of its delta, in double) from the caller, so that
    several strokes along one line work it out once. */
void addLineStroke (juce::Path& path, juce::Line<float> line, double length, float thickness);

/** `drawWithinReach` for the outline of a rounded rectangle (`area`, `cornerSize`, `thickness`):
    skipped when the clip misses the four bands along its edges that the outline lies in (the
    corners curve no further in than their size), as when only controls inside a panel repaint. */
template <typename Draw>
void drawWithinReachOfOutline (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize, float thickness, Draw&& draw)
{
    if (drawingWithinReach)
    {
        const auto outer = area.expanded (0.5f * thickness);
        const auto band = cornerSize + thickness + 1.0f;
        bool reached = false;

        for (const auto& edge : { outer.withHeight (band), outer.withTop (outer.getBottom() - band),
                                  outer.withWidth (band), outer.withLeft (outer.getRight() - band) })
            reached = reached || g.clipRegionIntersects (edge.getSmallestIntegerContainer().expanded (1));

        if (! reached)
            return;
    }

    draw();
}

/** Draws a piece that cannot leave `area` (a fill of a path lying inside it, rows clipped to
    it): skipped when no repainted pixel lies in the area. The renderer covers only pixels that a
    shape reaches, so no margin is added (a button's insert lies right against its learn frame). */
template <typename Draw>
void drawWithinArea (juce::Graphics& g, juce::Rectangle<float> area, Draw&& draw)
{
    if (drawingWithinReach && ! g.clipRegionIntersects (area.getSmallestIntegerContainer()))
        return;

    draw();
}
