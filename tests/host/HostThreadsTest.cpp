// Hosts use several threads at once: automation and program changes from the message thread, state
// saved and restored from a thread of their own, all while the audio thread plays; and sessions
// create and destroy instances by the dozen.
#include "host/HostScript.h"
#include <gtest/gtest.h>
#include <atomic>
#include <cstdlib>
#include <thread>

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;

    /** Counts the parameter changes the plug-in reports to the host. */
    struct HostSideListener : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        std::atomic<int> changes { 0 };
    };

    /** Plays the rig on a thread of its own, as a host's audio callback does, until stopped. */
    class AudioThread
    {
    public:
        explicit AudioThread (HostedRig& rigToPlay)
            : rig (rigToPlay), thread ([this] { run(); }) {}

        ~AudioThread() { stop(); }

        void stop()
        {
            running = false;
            if (thread.joinable())
                thread.join();
        }

        std::atomic<int> blocks { 0 };

    private:
        void run()
        {
            HostScript script (11);
            while (running.load())
            {
                rig.process (blockSize, script.nextBlock (blockSize));
                ++blocks;
            }
        }

        HostedRig& rig;
        std::atomic<bool> running { true };
        std::thread thread;
    };

    /** The host's own state calls, which bypass the message thread: the plug-in's VST3 preset. */
    struct PresetVisitor : juce::ExtensionsVisitor
    {
        explicit PresetVisitor (std::function<void (const VST3Client&)> actionToRun) : action (std::move (actionToRun)) {}
        void visitVST3Client (const VST3Client& client) override { action (client); }
        std::function<void (const VST3Client&)> action;
    };

    juce::MemoryBlock savePreset (juce::AudioPluginInstance& plugin)
    {
        juce::MemoryBlock preset;
        PresetVisitor visitor ([&preset] (const auto& client) { preset = client.getPreset(); });
        plugin.getExtensions (visitor);
        return preset;
    }

    bool loadPreset (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& preset)
    {
        bool loaded = false;
        PresetVisitor visitor ([&] (const auto& client) { loaded = client.setPreset (preset); });
        plugin.getExtensions (visitor);
        return loaded;
    }

    void pumpMessagesWhile (const std::function<bool()>& condition)
    {
        while (condition())
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
}

TEST (HostThreads, ANewInstanceCallsNothingBackIntoTheHostWhileItIsSetUp)
{
    auto plugin = HostedPlugin::create (rate, blockSize);
    ASSERT_NE (plugin, nullptr);
    HostSideListener listener;
    plugin->addListener (&listener);

    // Several of the plug-in's timer ticks: nothing has changed, so nothing may be pushed.
    juce::Thread::sleep (300);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    EXPECT_EQ (listener.changes.load(), 0);
    plugin->removeListener (&listener);
}

TEST (HostThreads, AutomationAndProgramChangesFromTheMessageThreadWhileAudioPlays)
{
    HostedRig rig (rate, blockSize);
    ASSERT_TRUE (rig.isValid());
    HostScript::playLoud (rig);

    juce::Random random (5);
    {
        AudioThread audio (rig);

        for (int change = 0; change < 600; ++change)
        {
            auto* parameter = rig.instrumentParameters[(size_t) random.nextInt ((int) rig.instrumentParameters.size())];
            parameter->setValueNotifyingHost (HostedPlugin::isTrigger (*parameter) ? (float) random.nextInt (2)
                                                                                   : random.nextFloat());
            if (change % 50 == 0)
                rig.plugin->setCurrentProgram (random.nextInt (28));

            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }

        pumpMessagesWhile ([&audio] { return audio.blocks.load() < 200; });
    }

    EXPECT_EQ (rig.firstFault(), "");
    EXPECT_GT (rig.peak(), 0.0f);
}

