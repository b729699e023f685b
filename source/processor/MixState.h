#pragma once

#include <atomic>

class TapeDelay;
class MasterLimiter;

/** The processor's mixer record, shared with the siren panel, the master strip and the editor. */
struct MixState
{
    std::atomic<float> delaySend { 1.0f };    // share of the siren sent to the tape delay
    std::atomic<float> reverbSend { 0.75f };  // share of the siren sent to the spring reverb
    std::atomic<float> outputGain { 1.0f };   // target of the master gain ramp
    std::atomic<bool> dryMute { false };      // ramps the dry siren to silence; sends continue
    std::atomic<float> peakL { 0.0f };        // output peaks over the last block
    std::atomic<float> peakR { 0.0f };
    TapeDelay* delay = nullptr;
    MasterLimiter* limiter = nullptr;
};
