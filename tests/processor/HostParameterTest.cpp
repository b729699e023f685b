/*
 * Checks the layer between host parameters and the processor's engines. Seventeen parameters are
 * published in a fixed order with set ranges, skews and defaults. A host change runs
 * parameterChanged, which writes the engine through its setter, clamps values, ignores non-finite
 * ones and raises paramsDirtyFlag. Engine edits travel back to the host on timerCallback, outside
 * a dead band and clamped to the host range. Restores go through each binding's compare-and-set
 * replace. The host tempo reaches tempo.bpm only within accepted bounds, and each time it does it
 * raises tempoChangedFlag.
 */
#include "processor/PlayedProcessor.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>
#include <tuple>

namespace
{
    // One published parameter as the tests expect to find it, given in plain units.
    struct ParameterRow
    {
        const char* id;
        const char* name;
        bool isTrigger;
        float minimum, maximum;
        float centre;       // value at the middle of the normalised range; NAN for a linear range
        float skew;         // as published, for ranges with a centre
        float defaultValue;
    };

    // A NaN in the centre field marks a linear range; expectedNormalised tests it with isnan.
    constexpr float linear = std::numeric_limits<float>::quiet_NaN();

    // Listed in host order: the index in this array must equal getParameterIndex. Trigger rows are
    // boolean parameters that default to off.
    const ParameterRow parameterRows[] {
        { "dlySend",  "Siren Delay Send",  false, 0.0f,  1.0f,    linear, 1.0f,    1.0f },
        { "rvbSend",  "Siren Reverb Send", false, 0.0f,  1.0f,    linear, 1.0f,    0.75f },
        { "sirenVol", "Siren Volume",      false, 0.0f,  1.0f,    linear, 1.0f,    0.7f },
        { "dr1Pitch", "Siren Frequency",   false, 40.0f, 2200.0f, 400.0f, 0.38685f, 250.0f },
        { "dr1Speed", "Siren Speed",       false, 0.03f, 30.0f,   2.0f,   0.25463f, 1.23f },
        { "dr1Depth", "Siren Depth",       false, 0.0f,  44.0f,   linear, 1.0f,    17.5f },
        { "echoTime", "Echo Time",         false, 10.0f, 2000.0f, 375.0f, 0.40870f, 375.0f },
        { "echoFb",   "Echo Feedback",     false, 0.0f,  1.15f,   linear, 1.0f,    0.31f },
        { "echoWet",  "Echo Wet",          false, 0.0f,  1.0f,    linear, 1.0f,    1.0f },
        { "spDecay",  "Spring Decay",      false, 0.0f,  1.0f,    linear, 1.0f,    0.5f },
        { "spMix",    "Spring Mix",        false, 0.0f,  1.0f,    linear, 1.0f,    0.33f },
        { "gate",     "Trigger",           true,  0.0f,  1.0f,    linear, 1.0f,    0.0f },
        { "wailFast", "Wail Fast",         true,  0.0f,  1.0f,    linear, 1.0f,    0.0f },
        { "wailSlow", "Wail Slow",         true,  0.0f,  1.0f,    linear, 1.0f,    0.0f },
        { "riseHold", "Rise",              true,  0.0f,  1.0f,    linear, 1.0f,    0.0f },
        { "diveHold", "Dive",              true,  0.0f,  1.0f,    linear, 1.0f,    0.0f },
        { "crash",    "Crash",             true,  0.0f,  1.0f,    linear, 1.0f,    0.0f },
    };

    /** Where a plain value sits on a range of this shape, worked out independently of the framework. */
    float expectedNormalised (const ParameterRow& row, float plain)
    {
        // The position within the range, from 0 to 1.
        const float proportion = (plain - row.minimum) / (row.maximum - row.minimum);
        if (std::isnan (row.centre))
            return proportion;

        // Picks the exponent that sends the centre to 0.5. For dr1Pitch the centre proportion is
        // (400 - 40) / 2160 ≈ 0.1667, and ln 0.5 / ln 0.1667 ≈ 0.38685, the skew listed in the
        // table.
        const float skew = std::log (0.5f) / std::log ((row.centre - row.minimum) / (row.maximum - row.minimum));
        return std::pow (proportion, skew);
    }

