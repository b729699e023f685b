/*
 * Registers every MIDI-learn target the processor offers with its registry. Host parameters are
 * driven through the parameter object with normalised values, so the host is notified; engine
 * fields without a parameter are written straight into their atomics through linear or exponential
 * curves, most of them then raising the processor's dirty flag. Trigger parameters are registered
 * as momentary and echo freeze and dry mute as toggles, which decides behaviour for mappings left
 * in automatic mode. Every callable captures a reference into the processor.
 */
#include "processor/ProcessorLearnTargets.h"
#include "processor/KlaxmoorAudioProcessor.h"

#include <cmath>

namespace
{
    struct ParameterTarget
    {
        const char* key;
        const char* displayName;
    };

    /** A curve low * (high / low)^v for v in 0..1, read back through the logarithm. */
    struct ExponentialCurve
    {
        float low, high;

        float toValue (float v) const noexcept
        {
            // Example with 5..12000: v 0 gives 5, v 1 gives 12000, v 0.5 the geometric mean, about
            // 245.
            return low * std::pow (high / low, juce::jlimit (0.0f, 1.0f, v));
        }

        float toNormalised (float value) const noexcept
        {
            // Values below `low` read back as 0, since the jmax keeps the logarithm's argument at
            // 1 or above.
            return std::log (juce::jmax (value, low) / low) / std::log (high / low);
        }
    };
}

void registerProcessorLearnTargets (KlaxmoorAudioProcessor& processor)
{
    auto& registry = processor.learnRegistry;
    auto& voice = processor.sirenEngine.voice;
    auto& siren = processor.sirenEngine;
    auto& delay = processor.tapeDelay;
    auto& mix = processor.mix;
    auto& dirty = processor.paramsDirtyFlag;

    // Continuous host parameters: set as the host would, so the binding writes the engine.
    const ParameterTarget continuous[] {
        { "sirenVol", "Siren Level" }, { "dlySend", "Delay Send" }, { "rvbSend", "Reverb Send" },
        { "dr1Pitch", "Frequency" }, { "dr1Speed", "Speed" }, { "dr1Depth", "Depth" },
        { "echoTime", "Echo Time" }, { "echoFb", "Echo Feedback" }, { "echoWet", "Echo Wet" },
        { "spDecay", "Spring Decay" }, { "spMix", "Spring Mix" },
    };

    // A key missing from the tree is skipped, so no target is registered for it.
    for (const auto& t : continuous)
        if (auto* param = processor.parameters.getParameter (t.key))
            registry.registerTarget (t.key, t.displayName,
                                     [param] (float v) { param->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, v)); },
                                     [param] { return param->getValue(); },
                                     false, false);

    // Trigger parameters: the trigger logic picks the new value up at its next block.
    const ParameterTarget triggers[] {
        { "gate", "Trigger" }, { "wailFast", "Wail Fast" }, { "wailSlow", "Wail Slow" },
        { "riseHold", "Rise" }, { "diveHold", "Dive" }, { "crash", "Crash" },
    };

    // Values above 0.5 press, the rest release; with the momentary flag an automatic mapping sends
    // 1 on press and 0 on release.
    for (const auto& t : triggers)
        if (auto* param = processor.parameters.getParameter (t.key))
            registry.registerTarget (t.key, t.displayName,
                                     [param] (float v) { param->setValueNotifyingHost (v > 0.5f ? 1.0f : 0.0f); },
                                     [param] { return param->getValue(); },
                                     false, true);

    // Engine settings without a host parameter: written directly, then the editor is told.
    const auto markDirty = [&dirty] { dirty.store (1, std::memory_order_release); };

    // The field is captured by reference and the curve by value, so each setter and getter keeps
    // its own range.
    const auto registerCurve = [&] (const char* key, const char* name, std::atomic<float>& field, ExponentialCurve curve)
    {
        registry.registerTarget (key, name,
                                 [&field, curve, markDirty] (float v) { field.exchange (curve.toValue (v)); markDirty(); },
                                 [&field, curve] { return curve.toNormalised (field.load()); },
                                 false, false);
    };

    registerCurve ("dr1Charge", "Charge", voice.charge, { 5.0f, 12000.0f });
    registerCurve ("dr1Fall", "Fall", voice.fall, { 5.0f, 12000.0f });

    // Pulse width spans 0.08..0.97; v 0.5 gives 0.525, and the getter inverts the same line.
    registry.registerTarget ("dr1Shape", "Shape",
                             [&voice, markDirty] (float v) { voice.pulseWidth.exchange (0.08f + 0.89f * v); markDirty(); },
                             [&voice] { return (voice.pulseWidth.load() - 0.08f) / 0.89f; },
                             false, false);

    registerCurve ("dr1Tone", "Tone", voice.tone, { 500.0f, 8000.0f });

    // Drive spans 1..8; v 0.5 gives 4.5.
    registry.registerTarget ("dr1Drive", "Drive",
                             [&voice, markDirty] (float v) { voice.drive.exchange (1.0f + 7.0f * v); markDirty(); },
                             [&voice] { return (voice.drive.load() - 1.0f) / 7.0f; },
                             false, false);

    registry.registerTarget ("dr1Decay", "Decay",
                             [&siren, markDirty] (float v)
                             {
                                 // The clamp bounds v outside 0..1, so v 1.2 still stores 5.
                                 siren.decay.exchange (juce::jlimit (0.01f, 5.0f, 0.01f + 4.99f * v));
                                 markDirty();
                             },
                             [&siren] { return (siren.decay.load() - 0.01f) / 4.99f; },
                             false, false);

    // As a toggle, an automatic mapping flips freeze on each press from the hold state the getter
    // reads.
    registry.registerTarget ("inf", "Echo Freeze",
                             [&delay] (float v) { delay.setHold (v > 0.5f); },
                             [&delay] { return delay.hold.load() ? 1.0f : 0.0f; },
                             true, false);

    registry.registerTarget ("mute", "Dry Mute",
                             [&mix] (float v) { mix.dryMute.exchange (v > 0.5f); },
                             [&mix] { return mix.dryMute.load() ? 1.0f : 0.0f; },
                             true, false);
}
