#include "processor/ParameterBinding.h"
#include "processor/KlaxmoorAudioProcessor.h"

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
          [&mix] (float v) { mix.delaySend.store (v); } },
        { "rvbSend",
          [&mix] { return mix.reverbSend.load(); },
          [&mix] (float v) { mix.reverbSend.store (v); } },
        { "sirenVol",
          [&engine] { return engine.volume.load(); },
          [&engine] (float v) { engine.volume.store (juce::jlimit (0.0f, 1.0f, v)); } },
        { "dr1Pitch",
          [&voice] { return voice.pitch.load(); },
          [&voice] (float v) { voice.pitch.store (v); } },
        { "dr1Speed",
          [&voice] { return voice.rate.load(); },
          [&voice] (float v) { voice.rate.store (v); } },
        { "dr1Depth",
          [&voice] { return voice.depth.load(); },
          [&voice] (float v) { voice.depth.store (v); } },
        { "echoTime",
          [&delay] { return (float) delay.delayMs; },
          [&delay] (float v)
          {
              delay.delayMs = juce::jlimit (1.0f, 2000.0f, v);
              delay.updateDelaySamples();
          } },
        { "echoFb",
          [&delay] { return (float) delay.feedback; },
          [&delay] (float v) { delay.setFeedback (v); } },
        { "echoWet",
          [&delay] { return (float) delay.mix; },
          [&delay] (float v) { delay.mix = juce::jlimit (0.0f, 1.0f, v); } },
        { "spDecay",
          [&reverb] { return (float) reverb.roomSize; },
          [&reverb] (float v) { reverb.setRoomSize (v); } },
        { "spMix",
          [&reverb] { return (float) reverb.wetLevel; },
          [&reverb] (float v) { reverb.wetLevel = v; } },
    };

    for (auto& binding : bindings)
        binding.param = p.parameters.getParameter (binding.paramID);

    return bindings;
}
