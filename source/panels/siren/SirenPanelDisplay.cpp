// Painting of SirenPanel: the panel face, the wells, the animated display in its five modes, the
// compact display and the ASSIGNED badge.

#include "panels/siren/SirenPanel.h"

#include "dsp/SirenEngine.h"
#include "ui/DrawingHelpers.h"
#include "ui/PresetScreen.h"

#include <BinaryData.h>
#include <cmath>

namespace
{
    using juce::Colour;
    using Rect = juce::Rectangle<float>;

    // Used only by the sine shape of the compact display's stored sweep.
    constexpr double pi = juce::MathConstants<double>::pi;

    const Colour traceGreen { 0xff33dd77 };
    const Colour teal { 0xff6fc7b0 };
    const Colour wellTeal { 0xff4a9080 };
    const Colour paleMint { 0xffbff0e0 };

    // Maps NaN and infinities to 0 and holds everything else to 0..1, so a stray history or
    // setting value draws at the bottom edge instead of off the well. For example, 1.3 gives 1,
    // -0.2 gives 0, and NaN gives 0.
    float clamp01 (float value) noexcept
    {
        return std::isfinite (value) ? juce::jlimit (0.0f, 1.0f, value) : 0.0f;
    }

    // Passes a finite value through and swaps a NaN or infinity for the given fallback.
    float finiteOr (float value, float fallback) noexcept
    {
        return std::isfinite (value) ? value : fallback;
    }

    // What one paint reads from the engine-one voice, made safe to draw with.
    struct VoiceView
    {
        // Each atomic is loaded once here, so every view drawn in one paint works from the same
        // snapshot. depth01 is the depth as a fraction of its 44-semitone ceiling: a depth of 22
        // gives 0.5, and 60 is held to 44 and gives 1.
        explicit VoiceView (const SirenEngine& engine)
        {
            // A value that is not finite takes the voice's default; the depth stays within its knob.
            const auto& voice = engine.voice;
            pitch = finiteOr (voice.pitch.load(), TransistorVoice::defaultPitch);
            depth = juce::jlimit (0.0f, 44.0f, finiteOr (voice.depth.load(), TransistorVoice::defaultDepth));
            depth01 = depth / 44.0f;
            rate = finiteOr (voice.rate.load(), TransistorVoice::defaultRate);
            // Only route value 2 draws a triangle sweep; any other route value draws the square
            // one.
            triangle = voice.route.load() == 2;
            pulseWidth = juce::jlimit (0.0f, 1.0f, finiteOr (voice.pulseWidth.load(), TransistorVoice::defaultPulseWidth));
        }

        float pitch, depth, depth01, rate, pulseWidth;
        bool triangle;
    };

    // The sweep shape for a phase 0..2: a triangle, or a square high for the first half.
    double sweepShape (double p, bool triangle) noexcept
    {
        // The triangle rises from 0 at p = 0 to 1 at p = 1 and falls back to 0 at p = 2, so p =
        // 0.5 and p = 1.5 both give 0.5. The square gives 1 for p below 1 and 0 from 1 on.
        if (triangle)
            return p < 1.0 ? p : 2.0 - p;

        return p < 1.0 ? 1.0 : 0.0;
    }

    // The compact display's shape for the stored sweep waveform (0 sine, 1 triangle, 2 saw, 3 square).
    double storedShape (double p, int wave) noexcept
    {
        // Each shape covers 0..1 over one phase of 0..2. The sine gives 1 at p = 0.5 and 0 at p =
        // 1.5, and the saw climbs linearly from 0 to 1. The default branch takes wave 3 and any
        // other value.
        switch (wave)
        {
            case 0:  return 0.5 + 0.5 * std::sin (pi * p);
            case 1:  return sweepShape (p, true);
            case 2:  return p / 2.0;
            default: return sweepShape (p, false);
        }
    }

    // Engine one's charge-and-fall pulse for a phase 0..1 and a pulse width.
    double pulseWave (double t, double w) noexcept
    {
        // During the pulse (t below w) it decays from 1 toward 0, and after it jumps to -1 and
        // recovers toward 0. The 0.02 floor keeps both divisors above zero when w is 0 or 1. For
        // example, with w = 0.5 and t = 0.25 it gives exp(-2.25), about 0.105.
        if (t < w)
            return std::exp (-4.5 * t / juce::jmax (w, 0.02));

        return -std::exp (-4.5 * (t - w) / juce::jmax (1.0 - w, 0.02));
    }

    /** A polyline; with square edges a changed value first steps vertically at the new x. */
    class Trace
    {
    public:
        // Square edges are used for square sweeps, so their level changes draw as steps rather
        // than slants.
        explicit Trace (bool withSquareEdges = false) : squareEdges (withSquareEdges) {}

        // The first point starts the subpath and every later point extends it. With square edges,
        // a changed y first draws a horizontal run at the old y to the new x, then a vertical rise
        // there. lastY is compared as a float, so only an exact repeat avoids the step.
        void add (double x, double y)
        {
            const auto px = (float) x, py = (float) y;

            if (! started)
            {
                path.startNewSubPath (px, py);
                started = true;
            }
            else
            {
                if (squareEdges && py != lastY)
                    path.lineTo (px, lastY);

                path.lineTo (px, py);
            }

            lastY = py;
        }

        void stroke (juce::Graphics& g, float width, Colour colour) const
        {
            g.setColour (colour);
            g.strokePath (path, juce::PathStrokeType (width));
        }

        // The wide faint stroke goes down first and the narrow core over it; in the other order
        // the core would be washed over by the glow.
        void glow (juce::Graphics& g, float glowWidth, juce::uint32 glowColour, float coreWidth, juce::uint32 coreColour) const
        {
            stroke (g, glowWidth, Colour (glowColour));
            stroke (g, coreWidth, Colour (coreColour));
        }

        // Public so a caller can reuse the built outline.
        juce::Path path;

    private:
        bool squareEdges;
        bool started = false;
        float lastY = 0.0f;
    };

