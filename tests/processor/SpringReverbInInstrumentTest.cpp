/*
 * Renders the whole processor offline at 48 kHz in 512-sample blocks with the tape delay off. It
 * holds the gate for 0.5 s, closes it, skips 0.5 s and then measures the next second. This runs
 * once with the spring reverb on and once with it off.
 */
#include "dsp/ReverbMeasure.h"
#include "processor/KlaxmoorAudioProcessor.h"
#include "support/OfflineRender.h"

#include <gtest/gtest.h>

namespace
{
    constexpr double testRate = 48000.0;
}

// In the instrument the reverb's tail continues after the siren stops and dies away.
TEST (SpringReverbInInstrument, TailRingsOnAfterTheSirenStops)
{
    const auto tailLevels = [] (bool reverbOn)
    {
        KlaxmoorAudioProcessor processor;
        processor.tapeDelay.enabled = false;
        processor.springReverb.enabled = reverbOn;
        OfflineRender render (processor, testRate, 512);
        render.openGate();
        render.render ((int) (0.5 * testRate));
        render.closeGate();
        render.render ((int) (0.5 * testRate));
        const auto tail = render.render ((int) (1.0 * testRate));
        // The window of 4800 samples is 0.1 s at testRate, so front() is the level just after the
        // skipped half second and back() is the level near the end of the tail.
        return ReverbMeasure::levelDb (tail.getReadPointer (0), tail.getNumSamples(), 4800);
    };

    const auto wet = tailLevels (true);
    EXPECT_GT (wet.front(), -50.0) << "the springs still ring half a second after the siren stopped";
    EXPECT_LT (wet.back(), wet.front()) << "and die away";
    EXPECT_LT (tailLevels (false).front(), -200.0) << "without the reverb the siren's release is over";
}
