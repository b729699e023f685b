#pragma once

#include <juce_core/juce_core.h>
#include <atomic>

/** The processor's tempo record: host or tapped tempo and the tap history of the delay panel. */
struct TempoState
{
    std::atomic<double> bpm { 0.0 };   // 0 = no tempo
    double lastTapMs = 0.0;            // message thread only
    juce::Array<double> tapIntervals;  // message thread only
};
