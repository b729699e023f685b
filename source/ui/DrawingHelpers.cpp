/*
 * Provides free helpers shared by the user interface: fonts by height, number formatting, and
 * painted primitives such as meter bars, recessed plates, LEDs and section wells. Two mechanisms
 * cut repaint cost. The clip tests (textReach, discReachesClip and the drawWithin templates in the
 * header) let a caller skip pieces that cannot touch the repainted region. strokeRoundedRectangle
 * keeps each stroked outline it builds in a per-thread list and fills it again on later paints.
 * The two global flags each turn one mechanism off, so its output can be compared with plain
 * drawing.
 */
#include "ui/DrawingHelpers.h"

#include <cmath>
#include <utility>
#include <vector>

// The drawWithin templates read this flag on every call, so a change takes effect at the next
// paint.
bool drawingWithinReach = true;

juce::Rectangle<float> textReach (const juce::Font& font, const juce::String& text, juce::Rectangle<float> area,
                                  juce::Justification justification)
{
    // Example: with a 12-high font, 40-wide text, and a 100 x 20 area at the origin centred, the
    // line is (30, 4, 40, 12), and expanding it by 6 gives (24, -2, 52, 24).
    const auto height = font.getHeight();
    const auto width = juce::jmin (font.getStringWidthFloat (text), area.getWidth());
    const auto line = justification.appliedToRectangle (juce::Rectangle<float> (width, height), area);
    return line.expanded (0.5f * height);
}

bool discReachesClip (juce::Graphics& g, juce::Point<float> centre, float radius)
{
    // A point of the disc at angle a from the horizontal lies in the first box for a up to 30
    // degrees, in the second up to 60 and in the third beyond.
    const auto near = 0.5f * radius, far = 0.8660254f * radius;

    // For radius 10 the boxes are 20 x 10, 17.3 x 17.3 and 10 x 20 around the centre; the first
    // box that meets the clip ends the search, so a disc well inside the clip costs one test.
    for (const auto& [halfWidth, halfHeight] : { std::pair (radius, near), std::pair (far, far), std::pair (near, radius) })
    {
        const juce::Rectangle<float> box (centre.x - halfWidth, centre.y - halfHeight, 2.0f * halfWidth, 2.0f * halfHeight);

        if (g.clipRegionIntersects (box.getSmallestIntegerContainer().expanded (1)))
            return true;
    }

    return false;
}

void addLineStroke (juce::Path& path, juce::Line<float> line, double length, float thickness)
{
    // The framework's corners: Line::getPointAlongLine (0, +-half) from each end, the far end
    // along the reversed line, in the same arithmetic.
    const auto corner = [length] (juce::Point<float> start, juce::Point<float> delta, float side)
    {
        // A zero-length line has no direction, so each corner falls on the line's end point and
        // the quad has no area.
        if (length <= 0)
            return start;

        return juce::Point<float> (start.x + static_cast<float> ((delta.x * 0.0f - delta.y * side) / length),
                                   start.y + static_cast<float> ((delta.y * 0.0f + delta.x * side) / length));
    };

    const auto half = thickness * 0.5f;
    const auto forward = line.getEnd() - line.getStart();
    const auto backward = line.getStart() - line.getEnd();

    // For (0, 0) to (10, 0) with length 10 and thickness 2, the corners are (0, 1), (0, -1), (10,
    // -1), (10, 1): the reversed delta at the far end flips the side, so the four points go round
    // the rectangle without crossing.
    path.startNewSubPath (corner (line.getStart(), forward, half));
    path.lineTo (corner (line.getStart(), forward, -half));
    path.lineTo (corner (line.getEnd(), backward, half));
    path.lineTo (corner (line.getEnd(), backward, -half));
    path.closeSubPath();
}

const juce::String& uiFontName()
{
    // A function-local static: its first initialisation is thread-safe.
    static const juce::String name ("Helvetica Neue");
    return name;
}

juce::Font uiFont (float height, int styleFlags)
{
    return juce::Font (uiFontName(), height, styleFlags);
}

juce::Font monospacedFont (float height, int styleFlags)
{
    return juce::Font (juce::Font::getDefaultMonospacedFontName(), height, styleFlags);
}

juce::Font defaultSansFont (float height, int styleFlags)
{
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), height, styleFlags);
}

juce::Font smallBoldFont()
{
    return uiFont (10.0f, juce::Font::bold);
}

