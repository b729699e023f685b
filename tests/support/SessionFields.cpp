/*
 * Lists processor settings as named fields, each with getter and setter lambdas and two distinct
 * test values, and uses them for session save and restore tests. `setUnusualSession` writes one of
 * the value sets and then reruns the updates that derived state depends on.
 * `setEverySettingOffItsDefault` goes further, with bands, flags, slots and a MIDI mapping.
 * `saveSession` and `restoreSession` wrap the processor's state calls, and `expectSameSession`
 * compares every field between two processors. Fields marked bound are compared with a relative
 * tolerance; all others must match exactly.
 */
#include "support/SessionFields.h"
#include "support/OwnSettings.h"

#include <gtest/gtest.h>
#include <cmath>

using P = KlaxmoorAudioProcessor;

// Fields may be plain or atomic: conversion and assignment work the same for both.
#define VELTRANE_FLOAT(name, bound, a, b, expr) \
    { name, bound, a, b, [] (P& p) { return (double) static_cast<float> (p.expr); }, [] (P& p, double v) { p.expr = (float) v; } }
// Integer fields pass through int in both directions and are never bound, so they compare exactly.
#define VELTRANE_INT(name, a, b, expr) \
    { name, false, a, b, [] (P& p) { return (double) static_cast<int> (p.expr); }, [] (P& p, double v) { p.expr = (int) v; } }
// The second value is 1 minus the first, so the two sets always hold opposite states for every
// boolean.
#define VELTRANE_BOOL(name, a, expr) \
    { name, false, a, 1.0 - a, [] (P& p) { return static_cast<bool> (p.expr) ? 1.0 : 0.0; }, [] (P& p, double v) { p.expr = v != 0.0; } }

