#include "processor/SessionState.h"
#include "processor/KlaxmoorAudioProcessor.h"
#include "processor/SessionContainer.h"
#include "processor/StateAttributes.h"

#include <cmath>
#include <limits>
#include <type_traits>
#include <vector>

namespace
{
    using Attr = StateAttributes;

    template <typename T> struct IsAtomic : std::false_type {};
    template <typename T> struct IsAtomic<std::atomic<T>> : std::true_type {};

    /** Stores into a field that may be atomic or plain, and returns what it held before. */
    template <typename Field, typename Value>
    auto exchangeField (Field& field, Value value)
    {
        if constexpr (IsAtomic<Field>::value)
        {
            using T = decltype (field.load());
            return field.exchange (static_cast<T> (value));
        }
        else
        {
            const auto old = field;
            field = static_cast<Field> (value);
            return old;
        }
    }

    /** Attribute writers for fields that may be atomic or plain. */
    struct Writer
    {
        juce::XmlElement& element;

        template <typename Field>
        Writer& number (const char* name, const Field& field)
        {
            // A non-finite value is left out, so that reading it back takes the default.
            const auto value = static_cast<float> (field);
            if (std::isfinite (value))
                element.setAttribute (name, (double) value);
            return *this;
        }

        template <typename Field>
        Writer& flag (const char* name, const Field& field)
        {
            element.setAttribute (name, static_cast<bool> (field) ? 1 : 0);
            return *this;
        }

        template <typename Field>
        Writer& integer (const char* name, const Field& field)
        {
            element.setAttribute (name, static_cast<int> (field));
            return *this;
        }
    };

    const char* const triggerParameterIds[] { "gate", "wailFast", "wailSlow", "riseHold", "diveHold", "crash" };

    bool isTriggerParameter (const juce::String& id)
    {
        for (const auto* trigger : triggerParameterIds)
            if (id == trigger)
                return true;

        return false;
    }

    //==============================================================================
    void writeMaster (KlaxmoorAudioProcessor& p, juce::XmlElement& root)
    {
        Writer { *root.createNewChildElement ("Master") }.number ("uiScale", p.uiScale);
    }

    void writeLimiter (KlaxmoorAudioProcessor& p, juce::XmlElement& root)
    {
        const auto& l = p.limiter;
        Writer { *root.createNewChildElement ("Limiter") }
            .flag ("enabled", l.enabled)
            .number ("ceiling", l.ceiling)
            .number ("attackMs", l.attackMs)
            .number ("releaseMs", l.releaseMs);
    }

    void writeDelay (KlaxmoorAudioProcessor& p, juce::XmlElement& root)
    {
        const auto& d = p.tapeDelay;
        Writer { *root.createNewChildElement ("Delay") }
            .number ("delayMs", d.delayMs)
            .number ("feedback", d.settledFeedback())  // never a throw still held
            .number ("mix", d.mix)
            .number ("hpFreq", d.hpFreq)
            .flag ("hpOn", d.hpOn)
            .number ("damp", d.damp)
            .flag ("sandHOn", d.sandHOn)
            .number ("sandHRate", d.sandHRate)
            .number ("sandHDepth", d.sandHDepth)
            .flag ("enabled", d.enabled)
            .integer ("hold", 0)  // a loaded session never starts frozen
            .flag ("bandLow", d.bandLow)
            .flag ("bandMid", d.bandMid)
            .flag ("bandTop", d.bandTop)
            .number ("wowRate", d.wowRate)
            .number ("wowDepth", d.wowDepth)
            .number ("flutterRate", d.flutterRate)
            .number ("flutterDepth", d.flutterDepth)
            .number ("saturation", d.saturation)
            .number ("tapeLPFreq", d.tapeLPFreq)
            .number ("output", d.output);
    }

