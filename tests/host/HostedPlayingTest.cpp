/*
 * Drives the built instrument through JUCE's VST3 hosting as a DAW's audio callback would, and
 * checks that MIDI notes, program changes and parameter automation are heard and shown to the
 * host. HostedSiren owns one prepared instance and renders it block by block into one long buffer.
 * eventually pumps the message loop, so values the plug-in reports to the host have time to
 * arrive. The pitch tests count zero crossings on the left channel, so they first set both send
 * parameters to zero to leave only the dry signal.
 */
#include "host/HostedPlugin.h"
#include "support/SignalMeasure.h"
#include <gtest/gtest.h>

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;

    /** Pumps the host's message loop until `condition` holds, for at most five seconds. */
    template <typename Condition>
    bool eventually (Condition&& condition)
    {
        // Checks every 20 ms for 250 rounds, then once more after the last pump, so a condition
        // that becomes true during the final wait still counts.
        for (int waited = 0; waited < 5000; waited += 20)
        {
            if (condition())
                return true;

            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        }

        return condition();
    }

    /** A prepared hosted instance rendered block by block, like a host's audio callback. */
    struct HostedSiren
    {
        // The member initialiser runs before the constructor body, so a failed create leaves
        // plugin null with a failure already recorded; each later step checks for that.
        std::unique_ptr<juce::AudioPluginInstance> plugin = HostedPlugin::create (rate, blockSize);

        HostedSiren()
        {
            if (plugin != nullptr)
                plugin->prepareToPlay (rate, blockSize);
        }

        ~HostedSiren()
        {
            if (plugin != nullptr)
                plugin->releaseResources();
        }

        /** Renders `numBlocks` blocks; `midi` is delivered at the start of the first. */
        juce::AudioBuffer<float> render (int numBlocks, juce::MidiBuffer midi = {})
        {
            juce::AudioBuffer<float> heard (2, numBlocks * blockSize);
            // One block-sized scratch buffer is reused, and clearing it each round means no
            // earlier output remains in it when the plug-in writes.
            juce::AudioBuffer<float> block (2, blockSize);

            for (int b = 0; b < numBlocks; ++b)
            {
                block.clear();
                plugin->processBlock (block, midi);
                // Clearing this by-value copy means a note-on is sent once, at sample 0 of the
                // first block, not once per block.
                midi.clear();

                // Block b lands at offset b * blockSize: with 512-sample blocks, block 3 fills
                // samples 1536 to 2047 of heard.
                for (int c = 0; c < 2; ++c)
                    heard.copyFrom (c, b * blockSize, block, c, 0, blockSize);
            }

            return heard;
        }

        juce::AudioProcessorParameter& parameter (const juce::String& name)
        {
            auto* found = HostedPlugin::findParameter (*plugin, name);
            // A misspelt or missing name throws instead of returning null, and gtest reports the
            // exception as a failure of the running test.
            if (found == nullptr)
                throw std::runtime_error (("no parameter " + name).toStdString());
            return *found;
        }

        /** A parameter's value as the plug-in writes it out for the host. */
        float shownValue (const juce::String& name)
        {
            // Parses the text the plug-in displays, so results are in its own units, such as the
            // 400 Hz the automation test expects, not the 0 to 1 value the host sets.
            return parameter (name).getCurrentValueAsText().getFloatValue();
        }

        /** Only the dry siren, so pitch can be measured. */
        void silenceTheSends()
        {
            parameter ("Siren Delay Send").setValueNotifyingHost (0.0f);
            parameter ("Siren Reverb Send").setValueNotifyingHost (0.0f);
        }
    };

    juce::MidiBuffer oneMessage (const juce::MidiMessage& message)
    {
        juce::MidiBuffer midi;
        midi.addEvent (message, 0);
        return midi;
    }

    double frequencyOf (const juce::AudioBuffer<float>& heard, int skipSamples)
    {
        return SignalMeasure::zeroCrossingFrequency (heard.getReadPointer (0) + skipSamples,
                                                     heard.getNumSamples() - skipSamples, rate);
    }
}

TEST (HostedPlaying, AMidiNoteIsHeardAndItsReleaseStopsTheSiren)
{
    HostedSiren siren;
    ASSERT_NE (siren.plugin, nullptr);
    siren.silenceTheSends();  // no effect tails: the release must end in silence

    EXPECT_EQ (SignalMeasure::peak (siren.render (20).getReadPointer (0), 20 * blockSize), 0.0f) << "silent before the note";

    // MIDI channel 10, note 36, velocity 100, given at the start of 40 blocks, which is 20480
    // samples.
    const auto held = siren.render (40, oneMessage (juce::MidiMessage::noteOn (10, 36, (juce::uint8) 100)));
    // The first 4800 samples, a tenth of a second at 48 kHz, are skipped, so only the sound from
    // 0.1 s onward is measured on each channel.
    EXPECT_GT (SignalMeasure::rms (held.getReadPointer (0) + 4800, held.getNumSamples() - 4800), 0.05f);
    EXPECT_GT (SignalMeasure::rms (held.getReadPointer (1) + 4800, held.getNumSamples() - 4800), 0.05f);
    EXPECT_TRUE (SignalMeasure::allFinite (held));

    // These 200 blocks after the note-off, 102400 samples or about 2.1 s, are rendered and
    // discarded so the release can finish before the 10 blocks that must stay below 1e-4.
    siren.render (200, oneMessage (juce::MidiMessage::noteOff (10, 36)));
    const auto after = siren.render (10);
    EXPECT_LT (SignalMeasure::peak (after.getReadPointer (0), after.getNumSamples()), 1e-4f);
}