    // y is truncated to a whole pixel row, so a line lands on one row instead of blurring across
    // two. Nothing is drawn when x1 is not below x2, so an empty or inverted span is skipped.
    void horizontalLine (juce::Graphics& g, double y, double x1, double x2)
    {
        if (x1 < x2)
            g.fillRect (Rect ((float) x1, (float) (int) y, (float) (x2 - x1), 1.0f));
    }

    // The same as horizontalLine for columns: x is truncated to a whole pixel, and an empty or
    // inverted span draws nothing.
    void verticalLine (juce::Graphics& g, double x, double y1, double y2)
    {
        if (y1 < y2)
            g.fillRect (Rect ((float) (int) x, (float) y1, 1.0f, (float) (y2 - y1)));
    }

    juce::Font uiBold (float height)
    {
        return juce::Font (uiFontName(), height, juce::Font::bold);
    }

    // The slot index counts from 0 but the label counts from 1, so slot 2 reads "S3  ASSIGNED".
    juce::String assignedBadgeText (int slot)
    {
        return "S" + juce::String (slot + 1) + "  ASSIGNED";
    }

    juce::Font assignedBadgeFont()
    {
        return defaultSansFont (13.0f, juce::Font::bold);
    }

    // The width is the text width plus 34 of padding, at least 120. The box is centred across the
    // panel and sits 38 px above its bottom edge. For a 600 px panel and text 100.3 px wide: 101 +
    // 34 = 135, and x = 465 / 2 = 232 in integer division. Both the painting and the repaint area
    // go through here, so they always agree.
    juce::Rectangle<float> assignedBadgeBox (const juce::String& text, const juce::Font& font, int width, int height)
    {
        const int bw = juce::jmax ((int) std::ceil (font.getStringWidthFloat (text)) + 34, 120);
        return { (float) ((width - bw) / 2), (float) (height - 38), (float) bw, 28.0f };
    }

    //==============================================================================
    // The views, each drawn into its view rectangle.
    struct Views
    {
        // Holds references only, so a Views must not outlive the VoiceView and history arrays it
        // is built from; paintDisplay and paintCompactDisplay build one per paint.
        const VoiceView& voice;
        const std::array<float, SirenPanel::historySize>& pitchHistory;
        const std::array<float, SirenPanel::historySize>& levelHistory;
        float animPhase;

        // A faint rule along the top and bottom edges, framing the 0 and 1 ends of the pitch
        // trace.
        void pitchRules (juce::Graphics& g, Rect v) const
        {
            g.setColour (Colour (0x1a00aa44));
            horizontalLine (g, v.getBottom(), v.getX(), v.getRight());
            horizontalLine (g, v.getY(), v.getX(), v.getRight());
        }

        // The marker is a vertical line on the right edge plus a dot at y = q with an outer ring
        // and a pale core, marking where the trace's last entry sits.
        void nowMarker (juce::Graphics& g, Rect v, float q) const
        {
            const float r = v.getRight();
            g.setColour (Colour (0x1affffff));
            verticalLine (g, r, v.getY(), v.getBottom());
            g.setColour (Colour (0x666fc7b0));
            g.fillEllipse (r - 5.0f, q - 5.0f, 10.0f, 10.0f);
            g.setColour (paleMint);
            g.fillEllipse (r - 3.0f, q - 3.0f, 6.0f, 6.0f);
        }

        // Dividing by 255 places entry 0 at the left edge and entry 255 exactly at the right edge.
        // A value of 0 draws at the bottom and 1 at the top.
        void pitchTrace (juce::Graphics& g, Rect v, float coreWidth) const
        {
            Trace trace;
            for (int i = 0; i < SirenPanel::historySize; ++i)
                trace.add (v.getX() + i * v.getWidth() / 255.0, v.getBottom() - clamp01 (pitchHistory[(size_t) i]) * v.getHeight());
            trace.glow (g, 3.0f, 0x2633dd77, coreWidth, 0xf233dd77);
        }

        void pitchView (juce::Graphics& g, Rect v, bool withGhostAndLabels) const
        {
            const double x = v.getX(), w = v.getWidth(), h = v.getHeight(), b = v.getBottom();
            const int n = (int) w;

            pitchRules (g, v);

            // The n > 0 check guards the divisions by n. 4 * i / n taken mod 2 lays two full sweep
            // cycles across the width. The 0.25 depth floor keeps a shallow sweep visible as a
            // guide.
            if (withGhostAndLabels && n > 0)
            {
                Trace ghost (! voice.triangle);
                for (int i = 0; i < n; ++i)
                {
                    const double p = std::fmod (4.0 * i / n, 2.0);
                    ghost.add (x + i, b - sweepShape (p, voice.triangle) * juce::jmax (voice.depth01, 0.25f) * h);
                }
                ghost.stroke (g, 1.4f, Colour (0x8c8fe0c8));
            }

            pitchTrace (g, v, 1.5f);
            // The array's last entry is the value drawn at the right end of the trace, so the
            // marker sits on that end.
            nowMarker (g, v, (float) (b - clamp01 (pitchHistory.back()) * h));

            if (withGhostAndLabels)
            {
                g.setFont (uiBold (8.0f));
                const int ix = (int) x, iy = (int) v.getY(), ib = (int) b;
                g.setColour (Colour (0x7333dd77));
                g.drawText ("HIGH", ix + 2, iy - 1, 44, 10, juce::Justification::centredLeft, true);
                g.setColour (Colour (0x5933dd77));
                g.drawText ("LOW", ix + 2, ib - 9, 44, 10, juce::Justification::centredLeft, true);
            }
        }