    void writeReverb (KlaxmoorAudioProcessor& p, juce::XmlElement& root)
    {
        const auto& r = p.springReverb;
        Writer { *root.createNewChildElement ("Reverb") }
            .number ("roomSize", r.roomSize)
            .number ("damping", r.damping)
            .number ("wetLevel", r.wetLevel)
            .number ("width", r.width)
            .number ("dispersion", r.dispersion)
            .number ("dwell", r.tank.dwell)
            .flag ("enabled", r.enabled)
            .flag ("bandLow", r.bandLow)
            .flag ("bandMid", r.bandMid)
            .flag ("bandTop", r.bandTop)
            .flag ("outFiltEnabled", r.outFiltEnabled)
            .flag ("outFiltHighPass", r.outFiltHighPass)
            .number ("outFiltCutoff", r.outFiltCutoff)
            .number ("outFiltResonance", r.outFiltResonance);
    }

    void writeSiren (KlaxmoorAudioProcessor& p, juce::XmlElement& root)
    {
        const auto& s = p.sirenEngine;
        const auto& v = s.voice;
        auto& siren = *root.createNewChildElement ("Siren");
        Writer { siren }
            .number ("pitch", s.pitch)
            .number ("modRate", s.modRate)
            .number ("modDepth", s.modDepth)
            .number ("tone", s.tone)
            .number ("volume", s.volume)
            .integer ("waveform", s.waveform)
            .integer ("modDestFlags", s.modDestFlags)
            .integer ("mode", s.mode)
            .flag ("dubFxOn", s.dubFxOn)
            .number ("tremRate", s.tremRate)
            .number ("tremDepth", s.tremDepth)
            .number ("porta", s.porta)
            .number ("decay", s.decay)
            .flag ("subOn", s.subOn)
            .integer ("lfoWave", s.lfoWave)
            .flag ("lfo2On", s.lfo2On)
            .number ("lfo2Rate", s.lfo2Rate)
            .number ("lfo2Depth", s.lfo2Depth)
            .flag ("lfoRetrig", s.lfoRetrig)
            .number ("lfoStartPh", s.lfoStartPh)
            .number ("delaySend", p.mix.delaySend)
            .number ("reverbSend", p.mix.reverbSend)
            .integer ("engine", s.engine)
            .number ("tvPitch", v.pitch)
            .number ("tvDepth", v.depth)
            .number ("tvRate", v.rate)
            .number ("tvCharge", v.charge)
            .number ("tvFall", v.fall)
            .number ("tvPW", v.pulseWidth)
            .number ("tvTone", v.tone)
            .number ("tvDrive", v.drive)
            .integer ("tvRoute", v.route);

        const auto program = p.sirenProgram.get();
        siren.setAttribute ("programIndex", program.programIndex);
        siren.setAttribute ("presetName", program.presetName);
    }

    void writeParameterTree (KlaxmoorAudioProcessor& p, juce::XmlElement& root)
    {
        auto tree = p.parameters.copyState();

        // The host may not have caught up with the engine yet (the back-sync skips small moves):
        // store what the engine really plays, so that restoring keeps the sound.
        for (const auto& binding : p.getBindings())
        {
            if (binding.param == nullptr)
                continue;

            const float value = binding.saved != nullptr ? binding.saved() : binding.getter();
            auto child = tree.getChildWithProperty ("id", juce::String (binding.paramID));

            if (std::isfinite (value) && child.isValid())
                child.setProperty ("value", binding.param->getNormalisableRange().snapToLegalValue (value), nullptr);
        }

        if (auto xml = tree.createXml())
            root.addChildElement (xml.release());
    }

    //==============================================================================
    void readMaster (KlaxmoorAudioProcessor& p, const juce::XmlElement& e)
    {
        p.uiScale.exchange (Attr::readClamped (e, "uiScale", 1.0f, 0.5f, 2.0f));
    }

    void readLimiter (KlaxmoorAudioProcessor& p, const juce::XmlElement& e)
    {
        auto& l = p.limiter;
        exchangeField (l.enabled, Attr::readBool (e, "enabled", true));

        // The ceiling scales the whole output: kept inside a usable range whatever was stored.
        exchangeField (l.ceiling, Attr::readClamped (e, "ceiling", 0.98f, 0.01f, 1.0f));
        exchangeField (l.attackMs, Attr::readClamped (e, "attackMs", 0.5f, 0.1f, 50.0f));

        const float releaseMs = Attr::readClamped (e, "releaseMs", 100.0f, 10.0f, 1000.0f);
        exchangeField (l.releaseMs, releaseMs);
        exchangeField (l.releaseCoef, MasterLimiter::releaseCoefficientFor (releaseMs, l.sampleRate.load()));
    }