const std::vector<SessionField>& sessionFields()
{
    // Each entry fills, in order, the name, bound flag, first value, second value, getter and
    // setter. The static list is built on the first call and shared by every later one. Its order
    // is the order in which fields are set and compared.
    static const std::vector<SessionField> fields {
        VELTRANE_FLOAT ("uiScale", false, 1.37, 0.61, uiScale),

        VELTRANE_BOOL ("limiter.enabled", 0.0, limiter.enabled),
        VELTRANE_FLOAT ("limiter.ceiling", false, 0.8125, 0.5, limiter.ceiling),
        VELTRANE_FLOAT ("limiter.attackMs", false, 3.3, 0.75, limiter.attackMs),
        VELTRANE_FLOAT ("limiter.releaseMs", false, 250.5, 47.0, limiter.releaseMs),

        VELTRANE_FLOAT ("delay.delayMs", true, 612.3, 1234.5, tapeDelay.delayMs),
        VELTRANE_FLOAT ("delay.feedback", true, 0.777, 1.05, tapeDelay.feedback),
        VELTRANE_FLOAT ("delay.mix", true, 0.61, 0.2, tapeDelay.mix),
        VELTRANE_FLOAT ("delay.hpFreq", false, 456.7, 1200.0, tapeDelay.hpFreq),
        VELTRANE_BOOL ("delay.hpOn", 0.0, tapeDelay.hpOn),
        VELTRANE_FLOAT ("delay.damp", false, 0.42, 0.9, tapeDelay.damp),
        VELTRANE_BOOL ("delay.sandHOn", 1.0, tapeDelay.sandHOn),
        VELTRANE_FLOAT ("delay.sandHRate", false, 7.5, 0.25, tapeDelay.sandHRate),
        VELTRANE_FLOAT ("delay.sandHDepth", false, 222.0, 12.5, tapeDelay.sandHDepth),
        VELTRANE_BOOL ("delay.enabled", 0.0, tapeDelay.enabled),
        VELTRANE_BOOL ("delay.bandLow", 1.0, tapeDelay.bandLow),
        VELTRANE_BOOL ("delay.bandMid", 0.0, tapeDelay.bandMid),
        VELTRANE_BOOL ("delay.bandTop", 0.0, tapeDelay.bandTop),
        VELTRANE_FLOAT ("delay.wowRate", false, 1.25, 2.9, tapeDelay.wowRate),
        VELTRANE_FLOAT ("delay.wowDepth", false, 0.9, 1.7, tapeDelay.wowDepth),
        VELTRANE_FLOAT ("delay.flutterRate", false, 9.5, 0.5, tapeDelay.flutterRate),
        VELTRANE_FLOAT ("delay.flutterDepth", false, 0.3, 0.01, tapeDelay.flutterDepth),
        VELTRANE_FLOAT ("delay.saturation", false, 2.75, 0.1, tapeDelay.saturation),
        VELTRANE_FLOAT ("delay.tapeLPFreq", false, 7777.0, 1500.0, tapeDelay.tapeLPFreq),
        VELTRANE_FLOAT ("delay.output", false, 0.66, 0.12, tapeDelay.output),

        VELTRANE_FLOAT ("reverb.roomSize", true, 0.81, 0.15, springReverb.roomSize),
        VELTRANE_FLOAT ("reverb.damping", false, 0.27, 0.66, springReverb.damping),
        VELTRANE_FLOAT ("reverb.wetLevel", true, 0.52, 0.93, springReverb.wetLevel),
        VELTRANE_FLOAT ("reverb.width", false, 0.35, 0.05, springReverb.width),
        VELTRANE_FLOAT ("reverb.dispersion", false, 0.44, 0.875, springReverb.dispersion),
        VELTRANE_FLOAT ("reverb.dwell", false, 0.71, 0.05, springReverb.tank.dwell),
        VELTRANE_BOOL ("reverb.enabled", 0.0, springReverb.enabled),
        VELTRANE_BOOL ("reverb.bandLow", 1.0, springReverb.bandLow),
        VELTRANE_BOOL ("reverb.bandMid", 0.0, springReverb.bandMid),
        VELTRANE_BOOL ("reverb.bandTop", 0.0, springReverb.bandTop),
        VELTRANE_BOOL ("reverb.outFiltEnabled", 1.0, springReverb.outFiltEnabled),
        VELTRANE_BOOL ("reverb.outFiltHighPass", 1.0, springReverb.outFiltHighPass),
        VELTRANE_FLOAT ("reverb.outFiltCutoff", false, 1500.0, 90.5, springReverb.outFiltCutoff),
        VELTRANE_FLOAT ("reverb.outFiltResonance", false, 2.5, 0.3, springReverb.outFiltResonance),

        VELTRANE_FLOAT ("siren.pitch", false, 777.0, 42.5, sirenEngine.pitch),
        VELTRANE_FLOAT ("siren.modRate", false, 3.3, 0.02, sirenEngine.modRate),
        VELTRANE_FLOAT ("siren.modDepth", false, 12.5, 47.0, sirenEngine.modDepth),
        VELTRANE_FLOAT ("siren.tone", false, 0.15, 0.95, sirenEngine.tone),
        VELTRANE_FLOAT ("siren.volume", true, 0.43, 0.97, sirenEngine.volume),
        VELTRANE_INT ("siren.waveform", 2, 0, sirenEngine.waveform),
        VELTRANE_INT ("siren.modDestFlags", 5, 2, sirenEngine.modDestFlags),
        VELTRANE_INT ("siren.mode", 1, 3, sirenEngine.mode),
        VELTRANE_BOOL ("siren.dubFxOn", 1.0, sirenEngine.dubFxOn),
        VELTRANE_FLOAT ("siren.tremRate", false, 4.5, 29.0, sirenEngine.tremRate),
        VELTRANE_FLOAT ("siren.tremDepth", false, 0.6, 0.05, sirenEngine.tremDepth),
        VELTRANE_FLOAT ("siren.porta", false, 0.21, 3.5, sirenEngine.porta),
        VELTRANE_FLOAT ("siren.decay", false, 1.7, 0.02, sirenEngine.decay),
        VELTRANE_BOOL ("siren.subOn", 1.0, sirenEngine.subOn),
        VELTRANE_INT ("siren.lfoWave", 2, 3, sirenEngine.lfoWave),
        VELTRANE_BOOL ("siren.lfo2On", 0.0, sirenEngine.lfo2On),
        VELTRANE_FLOAT ("siren.lfo2Rate", false, 11.5, 0.2, sirenEngine.lfo2Rate),
        VELTRANE_FLOAT ("siren.lfo2Depth", false, 3.25, 11.0, sirenEngine.lfo2Depth),
        VELTRANE_BOOL ("siren.lfoRetrig", 0.0, sirenEngine.lfoRetrig),
        VELTRANE_FLOAT ("siren.lfoStartPh", false, 1.1, 0.01, sirenEngine.lfoStartPh),
        VELTRANE_FLOAT ("mix.delaySend", true, 0.37, 0.99, mix.delaySend),
        VELTRANE_FLOAT ("mix.reverbSend", true, 0.29, 0.02, mix.reverbSend),

        VELTRANE_FLOAT ("voice.pitch", true, 432.1, 1999.5, sirenEngine.voice.pitch),
        VELTRANE_FLOAT ("voice.depth", true, 21.5, 0.5, sirenEngine.voice.depth),
        VELTRANE_FLOAT ("voice.rate", true, 2.75, 0.037, sirenEngine.voice.rate),
        VELTRANE_FLOAT ("voice.charge", false, 333.0, 11000.0, sirenEngine.voice.charge),
        VELTRANE_FLOAT ("voice.fall", false, 1234.0, 6.0, sirenEngine.voice.fall),
        VELTRANE_FLOAT ("voice.pulseWidth", false, 0.61, 0.09, sirenEngine.voice.pulseWidth),
        VELTRANE_FLOAT ("voice.tone", false, 2500.0, 7999.0, sirenEngine.voice.tone),
        VELTRANE_FLOAT ("voice.drive", false, 5.5, 0.25, sirenEngine.voice.drive),
        VELTRANE_INT ("voice.route", 1, 3, sirenEngine.voice.route),
    };

    // A reference to the static list is returned, so callers never copy it.
    return fields;
}