        void scrollingView (juce::Graphics& g, Rect v) const
        {
            const double x = v.getX(), h = v.getHeight(), b = v.getBottom(), m = v.getY() + h / 2.0;
            const int n = (int) v.getWidth();

            if (n < 1)
                return;

            // The number of sweep cycles across the view follows the rate, held to 1..4. A rate of
            // 1 gives 0.9, held to 1; a rate of 5 gives 2.5; a rate of 10 gives 4.5, held to 4.
            const double c = juce::jlimit (1.0, 4.0, 0.4 * voice.rate + 0.5);

            Trace sweep;
            for (int i = 0; i < n; ++i)
            {
                // Adding c * animPhase shifts the phase as the timer advances animPhase, so the
                // shape scrolls sideways.
                const double p = std::fmod (2.0 * (c * animPhase + c * i / n), 2.0);
                sweep.add (x + i, b - sweepShape (p, voice.triangle) * voice.depth01 * h * 0.95);
            }
            sweep.stroke (g, 1.1f, Colour (0x4c6fc7b0));

            Trace wave;
            double f = c * animPhase;
            // d is the pulse phase per pixel, giving 6 * depth01 + 4 pulses across the view: 4 at
            // no depth and 10 at full depth.
            const double d = (6.0 * voice.depth01 + 4.0) / n;
            for (int i = 0; i < n; ++i)
            {
                f += d;
                wave.add (x + i, m - pulseWave (std::fmod (f, 1.0), voice.pulseWidth) * 0.42 * h);
            }
            wave.glow (g, 3.0f, 0x2633dd77, 1.3f, 0xe633dd77);
        }

        // Unlike scrollingView, the pulse starts at animPhase unscaled. The sweep below is centred
        // on the middle line rather than standing on the bottom edge.
        void waveBand (juce::Graphics& g, Rect v) const
        {
            const double x = v.getX(), h = v.getHeight(), m = v.getY() + h / 2.0;
            const int n = (int) v.getWidth();

            if (n < 1)
                return;

            Trace wave;
            double f = animPhase;
            const double d = (6.0 * voice.depth01 + 4.0) / n;
            for (int i = 0; i < n; ++i)
            {
                f += d;
                wave.add (x + i, m - pulseWave (std::fmod (f, 1.0), voice.pulseWidth) * 0.42 * h);
            }
            wave.glow (g, 3.0f, 0x2433dd77, 1.2f, 0xe033dd77);

            Trace sweep (! voice.triangle);
            for (int i = 0; i < n; ++i)
            {
                // The phase runs 4 units across the width, which is two sweep cycles. With the 0.4
                // depth floor, a square sweep's high half gives e = 0.4 and draws 0.16 of the
                // height above the middle.
                const double p = std::fmod (2.0 * (2.0 * i / n + animPhase), 2.0);
                const double e = (sweepShape (p, voice.triangle) - 0.5) * 2.0 * juce::jmax (voice.depth01, 0.4f);
                sweep.add (x + i, m - e * 0.4 * h);
            }
            sweep.glow (g, 3.0f, 0x293a9aaa, 1.5f, 0xf23a9aaa);
        }

        // The wave band takes 30% of the height less 2 px, and the pitch view takes the rest below
        // a 4 px gap. For a height of 100: the band is 28 px, the pitch view 68 px, and the
        // divider sits at 30, mid-gap.
        void splitView (juce::Graphics& g, Rect v) const
        {
            const float th = juce::jmax (0.0f, 0.3f * v.getHeight() - 2.0f);
            waveBand (g, { v.getX(), v.getY(), v.getWidth(), th });
            pitchView (g, { v.getX(), v.getY() + th + 4.0f, v.getWidth(), juce::jmax (0.0f, v.getHeight() - th - 4.0f) }, false);

            g.setColour (wellTeal.withAlpha (0.25f));
            horizontalLine (g, v.getY() + th + 2.0f, v.getX(), v.getRight());
            g.setColour (paleMint.withAlpha (0.16f));
            verticalLine (g, (int) v.getRight() - 1, v.getY(), v.getBottom());
        }

        void noteLadderView (juce::Graphics& g, Rect v) const
        {
            const auto ladder = SirenPanel::NoteLadder::forVoice (voice.pitch, voice.depth);
            const double x = v.getX(), r = v.getRight(), b = v.getBottom(), h = v.getHeight();
            // lo maps to the bottom edge and lo + span to the top, so each semitone is h / span
            // pixels tall.
            const auto yFor = [&] (double note) { return b - (note - ladder.lo) / ladder.span * h; };

            for (int k = ladder.lo; k <= ladder.hi; ++k)
            {
                // Every C is drawn brighter than the other semitone rules.
                g.setColour (wellTeal.withAlpha (k % 12 == 0 ? 0.28f : 0.1f));
                horizontalLine (g, yFor (k), x, r);
            }

            g.setFont (juce::Font (uiFontName(), 7.5f, juce::Font::plain));
            g.setColour (Colour (0x8c6fc7b0));
            for (const auto& [note, name] : ladder.labels())
                g.drawText (name, Rect ((float) x + 2.0f, (float) yFor (note) - 5.0f, 30.0f, 10.0f), juce::Justification::centredLeft, true);

            g.setColour (Colour (0x4c33dd77));
            // Two brighter lines mark where the sweep starts (nb) and where it peaks (nb + range).
            horizontalLine (g, yFor (ladder.nb), x, r);
            horizontalLine (g, yFor (ladder.nb + ladder.range), x, r);

            Trace trace;
            for (int i = 0; i < SirenPanel::historySize; ++i)
                trace.add (x + i * v.getWidth() / 255.0, yFor (ladder.nb + clamp01 (pitchHistory[(size_t) i]) * ladder.range));
            trace.glow (g, 3.0f, 0x2633dd77, 1.6f, 0xf233dd77);

            const double nowNote = ladder.nb + clamp01 (pitchHistory.back()) * ladder.range;
            const auto q = (float) yFor (nowNote);
            nowMarker (g, v, q);

            // The nearest note is held to the MIDI range 0..127 before it is named, however high
            // the restored pitch.
            const int nearest = juce::jlimit (0, 127, (int) std::round (nowNote));
            g.setFont (uiBold (9.0f));
            g.setColour (Colour (0xe633dd77));
            g.drawText (SirenPanel::NoteLadder::noteName (nearest), (int) r - 34, (int) q - 12, 32, 10,
                        juce::Justification::centredRight, true);
        }

