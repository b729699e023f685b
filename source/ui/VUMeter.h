#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <atomic>

/**
    Segmented stereo level meter with a dB scale between its two bars. The owner stores linear
    levels into levelLeft and levelRight; the meter's own 16 ms timer applies a fast rise, a 0.13 s
    fall and a peak marker that holds 0.5 s and then decays, and repaints only when what it draws
    changes.
*/
class VUMeter : public juce::Component,
                private juce::Timer
{
public:
    VUMeter();
    ~VUMeter() override;

    void paint (juce::Graphics&) override;
    void resized() override {}

    /** Runs one tick of the ballistics as if the millisecond counter read `nowMs`, and repaints
        when the picture changed; returns whether it asked for a repaint. The timer calls it with
        the real clock. */
    bool advance (double nowMs);

    /** One channel's ballistics over dt seconds: level x, display d, peak p, hold h.
        Returns whether d or p moved by more than 5e-4. A non-finite level counts as silence. */
    static bool stepBallistics (float x, float& d, float& p, float& h, float dt) noexcept;

    /** A level as a position in segments, 0 (-48 dB and below) to n (+6 dB). */
    static float levelToSegments (float level, int numSegments) noexcept;

    /** Segments in a bar of inner height ih: 40, or one per segmentHeight units (4 to 40). */
    int segmentCountFor (float innerHeight) const noexcept;

    std::atomic<float> levelLeft { 0.0f }, levelRight { 0.0f };
    float displayLeft = 0.0f, displayRight = 0.0f;
    float segmentHeight = 0.0f;
    float peakLeft = 0.0f, peakRight = 0.0f;
    float holdLeft = 0.0f, holdRight = 0.0f;
    double lastTickMs = 0.0;

private:
    void timerCallback() override;

    // What a bar shows: lit segments and the peak marker's segment (-1: none).
    struct BarPicture
    {
        int lit = 0, peakSegment = -1;
        bool operator== (const BarPicture& o) const noexcept { return lit == o.lit && peakSegment == o.peakSegment; }
    };

    BarPicture pictureOf (float display, float peak, int numSegments) const noexcept;
    BarPicture paintedLeft, paintedRight;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VUMeter)
};
