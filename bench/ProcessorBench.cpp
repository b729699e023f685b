#include "processor/KlaxmoorAudioProcessor.h"
#include "BlockTiming.h"

// Real-time factor of the whole processor: seconds of audio rendered per CPU second, 48 kHz stereo.
namespace
{
    constexpr double sampleRate = 48000.0;

    enum Scenario { sirenSounding = 0, wholeInstrument = 1, idle = 2 };

    void runProcessor (benchmark::State& state)
    {
        const int blockSize = (int) state.range (0);
        const auto scenario = (Scenario) state.range (1);

        KlaxmoorAudioProcessor processor;
        processor.prepareToPlay (sampleRate, blockSize);

        if (scenario == wholeInstrument)
            processor.tapeDelay.setFeedback (0.6f);

        processor.sirenEngine.setGate (scenario != idle);

        // Settle: the siren attacks, or (idle) every tail has died away.
        BlockTiming::run (state, processor, sampleRate, scenario == idle ? 20.0 : 1.0);
    }
}

BENCHMARK (runProcessor)
    ->Name ("Processor")
    ->ArgNames ({ "block", "scenario" })
    ->ArgsProduct ({ { 32, 512 }, { sirenSounding, wholeInstrument, idle } });

BENCHMARK_MAIN();