        void classicView (juce::Graphics& g, Rect v) const
        {
            const double x = v.getX(), h = v.getHeight(), b = v.getBottom(), m = v.getY() + h / 2.0;
            // Both traces are inset 2 px from each side, hence the width less 4. A view 5 px wide
            // or less draws nothing.
            const int count = (int) v.getWidth() - 4;

            if (count < 1)
                return;

            // The sweep cycles follow the rate, held to 1..3, with a depth floor of 0.15.
            const double cs = juce::jlimit (1.0, 3.0, 0.3 * voice.rate + 0.5);
            Trace sweep (! voice.triangle);
            for (int i = 0; i < count; ++i)
            {
                const double p = std::fmod (2.0 * (cs * animPhase + cs * i / count), 2.0);
                sweep.add (x + 2 + i, (b - 3.0) - 0.85 * h * sweepShape (p, voice.triangle) * juce::jmax (voice.depth01, 0.15f));
            }
            sweep.stroke (g, 1.2f, Colour (0x4c6fc7b0));

            // Pulse cycles are held to 3..8: a rate of 2 gives 2.8, raised to 3. The pulse height
            // is scaled by depth01, so at zero depth the wave lies flat on the middle line.
            const double cw = juce::jlimit (3.0, 8.0, 0.4 * voice.rate + 2.0);
            Trace wave;
            for (int i = 0; i < count; ++i)
            {
                const double t = std::fmod (cw * i / count + cw * animPhase, 1.0);
                wave.add (x + 2 + i, m - pulseWave (t, voice.pulseWidth) * voice.depth01 * 0.42 * h);
            }
            wave.glow (g, 3.5f, 0x1f33dd77, 1.2f, 0xbf33dd77);
        }

        // Silent views: the shapes stand still.
        void waveView (juce::Graphics& g, Rect v) const
        {
            const double x = v.getX(), h = v.getHeight(), b = v.getBottom(), m = v.getY() + h / 2.0;
            // At least 8 points are drawn even when the view is narrower. No animPhase is used, so
            // the shapes stand still.
            const int count = juce::jmax (8, (int) v.getWidth());

            Trace sweep;
            for (int i = 0; i < count; ++i)
                sweep.add (x + i, b - sweepShape (std::fmod (4.0 * i / count, 2.0), voice.triangle)
                                       * juce::jmax (voice.depth01, 0.15f) * 0.9 * h);
            sweep.stroke (g, 1.0f, Colour (0x406fc7b0));

            Trace wave;
            // The wave loop runs to count inclusive, so the pulse reaches one pixel further than
            // the sweep.
            for (int j = 0; j <= count; ++j)
                wave.add (x + j, m - 0.4 * pulseWave (std::fmod (3.0 * j / count, 1.0), voice.pulseWidth) * h);
            wave.glow (g, 3.0f, 0x2633dd77, 1.4f, 0xe633dd77);
        }

        void sweepView (juce::Graphics& g, Rect v) const
        {
            const double x = v.getX(), h = v.getHeight(), b = v.getBottom();
            const int count = juce::jmax (8, (int) v.getWidth());

            // The same path is stroked twice in two colours, the wider stroke over the narrower
            // one.
            Trace sweep (! voice.triangle);
            for (int i = 0; i < count; ++i)
                sweep.add (x + i, b - sweepShape (std::fmod (4.0 * i / count, 2.0), voice.triangle)
                                       * juce::jmax (voice.depth01, 0.3f) * h);
            sweep.stroke (g, 1.1f, Colour (0x4c6fc7b0));
            sweep.stroke (g, 1.5f, Colour (0x8c33dd77));
        }
    };

    juce::Image decodeSirenIcon()
    {
        // loadFrom gives an invalid image when decoding fails; the painting checks isValid before
        // drawing it.
        return juce::ImageFileFormat::loadFrom (BinaryData::SirenIcon_png, (size_t) BinaryData::SirenIcon_pngSize);
    }
}

//==============================================================================
const juce::Image& getSirenIconImage()
{
    // A function-local static is decoded on the first call only, and the language makes that first
    // initialisation thread-safe. Later calls return the same image.
    static const juce::Image icon = decodeSirenIcon();
    return icon;
}

//==============================================================================
SirenPanel::NoteLadder SirenPanel::NoteLadder::forVoice (float pitch, float depth) noexcept
{
    // Restored values may be anything: the ladder spans at most 44 semitones and a few notes more.
    const double base = std::isfinite (pitch) ? (double) pitch : (double) TransistorVoice::defaultPitch;
    // A finite depth is held to 0..44, and one that is not finite takes the voice's default depth.
    const double semitones = std::isfinite (depth) ? juce::jlimit (0.0, 44.0, (double) depth)
                                                   : (double) TransistorVoice::defaultDepth;

    NoteLadder ladder;
    // range is at least one semitone, so a zero depth still gives the ladder something to span.
    ladder.range = juce::jmax (semitones, 1.0);
    // The standard frequency-to-MIDI formula, with 440 Hz giving 69 and 220 Hz giving 57. The 20
    // Hz floor keeps log2 away from zero and negative inputs. For example, 330 Hz gives about
    // 64.02.
    ladder.nb = 12.0 * std::log2 (juce::jmax (base, 20.0) / 440.0) + 69.0;
    // One note of margin is added below the base and above the peak. With nb 64.02 and range 12:
    // lo = 63, hi = ceil(76.02) + 1 = 78, and span = 15.
    ladder.lo = (int) std::floor (ladder.nb) - 1;
    ladder.hi = (int) std::ceil (ladder.nb + ladder.range) + 1;
    // The floor of 2 keeps yFor's divisor above zero.
    ladder.span = juce::jmax (ladder.hi - ladder.lo, 2);
    return ladder;
}

juce::String SirenPanel::NoteLadder::noteName (int note)
{
    static const char* const names[] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    // Adding 12 before the second modulo keeps the pitch class 0..11 for negative notes. Note 60
    // gives C4 and 69 gives A4; note -1 gives class 11 and octave (-1 - 11) / 12 - 1 = -2, so
    // "B-2".
    const int pitchClass = ((note % 12) + 12) % 12;
    const int octave = (note - pitchClass) / 12 - 1;
    return juce::String (names[pitchClass]) + juce::String (octave);
}

