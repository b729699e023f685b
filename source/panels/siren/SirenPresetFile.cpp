/*
 * Converts a siren preset between the engine and an XML element. fromEngine writes engine fields
 * and the two send levels as attributes. applyAll and applyFromDialog read a chosen subset back:
 * float settings go through the numberSettings table, which gives each one a default and a range,
 * and are stored into the engine's atomics. Both readers then share the destination, waveform and
 * send readers, and return the send levels to the caller.
 */
#include "panels/siren/SirenPresetFile.h"

#include "dsp/SirenEngine.h"
#include "processor/StateAttributes.h"
#include "ui/PresetFiles.h"
#include "ui/PresetFormat.h"

#include <algorithm>
#include <cstring>

namespace
{
    using Attr = StateAttributes;

    // One float attribute: its file name, the engine atomic it lands in, and the default and
    // bounds passed to readClamped.
    struct NumberSetting
    {
        const char* name;
        std::atomic<float> SirenEngine::* field;
        float fallback, lo, hi;
    };

    // The float settings a file stores, with the defaults and ranges both readings use. The glide
    // is held to the GLIDE control's range: nothing else would bound it.
    const NumberSetting numberSettings[] {
        { "pitch", &SirenEngine::pitch, 280.0f, 30.0f, 3000.0f },
        { "modRate", &SirenEngine::modRate, 0.5f, 0.01f, 30.0f },
        { "modDepth", &SirenEngine::modDepth, 24.0f, 0.0f, 48.0f },
        { "tone", &SirenEngine::tone, 0.5f, 0.0f, 1.0f },
        { "porta", &SirenEngine::porta, 0.08f, 0.0f, 0.5f },
        { "decay", &SirenEngine::decay, SirenEngine::defaultDecay, 0.01f, 5.0f },
        { "volume", &SirenEngine::volume, SirenEngine::defaultVolume, 0.0f, 1.0f },
        { "tremRate", &SirenEngine::tremRate, 0.0f, 0.0f, 30.0f },
        { "tremDepth", &SirenEngine::tremDepth, 0.0f, 0.0f, 1.0f },
        { "lfo2Rate", &SirenEngine::lfo2Rate, 5.0f, 0.1f, 30.0f },
        { "lfo2Depth", &SirenEngine::lfo2Depth, 0.0f, 0.0f, 12.0f },
        { "lfoStartPh", &SirenEngine::lfoStartPh, 0.0f, 0.0f, 2.0f },
    };

    // Looks up each name in numberSettings by string compare. For example, "porta" finds the row
    // with default 0.08 and range 0..0.5, so a stored 0.9 is read with a ceiling of 0.5. A name
    // missing from the table trips the assertion in debug builds and is skipped otherwise.
    void applyNumbers (SirenEngine& s, const juce::XmlElement& e, std::initializer_list<const char*> names)
    {
        for (const auto* name : names)
        {
            const auto setting = std::find_if (std::begin (numberSettings), std::end (numberSettings),
                                               [name] (const NumberSetting& n) { return std::strcmp (n.name, name) == 0; });
            jassert (setting != std::end (numberSettings));

            if (setting != std::end (numberSettings))
                (s.*(setting->field)).exchange (Attr::readClamped (e, name, setting->fallback, setting->lo, setting->hi));
        }
    }

    // Destinations and waveform, which both readings store as they are read (the waveform within 0..3).
    void applyDestinationsAndWave (SirenEngine& s, const juce::XmlElement& e)
    {
        // A missing "modDestFlags" gives 1; any other value is stored unchanged.
        s.modDestFlags.store (Attr::readInt (e, "modDestFlags", 1));
        // A missing "wave" gives 3, and a stored 7 is also held to 3.
        s.waveform.store (juce::jlimit (0, 3, Attr::readInt (e, "wave", 3)));
    }

    SirenPresetFile::Sends readSends (const juce::XmlElement& e)
    {
        // Both sends default to 0 and are held to 0..1.
        return { Attr::readClamped (e, "dly", 0.0f, 0.0f, 1.0f), Attr::readClamped (e, "rvb", 0.0f, 0.0f, 1.0f) };
    }
}

// The attribute names written here are the same ones the readers below look up, so a saved file
// loads back field for field.
std::unique_ptr<juce::XmlElement> SirenPresetFile::fromEngine (const SirenEngine& s, float delaySend, float reverbSend)
{
    auto e = std::make_unique<juce::XmlElement> (PresetFormat::siren.rootTag);

    PresetFiles::AttributeWriter { *e }
        .number ("pitch", s.pitch)
        .number ("modRate", s.modRate)
        .number ("modDepth", s.modDepth)
        .number ("tone", s.tone)
        .number ("porta", s.porta)
        .number ("decay", s.decay)
        .number ("volume", s.volume)
        .integer ("modDestFlags", s.modDestFlags)
        .integer ("mode", s.mode)
        .integer ("wave", s.waveform)
        .flag ("subOn", s.subOn)
        .integer ("lfoWave", s.lfoWave)
        .number ("tremRate", s.tremRate)
        .number ("tremDepth", s.tremDepth)
        .flag ("lfo2On", s.lfo2On)
        .number ("lfo2Rate", s.lfo2Rate)
        .number ("lfo2Depth", s.lfo2Depth)
        .flag ("lfoRetrig", s.lfoRetrig)
        .number ("lfoStartPh", s.lfoStartPh)
        .number ("dly", delaySend)
        .number ("rvb", reverbSend);

    return e;
}

SirenPresetFile::Sends SirenPresetFile::applyAll (SirenEngine& s, const juce::XmlElement& e)
{
    applyNumbers (s, e, { "pitch", "modRate", "modDepth", "tone", "porta", "decay", "volume", "tremRate", "tremDepth" });
    applyDestinationsAndWave (s, e);
    // The fallback is the engine's current mode, so a file without "mode" leaves it unchanged.
    s.mode.store (Attr::readInt (e, "mode", s.mode.load()));
    // Missing flags fall back to fixed values: sub off, second LFO on, retrigger on.
    s.subOn.exchange (Attr::readBool (e, "subOn", false));
    s.lfoWave.exchange (Attr::readInt (e, "lfoWave", 0));
    s.lfo2On.exchange (Attr::readBool (e, "lfo2On", true));
    applyNumbers (s, e, { "lfo2Rate", "lfo2Depth" });
    s.lfoRetrig.exchange (Attr::readBool (e, "lfoRetrig", true));
    applyNumbers (s, e, { "lfoStartPh" });
    return readSends (e);
}

SirenPresetFile::Sends SirenPresetFile::applyFromDialog (SirenEngine& s, const juce::XmlElement& e)
{
    // Only seven numbers plus destinations and waveform are read. Decay, volume, mode, sub, LFO
    // wave, retrigger, start phase and the second LFO keep their current values.
    applyNumbers (s, e, { "pitch", "modRate", "modDepth", "tone", "tremRate", "tremDepth", "porta" });
    applyDestinationsAndWave (s, e);
    return readSends (e);
}