int measureTextButtonWidth (const juce::String& text)
{
    // The font is picked by the style name "Bold", and the width is truncated before the padding
    // is added: a 37.6-wide caption gives 37 + 24 = 61.
    const juce::Font font (uiFontName(), "Bold", 11.0f);
    return (int) font.getStringWidthFloat (text) + 24;
}

juce::String formatFrequency (double hz)
{
    if (! std::isfinite (hz))
        return "-- Hz";

    // The kilohertz test uses the magnitude, so -1500 gives "-1.5 kHz"; it also runs before
    // rounding, so 999.6 falls through and reads "1000 Hz".
    if (std::abs (hz) >= 1000.0)
        return juce::String (hz / 1000.0, 1) + " kHz";

    return juce::String (juce::roundToInt (hz)) + " Hz";
}

void drawBevelBar (juce::Graphics& g, juce::Rectangle<float> bar, juce::Colour colour)
{
    const auto x = bar.getX(), y = bar.getY(), w = bar.getWidth(), h = bar.getHeight();

    // Both gradient points share one x, so the fill runs top to bottom, from the brightened colour
    // to the darkened one.
    g.setGradientFill (juce::ColourGradient (colour.brighter (0.3f), x + 0.5f * w, y,
                                             colour.darker (0.2f), x + 0.5f * w, y + h, false));
    g.fillRect (bar);

    // The top highlight is skipped on bars under 5 wide or 2.5 tall; it is 30% of the height but
    // at least 1, so a 10-high bar gets 3 and a 3-high bar gets 1.
    if (w >= 5.0f && h >= 2.5f)
    {
        g.setColour (juce::Colour (0x38ffffff));
        g.fillRect (x + 0.6f, y + 0.5f, w - 1.2f, juce::jmax (0.3f * h, 1.0f));
    }
}

void drawRecessedPlate (juce::Graphics& g, juce::Rectangle<float> area, float horizontalInset, float verticalInset)
{
    // Areas under 2 px in either direction draw nothing; insets larger than half the area give a
    // zero-size plate rather than a negative one.
    if (area.getWidth() < 2.0f || area.getHeight() < 2.0f)
        return;

    const juce::Rectangle<float> plate (area.getX() + horizontalInset,
                                        area.getY() + verticalInset,
                                        juce::jmax (0.0f, area.getWidth() - 2.0f * horizontalInset),
                                        juce::jmax (0.0f, area.getHeight() - 2.0f * verticalInset));
    // The corner is 35% of the plate height: a 15-high area with a 1.5 inset gives a 12-high plate
    // and a 4.2 corner.
    const auto corner = 0.35f * plate.getHeight();

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff0b0905), plate.getCentreX(), plate.getY(),
                                             juce::Colour (0xff15110a), plate.getCentreX(), plate.getBottom(), false));
    g.fillRoundedRectangle (plate, corner);

    g.setColour (juce::Colour (0x33000000));
    // A faint shadow line runs just below the top edge, between the corners; then a 1-px rim,
    // inset by half its width, is stroked through the outline cache.
    g.drawLine (plate.getX() + corner, plate.getY() + 0.8f, plate.getRight() - corner, plate.getY() + 0.8f, 0.8f);

    g.setColour (juce::Colour (0xb2383838));
    strokeRoundedRectangle (g, plate.getX() + 0.4f, plate.getY() + 0.4f,
                            juce::jmax (plate.getWidth() - 0.8f, 0.0f), juce::jmax (plate.getHeight() - 0.8f, 0.0f),
                            corner, 1.0f);
}

void drawSwitchLed (juce::Graphics& g, float cx, float cy, float r, bool on)
{
    const auto circle = [cx, cy] (float radius) { return juce::Rectangle<float> (cx - radius, cy - radius, 2.0f * radius, 2.0f * radius); };

    // A lit LED first gets two radial glows that fade to transparent at 2.6 and 1.7 radii; the
    // body then covers their centres.
    if (on)
    {
        g.setGradientFill (juce::ColourGradient (juce::Colour (0x3ddc5005), cx, cy,
                                                 juce::Colours::transparentBlack, cx + 2.6f * r, cy, true));
        g.fillEllipse (circle (2.6f * r));

        g.setGradientFill (juce::ColourGradient (juce::Colour (0x85ff6408), cx, cy,
                                                 juce::Colours::transparentBlack, cx + 1.7f * r, cy, true));
        g.fillEllipse (circle (1.7f * r));
    }

    // The body's radial gradient is centred 0.3 r up and to the left and has a middle stop at 0.5;
    // a thin dark outline follows, and a lit LED gets a highlight up and to the left.
    juce::ColourGradient body (juce::Colour (on ? 0xffffa032 : 0xff1e1c18), cx - 0.3f * r, cy - 0.3f * r,
                               juce::Colour (on ? 0xff5a1600 : 0xff0a0908), cx + 0.95f * r, cy + 0.95f * r, true);
    body.addColour (0.5, juce::Colour (on ? 0xffdc5005 : 0xff141210));
    g.setGradientFill (body);
    g.fillEllipse (circle (r));

    g.setColour (juce::Colour (0xd9000000));
    g.drawEllipse (circle (r), 0.5f);

    if (on)
    {
        g.setColour (juce::Colour (0x61ffd278));
        g.fillEllipse (cx - 0.58f * r, cy - 0.6f * r, 0.6f * r, 0.6f * r);
    }
}