    void readDelay (KlaxmoorAudioProcessor& p, const juce::XmlElement& e)
    {
        auto& d = p.tapeDelay;

        // A restored session starts with nothing held: letting go of a throw held across the
        // restore leaves the restored feedback as it is.
        d.forgetThrow();

        exchangeField (d.delayMs, Attr::readClamped (e, "delayMs", 375.0f, 1.0f, 2000.0f));
        d.updateDelaySamples();

        d.setFeedback (Attr::readFloat (e, "feedback", 0.31f));
        exchangeField (d.mix, Attr::readClamped (e, "mix", 1.0f, 0.0f, 1.0f));

        exchangeField (d.hpFreq, Attr::readClamped (e, "hpFreq", 280.0f, 20.0f, 8000.0f));
        d.updateHighPass();
        exchangeField (d.hpOn, Attr::readBool (e, "hpOn", true));

        exchangeField (d.damp, Attr::readClamped (e, "damp", 0.0f, 0.0f, 1.0f));
        d.updateDampFilter();

        const bool sampleAndHold = Attr::readBool (e, "sandHOn", false);
        exchangeField (d.sandHOn, sampleAndHold);
        if (! sampleAndHold)
            exchangeField (d.sandHDelaySamples, static_cast<int> (d.delaySamples));

        exchangeField (d.sandHRate, Attr::readClamped (e, "sandHRate", 2.0f, 0.1f, 20.0f));
        exchangeField (d.sandHDepth, Attr::readClamped (e, "sandHDepth", 100.0f, 0.0f, 500.0f));

        // A loaded session always ends a freeze ("hold" is never read).
        exchangeField (d.enabled, Attr::readBool (e, "enabled", true));
        d.setHold (false);

        exchangeField (d.bandLow, Attr::readBool (e, "bandLow", false));
        exchangeField (d.bandMid, Attr::readBool (e, "bandMid", true));
        exchangeField (d.bandTop, Attr::readBool (e, "bandTop", true));
        d.setBands();

        exchangeField (d.wowRate, Attr::readClamped (e, "wowRate", 0.5f, 0.0f, 3.0f));
        exchangeField (d.wowDepth, Attr::readClamped (e, "wowDepth", 0.4f, 0.0f, 2.0f));
        exchangeField (d.flutterRate, Attr::readClamped (e, "flutterRate", 6.0f, 0.0f, 15.0f));
        exchangeField (d.flutterDepth, Attr::readClamped (e, "flutterDepth", 0.08f, 0.0f, 0.5f));
        exchangeField (d.saturation, Attr::readClamped (e, "saturation", 1.5f, 0.0f, 4.0f));

        exchangeField (d.tapeLPFreq, Attr::readClamped (e, "tapeLPFreq", 4500.0f, 1000.0f, 20000.0f));
        d.updateTapeFilters();

        exchangeField (d.output, Attr::readClamped (e, "output", 1.0f, 0.0f, 1.0f));
    }

