/*
 * Plays factory siren programs from MIDI through a PlayedProcessor and measures the pitch heard,
 * with the reverb and delay sends at zero. `ProgramPlayer` queues timed events in seconds and
 * renders, and the helpers turn seconds into samples and read frequencies, sweep periods and
 * envelopes through SignalMeasure. Each test compares the measured pitch or timing with the
 * program's stated base frequency, semitone depth and rate, using a tolerance of a fraction of a
 * percent for steady pitch and wider ones for sweeps.
 */
#include "processor/PlayedProcessor.h"
#include "support/SignalMeasure.h"
#include <gtest/gtest.h>
#include <cmath>

namespace
{
    // Taken from PlayedProcessor so sample offsets computed here line up with its rendering.
    constexpr double rate = PlayedProcessor::sampleRate;

    // Rounds to the nearest sample rather than truncating, so a product such as 0.15 s times the
    // rate cannot lose a sample to floating-point error.
    int samplesFor (double seconds) { return (int) std::lround (seconds * rate); }

    /** A siren playing one factory program from MIDI, heard dry (no effect sends). */
    struct ProgramPlayer
    {
        PlayedProcessor played;

        explicit ProgramPlayer (int program)
        {
            played.processor.setCurrentProgram (program);
            // With both sends at zero, echo and spring tails add no delayed copies that would blur
            // the zero-crossing and period measurements.
            played.render.setParameter ("rvbSend", 0.0f);
            played.render.setParameter ("dlySend", 0.0f);
        }

        void at (double seconds, const juce::MidiMessage& message)
        {
            played.render.addMidi (message, samplesFor (seconds));
        }

        juce::AudioBuffer<float> listen (double seconds) { return played.render.render (samplesFor (seconds)); }
    };

    /** Frequency heard between two moments of a rendering that started at 0. */
    double frequencyBetween (const juce::AudioBuffer<float>& heard, double from, double to)
    {
        // `from` and `to` count from the start of the render; the window is `to - from` seconds
        // long.
        return SignalMeasure::zeroCrossingFrequency (heard.getReadPointer (0) + samplesFor (from),
                                                     samplesFor (to - from), rate);
    }

    // Equal temperament: 12 semitones double the frequency, so 255 Hz raised 5.9 semitones is 255
    // × 2^(5.9/12) ≈ 358.5 Hz.
    double semitonesAbove (double base, double semitones) { return base * std::exp2 (semitones / 12.0); }

    /** Average time between the moments the pitch rises through `thresholdHz`. */
    double sweepPeriod (const juce::AudioBuffer<float>& heard, double thresholdHz, double rearmBelowHz)
    {
        const auto track = SignalMeasure::periodFrequencies (heard.getReadPointer (0), heard.getNumSamples(), rate, 2);
        const auto passes = SignalMeasure::upwardCrossingTimes (track, thresholdHz, rearmBelowHz);
        // Average spacing is the span over the gaps: passes at 0.2, 0.89 and 1.58 s give 1.38 / 2
        // = 0.69 s. Fewer than two passes return 0, which fails any period expectation.
        return passes.size() < 2 ? 0.0 : (passes.back() - passes.front()) / (double) (passes.size() - 1);
    }
}

TEST (SirenSound, SteadyProgramsSoundAtTheirPitch)
{
    // Tolerance is 0.3 % of the pitch, e.g. ±0.276 Hz at 92 Hz; the window 0.1–0.6 s skips the
    // note onset.
    struct Case { int program; double hertz; };

    // The programs without a pitch sweep: open routing, or a square routing with no depth.
    const Case cases[] {
        { 8, 92.0 }, { 9, 560.0 }, { 10, 249.0 }, { 11, 114.0 }, { 14, 183.0 }, { 15, 405.0 },
        { 20, 86.0 }, { 25, 311.0 }, { 26, 254.0 }, { 27, 272.0 },
    };

    for (const auto& c : cases)
    {
        ProgramPlayer siren (c.program);
        siren.at (0.0, noteOn (1, 60));
        const auto heard = siren.listen (0.6);

        EXPECT_NEAR (frequencyBetween (heard, 0.1, 0.6), c.hertz, c.hertz * 0.003)
            << siren.played.processor.getProgramName (c.program);
    }
}