TEST (HostedPlaying, HostSeesTwentyEightNamedProgramsAndTheParameters)
{
    HostedSiren siren;
    ASSERT_NE (siren.plugin, nullptr);
    auto& plugin = *siren.plugin;

    // Twenty-eight programs means indices 0 to 27, the range the other tests pick programs from.
    ASSERT_EQ (plugin.getNumPrograms(), 28);
    EXPECT_EQ (plugin.getProgramName (0), "INIT");
    EXPECT_EQ (plugin.getProgramName (1), "CLASSIC WAIL");
    EXPECT_EQ (plugin.getProgramName (5), "SIREN ALARM");
    EXPECT_EQ (plugin.getProgramName (27), "PURE TONE MID");
    EXPECT_EQ (plugin.getCurrentProgram(), 0);

    // Besides the seventeen instrument parameters, Bypass and Program belong to the wrapper, so
    // the host must list both kinds.
    for (const char* name : { "Siren Delay Send", "Siren Reverb Send", "Siren Volume", "Siren Frequency", "Siren Speed",
                              "Siren Depth", "Echo Time", "Echo Feedback", "Echo Wet", "Spring Decay", "Spring Mix",
                              "Trigger", "Wail Fast", "Wail Slow", "Rise", "Dive", "Crash", "Bypass", "Program" })
        EXPECT_NE (HostedPlugin::findParameter (plugin, name), nullptr) << name;
}

TEST (HostedPlaying, ChoosingAProgramLoadsItsSound)
{
    HostedSiren siren;
    ASSERT_NE (siren.plugin, nullptr);
    siren.silenceTheSends();

    // Two blocks are rendered after the change so it passes through audio processing before the
    // program index and parameter values are read.
    siren.plugin->setCurrentProgram (5);
    siren.render (2);
    EXPECT_EQ (siren.plugin->getCurrentProgram(), 5);

    // SIREN ALARM's settings reach the host's view of the parameters.
    EXPECT_TRUE (eventually ([&siren] { return std::abs (siren.shownValue ("Siren Depth") - 5.9f) < 0.01f; }))
        << siren.shownValue ("Siren Depth");
    EXPECT_NEAR (siren.shownValue ("Siren Speed"), 1.45f, 0.01f);
    EXPECT_NEAR (siren.shownValue ("Siren Volume"), 0.65f, 0.01f);

    // SIREN ALARM alternates between 255 Hz and 5.9 semitones above.
    const auto heard = siren.render (60, oneMessage (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)));
    // 5.9 semitones is a ratio of 2^(5.9/12), about 1.406, so the high tone is about 358.6 Hz;
    // each window is 7200 samples (0.15 s) and starts either 0.15 s or 0.5 s after the note.
    const double high = 255.0 * std::exp2 (5.9 / 12.0);
    EXPECT_NEAR (SignalMeasure::zeroCrossingFrequency (heard.getReadPointer (0) + 7200, 7200, rate), high, 2.0);
    EXPECT_NEAR (SignalMeasure::zeroCrossingFrequency (heard.getReadPointer (0) + 24000, 7200, rate), 255.0, 2.0);
}

TEST (HostedPlaying, AutomationPlaysAndTunesTheSiren)
{
    HostedSiren siren;
    ASSERT_NE (siren.plugin, nullptr);
    siren.silenceTheSends();
    siren.plugin->setCurrentProgram (27);  // PURE TONE MID: a steady tone
    siren.render (2);
    // Waiting for Depth to read 0 makes sure the program has reached the host's view before the
    // trigger is set, so the pitch checks start from a steady tone.
    ASSERT_TRUE (eventually ([&siren] { return siren.shownValue ("Siren Depth") == 0.0f; }));

    siren.parameter ("Trigger").setValueNotifyingHost (1.0f);
    auto heard = siren.render (40);
    EXPECT_NEAR (frequencyOf (heard, 4800), 272.0, 1.0) << "the trigger parameter opens the gate";

    siren.parameter ("Siren Frequency").setValueNotifyingHost (0.5f);  // the range's centre
    heard = siren.render (40);
    EXPECT_NEAR (frequencyOf (heard, 4800), 400.0, 1.0) << "automated pitch";
    EXPECT_NEAR (siren.shownValue ("Siren Frequency"), 400.0f, 0.5f);

    siren.parameter ("Trigger").setValueNotifyingHost (0.0f);
    // 100 blocks, about 1.07 s, are discarded after the trigger drops, as in the MIDI release
    // test, before the last 10 blocks are checked for silence.
    siren.render (100);
    heard = siren.render (10);
    EXPECT_LT (SignalMeasure::peak (heard.getReadPointer (0), heard.getNumSamples()), 1e-4f) << "trigger released";
}
