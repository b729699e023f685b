#pragma once

#include "dsp/SirenEngine.h"
#include "support/SignalMeasure.h"

#include <vector>

/**
    Drives a SirenEngine directly, as the processor does: prepared once, gate set between blocks,
    blocks processed into a cleared buffer. Settings written before `start` take effect at once;
    later ones glide in as they would from a knob.
*/
class SirenRig
{
public:
    static constexpr double sampleRate = 48000.0;

    explicit SirenRig (int blockSize = 512);

    /** Sets the voice's sweep routing, pitch (Hz), depth (semitones) and rate (Hz). */
    void setSweep (int route, float pitch, float depth, float rate);

    /** Prepares the engine and opens the gate. */
    void start();

    /** Starts an unswept tone at `pitch` Hz and renders 0.1 s, past the attack. */
    void startSteadyTone (float pitch);

    /** Renders the next `numSamples` samples (mono) and returns them. */
    std::vector<float> renderSamples (int numSamples);

    /** Renders the next `seconds` of audio (mono) and returns them. */
    std::vector<float> render (double seconds);

    /** Renders `seconds` and returns its frequency track, each estimate spanning `periods` periods,
        with times counted from the start of this render. */
    std::vector<SignalMeasure::FrequencyPoint> renderTrack (double seconds, int periods = 4);

    static int samplesFor (double seconds) { return (int) std::lround (seconds * sampleRate); }

    SirenEngine engine;
    TransistorVoice& voice = engine.voice;
    const int blockSize;
};
