/*
 * Tests the siren's transistor voice by rendering audio and measuring pitch, sweep period, level
 * and exact sample bits against values worked out inline. Most cases build a fresh SirenRig, set
 * the voice's atomic settings, call start, and then render; a few drive a bare TransistorVoice
 * through prepare and render. Either way, settings must be written before start or prepare, and a
 * later render carries on from the state left by the earlier one. The helpers below turn a render
 * or frequency track into a mean frequency, checks at chosen moments, or a sweep period.
 */
#include "dsp/SirenRig.h"
#include "dsp/TransistorVoice.h"
#include "support/SignalMeasure.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

// The voice is mostly heard through the siren engine with its gate open, as a player hears it;
// pitch is measured from the rising zero crossings of the rendered audio.

namespace
{
// Fed to settings as damaged values; each case states which fallback or limit it expects instead.
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// Ratio for a semitone interval, e.g. semitones (12) = 2 and semitones (24) = 4.
double semitones (double st) { return std::exp2 (st / 12.0); }

// Mean frequency of a stretch of the render, from its crossings.
double frequencyBetween (const std::vector<float>& audio, double fromSeconds, double toSeconds)
{
    // The stretch runs from sample `from` up to but not including `to`, so the audio must be at
    // least `to` samples long.
    const int from = SirenRig::samplesFor (fromSeconds);
    const int to = SirenRig::samplesFor (toSeconds);
    return SignalMeasure::zeroCrossingFrequency (audio.data() + from, to - from, SirenRig::sampleRate);
}

// Checks the track against the expected frequency at the given moments, within a relative tolerance.
template <typename Expected>
void expectTrackFollows (const std::vector<SignalMeasure::FrequencyPoint>& track, const std::vector<double>& times,
                         double tolerance, const char* label, Expected expected)
{
    // The tolerance is relative, e.g. 0.015 at an expected 400 Hz allows 6 Hz either way.
    for (double t : times)
        EXPECT_NEAR (SignalMeasure::frequencyAt (track, t), expected (t), expected (t) * tolerance) << label << " " << t << " s";
}

// Mean spacing of the sweep's rises, timed where the track crosses the middle (on a log scale)
// of the range it covers after `fromSeconds`, with 1 % of hysteresis against wobbles.
double sweepPeriod (const std::vector<SignalMeasure::FrequencyPoint>& track, double fromSeconds)
{
    // Starting `lowest` at the largest double lets the first point after `fromSeconds` replace it;
    // only points from that moment on set the range.
    double lowest = std::numeric_limits<double>::max(), highest = 0.0;
    for (const auto& point : track)
    {
        if (point.seconds >= fromSeconds)
        {
            lowest = std::min (lowest, point.hz);
            highest = std::max (highest, point.hz);
        }
    }

    // The geometric mean is the midpoint on a log scale, e.g. a sweep from 300 to 600 Hz gives a
    // middle of about 424 Hz.
    const double middle = std::sqrt (lowest * highest);
    // Passed as the level the track must drop under before another rise counts, 1 % below the
    // middle.
    const double rearm = middle / 1.01;
    std::vector<double> rises;
    // Crossings are found over the whole track, but only those at or after `fromSeconds` are kept.
    for (double t : SignalMeasure::upwardCrossingTimes (track, middle, rearm))
        if (t >= fromSeconds)
            rises.push_back (t);

    // With fewer than two rises there is no spacing; returning 0 makes the period expectation fail
    // instead of dividing by zero.
    if (rises.size() < 2)
        return 0.0;

    // Span over gaps, e.g. rises at 0.3, 0.8, 1.3 and 1.8 s give 1.5 / 3 = 0.5 s.
    return (rises.back() - rises.front()) / (double) (rises.size() - 1);
}
}