    juce::RangedAudioParameter& parameter (KlaxmoorAudioProcessor& p, const char* id)
    {
        auto* found = p.parameters.getParameter (id);
        // Throws instead of returning null, so a misspelled ID in a row fails the test loudly.
        if (found == nullptr)
            throw std::runtime_error (std::string ("no parameter ") + id);
        return *found;
    }

    /** A host automation change: the parameter moves and every listener hears it. */
    void hostSets (KlaxmoorAudioProcessor& p, const char* id, float plain)
    {
        auto& param = parameter (p, id);
        // Converts the plain value to normalised and notifies, so every listener, the processor's
        // parameterChanged included, runs just as it would under host automation.
        param.setValueNotifyingHost (param.convertTo0to1 (plain));
    }

    float hostShows (KlaxmoorAudioProcessor& p, const char* id)
    {
        auto& param = parameter (p, id);
        return param.convertFrom0to1 (param.getValue());
    }

    /** One continuous binding: a value inside the range and how to read and write the engine field. */
    struct BindingRow
    {
        const char* id;
        float value;
        std::function<float (KlaxmoorAudioProcessor&)> engineValue;
        std::function<void (KlaxmoorAudioProcessor&, float)> editEngine;  // as a panel would
    };

    // echoFb and spDecay go through setters because those fields carry side effects (a feedback
    // ramp and the tank decay).
    const std::vector<BindingRow> bindingRows {
        { "dlySend", 0.4f, [] (auto& p) { return p.mix.delaySend.load(); }, [] (auto& p, float v) { p.mix.delaySend = v; } },
        { "rvbSend", 0.2f, [] (auto& p) { return p.mix.reverbSend.load(); }, [] (auto& p, float v) { p.mix.reverbSend = v; } },
        { "sirenVol", 0.55f, [] (auto& p) { return p.sirenEngine.volume.load(); }, [] (auto& p, float v) { p.sirenEngine.volume = v; } },
        { "dr1Pitch", 790.0f, [] (auto& p) { return p.sirenEngine.voice.pitch.load(); }, [] (auto& p, float v) { p.sirenEngine.voice.pitch = v; } },
        { "dr1Speed", 5.0f, [] (auto& p) { return p.sirenEngine.voice.rate.load(); }, [] (auto& p, float v) { p.sirenEngine.voice.rate = v; } },
        { "dr1Depth", 30.0f, [] (auto& p) { return p.sirenEngine.voice.depth.load(); }, [] (auto& p, float v) { p.sirenEngine.voice.depth = v; } },
        { "echoTime", 2000.0f, [] (auto& p) { return (float) p.tapeDelay.delayMs; }, [] (auto& p, float v) { p.tapeDelay.delayMs = v; } },
        { "echoFb", 0.9f, [] (auto& p) { return (float) p.tapeDelay.feedback; }, [] (auto& p, float v) { p.tapeDelay.setFeedback (v); } },
        { "echoWet", 0.25f, [] (auto& p) { return (float) p.tapeDelay.mix; }, [] (auto& p, float v) { p.tapeDelay.mix = v; } },
        { "spDecay", 0.8f, [] (auto& p) { return (float) p.springReverb.roomSize; }, [] (auto& p, float v) { p.springReverb.setRoomSize (v); } },
        { "spMix", 0.6f, [] (auto& p) { return (float) p.springReverb.wetLevel; }, [] (auto& p, float v) { p.springReverb.wetLevel = v; } },
    };
}