    void readReverb (KlaxmoorAudioProcessor& p, const juce::XmlElement& e)
    {
        auto& r = p.springReverb;

        r.setRoomSize (Attr::readFloat (e, "roomSize", 0.5f));
        r.setDamping (Attr::readFloat (e, "damping", 0.5f));

        // Both scale the wet signal directly.
        exchangeField (r.wetLevel, Attr::readClamped (e, "wetLevel", 0.33f, 0.0f, 1.0f));
        r.setWidth (Attr::readClamped (e, "width", 0.9f, 0.0f, 1.0f));

        r.setDispersion (Attr::readFloat (e, "dispersion", 0.62f));
        exchangeField (r.tank.dwell, Attr::readClamped (e, "dwell", 0.35f, 0.0f, 1.0f));
        exchangeField (r.enabled, Attr::readBool (e, "enabled", true));

        exchangeField (r.bandLow, Attr::readBool (e, "bandLow", false));
        exchangeField (r.bandMid, Attr::readBool (e, "bandMid", true));
        exchangeField (r.bandTop, Attr::readBool (e, "bandTop", true));
        r.setBands();

        // The output filter as its writers drive it: snap to the new settings, and start from
        // cleared states when it comes on or changes mode.
        const bool filterOn = Attr::readBool (e, "outFiltEnabled", false);
        if (filterOn && ! static_cast<bool> (exchangeField (r.outFiltEnabled, true)))
        {
            exchangeField (r.outFiltSnap, true);
            exchangeField (r.outFiltReset, true);
        }
        else if (! filterOn)
        {
            exchangeField (r.outFiltEnabled, false);
        }

        const bool highPass = Attr::readBool (e, "outFiltHighPass", false);
        const bool wasHighPass = static_cast<bool> (exchangeField (r.outFiltHighPass, highPass));
        exchangeField (r.outFiltSnap, true);
        if (wasHighPass != highPass)
            exchangeField (r.outFiltReset, true);

        const float cutoff = Attr::readClamped (e, "outFiltCutoff", 20000.0f, 38.0f, 20000.0f);
        exchangeField (r.outFiltCutoff, cutoff);
        exchangeField (r.outFiltCutoffTarget, cutoff);
        exchangeField (r.outFiltSnap, true);

        const float resonance = Attr::readClamped (e, "outFiltResonance", 0.707f, 0.1f, 10.0f);
        exchangeField (r.outFiltResonance, resonance);
        exchangeField (r.outFiltResonanceTarget, resonance);
    }

    void readSiren (KlaxmoorAudioProcessor& p, const juce::XmlElement& e)
    {
        auto& s = p.sirenEngine;
        auto& v = s.voice;
        using Voice = std::decay_t<decltype (v)>;

        exchangeField (s.pitch, Attr::readClamped (e, "pitch", 280.0f, 30.0f, 3000.0f));
        exchangeField (s.modRate, Attr::readClamped (e, "modRate", 0.5f, 0.01f, 30.0f));
        exchangeField (s.modDepth, Attr::readClamped (e, "modDepth", 24.0f, 0.0f, 48.0f));
        exchangeField (s.tone, Attr::readClamped (e, "tone", 0.5f, 0.0f, 1.0f));
        exchangeField (s.volume, Attr::readClamped (e, "volume", 0.7f, 0.0f, 1.0f));
        exchangeField (s.waveform, Attr::readInt (e, "waveform", 3));
        exchangeField (s.modDestFlags, Attr::readInt (e, "modDestFlags", 1));
        exchangeField (s.mode, Attr::readInt (e, "mode", 0));
        exchangeField (s.dubFxOn, Attr::readBool (e, "dubFxOn", false));
        exchangeField (s.tremRate, Attr::readClamped (e, "tremRate", 0.0f, 0.0f, 30.0f));
        exchangeField (s.tremDepth, Attr::readClamped (e, "tremDepth", 0.0f, 0.0f, 1.0f));
        exchangeField (s.porta, Attr::readFloat (e, "porta", 0.08f));
        exchangeField (s.decay, Attr::readClamped (e, "decay", 0.3f, 0.01f, 5.0f));
        exchangeField (s.subOn, Attr::readBool (e, "subOn", false));
        exchangeField (s.lfoWave, Attr::readInt (e, "lfoWave", 0));
        exchangeField (s.lfo2On, Attr::readBool (e, "lfo2On", true));
        exchangeField (s.lfo2Rate, Attr::readClamped (e, "lfo2Rate", 5.0f, 0.1f, 30.0f));
        exchangeField (s.lfo2Depth, Attr::readClamped (e, "lfo2Depth", 0.0f, 0.0f, 12.0f));
        exchangeField (s.lfoRetrig, Attr::readBool (e, "lfoRetrig", true));
        exchangeField (s.lfoStartPh, Attr::readClamped (e, "lfoStartPh", 0.0f, 0.0f, 2.0f));

        // The sends scale the siren on its way into the effects.
        exchangeField (p.mix.delaySend, Attr::readClamped (e, "delaySend", 1.0f, 0.0f, 1.0f));
        exchangeField (p.mix.reverbSend, Attr::readClamped (e, "reverbSend", 0.75f, 0.0f, 1.0f));

        // The voice's fields feed its oscillator and filters: kept to the engine-one knob ranges.
        exchangeField (v.pitch, Attr::readClamped (e, "tvPitch", 250.0f, Voice::minPitch, Voice::maxPitch));
        exchangeField (v.depth, Attr::readClamped (e, "tvDepth", 17.5f, Voice::minDepth, Voice::maxDepth));
        exchangeField (v.rate, Attr::readClamped (e, "tvRate", 1.23f, Voice::minRate, Voice::maxRate));
        exchangeField (v.charge, Attr::readClamped (e, "tvCharge", 100.0f, Voice::minCharge, Voice::maxCharge));
        exchangeField (v.fall, Attr::readClamped (e, "tvFall", 440.0f, Voice::minFall, Voice::maxFall));
        exchangeField (v.pulseWidth, Attr::readClamped (e, "tvPW", 0.47f, Voice::minPulseWidth, Voice::maxPulseWidth));
        exchangeField (v.tone, Attr::readClamped (e, "tvTone", 4000.0f, Voice::minTone, Voice::maxTone));
        exchangeField (v.drive, Attr::readClamped (e, "tvDrive", 4.0f, Voice::minDrive, Voice::maxDrive));
        exchangeField (v.route, juce::jlimit (0, 3, Attr::readInt (e, "tvRoute", 2)));

        // Engine one is the only model this instrument plays.
        exchangeField (s.engine, 1);

        // The program screen as saved, not applied again; without both attributes, or with a
        // damaged index, it names no program.
        int programIndex = -1;
        const bool hasProgram = Attr::readStrictInt (e, "programIndex", programIndex) && e.hasAttribute ("presetName");
        p.sirenProgram.set (hasProgram ? programIndex : -1, e.getStringAttribute ("presetName"));
    }

