/*
 * Draws a segmented stereo level meter with a dB scale between its two bars. On each timer tick,
 * advance reads the owner's atomic levels and runs stepBallistics for each channel. It repaints
 * only if a value moved visibly or the drawn picture changed. paint stores each bar's BarPicture
 * in paintedLeft and paintedRight for advance to compare against, so both take the segment count
 * from the same inner height, h - 4.
 */
#include "ui/VUMeter.h"
#include "ui/DrawingHelpers.h"

#include <cmath>

namespace
{
    // Levels below this snap to exactly zero, so a decaying bar comes to rest and stops
    // repainting.
    constexpr float silenceFloor = 1.0e-4f;
    constexpr float visibleMove = 5.0e-4f;

    juce::Colour segmentColour (float f)
    {
        if (f > 0.95f) return juce::Colour (0xffdd3030);
        if (f > 0.88f) return juce::Colour (0xffd06028);
        if (f > 0.72f) return juce::Colour (0xffcc9020);
        return juce::Colour (0xff3cb43c);
    }

    juce::Colour peakColour (float f)
    {
        if (f > 0.95f) return juce::Colour (0xd9cc2020);
        if (f > 0.72f) return juce::Colour (0xd9eebb44);
        return juce::Colour (0xd933dd77);
    }

    // 0 for the bottom segment and 1 for the top; a lone segment gets 0.
    float segmentFraction (int j, int n)
    {
        return n > 1 ? (float) j / (float) (n - 1) : 0.0f;
    }
}

VUMeter::VUMeter()
{
    startTimer (16);
}

VUMeter::~VUMeter()
{
    stopTimer();
}

bool VUMeter::stepBallistics (float x, float& d, float& p, float& h, float dt) noexcept
{
    if (! std::isfinite (x))
        x = 0.0f;

    const auto d0 = d, p0 = p;

    // The rise is instant; the fall closes 1 - exp(-dt/0.13) of the gap per step, about 11.6% for
    // a 16 ms tick.
    if (x > d)
        d = x;
    else
        d += (x - d) * (1.0f - std::exp (-dt / 0.13f));

    if (d < silenceFloor)
        d = 0.0f;

    // A new peak restarts the 0.5 s hold; the marker decays, with a 0.4 s time constant, only once
    // the hold has counted down to zero or below.
    if (x >= p)
    {
        p = x;
        h = 0.5f;
    }
    else if (h > 0.0f)
    {
        h -= dt;
    }
    else if (p > silenceFloor)
    {
        p *= std::exp (-dt / 0.4f);

        if (p < silenceFloor)
            p = 0.0f;
    }

    return std::abs (d - d0) > visibleMove || std::abs (p - p0) > visibleMove;
}

float VUMeter::levelToSegments (float x, int n) noexcept
{
    if (! (x >= 4.0e-5f)) // also catches NaN
        return 0.0f;

    const auto db = juce::jmax (20.0f * std::log10 (x), -100.0f);
    // -48 to +6 dB maps linearly onto 0 to n: with n = 40, x = 1 (0 dB) gives 40 * 48 / 54 =
    // 35.56, and x = 0.5 (about -6 dB) gives 31.1.
    return juce::jmax ((float) n * (juce::jlimit (-48.0f, 6.0f, db) + 48.0f) / 54.0f, 0.0f);
}

int VUMeter::segmentCountFor (float ih) const noexcept
{
    // Example: inner height 196 and segmentHeight 7 give 28 segments.
    if (segmentHeight > 0.5f)
        return juce::jlimit (4, 40, (int) (ih / segmentHeight));

    return 40;
}

VUMeter::BarPicture VUMeter::pictureOf (float display, float peak, int n) const noexcept
{
    BarPicture picture;
    // ceil matches paint's test position > j: position 31.1 lights segments 0 to 31, 32 in all.
    picture.lit = (int) std::ceil (juce::jlimit (0.0f, (float) n, levelToSegments (display, n)));

    // The position is truncated, then clamped so a +6 dB peak at position n marks the top segment.
    if (peak > silenceFloor)
        picture.peakSegment = juce::jlimit (0, n - 1, (int) levelToSegments (peak, n));

    return picture;
}

void VUMeter::timerCallback()
{
    advance (juce::Time::getMillisecondCounterHiRes());
}