bool keepingStrokeOutlines = true;

namespace
{
    // A cache entry holds the exact inputs of one stroke and the filled outline that stroke
    // produced.
    struct StrokeOutline
    {
        juce::Rectangle<float> area;
        float cornerSize, lineThickness, pixelScale;
        juce::Path outline;

        // Inputs match only on exact float equality, so an area moved by a fraction of a pixel
        // makes a new entry.
        bool isFor (juce::Rectangle<float> a, float corner, float thickness, float scale) const noexcept
        {
            return area == a && cornerSize == corner && lineThickness == thickness && pixelScale == scale;
        }
    };

    // Outlines of the controls drawn lately, most recent last. A window draws a few dozen; once
    // more are kept, the oldest half goes.
    thread_local std::vector<StrokeOutline> strokeOutlines;
    constexpr size_t maxStrokeOutlines = 256;
}

void strokeRoundedRectangle (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize, float lineThickness)
{
    // With caching off, the framework strokes directly, and that is the output a kept outline must
    // reproduce.
    if (! keepingStrokeOutlines)
    {
        g.drawRoundedRectangle (area, cornerSize, lineThickness);
        return;
    }

    // What the framework's stroke depends on: the rounded rectangle, the thickness, and the
    // accuracy it flattens the curves to, which follows the context's pixel scale.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();

    // The list is searched from its newest end, a linear scan over at most 256 entries.
    for (auto it = strokeOutlines.rbegin(); it != strokeOutlines.rend(); ++it)
    {
        if (it->isFor (area, cornerSize, lineThickness, scale))
        {
            g.fillPath (it->outline);
            return;
        }
    }

    // Eviction runs before the push, so the list never exceeds 256: at 256 the oldest 128 are
    // dropped and the new outline makes 129.
    if (strokeOutlines.size() >= maxStrokeOutlines)
        strokeOutlines.erase (strokeOutlines.begin(), strokeOutlines.begin() + (std::ptrdiff_t) (maxStrokeOutlines / 2));

    juce::Path shape;
    shape.addRoundedRectangle (area, cornerSize);

    StrokeOutline made { area, cornerSize, lineThickness, scale, {} };
    // The pixel scale is passed as the stroke's extra accuracy and is part of the key, so an
    // outline kept at one scale is never filled at another.
    juce::PathStrokeType (lineThickness).createStrokedPath (made.outline, shape, {}, scale);
    strokeOutlines.push_back (std::move (made));
    // The list's copy is the one filled, because made has been moved from.
    g.fillPath (strokeOutlines.back().outline);
}

void strokeRoundedRectangle (juce::Graphics& g, float x, float y, float width, float height, float cornerSize, float lineThickness)
{
    strokeRoundedRectangle (g, juce::Rectangle<float> (x, y, width, height), cornerSize, lineThickness);
}

void drawSectionWell (juce::Graphics& g, float width, float height)
{
    g.setColour (juce::Colour (0xff020604));
    // The well fill is always drawn, and only the rim is skipped when the clip misses the bands
    // its outline lies in; the rim is inset 0.5 so the 1-px stroke stays over the fill.
    g.fillRoundedRectangle (0.0f, 7.0f, width, juce::jmax (0.0f, height - 7.0f), 4.0f);
    const juce::Rectangle<float> rim (0.5f, 7.5f, juce::jmax (0.0f, width - 1.0f), juce::jmax (0.0f, height - 8.0f));
    drawWithinReachOfOutline (g, rim, 4.0f, 1.0f, [&]
    {
        g.setColour (juce::Colour (0x47e8dcc8));
        strokeRoundedRectangle (g, rim, 4.0f, 1.0f);
    });
}