    const ParameterBinding* bindingFor (KlaxmoorAudioProcessor& p, const juce::String& id)
    {
        for (const auto& binding : p.getBindings())
            if (id == binding.paramID)
                return &binding;

        return nullptr;
    }

    /**
        Prepares a stored parameter tree for the framework: values are brought into range, and the
        triggers are off, so a restored session never starts the siren or fires a crash by itself.
        A value that is not finite says nothing: a bound parameter keeps the engine value the
        engine elements left (the framework would otherwise set its default over it), any other
        takes its default.
    */
    void sanitiseParameterTree (KlaxmoorAudioProcessor& p, juce::ValueTree& tree)
    {
        for (auto child : tree)
        {
            const auto id = child.getProperty ("id").toString();
            auto* param = p.parameters.getParameter (id);

            if (param == nullptr)
                continue;

            if (isTriggerParameter (id))
            {
                child.setProperty ("value", 0.0f, nullptr);
                continue;
            }

            if (! child.hasProperty ("value"))
                continue;

            auto value = static_cast<double> (child.getProperty ("value"));

            if (! std::isfinite (value))
            {
                const auto* binding = bindingFor (p, id);
                value = binding != nullptr ? (double) binding->getter() : value;

                if (! std::isfinite (value))
                {
                    child.removeProperty ("value", nullptr);
                    continue;
                }
            }

            constexpr double floatMax = std::numeric_limits<float>::max();
            const auto inRange = param->getNormalisableRange().snapToLegalValue ((float) juce::jlimit (-floatMax, floatMax, value));
            child.setProperty ("value", inRange, nullptr);
        }
    }

    /**
        What taking over a stored value hands the binding: the framework passes the value to the
        parameter normalised, the parameter keeps it denormalised, and its listener receives that
        normalised and denormalised once more.
    */
    float valueWrittenFor (const juce::RangedAudioParameter& param, float stored)
    {
        const float held = param.convertFrom0to1 (param.convertTo0to1 (stored));
        return param.convertFrom0to1 (param.convertTo0to1 (held));
    }

