/*
 * Writes the spring reverb's settings into a preset XML element and reads them back into the
 * engine. fromEngine stores the attributes under the same names that readTank and applyAll look
 * up, so a renamed attribute would fall back to its default on load. readTank only reads and
 * clamps the six tank values. applyTank pushes them into the engine. applyAll does the tank first,
 * then the bands, ON and the output filter, setting values before the flags that request the audio
 * thread's work.
 */
#include "panels/effects/ReverbPresetFile.h"

#include "dsp/SpringReverb.h"
#include "processor/StateAttributes.h"
#include "ui/PresetFiles.h"
#include "ui/PresetFormat.h"

namespace
{
    using Attr = StateAttributes;
}

std::unique_ptr<juce::XmlElement> ReverbPresetFile::fromEngine (const SpringReverb& r)
{
    auto e = std::make_unique<juce::XmlElement> (PresetFormat::reverb.rootTag);

    PresetFiles::AttributeWriter { *e }
        .number ("room", r.roomSize)
        .number ("damp", r.damping)
        .number ("wet", r.wetLevel)
        .number ("width", r.width)
        .number ("dispersion", r.dispersion)
        .number ("dwell", r.tank.dwell)
        .flag ("bandLow", r.bandLow)
        .flag ("bandMid", r.bandMid)
        .flag ("bandTop", r.bandTop)
        .flag ("enabled", r.enabled)
        .flag ("outFiltEnabled", r.outFiltEnabled)
        .flag ("outFiltHighPass", r.outFiltHighPass)
        .number ("outFiltCutoff", r.outFiltCutoff)
        .number ("outFiltResonance", r.outFiltResonance);

    return e;
}

ReverbPresetFile::TankSettings ReverbPresetFile::readTank (const juce::XmlElement& e)
{
    TankSettings t;
    // Each value is clamped to its range, and a missing one takes its default: a stored room of
    // 1.4 reads as 1.0, and no room attribute reads as 0.75.
    t.room = Attr::readClamped (e, "room", 0.75f, 0.0f, 1.0f);
    t.damp = Attr::readClamped (e, "damp", 0.3f, 0.0f, 1.0f);
    t.wet = Attr::readClamped (e, "wet", 0.45f, 0.0f, 1.0f);
    t.width = Attr::readClamped (e, "width", 0.9f, 0.0f, 1.0f);
    // Dispersion alone tops out at 0.9 rather than 1.0.
    t.dispersion = Attr::readClamped (e, "dispersion", 0.62f, 0.0f, 0.9f);
    t.dwell = Attr::readClamped (e, "dwell", 0.35f, 0.0f, 1.0f);
    return t;
}

void ReverbPresetFile::applyTank (SpringReverb& r, const TankSettings& t)
{
    r.setRoomSize (t.room);
    r.setDamping (t.damp);
    r.wetLevel.store (t.wet);
    r.setWidth (t.width);
    r.setDispersion (t.dispersion);
    r.tank.dwell.exchange (t.dwell);
}

ReverbPresetFile::TankSettings ReverbPresetFile::applyAll (SpringReverb& r, const juce::XmlElement& e)
{
    const auto tank = readTank (e);
    applyTank (r, tank);

    // setBands runs after each single flag change, not once at the end; the defaults leave low off
    // and mid and top on.
    r.bandLow.exchange (Attr::readBool (e, "bandLow", false));
    r.setBands();
    r.bandMid.exchange (Attr::readBool (e, "bandMid", true));
    r.setBands();
    r.bandTop.exchange (Attr::readBool (e, "bandTop", true));
    r.setBands();
    r.enabled.exchange (Attr::readBool (e, "enabled", true));

    // The new cutoff and Q are in place before the requests that make the audio thread take them up.
    const float cutoff = Attr::readClamped (e, "outFiltCutoff", 20000.0f, SpringReverb::minCutoff, SpringReverb::maxCutoff);
    // The value and its target take the same cutoff, so neither is left at the old setting when
    // the snap request below is raised.
    r.outFiltCutoff.store (cutoff);
    r.outFiltCutoffTarget.store (cutoff);

    const float resonance = Attr::readClamped (e, "outFiltResonance", 0.707f, SpringReverb::minResonance,
                                               SpringReverb::maxResonance);
    r.outFiltResonance.store (resonance);
    r.outFiltResonanceTarget.store (resonance);

    const bool highPass = Attr::readBool (e, "outFiltHighPass", false);
    // exchange hands back the old mode, so a reset is requested only when the file flips LP to HP
    // or back, not when the mode stays the same.
    const bool wasHighPass = r.outFiltHighPass.exchange (highPass);
    r.outFiltSnap.store (true);

    if (wasHighPass != highPass)
        r.outFiltReset.store (true);

    const bool filterOn = Attr::readBool (e, "outFiltEnabled", false);

    // A reset is requested only on an off-to-on change: off to on resets, while on to on or on to
    // off does not.
    if (! r.outFiltEnabled.exchange (filterOn) && filterOn)
        r.outFiltReset.store (true);

    // The clamped tank values are returned so the caller can put its knobs on what the engine was
    // given.
    return tank;
}
