#pragma once

#include "dsp/SirenEngine.h"
#include "dsp/TapeDelay.h"
#include "panels/siren/SirenPanel.h"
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

/** A test with the shared look-and-feel installed, as inside an editor. */
using SirenPanelTest = SharedLookAndFeelTest;