    void readParameterTree (KlaxmoorAudioProcessor& p, const juce::XmlElement& root)
    {
        const auto* treeXml = root.getChildByName (p.parameters.state.getType());

        if (treeXml == nullptr)
            return;

        auto tree = juce::ValueTree::fromXml (*treeXml);

        if (! tree.isValid())
            return;

        sanitiseParameterTree (p, tree);

        // The bound engine values as the engine elements left them, and the stored parameters as
        // given (the framework rewrites the tree with its own rounding while it takes it over).
        struct Pair { float engine, stored; bool hasStored; };
        const auto& bindings = p.getBindings();
        std::vector<Pair> pairs;
        pairs.reserve (bindings.size());
        for (const auto& binding : bindings)
        {
            const auto stored = tree.getChildWithProperty ("id", juce::String (binding.paramID)).getProperty ("value");
            pairs.push_back ({ binding.getter(), stored.isVoid() ? 0.0f : static_cast<float> (stored), ! stored.isVoid() });
        }

        // Setting the parameters notifies the bindings, which write the engine: the stored host
        // values have the last word over those read from the engine elements.
        p.parameters.replaceState (tree);

        // Except where the parameter only holds the engine value as near as its range allows (an
        // echo of 5 ms shows as 10, a spring decay of 1.4 as 1) or its normalisation rounds: then
        // the engine value was what played, and it comes back exactly. A stored parameter that says
        // something else (moved by the host after the save) still wins.
        for (size_t i = 0; i < bindings.size(); ++i)
        {
            const auto& binding = bindings[i];
            const auto [engineValue, storedValue, hasStored] = pairs[i];

            if (binding.param == nullptr || ! hasStored || ! std::isfinite (engineValue))
                continue;

            // Only where the engine still holds what the parameter wrote, checked and written in
            // one compare-and-set: a value that differs was written since (host automation landing
            // during the restore, also while this runs) and stands. And only where the parameter
            // moved it at all: a write may do more than store (the feedback's restarts its ramp,
            // which would cut short the glide out of a freeze the session ended).
            const float written = valueWrittenFor (*binding.param, storedValue);
            if (binding.param->getNormalisableRange().snapToLegalValue (engineValue) == storedValue
                && written != engineValue)
                binding.replace (written, engineValue);
        }
    }
}

//==============================================================================
std::unique_ptr<juce::XmlElement> SessionState::createDocument (KlaxmoorAudioProcessor& p)
{
    auto root = std::make_unique<juce::XmlElement> ("KlaxmoorSession");
    root->setAttribute ("version", 1);

    writeMaster (p, *root);
    writeLimiter (p, *root);
    writeDelay (p, *root);
    writeReverb (p, *root);
    writeSiren (p, *root);
    p.slotBank.writeXml (*root);
    p.learnRegistry.writeXml (*root);
    writeParameterTree (p, *root);

    return root;
}

void SessionState::save (KlaxmoorAudioProcessor& p, juce::MemoryBlock& destination)
{
    SessionContainer::wrap (*createDocument (p), destination);
}

bool SessionState::restore (KlaxmoorAudioProcessor& p, const void* data, int sizeInBytes)
{
    const auto document = SessionContainer::unwrap (data, sizeInBytes);
    return document != nullptr && applyDocument (p, *document);
}

bool SessionState::applyDocument (KlaxmoorAudioProcessor& p, const juce::XmlElement& root)
{
    if (! root.hasTagName ("KlaxmoorSession"))
        return false;

    if (const auto* e = root.getChildByName ("Master"))
        readMaster (p, *e);

    // Always: a session without mappings ends with none.
    p.learnRegistry.readXml (root);

    if (const auto* e = root.getChildByName ("Limiter"))
        readLimiter (p, *e);

    if (const auto* e = root.getChildByName ("Delay"))
        readDelay (p, *e);

    if (const auto* e = root.getChildByName ("Reverb"))
        readReverb (p, *e);

    if (const auto* e = root.getChildByName ("Siren"))
        readSiren (p, *e);

    if (const auto* e = root.getChildByName ("Slots"))
        p.slotBank.readXml (*e);

    readParameterTree (p, root);

    p.uiRefreshFlag.store (1, std::memory_order_release);
    return true;
}