TEST (HostParameters, AFreshProcessorsParametersAlreadyShowItsEngines)
{
    // The spring starts with a longer decay and a wetter mix than the parameters' defaults; the
    // host sees the engine's values from the start, without any notification from the timer.
    KlaxmoorAudioProcessor p;
    // Compared at construction with no timerCallback, so the parameters must pick up the engine's
    // values when they are created.
    EXPECT_NEAR (p.parameters.getRawParameterValue ("spDecay")->load(), p.springReverb.roomSize.load(), 1e-6f);
    EXPECT_NEAR (p.parameters.getRawParameterValue ("spMix")->load(), p.springReverb.wetLevel.load(), 1e-6f);
    EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue ("sirenVol")->load(), 0.7f);
    EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue ("gate")->load(), 0.0f);
}

TEST (HostParameters, SeventeenParametersInHostOrderWithTheirRangesAndDefaults)
{
    KlaxmoorAudioProcessor p;
    const auto& params = p.getParameters();
    // Seventeen parameters, one for each row.
    ASSERT_EQ (params.size(), (int) std::size (parameterRows));

    for (int i = 0; i < params.size(); ++i)
    {
        const auto& row = parameterRows[i];
        SCOPED_TRACE (row.id);
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (param, nullptr);

        EXPECT_EQ (param->getParameterIndex(), i);
        EXPECT_EQ (param->paramID, row.id);
        // The length limit of 100 is large enough that no name is cut short.
        EXPECT_EQ (param->getName (100), row.name);
        EXPECT_EQ (param->getLabel(), "");
        EXPECT_FLOAT_EQ (param->convertFrom0to1 (param->getDefaultValue()), row.defaultValue);

        if (row.isTrigger)
        {
            EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (param), nullptr);
            // Triggers are boolean parameters that start off, with a normalised default of 0.
            EXPECT_EQ (param->getDefaultValue(), 0.0f);
            continue;
        }

        ASSERT_NE (dynamic_cast<juce::AudioParameterFloat*> (param), nullptr);
        const auto& range = param->getNormalisableRange();
        EXPECT_EQ (range.start, row.minimum);
        EXPECT_EQ (range.end, row.maximum);
        EXPECT_EQ (range.interval, 0.0f) << "continuous";
        EXPECT_NEAR (range.skew, row.skew, 1e-5f);
        // The normalised default is checked against the formula worked out above, not against the
        // framework's own conversion.
        EXPECT_NEAR (param->getDefaultValue(), expectedNormalised (row, row.defaultValue), 1e-5f) << "normalised default";
        // The tolerance scales with the range's maximum, so 2200 Hz allows about 0.022.
        EXPECT_NEAR (range.convertFrom0to1 (param->getDefaultValue()), row.defaultValue, row.maximum * 1e-5f);

        if (! std::isnan (row.centre))
        {
            EXPECT_NEAR (range.convertTo0to1 (row.centre), 0.5f, 1e-5f) << "centre in the middle";
        }
    }
}

TEST (HostParameters, AHostChangeWritesTheEngineAndRaisesTheDirtyFlag)
{
    for (const auto& row : bindingRows)
    {
        SCOPED_TRACE (row.id);
        KlaxmoorAudioProcessor p;
        // A fresh processor starts clean, so the raise seen below can only come from this one
        // change.
        ASSERT_EQ (p.paramsDirtyFlag.load(), 0);

        hostSets (p, row.id, row.value);
        // The tolerance is relative: 1e-4 of 790 is about 0.08.
        EXPECT_NEAR (row.engineValue (p), row.value, std::abs (row.value) * 1e-4f);
        // exchange both reads and clears the flag, and the value must be exactly 1.
        EXPECT_EQ (p.paramsDirtyFlag.exchange (0), 1);
    }
}