std::vector<std::pair<int, juce::String>> SirenPanel::NoteLadder::labels() const
{
    std::vector<std::pair<int, juce::String>> result;

    // Class 0 is C and class 9 is A. For lo 63 and hi 78, the labels are A4 (69) and C5 (72).
    for (int k = lo; k <= hi; ++k)
        if (k % 12 == 0 || k % 12 == 9)
            result.emplace_back (k, noteName (k));

    return result;
}

//==============================================================================
void SirenPanel::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();

    // A panel 7 px or smaller in either dimension draws nothing. displayArea is cleared because it
    // is only set again when the side display is painted.
    if (w <= 7 || h <= 7)
    {
        displayArea = {};
        return;
    }

    const bool gateOpen = engine->gate.load();
    // The display keeps animating through the release tail while the envelope stays above 0.00001
    // after the gate closes.
    const bool sounding = gateOpen || engine->env.load() > 0.00001f;

    paintFace (g, gateOpen);

    if (expanded)
    {
        paintExpanded (g, gateOpen, sounding);
        return;
    }

    // The compact layout has no display-mode button, so its hit area is cleared.
    displayArea = {};

    PresetScreenInfo info;
    info.expanded = expanded;
    drawCollapseToggle (g, *this, info);

    if (! compactDisplayArea.isEmpty())
    {
        const auto well = compactDisplayArea.toFloat();
        g.setColour (Colour (0xff020604));
        g.fillRoundedRectangle (well, 4.0f);
        g.setColour (wellTeal.withAlpha (0.4f));
        strokeRoundedRectangle (g, well.reduced (0.5f), 4.0f, 1.0f);
        paintCompactDisplay (g, sounding);
    }
}

void SirenPanel::paintFace (juce::Graphics& g, bool gateOpen)
{
    const auto w = (float) getWidth(), h = (float) getHeight();

    g.setGradientFill (juce::ColourGradient (Colour (0xff121212), w / 2.0f, 0.0f, Colour (0xff111111), w / 2.0f, h, false));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 5.0f);

    {
        // ScopedSaveState restores the clip after the faint scanlines, drawn on every other row,
        // so later drawing is not limited by it.
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (getLocalBounds());
        g.setColour (juce::Colours::black.withAlpha (0.028f));

        for (int y = 0; y < getHeight(); y += 2)
            g.fillRect (0, y, getWidth(), 1);
    }

    // The outlines run along the edge: controls repainted inside the panel never reach them.
    drawWithinReachOfOutline (g, { 0.5f, 0.5f, w - 1.0f, h - 1.0f }, 5.0f, 1.0f, [&]
    {
        g.setColour (Colour (0xff3a3028));
        strokeRoundedRectangle (g, 0.5f, 0.5f, w - 1.0f, h - 1.0f, 5.0f, 1.0f);
    });

    if (gateOpen)
    {
        drawWithinReachOfOutline (g, { 1.0f, 1.0f, w - 2.0f, h - 2.0f }, 5.0f, 1.5f, [&]
        {
            g.setColour (traceGreen.withAlpha (0.25f));
            strokeRoundedRectangle (g, 1.0f, 1.0f, w - 2.0f, h - 2.0f, 5.0f, 1.5f);
        });
    }

    // The left strip is at 0.85 brightness while the gate is open and 0.3 otherwise, with its
    // bottom colour at 40% of that.
    const float k = gateOpen ? 0.85f : 0.3f;
    g.setGradientFill (juce::ColourGradient (Colour (0xffe5201c).withAlpha (k), 2.0f, 6.0f,
                                             Colour (0xff7a0e0a).withAlpha (0.4f * k), 2.0f, h - 6.0f, false));
    // The strip's height is held at zero or more, so a very short panel does not give a negative
    // height.
    g.fillRoundedRectangle (2.0f, 6.0f, 4.0f, juce::jmax (0.0f, h - 12.0f), 2.0f);

    // Without a valid icon the wordmark starts at 12; with one it starts 20 px past the icon's
    // scaled width.
    int tx = 12;
    const auto& icon = getSirenIconImage();

    if (icon.isValid())
    {
        // The icon is scaled to 30 px tall, keeping its aspect ratio: 128 x 128 gives 30 wide, so
        // tx becomes 50.
        const int iw = juce::roundToInt ((float) icon.getWidth() * 30.0f / (float) icon.getHeight());
        const Rect box (12.0f, 6.0f, (float) iw, 30.0f);

        // Resampling the icon costs more than the small areas repainted around it.
        drawWithinReach (g, box, [&]
        {
            g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            g.drawImage (icon, box, juce::RectanglePlacement::centred);
        });
        tx = iw + 20;
    }

    // The family wordmark in two colour runs, and the model line centred under it.
    const auto title = juce::Font (uiFontName(), 16.0f, juce::Font::bold).withExtraKerningFactor (0.05f);
    const juce::String firstRun ("VEL"), secondRun ("TRANE");
    // The two runs are measured separately, so the second run starts exactly where the first one
    // ends.
    const int w1 = (int) std::ceil (title.getStringWidthFloat (firstRun));
    const int w2 = (int) std::ceil (title.getStringWidthFloat (secondRun));
    const Colour cream (0xffe8dcc8), orange (0xffef8c20);

    g.setFont (title);
    g.setColour (cream);
    g.drawText (firstRun, tx, 7, w1 + 4, 15, juce::Justification::centredLeft, false);
    g.setColour (orange);
    g.drawText (secondRun, tx + w1, 7, w2 + 4, 15, juce::Justification::centredLeft, false);

    const auto subtitle = juce::Font (uiFontName(), 13.0f, juce::Font::bold).withExtraKerningFactor (0.06f);
    const juce::String sirenRun ("SIREN "), modelRun ("VX1");
    const int ws = (int) std::ceil (subtitle.getStringWidthFloat (sirenRun));
    const int wv = (int) std::ceil (subtitle.getStringWidthFloat (modelRun));
    // The model line is shifted right by half the width difference: a wordmark of 120 and a model
    // line of 90 give an offset of 15. When the model line is as wide as the wordmark or wider, it
    // starts at tx.
    const int offset = (w1 + w2 - ws - wv) / 2;
    const int sx = offset >= 1 ? tx + offset : tx;

    g.setFont (subtitle);
    g.setColour (cream);
    g.drawText (sirenRun, sx, 23, ws + 4, 12, juce::Justification::centredLeft, false);
    g.setColour (orange);
    g.drawText (modelRun, sx + ws, 23, wv + 4, 12, juce::Justification::centredLeft, false);
}