TEST (SirenSound, AlarmAlternatesBetweenTwoPitchesAtItsRate)
{
    ProgramPlayer siren (5);  // SIREN ALARM: 255 Hz, 5.9 semitones, 1.45 Hz
    siren.at (0.0, noteOn (10, 36));
    const auto heard = siren.listen (3.0);

    // High is about 358.5 Hz and the period about 0.690 s, so the second window (0.495–0.645 s)
    // sits half a cycle after the first.
    const double low = 255.0, high = semitonesAbove (255.0, 5.9);
    const double period = 1.0 / 1.45;

    EXPECT_NEAR (frequencyBetween (heard, 0.15, 0.3), high, high * 0.005) << "first half of the cycle";
    EXPECT_NEAR (frequencyBetween (heard, 0.15 + period / 2, 0.3 + period / 2), low, low * 0.005) << "second half";

    // The threshold is the geometric mean, √(255 × 358.5) ≈ 302 Hz, midway in semitones; re-arming
    // below 267.75 Hz keeps jitter near the threshold from counting twice.
    EXPECT_NEAR (sweepPeriod (heard, std::sqrt (low * high), low * 1.05), period, 0.02);
}

TEST (SirenSound, ClassicWailSweepsUpQuicklyAndFallsSlowly)
{
    ProgramPlayer siren (1);  // CLASSIC WAIL: 250 Hz + 17.5 semitones at 1.23 Hz
    siren.at (0.0, noteOn (1, 72));
    const auto heard = siren.listen (3.0);

    // 250 × 2^(17.5/12) ≈ 687 Hz.
    const double top = semitonesAbove (250.0, 17.5);
    const auto track = SignalMeasure::frequencyTrack (heard.getReadPointer (0), heard.getNumSamples(), rate, samplesFor (0.02));
    // The first five entries (0.1 s at 20 ms each) are skipped so the onset cannot set the lowest
    // value.
    const double highest = *std::max_element (track.begin() + 5, track.end());
    const double lowest = *std::min_element (track.begin() + 5, track.end());

    EXPECT_GT (highest, top * 0.97);
    EXPECT_LT (highest, top * 1.01);
    EXPECT_LT (lowest, 250.0 * 1.3);
    EXPECT_GT (lowest, 250.0 * 0.99);

    // The charge (100 ms) rises much faster than the fall (440 ms) comes down: time between
    // 300 Hz and 600 Hz each way, in the second cycle.
    const auto fine = SignalMeasure::frequencyTrack (heard.getReadPointer (0), heard.getNumSamples(), rate, samplesFor (0.01));
    // Each entry of `fine` covers 10 ms, so index 90 is 0.9 s, past the first cycle of about 0.813
    // s. The loops then skip the current high part, wait out the low part, and time the rise from
    // 300 to 600 Hz, the time spent at or above 600 Hz and the fall back below 300 Hz.
    size_t i = 90;
    while (i < fine.size() && fine[i] >= 300.0) ++i;
    while (i < fine.size() && fine[i] < 300.0) ++i;
    const size_t riseStart = i;
    while (i < fine.size() && fine[i] < 600.0) ++i;
    const size_t riseEnd = i;
    while (i < fine.size() && fine[i] >= 600.0) ++i;
    const size_t fallStart = i;
    while (i < fine.size() && fine[i] >= 300.0) ++i;
    // Stops the test if the fall never dropped below 300 Hz within the render, since `i -
    // fallStart` would then be meaningless.
    ASSERT_LT (i, fine.size());

    EXPECT_NEAR ((double) (riseEnd - riseStart) * 0.01, 0.15, 0.04) << "rise from 300 to 600 Hz";
    EXPECT_NEAR ((double) (i - fallStart) * 0.01, 0.30, 0.04) << "fall from 600 to 300 Hz";

    EXPECT_NEAR (sweepPeriod (heard, 450.0, 350.0), 1.0 / 1.23, 0.02);
}

