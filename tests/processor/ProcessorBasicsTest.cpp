/*
 * Checks that a new processor gives exact silence until the gate opens, and that one second with
 * the gate open has an RMS above 0.01 and only finite samples.
 */
#include "processor/KlaxmoorAudioProcessor.h"
#include "support/OfflineRender.h"
#include "support/SignalMeasure.h"
#include <gtest/gtest.h>

TEST (ProcessorBasics, RendersTheSirenWhileTheGateIsOpen)
{
    KlaxmoorAudioProcessor processor;
    OfflineRender render (processor, 48000.0, 512);

    const auto silent = render.render (4800);
    EXPECT_EQ (SignalMeasure::peak (silent.getReadPointer (0), 4800), 0.0f);

    render.openGate();
    const auto sounding = render.render (48000);
    EXPECT_GT (SignalMeasure::rms (sounding.getReadPointer (0), 48000), 0.01f);
    EXPECT_TRUE (SignalMeasure::allFinite (sounding));
}