bool VUMeter::advance (double nowMs)
{
    // The first tick assumes 1/60 s; clamping to 1-100 ms limits how far one late tick can move
    // the bars, and a non-finite gap counts as 100 ms.
    auto dt = lastTickMs > 0.0 ? (nowMs - lastTickMs) / 1000.0 : 1.0 / 60.0;
    lastTickMs = nowMs;
    dt = juce::jlimit (0.001, 0.1, std::isfinite (dt) ? dt : 0.1);

    const bool movedLeft = stepBallistics (levelLeft.load (std::memory_order_relaxed), displayLeft, peakLeft, holdLeft, (float) dt);
    const bool movedRight = stepBallistics (levelRight.load (std::memory_order_relaxed), displayRight, peakRight, holdRight, (float) dt);

    // Small moves can still switch a segment or the peak marker on or off; those must be drawn too,
    // or a burst followed by silence leaves a stale marker behind.
    const int n = segmentCountFor (juce::jmax ((float) getHeight() - 4.0f, 0.0f));
    const bool pictureChanged = ! (pictureOf (displayLeft, peakLeft, n) == paintedLeft)
                             || ! (pictureOf (displayRight, peakRight, n) == paintedRight);

    if (! (movedLeft || movedRight || pictureChanged))
        return false;

    repaint();
    return true;
}

void VUMeter::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();

    if (w < 4.0f || h < 20.0f)
        return;

    const auto iw = juce::jmax (w - 4.0f, 0.0f), ih = juce::jmax (h - 4.0f, 0.0f);

    if (iw < 2.0f || ih < 20.0f)
        return;

    // The scale width is 38% of the inner width, within 24 to 30; each bar takes half the rest
    // less 1, within 3 to 9.
    const auto sw = juce::jlimit (24.0f, 30.0f, 0.38f * iw);
    const auto bw = juce::jlimit (3.0f, 9.0f, (iw - sw) * 0.5f - 1.0f);
    const auto sx = bw + 3.0f;
    const int n = segmentCountFor (ih);
    // Segments are sp tall with 1-pixel gaps: inner height 196 and 40 segments give sp 3.9 and a
    // 4.9 pitch, filling all 196.
    const auto sp = juce::jmax ((ih - (float) n) / (float) n, 1.0f);

    const auto segmentRect = [&] (float x, int j)
    {
        return juce::Rectangle<float> (x + 1.0f, ih + 2.0f - (float) (j + 1) * (sp + 1.0f), bw - 2.0f, sp);
    };

    const auto drawBar = [&] (float x, float display, float peak, BarPicture& painted)
    {
        painted = pictureOf (display, peak, n);

        g.setColour (juce::Colour (0xff020604));
        g.fillRoundedRectangle (x, 2.0f, bw, ih, 2.0f);

        const auto position = levelToSegments (display, n);

        for (int j = 0; j < n; ++j)
        {
            if (position > (float) j)
            {
                drawBevelBar (g, segmentRect (x, j), segmentColour (segmentFraction (j, n)));
            }
            else
            {
                g.setColour (juce::Colour (0xff12100b));
                g.fillRect (segmentRect (x, j));
            }
        }

        if (painted.peakSegment >= 0)
        {
            g.setColour (peakColour (segmentFraction (painted.peakSegment, n)));
            g.fillRect (segmentRect (x, painted.peakSegment));
        }
    };

    drawBar (2.0f, displayLeft, peakLeft, paintedLeft);
    drawBar (iw + 2.0f - bw, displayRight, peakRight, paintedRight);

    static constexpr std::pair<float, const char*> marks[] { { 0.0f, "0" }, { -6.0f, "-6" }, { -12.0f, "-12" },
                                                             { -18.0f, "-18" }, { -24.0f, "-24" },
                                                             { -36.0f, "-36" }, { -48.0f, "-48" } };
    g.setFont (monospacedFont (8.0f, juce::Font::bold));

    for (const auto& [db, label] : marks)
    {
        // Maps the mark's dB onto segments as levelToSegments does, then into pixels by the
        // segment pitch, raised half a segment height.
        const auto y = ih + 2.0f - (sp + 1.0f) * ((float) n * (juce::jlimit (-48.0f, 6.0f, db) + 48.0f) / 54.0f) - sp * 0.5f;
        const auto ty = (int) y;

        g.setColour (juce::Colour (0x8cbbbbbb));
        g.fillRect (sx, (float) ty, 2.5f, 1.0f);
        g.fillRect (sx + sw - 2.5f, (float) ty, 2.5f, 1.0f);

        g.setColour (juce::Colour (0xd1aaaaaa));
        g.drawText (label, (int) sx - 3, ty - 5, (int) sw + 6, 11, juce::Justification::centred, false);
    }
}
