#include "editor/EditorRig.h"
#include "processor/FactorySirenProgram.h"
#include "support/OfflineRender.h"

#include <gtest/gtest.h>
#include <algorithm>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int samplesPerTick = 2400; // the siren panel's 50 ms

    struct TraceSpan
    {
        float lowest = 1.0f, highest = 0.0f;
        int atTop = 0, atBottom = 0, points = 0;
    };

    // Plays a program through the processor with TRIGGER held, ticking the siren panel's timer
    // every 50 ms of audio, and measures the pitch trace it recorded.
    TraceSpan playAndMeasure (int programIndex, double seconds)
    {
        EditorRig rig;
        auto& editor = rig.open();
        OfflineRender render (rig.processor, sampleRate, 480);
        editor.sirenPanel->handlePresetMenu (900 + programIndex, {});
        editor.triggerPad (PadBank::padTrigger, true);

        const int ticks = (int) (seconds * sampleRate / samplesPerTick);

        for (int i = 0; i < ticks; ++i)
        {
            render.render (samplesPerTick);
            editor.sirenPanel->timerCallback();
        }

        editor.triggerPad (PadBank::padTrigger, false);

        const auto& panel = *editor.sirenPanel;
        TraceSpan span;
        span.points = juce::jmin (panel.historyCount, SirenPanel::historySize);

        for (int i = SirenPanel::historySize - span.points; i < SirenPanel::historySize; ++i)
        {
            const float v = panel.pitchHistory[(size_t) i];
            span.lowest = std::min (span.lowest, v);
            span.highest = std::max (span.highest, v);
            span.atTop += v >= 0.999f ? 1 : 0;
            span.atBottom += v <= 0.001f ? 1 : 0;
        }

        return span;
    }
}

TEST (SirenTracesInEditor, EverySweepingProgramMovesTheTraceOverItsSweep)
{
    // DEEP ALARM sweeps 75 to 108.6 Hz and SKY RISER starts at 790 Hz: both lie outside the
    // engine-two range the panel's defaults hold (150 Hz, two octaves).
    const struct { int index; const char* name; double seconds; } programs[] {
        { 0, "CLASSIC WAIL", 4.0 },
        { 6, "DEEP ALARM", 4.0 },
        { 17, "SKY RISER", 12.0 },
    };

    for (const auto& program : programs)
    {
        SCOPED_TRACE (program.name);
        ASSERT_STREQ (FactorySirenProgram::table()[(size_t) program.index].name, program.name);
        const auto span = playAndMeasure (program.index, program.seconds);

        ASSERT_GT (span.points, 40);
        EXPECT_LT (span.lowest, 0.2f) << "the trace reaches the bottom of the sweep";
        EXPECT_GT (span.highest, 0.8f) << "and its top";
        EXPECT_LT (span.atTop, span.points / 2) << "it is not pinned at the top";
        EXPECT_LT (span.atBottom, span.points / 2) << "nor lying flat at the bottom";
    }
}
