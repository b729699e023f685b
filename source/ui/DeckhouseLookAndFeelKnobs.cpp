// Rotary knob drawing of DeckhouseLookAndFeel.

#include "ui/DeckhouseLookAndFeel.h"
#include "ui/DrawingHelpers.h"
#include "ui/LearnHighlight.h"
#include "ui/Palette.h"

#include <cmath>

namespace
{
    using juce::Colour;

    // Five shades for one dot of the ring: glow, mid, core and hot are layered from the widest
    // stroke to the narrowest on a lit dot, and off is the single stroke of an unlit dot.
    struct DotColours
    {
        Colour glow, mid, core, hot, off;
    };

    // The palette's knob green gets a fixed set of shades. Any other thumb colour gets derived
    // shades: glow and mid are the colour at low alphas, core is the colour itself, hot is
    // brightened and partly transparent, and off is darkened to about a third of its brightness.
    DotColours dotColoursFor (Colour thumb)
    {
        if (thumb == Palette::knobGreen)
            return { Colour (0x1c328c28), Colour (0x4c55b437), Colour (0xff74cc3e), Colour (0x9ebeeba5), Colour (0xff2c461c) };

        return { thumb.withAlpha ((juce::uint8) 0x1c),
                 thumb.withAlpha ((juce::uint8) 0x4c),
                 thumb,
                 thumb.brighter (0.6f).withAlpha ((juce::uint8) 0x9e),
                 thumb.withMultipliedBrightness (0.34f).withMultipliedSaturation (0.9f).withAlpha ((juce::uint8) 0xe6) };
    }

    // The framework hands over the value's proportion of the travel; a value that is not a
    // number or lies outside the range draws at the nearest end.
    float validPosition (float pos)
    {
        // NaN is caught before jlimit because every comparison with NaN is false, so jlimit would
        // hand a NaN back unchanged.
        if (std::isnan (pos))
            return 0.0f;

        return juce::jlimit (0.0f, 1.0f, pos);
    }
}

void DeckhouseLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                             float sliderPos, float startAngle, float endAngle, juce::Slider& slider)
{
    // Bounds of two pixels or less, or above 4000, draw nothing.
    if (width <= 2 || height <= 2 || width > 4000 || height > 4000)
        return;

    const auto w = (float) width, h = (float) height;
    // R0 is half the shorter side, so the whole dial fits the largest square inside the bounds.
    const auto R0 = juce::jmin (w, h) / 2.0f;

    if (R0 <= 4.0f)
        return;

    const auto pos = validPosition (sliderPos);
    const auto cx = (float) x + w / 2.0f, cy = (float) y + h / 2.0f;
    // Every radius scales with the body radius R: Rq is the cap, R1 the inner end of the dots, R2
    // and R3 the outer ends of minor and major dots. For 100 by 80 bounds, R0 is 40, R is 25.2, Rq
    // about 20.7, R1 about 29.0, R2 about 31.6 and R3 about 38.1, just inside R0.
    const auto R = 0.63f * R0, Rq = 0.82f * R, R1 = 1.149f * R, R2 = 1.255f * R, R3 = 1.511f * R;

    // Maps a proportion of the travel linearly from startAngle to endAngle.
    const auto angle = [startAngle, endAngle] (float p) { return startAngle + p * (endAngle - startAngle); };
    // Angles run clockwise from straight up on the y-down screen, so theta 0 gives the point
    // directly above the centre.
    const auto at = [cx, cy] (float theta, float r) { return juce::Point<float> (cx + r * std::sin (theta), cy - r * std::cos (theta)); };
    const auto circle = [cx, cy] (float r) { return juce::Rectangle<float> (cx - r, cy - r, 2.0f * r, 2.0f * r); };
    // Strokes drawn as the framework draws a line, through one path kept for the whole dial so
    // that its storage is not allocated again for every stroke; the strokes along one line share
    // its length.
    juce::Path line;
    juce::Line<float> lastLine;     // a point, of length 0, until the first stroke
    double lastLength = 0.0;
    const auto stroke = [&] (juce::Point<float> a, juce::Point<float> b, float thickness, Colour colour)
    {
        // The length is recomputed only when the endpoints change, so the layered strokes along
        // one line measure it once.
        if (lastLine.getStart() != a || lastLine.getEnd() != b)
        {
            lastLine = { a, b };
            const auto delta = b - a;
            lastLength = juce::juce_hypot ((double) delta.x, (double) delta.y);
        }

        g.setColour (colour);
        line.clear();
        addLineStroke (line, lastLine, lastLength, thickness);
        g.fillPath (line);
    };
    // Where a stroke of a segment can reach. Each piece below is drawn within its reach: the learn
    // pulse repaints only strips around the dial, which most pieces never touch.
    const auto segment = [] (juce::Point<float> a, juce::Point<float> b, float thickness)
    {
        // A rectangle built from two points spans them in either order; growing it by half the
        // thickness covers the stroke's width on both sides.
        return juce::Rectangle<float> (a, b).expanded (thickness / 2.0f);
    };

    // 1. Shadow: a dark halo fading out just outside the body.
    {
        // The shadow reaches 11% of R beyond the body, and never less than 4 pixels.
        const auto Rs = R + juce::jmax (0.11f * R, 4.0f);
        juce::ColourGradient shadow (Colour (0x00000000), cx, cy, Colour (0x00000000), cx, cy - Rs, true);
        // The gradient is transparent at the centre and at Rs, with its dark stop just inside the
        // body edge. The stop is clamped to 0.01..0.99 so it stays between the two ends. With R
        // 25.2, Rs is 29.2 and the stop lies at about 0.79. The body drawn next covers everything
        // inside it, so only the fade outside shows.
        shadow.addColour (juce::jlimit (0.01, 0.99, (double) ((R - 2.0f) / Rs)), Colour (0xf0000000));
        drawWithinReach (g, circle (Rs), [&]
        {
            g.setGradientFill (shadow);
            g.fillEllipse (circle (Rs));
        });
    }

    // 2. Body.
    {
        juce::ColourGradient body (Colour (0xff464646), cx - R, cy - R, Colour (0xff323232), cx + R, cy + R, false);
        body.addColour (0.35, Colour (0xff222222));
        body.addColour (0.65, Colour (0xff181818));
        drawWithinReachOfDisc (g, { cx, cy }, R, [&]
        {
            g.setGradientFill (body);
            g.fillEllipse (circle (R));
        });
    }

    // 3. Knurl, bounded so that large knobs stay cheap.
    drawWithinReachOfDisc (g, { cx, cy }, R, [&]
    {
        // The knurl line count is 1.7R clamped to 48..160. R 25.2 gives 42.8, so 48 lines are
        // drawn.
        const int N = 1.7f * R < 48.0f ? 48 : (int) juce::jmin (1.7f * R, 160.0f);

        for (int i = 0; i < N; ++i)
        {
            const auto theta = (float) i / (float) N * juce::MathConstants<float>::twoPi;
            // The grey runs from 26 to 44 with the absolute value of sin 5θ, which gives ten
            // bright bands around the knurl.
            const auto grey = (juce::uint8) (int) (std::abs (std::sin (5.0f * theta)) * 18.0f + 26.0f);
            const auto a = at (theta, 0.905f * R), b = at (theta, 0.992f * R);
            drawWithinReach (g, segment (a, b, 0.6f), [&] { stroke (a, b, 0.6f, Colour (grey, grey, grey)); });
        }
    });

    // 4. Rim ring.
    drawWithinReach (g, circle (0.882f * R).expanded (1.1f), [&]
    {
        g.setColour (Colour (0xff020604));
        // The reach of this piece is grown by 1.1, half the width of the dark ring.
        g.drawEllipse (circle (0.882f * R), 2.2f);
        g.setColour (Colour (0x405a5a5a));
        g.drawEllipse (circle (0.882f * R), 0.4f);
    });

    // 5. Cap with turning rings and a faint sheen.
    drawWithinReach (g, circle (Rq), [&]
    {
        // The saved state drops the cap clip when the lambda ends, so the pieces drawn after it
        // are not clipped.
        juce::Graphics::ScopedSaveState state (g);
        juce::Path cap;
        cap.addEllipse (circle (Rq));
        g.reduceClipRegion (cap);

        g.setColour (Colour (0xff1e1e1e));
        g.fillEllipse (circle (Rq));

        // The ring count is Rq/2 clamped to 12..38. The rings are evenly spaced at k/n of Rq, so
        // the last one lies on the cap's edge.
        const int n = Rq / 2.0f < 12.0f ? 12 : (int) juce::jmin (Rq / 2.0f, 38.0f);

        for (int k = 1; k <= n; ++k)
        {
            // The inner term lies in 8..17, so the ring greys stay within 24..33.
            const auto grey = (juce::uint8) ((int) ((std::sin (0.72f * (float) k) * 0.5f + 0.5f) * 9.0f + 8.0f) + 16);
            g.setColour (Colour (grey, grey, grey).withAlpha ((juce::uint8) 0x70));
            g.drawEllipse (circle ((float) k / (float) n * Rq), 0.42f);
        }

        const auto sx = cx - 0.3f * Rq, sy = cy - 0.32f * Rq;
        juce::ColourGradient sheen (Colour (0x0dffffff), sx, sy, Colour (0x00ffffff), sx, sy + 1.1f * Rq, true);
        sheen.addColour (0.6, Colour (0x00ffffff));
        g.setGradientFill (sheen);
        g.fillEllipse (circle (Rq));
    });

    // 6. Dot ring, lit to the value (from the zero point outwards on a bipolar knob).
    if (slider.getComponentID() == "dots")
    {
        auto thumb = slider.findColour (juce::Slider::thumbColourId);
        // A thumb colour left at ARGB zero falls back to knob green.
        if (thumb.getARGB() == 0)
            thumb = Palette::knobGreen;

        const auto dot = dotColoursFor (thumb);
        const auto minimum = slider.getMinimum(), maximum = slider.getMaximum();
        // A knob is bipolar only when its range strictly spans zero, and zero is then that point's
        // proportion of the travel. For example, -12..12 gives 0.5 and -6..18 gives 0.25.
        const bool bipolar = minimum < 0.0 && maximum > 0.0;
        const auto zero = bipolar ? (float) ((0.0 - minimum) / (maximum - minimum)) : 0.0f;
        constexpr float tolerance = 0.01f;

        // Thirty-three dots sit at steps of 1/32, including both ends. Every fourth dot, nine in
        // all, is major: longer, and wider through I.
        for (int i = 0; i <= 32; ++i)
        {
            const auto t = (float) i / 32.0f;
            const auto theta = angle (t);
            const bool major = i % 4 == 0;
            const auto I = major ? juce::jmax (0.0383f * R, 1.6f) : juce::jmax (0.0213f * R, 1.0f);
            const auto inner = at (theta, R1), outer = at (theta, major ? R3 : R2);

            // The 0.01 tolerance lets a dot at the value, or at zero, count as lit despite
            // rounding. On a unipolar knob at pos 0.5, dots up to t 0.51 light, which is i 0 to
            // 16. On a bipolar knob with zero 0.5 and pos 0.25, dots from 0.24 to 0.51 light,
            // which is i 8 to 16.
            bool lit;
            if (! bipolar)
                lit = t <= pos + tolerance;
            else if (pos >= zero)
                lit = zero - tolerance <= t && t <= pos + tolerance;
            else
                lit = pos - tolerance <= t && t <= zero + tolerance;

            // The reach is sized for the widest layer, the glow.
            drawWithinReach (g, segment (inner, outer, 0.106f * R + I), [&]
            {
                if (lit)
                {
                    stroke (inner, outer, 0.106f * R + I, dot.glow);
                    stroke (inner, outer, 0.043f * R + I, dot.mid);
                    stroke (inner, outer, I, dot.core);
                    stroke (inner, outer, 0.36f * I, dot.hot);
                }
                else
                {
                    stroke (inner, outer, I, dot.off);
                }
            });
        }

        // The zero marker reaches 0.06R past the major dots and is drawn after them, so it sits on
        // top.
        if (bipolar)
        {
            const auto theta = angle (zero);
            const auto M = juce::jmax (0.045f * R, 1.8f);
            const auto inner = at (theta, R1), outer = at (theta, R3 + 0.06f * R);
            drawWithinReach (g, segment (inner, outer, 0.05f * R + M), [&]
            {
                stroke (inner, outer, 0.05f * R + M, dot.mid);
                stroke (inner, outer, M, dot.core);
                stroke (inner, outer, 0.4f * M, dot.hot);
            });
        }
    }

    // 7. Pointer.
    {
        const auto A = angle (pos);
        const juce::Point<float> centre (cx, cy);
        // The pointer runs from the centre to 0.99 of the cap radius. Its fine highlight starts 1
        // pixel out and ends 1 pixel short of the tip; jmax keeps that end from going below zero
        // on a tiny cap.
        const auto tip = at (A, 0.99f * Rq);
        drawWithinReach (g, segment (centre, tip, juce::jmax (0.128f * R, 3.0f)), [&]
        {
            stroke (centre, tip, juce::jmax (0.128f * R, 3.0f), Colour (0x17fff8b9));
            stroke (centre, tip, juce::jmax (0.064f * R, 2.0f), Colour (0x33faeeb9));
            stroke (centre, tip, juce::jmax (0.04f * R, 1.6f), Colour (0xf7f4ecc8));
            stroke (at (A, 1.0f), at (A, juce::jmax (0.0f, 0.99f * Rq - 1.0f)), juce::jmax (0.0138f * R, 1.0f), Colour (0x7afffff0));
        });
    }

    // 8. Learn pulse.
    if (isMidiLearnCandidate (slider))
    {
        const auto level = learnPulseLevel();
        // The inner ring sits 4 pixels outside the major dots and the outer ring 3 pixels further.
        // The reach grows by 1.25, half the inner ring's width, which also covers the narrower
        // outer ring.
        const auto rr = R3 + 4.0f;
        drawWithinReach (g, circle (rr + 3.0f).expanded (1.25f), [&]
        {
            g.setColour (Palette::learnBlue.withAlpha (juce::jlimit (0.0f, 1.0f, level * 0.55f)));
            g.drawEllipse (circle (rr), 2.5f);
            g.setColour (Palette::learnBlue.withAlpha (juce::jlimit (0.0f, 1.0f, level * 0.18f)));
            g.drawEllipse (circle (rr + 3.0f), 1.5f);
        });
    }

    // 9. Disabled veil.
    if (! slider.isEnabled())
    {
        // The veil covers the dial out to 0.1R beyond the major dots.
        drawWithinReach (g, circle (R3 + 0.1f * R), [&]
        {
            g.setColour (Colour (0x8c111111));
            g.fillEllipse (circle (R3 + 0.1f * R));
        });
    }
}
