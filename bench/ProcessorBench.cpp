#include "processor/KlaxmoorAudioProcessor.h"
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
