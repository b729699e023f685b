/*
 * Builds the processor's eleven host-parameter bindings, each a getter, setter and compare-and-set
 * replace over one engine or mixer field, with echo feedback also given its own saved reader.
 * Every lambda captures a reference to a processor member, so the vector is usable only while that
 * processor lives. The bindings follow the order of the first eleven layout parameters, and each
 * is then paired with its parameter object by ID.
 */
#include "processor/ParameterBinding.h"
#include "processor/KlaxmoorAudioProcessor.h"

namespace
{
    /** Stores `value` only while `field` holds `expected`, in one compare-and-set. */
    bool replaceIfHeld (std::atomic<float>& field, float expected, float value) noexcept
    {
        // Each try compares with the value it last read: nothing written after that read is lost.
        for (float found = field.load(); found == expected;)
            if (field.compare_exchange_weak (found, value))
                return true;

        // Reached once the field holds something else: a failed compare_exchange_weak writes the
        // current value into `found`, ending the loop, while a spurious failure leaves it equal
        // and retries. Example: field 0.5, expected 0.5, but another thread stores 0.6 first;
        // `found` becomes 0.6 and nothing is written.
        return false;
    }
}

std::vector<ParameterBinding> buildParameterBindings (KlaxmoorAudioProcessor& p)
{
    auto& mix = p.mix;
    auto& engine = p.sirenEngine;
    auto& voice = p.sirenEngine.voice;
    auto& delay = p.tapeDelay;
    auto& reverb = p.springReverb;

    std::vector<ParameterBinding> bindings {
        { "dlySend",
          [&mix] { return mix.delaySend.load(); },
          [&mix] (float v) { mix.delaySend.store (v); },
          [&mix] (float e, float v) { return replaceIfHeld (mix.delaySend, e, v); } },
        { "rvbSend",
          [&mix] { return mix.reverbSend.load(); },
          [&mix] (float v) { mix.reverbSend.store (v); },
          [&mix] (float e, float v) { return replaceIfHeld (mix.reverbSend, e, v); } },
        { "sirenVol",
          [&engine] { return engine.volume.load(); },
          [&engine] (float v) { engine.volume.store (juce::jlimit (0.0f, 1.0f, v)); },
          [&engine] (float e, float v) { return replaceIfHeld (engine.volume, e, juce::jlimit (0.0f, 1.0f, v)); } },
        { "dr1Pitch",
          [&voice] { return voice.pitch.load(); },
          [&voice] (float v) { voice.pitch.store (v); },
          [&voice] (float e, float v) { return replaceIfHeld (voice.pitch, e, v); } },
        { "dr1Speed",
          [&voice] { return voice.rate.load(); },
          [&voice] (float v) { voice.rate.store (v); },
          [&voice] (float e, float v) { return replaceIfHeld (voice.rate, e, v); } },
        { "dr1Depth",
          [&voice] { return voice.depth.load(); },
          [&voice] (float v) { voice.depth.store (v); },
          [&voice] (float e, float v) { return replaceIfHeld (voice.depth, e, v); } },
        { "echoTime",
          [&delay] { return (float) delay.delayMs; },
          [&delay] (float v)
          {
              // Clamped to 1..2000, then the sample delay is recomputed so the delay line follows
              // the new time.
              delay.delayMs = juce::jlimit (1.0f, 2000.0f, v);
              delay.updateDelaySamples();
          },
          [&delay] (float e, float v)
          {
              // On a failed replace another writer owns the field, so the sample delay is left to
              // that writer.
              if (! replaceIfHeld (delay.delayMs, e, juce::jlimit (1.0f, 2000.0f, v)))
                  return false;

              delay.updateDelaySamples();
              return true;
          } },
        { "echoFb",
          [&delay] { return (float) delay.feedback; },
          [&delay] (float v) { delay.setFeedback (v); },
          [&delay] (float e, float v) { return delay.replaceFeedback (e, v); },
          [&delay] { return delay.settledFeedback(); } },
        { "echoWet",
          [&delay] { return (float) delay.mix; },
          [&delay] (float v) { delay.mix = juce::jlimit (0.0f, 1.0f, v); },
          [&delay] (float e, float v) { return replaceIfHeld (delay.mix, e, juce::jlimit (0.0f, 1.0f, v)); } },
        { "spDecay",
          [&reverb] { return (float) reverb.roomSize; },
          [&reverb] (float v) { reverb.setRoomSize (v); },
          [&reverb] (float e, float v) { return reverb.replaceRoomSize (e, v); } },
        { "spMix",
          [&reverb] { return (float) reverb.wetLevel; },
          [&reverb] (float v) { reverb.wetLevel = v; },
          [&reverb] (float e, float v) { return replaceIfHeld (reverb.wetLevel, e, v); } },
    };

    // getParameter gives null for an ID missing from the tree, leaving that binding's `param`
    // null.
    for (auto& binding : bindings)
        binding.param = p.parameters.getParameter (binding.paramID);

    return bindings;
}