void SirenPanel::paintExpanded (juce::Graphics& g, bool gateOpen, bool sounding)
{
    // The well behind the preset screen also covers the step arrows through the union with
    // nextButton, expanded by 3 px. It is skipped when the preset button has no width.
    if (presetButton.getWidth() > 0)
    {
        auto bounds = presetButton.getBounds();
        if (nextButton.getWidth() > 0)
            bounds = bounds.getUnion (nextButton.getBounds());

        const auto well = bounds.expanded (3).toFloat();
        g.setColour (Colour (0xff060504));
        g.fillRoundedRectangle (well, 4.0f);
        g.setColour (juce::Colours::black);
        strokeRoundedRectangle (g, well.reduced (0.5f), 4.0f, 1.0f);
        g.setColour (juce::Colours::white.withAlpha (0.07f));
        horizontalLine (g, well.getBottom() - 1.0f, well.getX() + 3.0f, well.getRight() - 3.0f);
    }

    if (! sendsArea.isEmpty())
    {
        const auto s = sendsArea.toFloat();
        g.setColour (Colour (0xff020604));
        g.fillRoundedRectangle (s, 4.0f);
        g.setColour (Colour (0xffe8dcc8).withAlpha (0.28f));
        strokeRoundedRectangle (g, s.getX() + 0.5f, s.getY() + 0.5f, s.getWidth() - 1.0f, s.getHeight() - 1.0f, 4.0f, 1.0f);
    }

    const auto side = sideArea.toFloat();
    const float x = side.getX(), y = side.getY(), sw = side.getWidth(), sh = side.getHeight();

    // The side well is drawn 2 px outside sideArea, so the display fits inside its border.
    if (! sideArea.isEmpty())
    {
        g.setColour (Colour (0xff020604));
        g.fillRoundedRectangle (x - 2.0f, y - 2.0f, sw + 4.0f, sh + 4.0f, 4.0f);
        g.setColour (wellTeal.withAlpha (0.4f));
        strokeRoundedRectangle (g, x - 1.5f, y - 1.5f, sw + 3.0f, sh + 3.0f, 4.0f, 1.0f);
    }
    else
    {
        // No side display means no display-mode button, so its hit area is cleared.
        displayArea = {};
    }

    PresetScreenInfo info;
    info.expanded = expanded;
    drawCollapseToggle (g, *this, info);

    if (! sideArea.isEmpty())
    {
        g.setFont (uiBold (9.0f));
        g.setColour (traceGreen.withAlpha (0.9f));
        g.drawText ("PITCH", Rect (x + 6.0f, y + 3.0f, 40.0f, 12.0f), juce::Justification::centredLeft, true);
        g.setColour (teal.withAlpha (0.9f));
        g.drawText ("LFO", Rect (x + 48.0f, y + 3.0f, 30.0f, 12.0f), juce::Justification::centredLeft, true);
    }

    // The display itself is skipped unless the area has height and is wider than 20 px.
    if (sideArea.getHeight() > 0 && sideArea.getWidth() > 20)
        paintDisplay (g, sounding);

    // Drawn after paintDisplay so it lies over the traces: a scanline every 3 px, shading over the
    // top and bottom 35% of the height, and a faint radial glow from the centre, all clipped to
    // sideArea.
    if (! sideArea.isEmpty())
    {
        {
            juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (sideArea);
            g.setColour (juce::Colours::black.withAlpha (0.1f));

            for (float ly = y; ly < side.getBottom(); ly += 3.0f)
                g.fillRect (Rect (x, ly, sw, 1.0f));

            g.setGradientFill (juce::ColourGradient (Colour (0x55000000), x, y, Colour (0x00000000), x, y + 0.35f * sh, false));
            g.fillRect (side);
            g.setGradientFill (juce::ColourGradient (Colour (0x55000000), x, side.getBottom(),
                                                     Colour (0x00000000), x, side.getBottom() - 0.35f * sh, false));
            g.fillRect (side);
            g.setGradientFill (juce::ColourGradient (Colour (0x186fc7b0), x + sw / 2.0f, y + sh / 2.0f,
                                                     Colour (0x006fc7b0), x, y, true));
            g.fillRect (side);
        }

        // The 20 x 13 display-mode button sits in the display's top-right corner. Its hit area is
        // set here during painting, so it follows the last paint.
        displayArea = { sideArea.getRight() - 24, sideArea.getY() + 3, 20, 13 };
        const auto button = displayArea.toFloat();
        g.setColour (Colour (0xd90a0a0a));
        g.fillRoundedRectangle (button, 3.5f);
        g.setColour (Colour (0x994a9080));
        strokeRoundedRectangle (g, button, 3.5f, 0.9f);

        juce::Path marker;
        const float bx = button.getX(), by = button.getY();
        marker.addTriangle (bx + 6.5f, by + 4.5f, bx + 13.5f, by + 4.5f, bx + 10.0f, by + 9.5f);
        g.setColour (traceGreen);
        g.fillPath (marker);

        g.setFont (monospacedFont (10.0f, juce::Font::bold));
        g.setColour (traceGreen.withAlpha (sounding ? 0.95f : 0.45f));
        // The frequency readout dims to 0.45 while the siren is silent.
        g.drawText (formatFrequency (engine->voice.lastFrequency.load()),
                    sideArea.getRight() - 98, sideArea.getBottom() - 20, 88, 14, juce::Justification::centredRight, true);
    }

    if (gateOpen)
    {
        // While the gate is open, each send knob gets a glow. Knobs 9 px wide or less are skipped.
        for (auto* knob : { delaySendKnob.get(), reverbSendKnob.get() })
        {
            const auto k = knob->getBounds().toFloat();

            if (k.getWidth() <= 9.0f)
                continue;

            const float cx = k.getX() + k.getWidth() / 2.0f;
            g.setGradientFill (juce::ColourGradient (Colour (0x15ff9800), cx, k.getY() + k.getHeight() / 2.0f,
                                                     Colour (0x00d49a1e), cx, k.getBottom(), true));
            g.fillEllipse (cx - 0.55f * k.getWidth(), k.getY(), 1.1f * k.getWidth(), 0.9f * k.getHeight());
        }
    }
}

