/*
 * Shows the siren level on a knob and a stereo peak meter fed from the shared MixState. A 33 ms
 * timer pulls the level through onGetLevel into the knob, decays held peaks read from MixState's
 * atomics, and repaints only the meter rectangle when a channel's lit-segment count changes. Knob
 * moves go out through onSetLevel. resized sets meterArea, from which timerCallback and paint
 * derive the same segment count, so the counts the timer compares match what paint draws.
 */
#include "editor/MasterStrip.h"

#include "processor/MixState.h"
#include "ui/DrawingHelpers.h"

#include <cmath>

namespace
{
    // The held peak shrinks by this factor per 33 ms tick, about -1.72 dB per tick or roughly 52
    // dB per second.
    constexpr float peakDecayPerTick = 0.82f;

    // A peak published by the audio thread may be anything a broken host buffer held.
    float finitePeak (float peak) noexcept
    {
        // NaN and infinities become 0, and so do negative values.
        return std::isfinite (peak) ? juce::jmax (0.0f, peak) : 0.0f;
    }

    // position is segment index divided by count, counted from the bottom. The thresholds are
    // strict, so a position of exactly 0.95 gets the second colour.
    juce::Colour segmentColour (float position) noexcept
    {
        if (position > 0.95f) return juce::Colour (0xffdd3030);
        if (position > 0.88f) return juce::Colour (0xffd06028);
        if (position > 0.72f) return juce::Colour (0xffcc9020);
        return juce::Colour (0xff3cb43c);
    }
}

MasterStrip::MasterStrip (MixState* mixState)
    : mix (mixState)
{
    setComponentID ("siren");

    // The range is 0 to 1 as linear gain, with a default of 0.75, which formatLevel shows as "-2.5
    // dB".
    levelKnob = makeKnobComponent ("LEVEL", 0.0, 1.0, 0.75, {});
    levelKnob->setValueFormatter (formatLevel);
    levelKnob->slider.setTooltip ("Siren level (pre-echo) - pull it down live and the echo tail keeps ringing");
    levelKnob->titleOnTop = true;
    levelKnob->resized();
    levelKnob->slider.setComponentID ("dots");
    levelKnob->setComponentID ("siren_volume");
    levelKnob->slider.setColour (juce::Slider::thumbColourId, juce::Colour (0xff74cc3e));
    levelKnob->setLabelColours (juce::Colour (0xffe8dcc8), juce::Colour (0xffe8dcc8));

    // This fires only for user changes, because syncFromProcessor sets the value with
    // dontSendNotification. The processor's own value is therefore never echoed back through
    // onSetLevel.
    levelKnob->slider.onValueChange = [this]
    {
        if (onSetLevel)
            onSetLevel ((float) levelKnob->slider.getValue());

        levelKnob->updateValueLabel();
    };

    addAndMakeVisible (*levelKnob);
    // The timer runs at about 30 Hz, and the destructor stops it.
    startTimer (33);
}

MasterStrip::~MasterStrip()
{
    stopTimer();
}

juce::String MasterStrip::formatLevel (double value)
{
    if (! std::isfinite (value))
        return "--";

    if (value < 0.001)
        return "-inf";

    // For example, 0.5 gives 20 * log10 (0.5) = -6.02, shown as "-6.0 dB".
    return juce::String (20.0 * std::log10 (value), 1) + " dB";
}

int MasterStrip::litSegments (float peak, int numSegments)
{
    // The 0.00004 floor, about -88 dB, keeps log10 finite for silence. The dB value is then
    // clamped to -48..+6 and mapped linearly over those 54 dB. For example, a peak of 1.0 is 0 dB,
    // a fraction of 0.889, which lights 18 of 20 segments.
    const float level = juce::jmax (finitePeak (peak), 0.00004f);
    const float dB = juce::jlimit (-48.0f, 6.0f, juce::jmax (-100.0f, 20.0f * std::log10 (level)));
    const float fraction = (dB + 48.0f) / 54.0f;
    return juce::jlimit (0, numSegments, juce::roundToInt ((float) numSegments * fraction));
}

void MasterStrip::syncFromProcessor()
{
    if (! onGetLevel || levelKnob->slider.isMouseButtonDown())
        return;

    const float level = onGetLevel();

    // A non-finite level leaves the knob where it is.
    if (! std::isfinite (level))
        return;

    if (std::abs (levelKnob->slider.getValue() - (double) level) > 0.001)
    {
        levelKnob->slider.setValue (level, juce::dontSendNotification);
        levelKnob->updateValueLabel();
    }
}