TEST (HostParameters, SettersGoThroughTheEngineRules)
{
    KlaxmoorAudioProcessor p;

    hostSets (p, "echoTime", 2000.0f);
    EXPECT_FLOAT_EQ (p.tapeDelay.delayMs.load(), 2000.0f);

    // Values no host range produces still reach the engines only within their limits.
    p.parameterChanged ("sirenVol", 1.7f);
    EXPECT_FLOAT_EQ (p.sirenEngine.volume.load(), 1.0f);
    p.parameterChanged ("echoTime", 0.2f);
    EXPECT_FLOAT_EQ (p.tapeDelay.delayMs.load(), 1.0f);
    p.parameterChanged ("echoWet", -3.0f);
    EXPECT_FLOAT_EQ (p.tapeDelay.mix.load(), 0.0f);

    p.paramsDirtyFlag = 0;
    // An ID with no binding writes nothing and leaves the flag alone.
    p.parameterChanged ("noSuchParameter", 0.3f);
    EXPECT_EQ (p.paramsDirtyFlag.load(), 0) << "an unbound ID is ignored";
}

// A session restore brings an engine value back only where the engine still holds what the
// restore wrote, checked and written in one compare-and-set per binding. That write is the
// setter's, on the same engine field and with the same side effects (delay in samples, tank
// decay, feedback ramp); where the field holds anything else, even one step of a float away,
// nothing is written.
TEST (HostParameters, EachBindingReplacesOnlyTheValueItExpects)
{
    for (const auto& row : bindingRows)
    {
        // One value inside the range and two far outside it, so that replace has to clamp exactly
        // as the setter does.
        for (const float value : { row.value, 1.0e4f, -1.0e4f })
        {
            SCOPED_TRACE (std::string (row.id) + " to " + std::to_string (value));
            KlaxmoorAudioProcessor p, bySetter;

            for (auto* q : { &p, &bySetter })
            {
                // Preparing sets a sample rate, so delaySamples is derived from it; the preset
                // ramp shows whether replace touches the feedback ramp just as the setter does.
                q->prepareToPlay (48000.0, 256);
                q->tapeDelay.feedbackRampSec = 2.2f; // as after a freeze ended
            }

            // The derived state that a setter may change beyond the bound field itself.
            const auto sideEffects = [] (KlaxmoorAudioProcessor& q)
            {
                return std::tuple (q.tapeDelay.delaySamples.load(), q.springReverb.tank.tankDecay.load(),
                                   q.tapeDelay.feedbackRampSec.load());
            };

            const auto& bindings = p.getBindings();
            const auto binding = std::find_if (bindings.begin(), bindings.end(),
                                               [&row] (const auto& b) { return juce::String (b.paramID) == row.id; });
            ASSERT_NE (binding, bindings.end());
            ASSERT_TRUE (binding->replace);

            const float held = row.engineValue (p);
            const auto untouched = sideEffects (p);

            // An expected value one float step above the one held must be refused, with the field
            // and every side effect left as they were.
            EXPECT_FALSE (binding->replace (std::nextafter (held, 1.0e9f), value));
            EXPECT_EQ (row.engineValue (p), held);
            EXPECT_EQ (sideEffects (p), untouched);

            // With the exact value held, replace must leave the field and its side effects
            // identical to a setter call on a twin processor.
            EXPECT_TRUE (binding->replace (held, value));
            bySetter.parameterChanged (row.id, value);
            EXPECT_EQ (row.engineValue (p), row.engineValue (bySetter));
            EXPECT_EQ (sideEffects (p), sideEffects (bySetter));
        }
    }
}

TEST (HostParameters, NonFiniteValuesNeverReachTheEngines)
{
    for (const auto& row : bindingRows)
    {
        SCOPED_TRACE (row.id);
        KlaxmoorAudioProcessor p;
        const float before = row.engineValue (p);

        for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity() })
        {
            // NaN and both infinities are dropped, and the engine keeps its previous value.
            p.parameterChanged (row.id, bad);
            EXPECT_EQ (row.engineValue (p), before);
        }

        // As a restored state or a careless host delivers it.
        parameter (p, row.id).setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
        EXPECT_TRUE (std::isfinite (row.engineValue (p)));
        EXPECT_EQ (p.paramsDirtyFlag.load(), 0);
    }
}