TEST (HostThreads, StateSavedAndRestoredOnTheHostsOwnThreadWhileAudioPlays)
{
    HostedRig rig (rate, blockSize);
    ASSERT_TRUE (rig.isValid());
    HostScript script (3);
    HostScript::playLoud (rig);
    const auto loud = savePreset (*rig.plugin);
    script.randomiseAll (rig);
    const auto random = savePreset (*rig.plugin);
    ASSERT_GT (loud.getSize(), 0u);

    {
        AudioThread audio (rig);
        std::atomic<bool> hostDone { false };

        std::thread host ([&]
        {
            for (int round = 0; round < 40; ++round)
            {
                EXPECT_TRUE (loadPreset (*rig.plugin, round % 2 == 0 ? random : loud));
                EXPECT_GT (savePreset (*rig.plugin).getSize(), 0u);
            }
            hostDone = true;
        });

        pumpMessagesWhile ([&] { return ! hostDone.load() || audio.blocks.load() < 100; });
        host.join();
    }

    EXPECT_EQ (rig.firstFault(), "");
}

// The instrument's window stays open and keeps refreshing from the restored sessions while the
// audio thread plays and the host restores state a hundred times from its own thread.
TEST (HostThreads, WindowOpenWhileStateIsRestoredOnTheHostsThread)
{
    const char* display = std::getenv ("DISPLAY");
    if (display == nullptr || *display == 0 || juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "needs an X display (run under scripts/with-display.sh)";

    HostedRig rig (rate, blockSize);
    ASSERT_TRUE (rig.isValid());
    HostScript script (21);
    HostScript::playLoud (rig);
    const auto loud = savePreset (*rig.plugin);
    script.randomiseAll (rig);
    const auto random = savePreset (*rig.plugin);

    std::unique_ptr<juce::AudioProcessorEditor> editor (rig.plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    auto window = std::make_unique<juce::DocumentWindow> ("host window", juce::Colours::black, 0);
    window->setContentNonOwned (editor.get(), true);
    window->setVisible (true);

    {
        AudioThread audio (rig);
        std::atomic<bool> hostDone { false };

        std::thread host ([&]
        {
            for (int round = 0; round < 100; ++round)
            {
                EXPECT_TRUE (loadPreset (*rig.plugin, round % 2 == 0 ? random : loud));
                if (round % 10 == 0)
                    juce::Thread::sleep (5);
            }
            hostDone = true;
        });

        pumpMessagesWhile ([&] { return ! hostDone.load() || audio.blocks.load() < 100; });
        host.join();

        // A few more of the window's ticks over the last session.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (150);
    }

    EXPECT_GT (editor->getWidth(), 0);

    // As a host closes a plug-in window: the plug-in's view goes before the window that holds it.
    editor.reset();
    window.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (rig.firstFault(), "");
}

TEST (HostThreads, ManyInstancesComeAndGo)
{
    juce::Random random (9);
    std::vector<std::unique_ptr<HostedRig>> alive;

    for (int cycle = 0; cycle < 16; ++cycle)
    {
        const double rates[] = { 44100.0, 48000.0, 96000.0 };
        auto rig = std::make_unique<HostedRig> (rates[random.nextInt (3)], 64 << random.nextInt (4), 1 + random.nextInt (2));
        ASSERT_TRUE (rig->isValid());

        HostScript script (cycle);
        HostScript::playLoud (*rig);
        for (int block = 0; block < 20; ++block)
        {
            script.automate (*rig);
            rig->process (rig->blockSize, script.nextBlock (rig->blockSize));
        }

        // A program change leaves the plug-in with values to push to the host when it goes.
        rig->plugin->setCurrentProgram (1 + cycle % 27);
        rig->process (rig->blockSize);
        EXPECT_EQ (rig->firstFault(), "") << "cycle " << cycle;

        // Up to three alive at once, destroyed in no particular order.
        alive.push_back (std::move (rig));
        if (alive.size() > 2)
            alive.erase (alive.begin() + random.nextInt ((int) alive.size()));

        juce::MessageManager::getInstance()->runDispatchLoopUntil (random.nextInt (60));
    }
}