void MasterStrip::timerCallback()
{
    syncFromProcessor();

    if (mix != nullptr)
    {
        // The held peak jumps up at once to a louder new peak and otherwise decays by
        // peakDecayPerTick. If mix is null, the held values are left unchanged.
        heldPeakL = juce::jmax (heldPeakL * peakDecayPerTick, finitePeak (mix->peakL.load (std::memory_order_relaxed)));
        heldPeakR = juce::jmax (heldPeakR * peakDecayPerTick, finitePeak (mix->peakR.load (std::memory_order_relaxed)));
    }

    // The meter is all the strip draws that moves: repaint it only when a segment lights or goes out.
    const int segments = juce::jmax (8, meterArea.withTrimmedTop (11).getHeight() / 5);
    const std::pair<int, int> lit { litSegments (heldPeakL, segments), litSegments (heldPeakR, segments) };

    if (lit != shownLitSegments)
    {
        shownLitSegments = lit;
        repaint (meterArea);
    }
}

void MasterStrip::resized()
{
    const int w = getWidth(), h = getHeight();

    // Below 140 units of height, the knob gets empty bounds and the meter takes the strip's whole
    // height.
    if (h < 140)
    {
        meterArea = { 8, 15, juce::jmax (0, w - 16), juce::jmax (0, juce::jmax (0, h - 12) - 6) };
        levelKnob->setBounds ({});
        return;
    }

    // The knob sits at the bottom, at most 96 tall, and the meter fills the space above it. For
    // example, h = 300 gives r = 282 and kh = 96, so the knob is at y 200 and the meter is at y 16
    // with a height of 282 - 96 - 4 - 2 = 180.
    const int t = juce::jmin (h, 10);
    const int r = juce::jmax (0, h - t - 8);
    const int kh = juce::jmin (r, 96);
    levelKnob->setBounds (7, t + 4 + r - kh, juce::jmax (0, w - 14), kh);
    meterArea = { 7, t + 6, juce::jmax (0, w - 14), juce::jmax (0, r - kh - juce::jmin (r - kh, 4) - 2) };
}

void MasterStrip::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();

    drawSectionWell (g, w, h);

    if (meterArea.getWidth() <= 0 || meterArea.getHeight() <= 0)
        return;

    auto m = meterArea;
    const int colW = m.getWidth() / 2;

    g.setFont (uiFont (8.5f, juce::Font::bold));
    g.setColour (juce::Colour (0xff7a6b58));
    g.drawText ("L", m.getX(), m.getY(), colW, 11, juce::Justification::centred, true);
    g.drawText ("R", m.getX() + colW, m.getY(), colW, 11, juce::Justification::centred, true);

    const auto b = m.withTrimmedTop (11);
    const int n = juce::jmax (8, b.getHeight() / 5);
    // s is the pitch of each segment. Segments are drawn s - 1 tall, which leaves a one-unit gap,
    // and segment k is stacked upward from the bottom.
    const float s = (float) b.getHeight() / (float) n;
    const float peaks[] = { heldPeakL, heldPeakR };

    for (int i = 0; i < 2; ++i)
    {
        const int lit = litSegments (peaks[i], n);

        for (int k = 0; k < n; ++k)
        {
            const juce::Rectangle<float> segment ((float) (b.getX() + i * colW + 2),
                                                  (float) (b.getY() + b.getHeight()) - (float) (k + 1) * s,
                                                  (float) (colW - 4), s - 1.0f);

            if (k < lit)
            {
                drawBevelBar (g, segment, segmentColour ((float) k / (float) n));
            }
            else
            {
                g.setColour (juce::Colour (0xff12100b));
                g.fillRect (segment);
            }
        }
    }

    g.setFont (uiFont (6.5f));

    for (int mark : { 0, -12, -24, -36 })
    {
        // The marks use the same -48..+6 mapping as litSegments, so 0 dB sits 48/54 of the way up.
        const int y = b.getY() + b.getHeight() - juce::roundToInt ((float) b.getHeight() * (float) (mark + 48) / 54.0f);
        g.setColour (juce::Colour (0x30e8dcc8));
        g.fillRect (b.getX(), y, b.getWidth(), 1);
        g.setColour (juce::Colour (0x8c7a6b58));
        g.drawText (juce::String (mark), b.getRight() - 13, y - 8, 13, 8,
                    juce::Justification::centredRight, true);
    }
}