TEST (HostParameters, EngineEditsReachTheHostAtTheNextTick)
{
    for (const auto& row : bindingRows)
    {
        SCOPED_TRACE (row.id);
        KlaxmoorAudioProcessor p;

        // The engine is changed behind the host's back; the next tick must carry it to the host.
        row.editEngine (p, row.value);
        p.timerCallback();
        EXPECT_NEAR (hostShows (p, row.id), row.value, std::abs (row.value) * 1e-4f);
        // The back-sync's notification reaches parameterChanged, yet it must not run a setter or
        // raise the flag.
        EXPECT_EQ (p.paramsDirtyFlag.load(), 0) << "the host's echo of the back-sync runs no setter";
    }
}

TEST (HostParameters, BackSyncIgnoresMovesInsideTheDeadBand)
{
    KlaxmoorAudioProcessor p;
    // The dead band is 0.004 of the range, so 0.004 * 44 = 0.176 semitones.
    auto& depth = parameter (p, "dr1Depth");  // linear 0..44: the dead band is 0.176 semitones
    const float start = hostShows (p, "dr1Depth");

    // 0.17 falls inside the band and is not pushed; 0.18 in the step below falls outside it and
    // is.
    p.sirenEngine.voice.depth = start + 0.17f;
    p.timerCallback();
    EXPECT_FLOAT_EQ (hostShows (p, "dr1Depth"), start) << "a move under 0.004 of the range stays in the engine";

    p.sirenEngine.voice.depth = start + 0.18f;
    p.timerCallback();
    EXPECT_NEAR (hostShows (p, "dr1Depth"), start + 0.18f, 1e-4f);
    // On a linear 0..44 range the normalised value is the plain value divided by 44.
    EXPECT_NEAR (depth.getValue(), (start + 0.18f) / 44.0f, 1e-6f);
}

TEST (HostParameters, AnEngineValueOutsideTheRangeReachesTheHostClampedAndStaysInTheEngine)
{
    KlaxmoorAudioProcessor p;

    p.tapeDelay.delayMs = 5.0f;  // the delay panel goes below the host range
    p.timerCallback();
    // The host shows the range minimum of 10, while the engine keeps its 5 ms.
    EXPECT_FLOAT_EQ (hostShows (p, "echoTime"), 10.0f);
    EXPECT_FLOAT_EQ (p.tapeDelay.delayMs.load(), 5.0f);

    // 6 clamps to 10, which equals what the host already shows, so nothing is sent.
    p.tapeDelay.delayMs = 6.0f;  // compared against the clamped host value: no push
    p.timerCallback();
    EXPECT_FLOAT_EQ (hostShows (p, "echoTime"), 10.0f);
    EXPECT_FLOAT_EQ (p.tapeDelay.delayMs.load(), 6.0f);
}

// While the tick notifies the host of the pitch, a second thread makes a host change to the depth;
// the tick must not overwrite that change, and the change must still reach the voice and raise the
// flag.
TEST (HostParameters, AHostChangeFromAnotherThreadDuringTheBackSyncIsKept)
{
    KlaxmoorAudioProcessor p;

    // While the timer notifies the host of the pitch, a host thread automates the depth.
    struct AutomateDepthMeanwhile : juce::AudioProcessorParameter::Listener
    {
        KlaxmoorAudioProcessor& processor;
        bool done = false;

        explicit AutomateDepthMeanwhile (KlaxmoorAudioProcessor& owner) : processor (owner) {}

        void parameterValueChanged (int, float) override
        {
            // Only the first notification starts the host thread, so its own depth change does not
            // start another.
            if (std::exchange (done, true))
                return;

            // Joined before returning, so the depth change lands inside the back-sync's
            // notification.
            std::thread hostThread ([this] { hostSets (processor, "dr1Depth", 30.0f); });
            hostThread.join();
        }

        void parameterGestureChanged (int, bool) override {}
    } listener (p);

    auto& pitch = parameter (p, "dr1Pitch");
    pitch.addListener (&listener);
    p.sirenEngine.voice.pitch = 790.0f;
    p.timerCallback();
    pitch.removeListener (&listener);

    ASSERT_TRUE (listener.done);
    EXPECT_NEAR (hostShows (p, "dr1Pitch"), 790.0f, 0.1f);
    EXPECT_NEAR (p.sirenEngine.voice.depth.load(), 30.0f, 1e-3f) << "the host's own change reached the voice";
    EXPECT_EQ (p.paramsDirtyFlag.load(), 1);
}

