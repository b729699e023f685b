#pragma once

#include "dsp/SirenEngine.h"
#include "dsp/TapeDelay.h"
#include "panels/siren/SirenPanel.h"
#include "processor/FactorySirenProgram.h"
#include "processor/MixState.h"
#include "ui/SharedLookAndFeelTest.h"

#include <gtest/gtest.h>
#include <memory>

/**
    A siren panel over bare engines, as the editor builds it: the callbacks the editor installs,
    expanded unless asked otherwise, and sized to the editor's siren row. No window and no timer:
    tests tick the panel themselves.
*/
struct SirenPanelRig
{
    static constexpr int width = 1424, expandedHeight = 216, compactHeight = 40;

    explicit SirenPanelRig (bool expanded = true, bool firstOpen = true)
    {
        mix.delay = &delay;
        panel = std::make_unique<SirenPanel> (&engine, &mix, firstOpen);
        panel->stopTimer();
        panel->expanded = expanded;
        panel->onDelaySendChanged = [this] (float v) { mix.delaySend.exchange (v); };
        panel->onReverbSendChanged = [this] (float v) { mix.reverbSend.exchange (v); };
        panel->setSize (width, expanded ? expandedHeight : compactHeight);
    }

    SirenEngine engine;
    TapeDelay delay;
    MixState mix;
    std::unique_ptr<SirenPanel> panel;
};

/** A mouse event at a point of `component`'s own coordinates, as the framework delivers it. */
inline juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys(),
             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY, &component, &component, now, position, now, 1, false };
}

/** What a first open leaves: the siren defaults, the first program on the voice (its volume 0.7,
    drive 4) and the echo switched in. */
inline void expectFirstOpenSound (const SirenEngine& e, const TapeDelay& delay)
{
    const auto& classic = FactorySirenProgram::table()[0];
    EXPECT_FLOAT_EQ (e.pitch.load(), 150.0f);
    EXPECT_FLOAT_EQ (e.modRate.load(), 0.35f);
    EXPECT_FLOAT_EQ (e.modDepth.load(), 24.0f);
    EXPECT_FLOAT_EQ (e.tone.load(), 0.35f);
    EXPECT_EQ (e.mode.load(), 2);
    EXPECT_EQ (e.lfoWave.load(), 0);
    EXPECT_FLOAT_EQ (e.tremRate.load(), 0.0f);
    EXPECT_FLOAT_EQ (e.tremDepth.load(), 0.0f);
    EXPECT_FLOAT_EQ (e.volume.load(), 0.7f);
    EXPECT_EQ (e.voice.route.load(), classic.route);
    EXPECT_FLOAT_EQ (e.voice.pitch.load(), classic.pitch);
    EXPECT_FLOAT_EQ (e.voice.depth.load(), classic.depth);
    EXPECT_FLOAT_EQ (e.voice.drive.load(), 4.0f);
    EXPECT_TRUE (delay.enabled.load()) << "the echo is switched in";
    EXPECT_FALSE (e.gate.load());
}

/** A test with the shared look-and-feel installed, as inside an editor. */
using SirenPanelTest = SharedLookAndFeelTest;
