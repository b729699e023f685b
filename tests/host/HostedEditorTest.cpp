// The instrument's own window as a DAW opens it: the built plug-in's editor shown in a host window,
// closed and opened again, over a session the host restored.
#include "host/HostedRig.h"
#include <gtest/gtest.h>
#include <cstdlib>

namespace
{
    bool displayAvailable()
    {
        const char* display = std::getenv ("DISPLAY");
        return display != nullptr && *display != 0
            && juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
    }

    juce::MemoryBlock pluginState (HostedRig& rig)
    {
        juce::MemoryBlock state;
        rig.plugin->getStateInformation (state);
        return HostedPlugin::pluginStateWithin (state);
    }

    /** Sets one attribute of one element of the session the plug-in saved. */
    struct SessionEdit { const char* element; const char* attribute; const char* value; };

    juce::MemoryBlock editedSession (const juce::MemoryBlock& saved, std::initializer_list<SessionEdit> edits)
    {
        auto session = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
        if (session == nullptr)
            return {};

        for (const auto& edit : edits)
            if (auto* e = session->getChildByName (edit.element))
                e->setAttribute (edit.attribute, edit.value);

        juce::MemoryBlock result;
        juce::AudioProcessor::copyXmlToBinary (*session, result);
        return result;
    }

    void pump (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }
}

// Opening the window never replaces the sound the project restored, and closing it leaves the
// session as it was, byte for byte.
TEST (HostedEditor, OpeningTheWindowThreeTimesKeepsARestoredSession)
{
    if (! displayAvailable())
        GTEST_SKIP() << "needs an X display (run under scripts/with-display.sh)";

    HostedRig rig (48000.0, 512);
    ASSERT_TRUE (rig.isValid());
    ASSERT_TRUE (rig.plugin->hasEditor());

    struct Case { const char* name; std::initializer_list<SessionEdit> edits; };
    const Case cases[] {
        { "filter off", { { "Master", "uiScale", "1.1" }, { "Delay", "enabled", "0" }, { "Delay", "delayMs", "5" },
                          { "Reverb", "outFiltEnabled", "0" }, { "Reverb", "roomSize", "0.2" },
                          { "Siren", "volume", "0.4" } } },
        { "low-pass on a point", { { "Reverb", "outFiltEnabled", "1" }, { "Reverb", "outFiltHighPass", "0" },
                                   { "Reverb", "outFiltCutoff", "1030" }, { "Reverb", "outFiltResonance", "2.5" } } },
        { "high-pass on a point", { { "Reverb", "outFiltEnabled", "1" }, { "Reverb", "outFiltHighPass", "1" },
                                    { "Reverb", "outFiltCutoff", "330" } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto session = editedSession (pluginState (rig), c.edits);
        ASSERT_FALSE (session.isEmpty());
        const auto hostState = HostedPlugin::hostStateHolding (session);
        rig.plugin->setStateInformation (hostState.getData(), (int) hostState.getSize());
        rig.process (512);
        pump (120);

        const auto before = pluginState (rig);

        for (int opening = 0; opening < 3; ++opening)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (rig.plugin->createEditorIfNeeded());
            ASSERT_NE (editor, nullptr);

            {
                juce::DocumentWindow window ("host window", juce::Colours::black, 0);
                window.setContentNonOwned (editor.get(), true);
                window.setVisible (true);
                pump (150);
                rig.process (512);
                pump (150);
                // The instrument's own window at the restored interface size.
                EXPECT_EQ (editor->getWidth(), 1676);
                EXPECT_EQ (editor->getHeight(), 449);

                // As a host closes a plug-in window: the plug-in's view goes before its window.
                editor.reset();
            }

            pump (50);
        }

        rig.process (512);
        pump (120);
        EXPECT_TRUE (before == pluginState (rig)) << "the session changed while the window opened and closed";
    }
}
