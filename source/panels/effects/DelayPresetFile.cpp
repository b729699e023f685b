/*
 * Writes the tape echo's settings out as a preset element and reads one back into a TapeDelay.
 * fromEngine records each setting as an attribute. readMain and applyAll both go through
 * readMainWith, which clamps the five knob settings and the division but takes different fallbacks
 * for each caller. applyMain pushes those five into the engine and reruns the update that depends
 * on each one. applyAll then adds the high-pass, sample-and-hold, bands, sends, enable switch and
 * tape model, each followed by the engine update it needs.
 */
#include "panels/effects/DelayPresetFile.h"

#include "dsp/TapeDelay.h"
#include "panels/effects/DelayDivision.h"
#include "processor/StateAttributes.h"
#include "ui/PresetFiles.h"
#include "ui/PresetFormat.h"

namespace
{
    using Attr = StateAttributes;

    // A missing division takes the fallback, and any value read is held to 1..numDivisions, so 0
    // becomes 1 and a number past the count becomes the last division.
    int readDivision (const juce::XmlElement& e, int fallback)
    {
        return juce::jlimit (1, DelayDivision::numDivisions, Attr::readInt (e, "division", fallback));
    }

    // Feedback, mix and division fallbacks are parameters because quick load passes 0.314, 0.4 and
    // 8 while the load dialog passes 0.31, 1.0 and 12; time, tone and output share one set of
    // fallbacks for both callers.
    DelayPresetFile::MainSettings readMainWith (const juce::XmlElement& e, float feedback, float mix, int division)
    {
        DelayPresetFile::MainSettings m;
        m.delayMs = Attr::readClamped (e, "delayMs", 375.0f, TapeDelay::minDelayMs, TapeDelay::maxDelayMs);
        m.feedback = Attr::readClamped (e, "feedback", feedback, 0.0f, TapeDelay::maxFeedback);
        m.mix = Attr::readClamped (e, "mix", mix, 0.0f, 1.0f);
        m.damp = Attr::readClamped (e, "damp", 0.0f, 0.0f, 1.0f);
        m.output = Attr::readClamped (e, "output", 1.0f, 0.0f, 1.0f);
        m.division = readDivision (e, division);
        return m;
    }
}

std::unique_ptr<juce::XmlElement> DelayPresetFile::fromEngine (const TapeDelay& d, int division)
{
    auto e = std::make_unique<juce::XmlElement> (PresetFormat::delay.rootTag);

    // Attributes go out in the same order applyAll reads them back; the division comes from the
    // caller rather than from `d`.
    PresetFiles::AttributeWriter { *e }
        .number ("delayMs", d.delayMs)
        .number ("feedback", d.settledFeedback())  // never a throw still held
        .number ("mix", d.mix)
        .number ("damp", d.damp)
        .number ("output", d.output)
        .integer ("division", division)
        .number ("hpFreq", d.hpFreq)
        .flag ("hpOn", d.hpOn)
        .flag ("sandHOn", d.sandHOn)
        .number ("sandHRate", d.sandHRate)
        .number ("sandHDepth", d.sandHDepth)
        .flag ("bandLow", d.bandLow)
        .flag ("bandMid", d.bandMid)
        .flag ("bandTop", d.bandTop)
        .flag ("send1", d.send1)
        .flag ("send2", d.send2)
        .flag ("enabled", d.enabled)
        .number ("wowRate", d.wowRate)
        .number ("wowDepth", d.wowDepth)
        .number ("flutterRate", d.flutterRate)
        .number ("flutterDepth", d.flutterDepth)
        .number ("saturation", d.saturation)
        .number ("tapeLPFreq", d.tapeLPFreq);

    return e;
}

DelayPresetFile::MainSettings DelayPresetFile::readMain (const juce::XmlElement& e)
{
    // These fallbacks differ from applyAll's and from MainSettings' member defaults, so a file
    // without "mix" quick-loads at 0.4 wet but loads through the dialog at 1.0.
    return readMainWith (e, 0.314f, 0.4f, 8);
}

void DelayPresetFile::applyMain (TapeDelay& d, const MainSettings& m)
{
    // Each raw store is followed at once by its derived update (delay samples after the time, damp
    // filter after the tone), so the engine never runs a new value with stale samples or
    // coefficients; feedback goes through setFeedback instead of a plain store.
    d.delayMs.exchange (m.delayMs);
    d.updateDelaySamples();
    d.setFeedback (m.feedback);
    d.mix.exchange (m.mix);
    d.damp.exchange (m.damp);
    d.updateDampFilter();
    d.output.exchange (m.output);
}

DelayPresetFile::MainSettings DelayPresetFile::applyAll (TapeDelay& d, const juce::XmlElement& e)
{
    // These fallbacks equal MainSettings' member defaults.
    const auto main = readMainWith (e, 0.31f, 1.0f, 12);
    applyMain (d, main);

    d.hpFreq.exchange (Attr::readClamped (e, "hpFreq", 280.0f, 20.0f, 8000.0f));
    // The high-pass is recomputed right after its frequency changes, before its on switch is read.
    d.updateHighPass();
    d.hpOn.exchange (Attr::readBool (e, "hpOn", true));

    const bool sampleAndHold = Attr::readBool (e, "sandHOn", false);
    d.sandHOn.exchange (sampleAndHold);

    // With sample-and-hold off, its held delay is set to the delaySamples that applyMain has just
    // recomputed, so this step must stay after applyMain.
    if (! sampleAndHold)
        d.sandHDelaySamples.exchange (d.delaySamples.load());

    d.sandHRate.exchange (Attr::readClamped (e, "sandHRate", 2.0f, 0.1f, 20.0f));
    d.sandHDepth.exchange (Attr::readClamped (e, "sandHDepth", 100.0f, 0.0f, 500.0f));

    // A missing band flag defaults to off for the low band and on for mid and top (the `flag !=
    // &d.bandLow` test); setBands runs after each flag, one band at a time.
    const std::pair<const char*, std::atomic<bool>*> bands[] { { "bandLow", &d.bandLow }, { "bandMid", &d.bandMid },
                                                               { "bandTop", &d.bandTop } };

    for (const auto& [name, flag] : bands)
    {
        flag->exchange (Attr::readBool (e, name, flag != &d.bandLow));
        d.setBands();
    }

    d.send1.exchange (Attr::readBool (e, "send1", false));
    d.send2.exchange (Attr::readBool (e, "send2", false));
    d.enabled.exchange (Attr::readBool (e, "enabled", true));

    // The tape-model values use plain stores, and updateTapeFilters runs once after all six are in
    // place.
    d.wowRate.store (Attr::readClamped (e, "wowRate", 0.5f, 0.0f, 3.0f));
    d.wowDepth.store (Attr::readClamped (e, "wowDepth", 0.4f, 0.0f, 2.0f));
    d.flutterRate.store (Attr::readClamped (e, "flutterRate", 6.0f, 0.0f, 15.0f));
    d.flutterDepth.store (Attr::readClamped (e, "flutterDepth", 0.08f, 0.0f, 0.5f));
    d.saturation.store (Attr::readClamped (e, "saturation", 1.5f, 0.0f, 4.0f));
    d.tapeLPFreq.store (Attr::readClamped (e, "tapeLPFreq", 4500.0f, TapeDelay::minTapeLPFreq, TapeDelay::maxTapeLPFreq));
    d.updateTapeFilters();

    // The applied main settings go back to the caller, which still has to show them and the
    // division on the strip.
    return main;
}