namespace
{
    // Reports a tempo only while bpm holds one, which lets a case simulate a host that drops its
    // tempo.
    struct FixedTempoPlayHead : juce::AudioPlayHead
    {
        std::optional<double> bpm;

        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            if (bpm)
                info.setBpm (*bpm);
            return info;
        }
    };
}

TEST (HostParameters, HostTempoIsHandedToTheDelayPanel)
{
    struct Case
    {
        // Each entry is one played block followed by one timer tick; nullopt means the host
        // reports no tempo.
        std::vector<std::optional<double>> hostTempi;  // one block and one timer tick each
        double expectedBpm;
        int flagRaises;
    };

    // A tempo of 120 is taken; 15, 1000 and NaN are never taken, so bpm stays 0; 400 is taken and
    // clamped to 300. A move of 0.005 is too small to count, while a move of 1 is taken and raises
    // the flag again. After a lost tempo the last accepted one stays, and a later 15 is still
    // refused.
    const std::vector<Case> cases {
        { { 120.0 }, 120.0, 1 },
        { { 15.0 }, 0.0, 0 },                                          // never taken over
        { { 400.0 }, 300.0, 1 },                                       // taken over, clamped
        { { 1000.0 }, 0.0, 0 },
        { { std::numeric_limits<double>::quiet_NaN() }, 0.0, 0 },
        { { 120.0, 120.005 }, 120.0, 1 },                              // too small a move
        { { 120.0, 121.0 }, 121.0, 2 },
        { { 120.0, std::nullopt, 15.0 }, 120.0, 1 },                   // a lost tempo keeps the last one
    };

    for (const auto& c : cases)
    {
        PlayedProcessor played;
        FixedTempoPlayHead playHead;
        played.processor.setPlayHead (&playHead);
        int raises = 0;

        for (const auto& bpm : c.hostTempi)
        {
            playHead.bpm = bpm;
            played.play();
            played.processor.timerCallback();
            // Counts and clears each raise, so a case can check exactly how many there were.
            raises += played.processor.tempoChangedFlag.exchange (0);
        }

        EXPECT_DOUBLE_EQ (played.processor.tempo.bpm.load(), c.expectedBpm) << "first tempo " << c.hostTempi.front().value_or (-1);
        EXPECT_EQ (raises, c.flagRaises) << "first tempo " << c.hostTempi.front().value_or (-1);
        // playHead is destroyed before played, so the processor is detached from it first.
        played.processor.setPlayHead (nullptr);
    }
}

TEST (HostParameters, ATappedTempoStaysUntilTheHostTempoMoves)
{
    PlayedProcessor played;
    FixedTempoPlayHead playHead;
    played.processor.setPlayHead (&playHead);

    playHead.bpm = 120.0;
    played.play();
    played.processor.timerCallback();

    // The host still reports 120, which has not moved, so the tapped 90 survives the tick.
    played.processor.tempo.bpm = 90.0;  // tapped on the delay panel
    played.play();
    played.processor.timerCallback();
    EXPECT_DOUBLE_EQ (played.processor.tempo.bpm.load(), 90.0);

    // A real host move replaces the tapped tempo.
    playHead.bpm = 128.0;
    played.play();
    played.processor.timerCallback();
    EXPECT_DOUBLE_EQ (played.processor.tempo.bpm.load(), 128.0);
    played.processor.setPlayHead (nullptr);
}