// With route 0 no sweep moves the pitch: settings from 40 to 2200 Hz are held as given, 5 and 3000
// clamp to those ends, and NaN or either infinity falls back to 250 Hz.
TEST (TransistorVoice, RouteOffHoldsThePitchSettingWithinTheKnobRange)
{
    struct Case { float pitch; double expectedHz; };
    const Case cases[] = {
        { 40.0f, 40.0 }, { 110.0f, 110.0 }, { 250.0f, 250.0 }, { 880.0f, 880.0 }, { 2200.0f, 2200.0 },
        { 5.0f, 40.0 }, { 3000.0f, 2200.0 }, { notANumber, 250.0 }, { infinity, 250.0 }, { -infinity, 250.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("pitch " + std::to_string (c.pitch));
        // A new rig per case, so no state carries from one case into the next.
        SirenRig rig;
        rig.voice.route = 0;
        rig.voice.pitch = c.pitch;
        rig.start();

        const auto audio = rig.render (0.5);
        // Measured from 0.1 s to leave out the start; 0.2 % at 880 Hz allows about 1.76 Hz.
        EXPECT_NEAR (frequencyBetween (audio, 0.1, 0.5), c.expectedHz, c.expectedHz * 0.002);
        // The engine's displayed frequency must match the setting far more tightly than the audio
        // measurement can.
        EXPECT_NEAR (rig.engine.currentFreq.load(), c.expectedHz, c.expectedHz * 1e-5) << "display frequency";
    }
}

TEST (TransistorVoice, SweepRepeatsAtTheRate)
{
    // The expected period is 1 / rate; a NaN rate falls back to 1.23 Hz and 100 Hz clamps to 30
    // Hz.
    struct Case { int route; float rate; double expectedPeriod; };
    const Case cases[] = {
        { 1, 0.7f, 1.0 / 0.7 }, { 1, 3.0f, 1.0 / 3.0 },
        { 2, 1.23f, 1.0 / 1.23 }, { 2, 4.0f, 0.25 },
        { 3, 2.0f, 0.5 },
        { 1, notANumber, 1.0 / 1.23 }, // a damaged rate falls back to the voice's own
        { 1, 100.0f, 1.0 / 30.0 },     // the fastest the knob allows
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("route " + std::to_string (c.route) + ", rate " + std::to_string (c.rate));
        SirenRig rig;
        rig.setSweep (c.route, 600.0f, 12.0f, c.rate);
        // Charge and fall are in milliseconds, as the test of a new held input shows by setting
        // charge to chargeSeconds * 1000.
        rig.voice.charge = 20.0f; // short enough to charge and fall fully in every cycle
        rig.voice.fall = 100.0f;
        rig.start();

        // Settling lasts at least 0.3 s or one period, e.g. 1.43 s at 0.7 Hz; the 3.5 periods that
        // follow give sweepPeriod at least three rises.
        const double settle = std::max (0.3, c.expectedPeriod);
        const auto track = rig.renderTrack (settle + 3.5 * c.expectedPeriod, 2);
        // Within 1 %, e.g. 0.25 s must measure between 0.2475 and 0.2525 s.
        EXPECT_NEAR (sweepPeriod (track, settle), c.expectedPeriod, c.expectedPeriod * 0.01);
    }
}

TEST (TransistorVoice, SlowSweepsReachThePitchAndTheDepthAbove)
{
    // At 0.5 Hz the sweep sits at its top for the first half second of each cycle and at its
    // bottom for the second, long enough for charge and fall to settle.
    struct Case { const char* name; int route; float pitch; float depth; double expectedTop; };
    // Depth is in semitones above the pitch: it clamps at 44, a negative depth acts as none, a NaN
    // depth falls back to 17.5, and with both sweeps at depth 24 the top is 150 * 4 = 600 Hz.
    const Case cases[] = {
        { "charge sweep, an octave", 2, 200.0f, 12.0f, 400.0 },
        { "charge sweep, deepest", 2, 110.0f, 44.0f, 110.0 * semitones (44.0) },
        { "depth beyond the knob", 2, 110.0f, 60.0f, 110.0 * semitones (44.0) },
        { "negative depth", 2, 400.0f, -5.0f, 400.0 },
        { "damaged depth", 2, 300.0f, notANumber, 300.0 * semitones (17.5) },
        { "square sweep, a fifth", 1, 300.0f, 7.0f, 300.0 * semitones (7.0) },
        { "both sweeps", 3, 150.0f, 24.0f, 600.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SirenRig rig;
        rig.setSweep (c.route, c.pitch, c.depth, 0.5f);
        rig.voice.charge = 20.0f;
        rig.voice.fall = 100.0f;
        rig.start();

        const auto audio = rig.render (2.0);
        // The top is measured from 0.15 s so the first charge has settled; the bottom is measured
        // in the second half of the 2 s cycle.
        EXPECT_NEAR (frequencyBetween (audio, 0.15, 0.95), c.expectedTop, c.expectedTop * 0.003) << "top";
        EXPECT_NEAR (frequencyBetween (audio, 1.2, 1.95), c.pitch, c.pitch * 0.003) << "bottom";
    }
}

TEST (TransistorVoice, SlowChargeSweepRunsFreeWithAPeriodFromChargeAndFall)
{
    // Charging from 1.5 % to 98.5 % takes ln (0.985 / 0.015) time constants; the linear fall back
    // covers 97 % of its full fall time.
    const auto relaxPeriod = [] (double chargeMs, double fallMs)
    {
        // E.g. charge 100 ms and fall 440 ms: 100 * 4.185 + 440 * 0.97 = 418.5 + 426.8 ms, about
        // 0.845 s, whatever the rate.
        return 0.001 * (chargeMs * std::log (0.985 / 0.015) + fallMs * 0.97);
    };

    struct Case { float charge; float fall; float rate; double expectedPeriod; };
    // At rates of 0.1 Hz and below the charge sweep runs free, so the rate never enters the
    // expected period; a charge of 0 clamps to 5 ms.
    const Case cases[] = {
        { 100.0f, 440.0f, 0.05f, relaxPeriod (100.0, 440.0) },
        { 30.0f, 1500.0f, 0.1f, relaxPeriod (30.0, 1500.0) },         // a rate of exactly 0.1 Hz runs free too
        { 400.0f, 60.0f, 0.03f, relaxPeriod (400.0, 60.0) },
        { 0.0f, 400.0f, 0.08f, relaxPeriod (5.0, 400.0) },            // the shortest charge the knob allows
        { notANumber, notANumber, 0.01f, relaxPeriod (100.0, 440.0) }, // damaged times fall back to the voice's own
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("charge " + std::to_string (c.charge) + " ms, fall " + std::to_string (c.fall)
                      + " ms, rate " + std::to_string (c.rate));
        SirenRig rig;
        rig.setSweep (2, 300.0f, 12.0f, c.rate);
        rig.voice.charge = c.charge;
        rig.voice.fall = c.fall;
        rig.start();

        // Settling for half a period is enough here, since a free-running sweep has no rate clock
        // to line up with.
        const double settle = 0.5 * c.expectedPeriod;
        const auto track = rig.renderTrack (settle + 3.5 * c.expectedPeriod, 2);
        EXPECT_NEAR (sweepPeriod (track, settle), c.expectedPeriod, c.expectedPeriod * 0.01);
    }
}

TEST (TransistorVoice, ShallowSquareSweepChopsTheLevelInsteadOfThePitch)
{
    // Chopping: on while the sweep phase is below the pulse-width setting, down to 5 % otherwise,
    // with the pulse duty fixed whatever the pulse width.
    struct Case { float pulseWidth; double expectedOnFraction; };
    // Pulse width sets the share of time on: NaN falls back to 0.5, 2.0 clamps to 0.97 and -1
    // clamps to 0.08.
    const Case cases[] = {
        { 0.3f, 0.3 }, { 0.7f, 0.7 }, { notANumber, 0.5 }, { 2.0f, 0.97 }, { -1.0f, 0.08 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("pulse width " + std::to_string (c.pulseWidth));
        SirenRig rig;
        // A depth of 0.1 semitones is below the quarter-semitone at which chopping stops, and at 4
        // Hz one second holds four chop cycles.
        rig.setSweep (1, 500.0f, 0.1f, 4.0f);
        rig.voice.pulseWidth = c.pulseWidth;
        rig.start();

        const auto audio = rig.render (1.25);
        // The first 0.25 s, one chop cycle, is left out so the level has settled.
        const float* steady = audio.data() + SirenRig::samplesFor (0.25);
        const int length = SirenRig::samplesFor (1.0); // four chop cycles

        // The pitch, measured period by period, stays within 0.5 % of 500 Hz, so the sweep moves
        // the level and not the pitch.
        for (const auto& point : SignalMeasure::periodFrequencies (steady, length, SirenRig::sampleRate, 4))
            ASSERT_NEAR (point.hz, 500.0, 2.5) << "pitch at " << point.seconds << " s";

        // A 192-sample window counts as on when its peak is above half the loudest peak.
        const auto windows = SignalMeasure::peakEnvelope (steady, length, 192);
        const float loudest = *std::max_element (windows.begin(), windows.end());
        const float quietest = *std::min_element (windows.begin(), windows.end());
        const auto on = std::count_if (windows.begin(), windows.end(), [&] (float p) { return p > 0.5f * loudest; });

        EXPECT_NEAR ((double) on / (double) windows.size(), c.expectedOnFraction, 0.03) << "share of time on";
        // The 4.5 % floor leaves a little slack under the 5 % level reached while off.
        EXPECT_GE (quietest, 0.045f * loudest) << "chopped level never drops below 5 %";
        // When the sweep is on 97 % of the time, the off part is too short to reach the floor, so
        // that check is skipped.
        if (c.expectedOnFraction < 0.9) // off long enough for the level to settle
        {
            EXPECT_LE (quietest, 0.06f * loudest) << "chopped level reaches the 5 % floor";
        }
        // The share of positive samples stays near 0.47 whatever the pulse width, because chopping
        // leaves the waveform's duty as it is.
        EXPECT_NEAR (SignalMeasure::positiveFraction (steady, length), 0.47, 0.02) << "pulse duty";
    }
}

TEST (TransistorVoice, ChoppingStopsAtAQuarterSemitoneOfDepth)
{
    struct Case { float depth; double expectedRatio; };
    // At 0.24 semitones the sweep chops, so both halves of the cycle share one pitch; at 0.25 it
    // bends the pitch by about 1.45 %.
    const Case cases[] = { { 0.24f, 1.0 }, { 0.25f, semitones (0.25) } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("depth " + std::to_string (c.depth));
        SirenRig rig;
        rig.setSweep (1, 500.0f, c.depth, 1.0f);
        rig.start();

        const auto audio = rig.render (1.0);
        // At 1 Hz the first half of the cycle is the top and the second is the bottom, so the
        // ratio is top over bottom.
        const double ratio = frequencyBetween (audio, 0.05, 0.45) / frequencyBetween (audio, 0.55, 0.95);
        EXPECT_NEAR (ratio, c.expectedRatio, 0.001);
    }
}

TEST (TransistorVoice, WailSwellsUpByItsRangeAndFallsBackLinearly)
{
    // The fast swell has a 90 ms time constant and falls back in 0.26 s; the slow one 1.9 s and 0.65 s.
    // With a 24-semitone range, a full swell takes the pitch up two octaves.
    struct Case
    {
        const char* name;
        bool fast;
        double holdSeconds, swellSeconds, releaseSeconds;
        std::vector<double> holdChecks, releaseChecks;
    };
    const Case cases[] = {
        { "fast", true, 0.6, 0.09, 0.26, { 0.03, 0.09, 0.2, 0.5 }, { 0.05, 0.13, 0.2, 0.35 } },
        { "slow", false, 2.5, 1.9, 0.65, { 0.5, 1.9, 2.4 }, { 0.1, 0.25, 0.4, 0.7 } },
    };

    constexpr double pitch = 200.0;
    // The wail range adds 4 - 1 = 3 times the pitch at a full swell, taking 200 Hz to 800 Hz.
    const double range = semitones (24.0) - 1.0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SirenRig rig;
        rig.startSteadyTone ((float) pitch);

        (c.fast ? rig.voice.wailFastIn : rig.voice.wailSlowIn) = true;
        // The track's times count from the moment the wail input is set, and the release track
        // below continues from where this one ends.
        const auto held = rig.renderTrack (c.holdSeconds, 1);
        const auto swell = [&] (double t) { return 1.0 - std::exp (-t / c.swellSeconds); };

        expectTrackFollows (held, c.holdChecks, 0.015, "held",
                            [&] (double t) { return pitch * (1.0 + range * swell (t)); });

        (c.fast ? rig.voice.wailFastIn : rig.voice.wailSlowIn) = false;
        const auto released = rig.renderTrack (1.0, 1);
        // Released from where the swell had reached; e.g. fast: 1 - e^(-0.6 / 0.09) is about
        // 0.9987, which at 0.13 s has fallen to about 0.4987, or about 499 Hz.
        const double top = swell (c.holdSeconds);

        expectTrackFollows (released, c.releaseChecks, 0.015, "released",
                            [&] (double t) { return pitch * (1.0 + range * std::max (top - t / c.releaseSeconds, 0.0)); });
    }
}

TEST (TransistorVoice, RiseAndDiveBendAnOctave)
{
    struct Case { const char* name; bool rise, dive; double direction; };
    const Case cases[] = {
        { "rise", true, false, 1.0 }, { "dive", false, true, -1.0 }, { "both held bend up", true, true, 1.0 },
    };

    // The bend approaches one octave with a 0.18 s time constant; at 0.18 s it is 0.632 of an
    // octave, about 465 Hz above 300 Hz.
    constexpr double pitch = 300.0, bendSeconds = 0.18;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SirenRig rig;
        rig.startSteadyTone ((float) pitch);

        // With both held, the expected direction is up, so rise wins over dive.
        rig.voice.riseIn = c.rise;
        rig.voice.diveIn = c.dive;
        const auto held = rig.renderTrack (1.5, 1);

        expectTrackFollows (held, { 0.09, 0.18, 0.5, 1.4 }, 0.01, "held", [&] (double t)
                            { return pitch * std::exp2 (c.direction * (1.0 - std::exp (-t / bendSeconds))); });

        rig.voice.riseIn = false;
        rig.voice.diveIn = false;
        // After 1.5 s the bend is about a full octave, and it decays back toward the pitch with
        // the same time constant.
        const auto released = rig.renderTrack (1.5, 1);

        expectTrackFollows (released, { 0.18, 1.4 }, 0.01, "released", [&] (double t)
                            { return pitch * std::exp2 (c.direction * std::exp (-t / bendSeconds)); });
    }
}

TEST (TransistorVoice, FrequencyStaysWithin20HzAnd7500Hz)
{
    struct Case
    {
        const char* name;
        int route;
        float pitch, depth;
        bool wail, rise, dive;
        double from, to, expectedHz;
    };
    // 2200 Hz swept 44 semitones up would far exceed 7500 Hz; a 10 Hz setting clamps to 40 Hz, and
    // a dive an octave below it lands on the 20 Hz floor.
    const Case cases[] = {
        { "highest pitch swept deepest", 1, 2200.0f, 44.0f, false, false, false, 0.1, 0.9, 7500.0 },
        { "wail and rise on a high pitch", 0, 1500.0f, 0.0f, true, true, false, 1.2, 1.5, 7500.0 },
        { "dive from the lowest pitch", 0, 10.0f, 0.0f, false, false, true, 2.0, 3.0, 20.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SirenRig rig;
        rig.setSweep (c.route, c.pitch, c.depth, 0.5f);
        rig.voice.wailFastIn = c.wail;
        rig.voice.riseIn = c.rise;
        rig.voice.diveIn = c.dive;
        rig.start();

        // Rendered up to `to`, so the measured stretch is the end of the render.
        const auto audio = rig.render (c.to);
        EXPECT_NEAR (frequencyBetween (audio, c.from, c.to), c.expectedHz, c.expectedHz * 0.003);
        EXPECT_NEAR (rig.engine.currentFreq.load(), c.expectedHz, c.expectedHz * 0.001) << "display frequency";
    }
}

TEST (TransistorVoice, OpeningTheGateRestartsTheSweepAndTheWail)
{
    // However long the siren sounded before, reopening the gate starts the same sweep from the
    // bottom, and a held wail swells again from nothing.
    const auto reopenAfter = [] (double firstSeconds)
    {
        // A 1 Hz charge sweep plus a held slow wail: either one carrying over past a reopened gate
        // would change the track.
        SirenRig rig;
        rig.setSweep (2, 300.0f, 12.0f, 1.0f);
        rig.voice.wailSlowIn = true;
        // A short engine decay, so that the 0.1 s the gate stays closed is long enough for the
        // release.
        rig.engine.decay = 0.01f;
        rig.start();

        rig.render (firstSeconds);
        rig.engine.setGate (false);
        rig.render (0.1);
        rig.engine.setGate (true);
        return rig.renderTrack (1.0, 1);
    };

    // Zero seconds of first render gives the reference track for a gate opened straight after a
    // close.
    const auto fresh = reopenAfter (0.0);
    const auto afterShort = reopenAfter (0.3);
    // 1.45 s leaves the 1 Hz sweep and the slow swell partway through, so any phase or level kept
    // across the gate would show.
    const auto afterLong = reopenAfter (1.45);

    for (double t : { 0.005, 0.1, 0.3, 0.6, 0.9 })
    {
        const double expected = SignalMeasure::frequencyAt (fresh, t);
        EXPECT_NEAR (SignalMeasure::frequencyAt (afterShort, t), expected, expected * 0.005) << t << " s";
        EXPECT_NEAR (SignalMeasure::frequencyAt (afterLong, t), expected, expected * 0.005) << t << " s";
    }

    // Within 10 % of the 300 Hz bottom at 5 ms after the reopen.
    EXPECT_LT (SignalMeasure::frequencyAt (afterLong, 0.005), 300.0 * 1.1) << "starts near the bottom";
}

TEST (TransistorVoice, NewHeldInputRestartsTheSweepButKeepsTheWail)
{
    // Rendered alone, without the engine holding it open: a wail pad alone keeps it sounding.
    constexpr double pitch = 200.0, chargeSeconds = 0.1;
    // `sounding` is never set here, so only the held wail inputs keep the voice rendering.
    TransistorVoice voice;
    voice.route = 2;
    voice.rate = 1.0f;
    voice.pitch = (float) pitch;
    voice.depth = 12.0f;
    voice.charge = (float) (chargeSeconds * 1000.0);
    voice.prepare (SirenRig::sampleRate);

    const auto render = [&voice] (double seconds)
    {
        // Rendered in 256-sample blocks; the last block takes whatever remains.
        std::vector<float> audio ((size_t) SirenRig::samplesFor (seconds), 0.0f);
        for (size_t done = 0; done < audio.size(); done += 256)
            voice.render (audio.data() + done, (int) std::min<size_t> (256, audio.size() - done));
        return audio;
    };

    // One second of slow wail, 0.1 s released, then a fast wail press: the sweep should restart
    // from the bottom while the wail continues from its level.
    voice.wailSlowIn = true;
    render (1.0);
    voice.wailSlowIn = false;
    render (0.1);

    voice.wailFastIn = true;
    const auto audio = render (0.1);
    const auto track = SignalMeasure::periodFrequencies (audio.data(), (int) audio.size(), SirenRig::sampleRate, 1);

    // The slow swell reached 1 - e^(-1/1.9), then fell for 0.1 s at 1/0.65 per second.
    const double wailAtPress = (1.0 - std::exp (-1.0 / 1.9)) - 0.1 / 0.65;
    // E.g. wailAtPress = 0.4092 - 0.1538, about 0.255, so at the press the pitch is about 200 * (1
    // + 3 * 0.255), or 353 Hz, and rises from there.
    expectTrackFollows (track, { 0.01, 0.03, 0.06 }, 0.015, "after the press", [&] (double t)
    {
        const double wail = 1.0 - (1.0 - wailAtPress) * std::exp (-t / 0.09);
        const double sweep = 1.0 - std::exp (-t / chargeSeconds);
        // Depth 12 makes the charge sweep's top one octave, hence the 1 + sweep term.
        return pitch * (1.0 + sweep + (semitones (24.0) - 1.0) * wail);
    });
}

TEST (TransistorVoice, FadesWithin6MsWhenNothingHoldsItOpen)
{
    // At 1000 Hz each millisecond window holds exactly one period, so its RMS is not skewed by a
    // partial cycle.
    TransistorVoice voice;
    voice.route = 0;
    voice.pitch = 1000.0f;
    voice.prepare (SirenRig::sampleRate);

    const int ms = SirenRig::samplesFor (0.001);
    std::vector<float> held ((size_t) (100 * ms), 0.0f);
    std::vector<float> fading ((size_t) (30 * ms), 0.0f);

    voice.sounding = true;
    voice.render (held.data(), (int) held.size());
    voice.sounding = false;
    voice.render (fading.data(), (int) fading.size());

    const float before = SignalMeasure::rms (held.data() + 90 * ms, 10 * ms);
    // The held tone must be loud enough for the level ratios below to mean anything.
    ASSERT_GT (before, 0.05f);

    for (int t : { 3, 6, 12, 18 })
    {
        // Each millisecond holds one whole period; its level is that of the window's middle.
        const double expected = std::exp (-(t + 0.5) / 6.0);
        // The level falls as e^(-t / 6 ms), e.g. at 6 ms the window's middle, 6.5 ms, gives about
        // 0.338 within 10 %.
        EXPECT_NEAR (SignalMeasure::rms (fading.data() + t * ms, ms) / before, expected, expected * 0.1) << t << " ms";
    }
}

TEST (TransistorVoice, SettingsOutOfRangeOrNotFiniteNeverBreakTheSound)
{
    using Field = std::atomic<float> TransistorVoice::*;
    struct Setting { const char* name; Field field; };
    const Setting settings[] = {
        { "pitch", &TransistorVoice::pitch }, { "depth", &TransistorVoice::depth },
        { "rate", &TransistorVoice::rate }, { "charge", &TransistorVoice::charge },
        { "fall", &TransistorVoice::fall }, { "pulseWidth", &TransistorVoice::pulseWidth },
        { "tone", &TransistorVoice::tone }, { "drive", &TransistorVoice::drive },
        { "outputLevel", &TransistorVoice::outputLevel }, { "wailRange", &TransistorVoice::wailRange },
    };
    // Ten settings, five bad values and two moments give 100 cases.
    const float badValues[] = { notANumber, infinity, -infinity, 1.0e30f, -1.0e30f };

    constexpr double pitch = 300.0;

    for (const auto& setting : settings)
    {
        for (float bad : badValues)
        {
            for (bool beforeStart : { true, false })
            {
                SCOPED_TRACE (std::string (setting.name) + " = " + std::to_string (bad)
                              + (beforeStart ? ", before start" : ", while sounding"));
                SirenRig rig;
                auto& field = rig.voice.*(setting.field);
                // The value before any change is saved, so the setting can be restored exactly
                // afterwards.
                const float good = field.load();

                // Every path through the voice busy: both sweeps, a wail and a bend.
                rig.voice.route = 3;
                rig.voice.pitch = (float) pitch;
                rig.voice.wailSlowIn = true;
                rig.voice.riseIn = true;

                // Before start, the bad value also passes through start; in both cases it is
                // written again after 50 ms, while the voice sounds.
                if (beforeStart)
                    field = bad;

                rig.start();
                rig.render (0.05);
                field = bad;

                const auto during = rig.render (0.25);
                // Every sample must be finite and within plus or minus 1, even while a setting is
                // damaged.
                for (float sample : during)
                    ASSERT_TRUE (std::isfinite (sample) && std::abs (sample) <= 1.0f);

                // Back to a plain steady tone: it must come back whole, at its pitch.
                field = good;
                rig.voice.pitch = (float) pitch;
                rig.voice.route = 0;
                rig.voice.wailSlowIn = false;
                rig.voice.riseIn = false;

                const auto after = rig.render (1.5);
                for (float sample : after)
                    ASSERT_TRUE (std::isfinite (sample));

                EXPECT_GT (SignalMeasure::rms (after.data(), (int) after.size()), 0.05f);
                // Measured from 1.2 s, so any recovery after the restore has had time to finish.
                EXPECT_NEAR (frequencyBetween (after, 1.2, 1.5), pitch, pitch * 0.003);
            }
        }
    }
}

TEST (TransistorVoice, PolyBlepIsTheTwoSampleStepCorrection)
{
    struct Case { double t, dt, expected; };
    // With x = t / dt the correction is 2x - x^2 - 1 for t below dt, and with x = (t - 1) / dt it
    // is x^2 + 2x + 1 for t above 1 - dt, e.g. t 0.05 gives -0.25 and t 0.95 gives 0.25; a dt of
    // zero or below gives none.
    const Case cases[] = {
        { 0.0, 0.1, -1.0 },   // just after the step: cancels half the jump
        { 0.05, 0.1, -0.25 },
        { 0.0999, 0.1, -1.0e-6 },
        { 0.5, 0.1, 0.0 },    // away from the step: no correction
        { 0.9001, 0.1, 1.0e-6 },
        { 0.95, 0.1, 0.25 },
        { 1.0, 0.1, 1.0 },    // just before the step
        { 0.5, 0.0, 0.0 },    // no frequency, no correction
        { 0.0, -0.1, 0.0 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (TransistorVoice::polyBlep (c.t, c.dt), c.expected, 1.0e-9) << "t " << c.t << ", dt " << c.dt;
}

TEST (TransistorVoice, SpecialisedLoopsRenderTheSameBitsAsTheGeneralLoop)
{
    // Every sweep kind, with the held inputs, a glide, a release and a restart in turn, rendered
    // in blocks of changing length: once as it plays, once through the general loop alone.
    struct Sweep { const char* name; int route; float depth, rate; };
    // Route 7 checks that an out-of-range route renders the same through both loops.
    const Sweep sweeps[] = {
        { "off", 0, 12.0f, 1.23f }, { "square", 1, 12.0f, 4.0f }, { "chop", 1, 0.1f, 6.0f },
        { "charge", 2, 17.5f, 1.23f }, { "relaxation", 2, 17.5f, 0.05f }, { "both", 3, 24.0f, 2.0f },
        { "route out of range", 7, 12.0f, 1.23f },
    };

    constexpr double rate = 48000.0;
    const auto at = [] (double seconds) { return (int) (seconds * rate); };
    // 3.6 s covers every scheduled change below and leaves time after the gap in `sounding` for
    // the voice to restart.
    const int total = at (3.6);
    const int blockLengths[] = { 1, 37, 256, 500, 64 };

    for (const auto& sweep : sweeps)
    {
        SCOPED_TRACE (sweep.name);

        const auto render = [&] (bool specialised)
        {
            TransistorVoice voice;
            voice.specialised = specialised;
            voice.route = sweep.route;
            voice.depth = sweep.depth;
            voice.rate = sweep.rate;
            voice.prepare (rate);
            voice.sounding = true;

            std::vector<float> audio ((size_t) total, 0.0f);
            for (int start = 0, block = 0; start < total; ++block)
            {
                // True while the block's first sample lies in the span from `from` up to `to`, so
                // changes land only on block boundaries.
                const auto between = [start, &at] (double from, double to) { return start >= at (from) && start < at (to); };
                voice.wailFastIn = between (0.3, 0.6);
                voice.wailSlowIn = between (1.0, 1.3);
                voice.riseIn = between (2.1, 2.4);
                voice.diveIn = between (2.5, 2.7);
                voice.sounding = ! between (3.0, 3.3);
                voice.pitch = start >= at (1.5) ? 420.0f : 250.0f;
                voice.drive = start >= at (1.7) ? 2.0f : 0.5f;
                voice.tone = start >= at (2.0) ? 1500.0f : 4000.0f;

                // Block lengths cycle through the list, and the last block is cut to what remains.
                const int length = std::min (blockLengths[(size_t) block % std::size (blockLengths)], total - start);
                voice.render (audio.data() + start, length);
                start += length;
            }

            return audio;
        };

        // Identical schedules, with only `specialised` differing between the two renders.
        const auto played = render (true);
        const auto general = render (false);

        int firstDifference = total;
        for (int i = 0; i < total && firstDifference == total; ++i)
            if (std::memcmp (&played[(size_t) i], &general[(size_t) i], sizeof (float)) != 0)
                firstDifference = i;

        EXPECT_EQ (firstDifference, total);
        // Guards that the opening is not silent, since two silent renders would match trivially.
        EXPECT_GT (SignalMeasure::rms (played.data(), at (0.3)), 0.05f);
    }
}