TEST (SirenSound, DivePeaksThenFallsOverTenSeconds)
{
    ProgramPlayer siren (12);  // DIVE: 44 Hz + 18.7 semitones, charge 200 ms, fall 10.4 s
    siren.at (0.0, noteOn (1, 60));
    const auto heard = siren.listen (4.0);

    // 44 × 2^(18.7/12) ≈ 129.6 Hz.
    const double top = semitonesAbove (44.0, 18.7);
    EXPECT_NEAR (frequencyBetween (heard, 0.75, 0.95), top, top * 0.02) << "charged to the top";

    // The two window centres, 1.75 s and 3.75 s, are 2 s apart. The expected slope is −(129.6 −
    // 44) / 10.4 ≈ −8.2 Hz/s, with 30 % of that as tolerance.
    const double slope = (frequencyBetween (heard, 3.5, 4.0) - frequencyBetween (heard, 1.5, 2.0)) / 2.0;
    EXPECT_NEAR (slope, -(top - 44.0) / 10.4, 0.3 * (top - 44.0) / 10.4) << "Hz per second on the way down";
}

TEST (SirenSound, DotsChopTheToneAtTheirRate)
{
    ProgramPlayer siren (10);  // DOT MID: 249 Hz chopped at 7.2 Hz
    siren.at (0.0, noteOn (1, 60));
    const auto heard = siren.listen (2.05);

    // Skips the first 50 ms, then takes peaks over 5 ms blocks for two seconds.
    const auto envelope = SignalMeasure::peakEnvelope (heard.getReadPointer (0) + samplesFor (0.05), samplesFor (2.0), samplesFor (0.005));
    const float loud = *std::max_element (envelope.begin(), envelope.end());
    int onsets = 0;

    // An onset is an upward crossing of 20 % of the loudest block; at 7.2 Hz two seconds hold 14.4
    // dots, so 13 to 15 pass.
    for (size_t i = 1; i < envelope.size(); ++i)
        if (envelope[i - 1] < 0.2f * loud && envelope[i] >= 0.2f * loud)
            ++onsets;

    EXPECT_NEAR (onsets, 2.0 * 7.2, 1.0) << "dots in two seconds";
}

TEST (SirenSound, ModifierNotesBendTheHeldPitch)
{
    const double base = 272.0;  // PURE TONE MID
    // Two octaves up: 272 × 4 = 1088 Hz.
    const double wailTop = semitonesAbove (base, 24.0);

    struct Case
    {
        const char* what;
        int note;
        double measureAt;  // seconds after the modifier note
        double expected;
    };

    const Case cases[] {
        { "wail fast reaches two octaves up", 38, 0.8, wailTop },
        { "wail slow swells with a 1.9 s time constant", 40, 0.5, base + (wailTop - base) * (1.0 - std::exp (-0.5 / 1.9)) },
        { "rise bends an octave up", 41, 1.2, 2.0 * base },
        { "dive bends an octave down", 43, 1.2, 0.5 * base },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ProgramPlayer siren (27);
        siren.at (0.0, noteOn (1, 60));
        // The gate note on channel 1 stays held throughout; the modifier goes on channel 5 at 0.5
        // s and is released 50 ms after the measuring moment.
        siren.at (0.5, noteOn (5, c.note));
        siren.at (0.5 + c.measureAt + 0.05, noteOff (5, c.note));
        const auto heard = siren.listen (0.5 + c.measureAt + 1.5);

        EXPECT_NEAR (frequencyBetween (heard, 0.2, 0.5), base, 1.0) << "before";
        // A 20 ms window centred on the measuring moment, with a 2 % tolerance.
        EXPECT_NEAR (frequencyBetween (heard, 0.5 + c.measureAt - 0.01, 0.5 + c.measureAt + 0.01), c.expected, c.expected * 0.02);

        const double end = 0.5 + c.measureAt + 1.5;
        EXPECT_NEAR (frequencyBetween (heard, end - 0.2, end), base, 1.5) << "back after the release, gate note still held";
    }
}