#undef VELTRANE_FLOAT
#undef VELTRANE_INT
#undef VELTRANE_BOOL

void setUnusualSession (KlaxmoorAudioProcessor& processor, bool second)
{
    // Fields are written directly, not through setters, so nothing derived from them changes until
    // the calls below.
    for (const auto& field : sessionFields())
        field.set (processor, second ? field.second : field.first);

    // What the writers do after storing a value, so that everything derived from the settings
    // follows them (the band table decides the delay's high-pass).
    OwnSettings::apply (processor.tapeDelay);
    // Without this, the reverb's filters and bands would still reflect the values it held before
    // the fields were written.
    OwnSettings::apply (processor.springReverb);

    auto& r = processor.springReverb;
    // The output filter's targets are set to the values just stored, and the snap and reset flags
    // are raised, as its writers do after a store.
    r.outFiltCutoffTarget = r.outFiltCutoff.load();
    r.outFiltResonanceTarget = r.outFiltResonance.load();
    r.outFiltSnap = true;
    r.outFiltReset = true;

    auto& l = processor.limiter;
    // The release coefficient depends on both the release time and the limiter's current sample
    // rate, so writing releaseMs alone would leave it stale.
    l.releaseCoef = MasterLimiter::releaseCoefficientFor (l.releaseMs.load(), l.sampleRate.load());
}

void setEverySettingOffItsDefault (KlaxmoorAudioProcessor& processor)
{
    // This starts from the second value set, and the lines below then override particular bands
    // and flags.
    setUnusualSession (processor, true);

    auto& d = processor.tapeDelay;
    d.bandLow = true;
    d.bandMid = true;
    d.bandTop = false;
    // setBands recomputes what depends on the delay's band choice (low and mid on, top off).
    d.setBands();

    auto& r = processor.springReverb;
    r.bandLow = true;
    r.bandTop = false;
    // The reverb's bandMid keeps the value from the second set; only low and top are forced here.
    r.setBands();
    r.outFiltEnabled = true;   // as its writers turn it on: from cleared states at the stored cutoff
    r.outFiltHighPass = true;
    r.outFiltSnap = true;
    r.outFiltReset = true;

    auto& s = processor.sirenEngine;
    s.dubFxOn = true;
    s.subOn = true;
    s.lfo2On = false;
    s.lfoRetrig = false;

    // A valid stored slot with its own pitch and route fills the first and third positions, with
    // default slots between them.
    SirenSlot stored;
    stored.valid = true;
    stored.pitch = 321.5f;
    stored.tvRoute = 3;
    processor.slotBank.assignSlots ({ stored, SirenSlot(), stored, SirenSlot() });

    juce::XmlElement mappings ("S");
    // The mapping is placed under a MidiMappings child, the shape that readXml is given here;
    // release hands ownership of the parsed element to its parent.
    mappings.createNewChildElement ("MidiMappings")->addChildElement (juce::parseXML (R"(<Map cc="7" ch="3" param="echoWet" mode="-1"/>)").release());
    processor.learnRegistry.readXml (mappings);
}

juce::MemoryBlock saveSession (KlaxmoorAudioProcessor& processor)
{
    juce::MemoryBlock state;
    // getStateInformation fills the block; the caller receives it by value.
    processor.getStateInformation (state);
    return state;
}

void restoreSession (KlaxmoorAudioProcessor& processor, const juce::MemoryBlock& state)
{
    // The size is narrowed to int, as setStateInformation takes it.
    processor.setStateInformation (state.getData(), (int) state.getSize());
}

void expectSameSession (KlaxmoorAudioProcessor& expected, KlaxmoorAudioProcessor& actual, const char* context)
{
    for (const auto& field : sessionFields())
    {
        const double a = field.get (expected), b = field.get (actual);

        // Bound fields allow a relative error of 1e-5 plus a tiny absolute term, so that an
        // expected zero still gets a nonzero allowance: 612.3 allows about 0.006123. The context
        // and field name identify which comparison failed.
        if (field.bound)
            EXPECT_NEAR (b, a, 1.0e-5 * std::abs (a) + 1.0e-12) << context << " " << field.name;
        else
            EXPECT_EQ (b, a) << context << " " << field.name;
    }
}