// Painted only in the expanded layout, and only for a panel larger than 7 px either way, matching
// paint.
void SirenPanel::paintOverChildren (juce::Graphics& g)
{
    // The badge sits over the engine-one panel, which covers the whole body below it.
    if (expanded && getWidth() > 7 && getHeight() > 7)
        paintAssignedBadge (g);
}

void SirenPanel::paintDisplay (juce::Graphics& g, bool sounding)
{
    const auto side = sideArea.toFloat();
    const float x = side.getX(), y = side.getY(), w = side.getWidth(), h = side.getHeight();
    const float r = side.getRight(), b = side.getBottom(), m = y + h / 2.0f;

    g.setColour (Colour (0xff050805));
    g.fillRoundedRectangle (side, 3.0f);
    g.setColour (Colour (0xff1a1208).withAlpha (0.8f));
    strokeRoundedRectangle (g, x + 0.5f, y + 0.5f, w - 1.0f, h - 1.0f, 3.0f, 0.8f);
    g.setColour (Colour (0xff001a00).withAlpha (0.3f));
    g.fillRoundedRectangle (x + 1.0f, y + 1.0f, w - 2.0f, h - 2.0f, 2.5f);

    // A centre line plus quarter lines, and five columns across the width, with the middle column
    // brighter.
    const Colour grid (0xff00aa44);
    g.setColour (grid.withAlpha (0.18f));
    horizontalLine (g, m, x + 2.0f, r - 2.0f);
    g.setColour (grid.withAlpha (0.08f));
    horizontalLine (g, y + h / 4.0f, x + 2.0f, r - 2.0f);
    horizontalLine (g, y + 3.0f * h / 4.0f, x + 2.0f, r - 2.0f);

    for (int j = 1; j <= 5; ++j)
    {
        g.setColour (grid.withAlpha (j == 3 ? 0.18f : 0.08f));
        verticalLine (g, x + (float) j * w / 6.0f, y + 2.0f, b - 2.0f);
    }

    const VoiceView voice (*engine);
    const Views views { voice, pitchHistory, levelHistory, animPhase };

    if (sounding)
    {
        // The sounding views are inset 2 px left and right and 4 px top and bottom.
        const Rect v (x + 2.0f, y + 4.0f, w - 4.0f, h - 8.0f);

        switch (displayMode)
        {
            case pitchOverTime:     views.pitchView (g, v, true); break;
            case scrollingWaveform: views.scrollingView (g, v); break;
            case noteLadder:        views.noteLadderView (g, v); break;
            case classicView:       views.classicView (g, v); break;
            // The default case takes splitView and any other stored mode value.
            default:                views.splitView (g, v); break;
        }

        return;
    }

    // Silent previews stand still inside a wider inset. The pitch modes show the sweep shape and
    // the wave modes show the pulse wave. The split view shows the wave only in the top band that
    // its sounding layout gives the wave.
    const Rect v (x + 6.0f, y + 5.0f, juce::jmax (0.0f, w - 12.0f), juce::jmax (0.0f, h - 10.0f));

    switch (displayMode)
    {
        case pitchOverTime:
        case noteLadder:
            views.sweepView (g, v);
            break;
        case scrollingWaveform:
        case classicView:
            views.waveView (g, v);
            break;
        default:
            views.waveView (g, v.withHeight (juce::jmax (0.0f, juce::jmin (v.getHeight(), 0.3f * v.getHeight() - 2.0f))));
            break;
    }
}

void SirenPanel::paintCompactDisplay (juce::Graphics& g, bool sounding)
{
    // While silent the compact well, already filled by paint, stays empty.
    if (! sounding)
        return;

    const auto well = compactDisplayArea.toFloat();
    const Rect v (well.getX() + 2.0f, well.getY() + 2.0f, juce::jmax (0.0f, well.getWidth() - 4.0f),
                  juce::jmax (0.0f, well.getHeight() - 4.0f));
    const double x = v.getX(), w = v.getWidth(), h = v.getHeight(), b = v.getBottom(), m = v.getY() + h / 2.0;
    const int n = (int) w;

    // The stored settings, held to what the drawing can use; the engine keeps its own values.
    const float dc = clamp01 (engine->modDepth.load() / 48.0f);
    // A tremolo rate that is not finite counts as 0, which turns tremolo off.
    const float tremRate = finiteOr (engine->tremRate.load(), 0.0f);
    const float tremDepth = clamp01 (engine->tremDepth.load());
    // Tremolo counts only when both its rate and its depth exceed 0.01.
    const bool trem = tremRate > 0.01f && tremDepth > 0.01f;
    const int destinations = engine->modDestFlags.load();
    // Destination bit 1 selects the pitch trace and bit 4 the level trace, and active tremolo also
    // selects the level trace. With neither selected, the pitch trace is shown.
    bool pitchMod = (destinations & 1) != 0;
    const bool ampMod = (destinations & 4) != 0 || trem;
    if (! pitchMod && ! ampMod)
        pitchMod = true;
    const int wave = juce::jlimit (0, 3, engine->lfoWave.load());
    // A rate that is not finite falls back to 0.5, giving 0.7, which is raised to one cycle.
    const double c = juce::jlimit (1.0, 4.0, 0.4 * finiteOr (engine->modRate.load(), 0.5f) + 0.5);

    // dc is the stored depth over 48, held to 0..1: 24 gives 0.5. With depth, the two wave modes
    // draw a moving sweep and pulse here.
    if (dc > 0.01f && n > 0 && (displayMode == scrollingWaveform || displayMode == classicView))
    {
        // Square edges are used only for wave 3, the square sweep.
        Trace sweep (wave == 3);
        for (int i = 0; i < n; ++i)
        {
            const double p = std::fmod (2.0 * (c * i / n + animPhase), 2.0);
            const double e = (storedShape (p, wave) - 0.5) * 2.0 * juce::jmax (dc, 0.4f);
            sweep.add (x + i, m - 0.4 * e * h);
        }
        sweep.stroke (g, 1.2f, Colour (0xf23a9aaa));

        const double pulseWidth = juce::jlimit (0.0f, 1.0f, finiteOr (engine->voice.pulseWidth.load(), TransistorVoice::defaultPulseWidth));
        Trace pulse;
        double f = animPhase;
        for (int i = 0; i < n; ++i)
        {
            // Pulses across the well run from 4 at no depth to 10 at full depth.
            f += (6.0 * dc + 4.0) / n;
            pulse.add (x + i, m - 0.42 * pulseWave (std::fmod (f, 1.0), pulseWidth) * h);
        }
        pulse.glow (g, 2.5f, 0x2433dd77, 1.2f, 0xe633dd77);
        return;
    }

    // The other modes with depth draw the history: a filled level area, the pitch trace, or both.
    if (dc > 0.01f)
    {
        const VoiceView voice (*engine);
        const Views views { voice, pitchHistory, levelHistory, animPhase };
        views.pitchRules (g, v);

        if (ampMod)
        {
            Trace level;
            for (int i = 0; i < historySize; ++i)
                level.add (x + i * w / 255.0, b - clamp01 (levelHistory[(size_t) i]) * h);

            // The polygon follows the level line and closes along the bottom edge, so the fill
            // covers the area under the line.
            juce::Path area;
            area.startNewSubPath ((float) x, (float) b);
            for (int i = 0; i < historySize; ++i)
                area.lineTo ((float) (x + i * w / 255.0), (float) (b - clamp01 (levelHistory[(size_t) i]) * h));
            area.lineTo (v.getRight(), (float) b);
            area.closeSubPath();

            g.setColour (Colour (0x1f33dd77));
            g.fillPath (area);
            level.stroke (g, 1.1f, Colour (0xd933dd77));
        }

        if (pitchMod)
            views.pitchTrace (g, v, 1.5f);

        // The marker follows the pitch history when the pitch trace is shown, and the level
        // history otherwise.
        const float u = pitchMod ? pitchHistory.back() : levelHistory.back();
        const float q = (float) (b - clamp01 (u) * h);
        const float r = v.getRight();
        g.setColour (Colour (0x1affffff));
        verticalLine (g, r - 1.0f, v.getY(), v.getBottom());
        g.setColour (Colour (0x666fc7b0));
        g.fillEllipse (r - 5.0f, q - 4.0f, 8.0f, 8.0f);
        g.setColour (paleMint);
        g.fillEllipse (r - 3.5f, q - 2.5f, 5.0f, 5.0f);
        return;
    }

    // With no depth, active tremolo draws a square wave; otherwise a faint idle line is drawn.
    const float wx = well.getX(), wy = well.getY(), ww = well.getWidth(), wh = well.getHeight();
    const float wm = wy + wh / 2.0f;

    if (trem)
    {
        const int count = (int) ww - 4;

        if (count < 1)
            return;

        // Cycles are 0.6 times the tremolo rate, held to 3..10: a rate of 10 gives 6 cycles.
        const double cycles = juce::jlimit (3.0, 10.0, 0.6 * tremRate);
        Trace square (true);
        for (int i = 0; i < count; ++i)
        {
            const double p = std::fmod (cycles * i / count + animPhase, 1.0);
            // The first half of each cycle sits 12% below the well's top. The second half drops
            // below the middle by the tremolo depth times half the height, reaching the bottom at
            // depth 1.
            square.add (wx + 2.0f + (float) i, p < 0.5 ? wy + 0.12 * wh : wm + tremDepth * wh / 2.0);
        }
        square.stroke (g, 2.5f, traceGreen.withAlpha (0.1f));
        square.stroke (g, 1.0f, traceGreen.withAlpha (0.7f));
        return;
    }

    // The idle line's alpha wavers between 0.20 and 0.24 as animPhase moves.
    g.setColour (traceGreen.withAlpha (0.22f + 0.02f * std::sin (31.0f * animPhase)));
    horizontalLine (g, wm, wx + 2.0f, wx + ww - 2.0f);
}

// Built from the same text, font and box as paintAssignedBadge, so repainting this area covers the
// whole badge.
juce::Rectangle<int> SirenPanel::assignedBadgeArea (int slot) const
{
    // The outline's stroke reaches a pixel past the box.
    return assignedBadgeBox (assignedBadgeText (slot), assignedBadgeFont(), getWidth(), getHeight())
               .getSmallestIntegerContainer().expanded (2);
}

void SirenPanel::paintAssignedBadge (juce::Graphics& g)
{
    // A slot of -1 means no badge is showing.
    if (assignedBadgeSlot < 0)
        return;

    // Compared as a signed difference, so the badge also ends when the counter wraps meanwhile.
    const auto remainingMs = (juce::int32) (assignedBadgeUntilMs - clockNow());

    // Painting clears the badge once its time is up, so the next look sees no badge.
    if (remainingMs <= 0)
    {
        assignedBadgeSlot = -1;
        return;
    }

    // Full opacity until the last 350 ms, then a linear fade: with 175 ms left, alpha is 0.5.
    const float a = clamp01 ((float) remainingMs / 350.0f);
    const auto text = assignedBadgeText (assignedBadgeSlot);
    const auto font = assignedBadgeFont();
    const auto badge = assignedBadgeBox (text, font, getWidth(), getHeight());

    g.setColour (Colour (0xff0e1a0e).withAlpha (0.92f * a));
    g.fillRoundedRectangle (badge, 7.0f);
    g.setColour (Colour (0xff22dd66).withAlpha (0.9f * a));
    strokeRoundedRectangle (g, badge, 7.0f, 1.5f);
    g.setFont (font);
    g.setColour (juce::Colours::white.withAlpha (a));
    g.drawText (text, badge, juce::Justification::centred, false);
}
