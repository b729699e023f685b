#include "processor/KlaxmoorAudioProcessor.h"
#include "processor/SessionState.h"
#include "support/OfflineRender.h"
#include "support/SessionFields.h"
#include "support/SignalMeasure.h"

#include <gtest/gtest.h>
#include <utility>

namespace
{
    float parameterValue (KlaxmoorAudioProcessor& processor, const char* id)
    {
        return processor.parameters.getRawParameterValue (id)->load();
    }

    void setParameter (KlaxmoorAudioProcessor& processor, const char* id, float plainValue)
    {
        auto* param = processor.parameters.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
    }

    SirenSlot slotWithPitch (float pitch)
    {
        SirenSlot slot;
        slot.valid = true;
        slot.pitch = pitch;
        slot.tvDrive = 6.5f;
        slot.engine = 2;
        return slot;
    }
}

TEST (SessionRoundTrip, AFreshProcessorGetsBackEveryValueSlotAndMapping)
{
    for (const bool second : { false, true })
    {
        SCOPED_TRACE (second ? "second settings" : "first settings");
        KlaxmoorAudioProcessor source;
        setUnusualSession (source, second);
        source.slotBank.assignSlots ({ slotWithPitch (111.0f), SirenSlot(), slotWithPitch (333.25f), slotWithPitch (4.0e6f) });

        juce::XmlElement mappings ("S");
        mappings.createNewChildElement ("MidiMappings")->addChildElement (juce::parseXML (R"(<Map cc="7" ch="3" param="echoWet" mode="-1"/>)").release());
        mappings.getChildByName ("MidiMappings")->addChildElement (juce::parseXML (R"(<Map cc="175" ch="-1" param="inf" mode="0"/>)").release());
        source.learnRegistry.readXml (mappings);

        KlaxmoorAudioProcessor restored;
        restoreSession (restored, saveSession (source));

        expectSameSession (source, restored);
        EXPECT_TRUE (restored.slotBank.isInUse());
        for (int i = 0; i < SlotBank::numSlots; ++i)
            EXPECT_EQ (restored.slotBank.getSlot (i), source.slotBank.getSlot (i)) << "slot " << i;

        const auto a = source.learnRegistry.getMappings(), b = restored.learnRegistry.getMappings();
        ASSERT_EQ (a.size(), b.size());
        for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
        {
            EXPECT_EQ (i->first, j->first);
            EXPECT_EQ (i->second.targetKey, j->second.targetKey);
            EXPECT_EQ (i->second.mode, j->second.mode);
        }

        EXPECT_EQ (restored.sirenEngine.engine.load(), 1);
        EXPECT_EQ (restored.uiRefreshFlag.load(), 1);

        // The host sees the restored sound too.
        EXPECT_NEAR (parameterValue (restored, "dr1Pitch"), source.sirenEngine.voice.pitch.load(), 0.01f);
        EXPECT_NEAR (parameterValue (restored, "echoTime"), (float) source.tapeDelay.delayMs, 0.01f);
    }
}

TEST (SessionRoundTrip, BoundValuesComeFromTheEngineEvenWhenTheHostLagsBehind)
{
    KlaxmoorAudioProcessor source;
    setUnusualSession (source);
    source.timerCallback();  // the host now shows the sound

    // Moves too small for the back-sync to push: the host still holds the older values.
    source.sirenEngine.voice.pitch = source.sirenEngine.voice.pitch.load() + 0.5f;
    source.tapeDelay.delayMs = (float) source.tapeDelay.delayMs + 1.0f;
    source.timerCallback();

    KlaxmoorAudioProcessor restored;
    restoreSession (restored, saveSession (source));
    expectSameSession (source, restored);
}

TEST (SessionRoundTrip, RepeatedCyclesNeverDrift)
{
    KlaxmoorAudioProcessor first, a, b;
    setUnusualSession (first);
    restoreSession (a, saveSession (first));

    for (int cycle = 0; cycle < 100; ++cycle)
    {
        auto& from = cycle % 2 == 0 ? a : b;
        auto& to = cycle % 2 == 0 ? b : a;
        from.timerCallback();
        restoreSession (to, saveSession (from));
    }

    expectSameSession (first, a, "after 100 cycles");
    expectSameSession (first, b, "after 100 cycles");
}

// The delay panel goes below the host's 10 ms and the spring decay above its 1; the host parameters
// show those values as near as their ranges allow (and 1000 ms only as near as the normalisation
// rounds). The session brings back what the engine played, exactly.
TEST (SessionRoundTrip, EngineValuesTheirParametersCannotHoldComeBackExactly)
{
    for (const float echoMs : { 5.0f, 1.0f, 1000.0f })
    {
        SCOPED_TRACE (std::to_string (echoMs) + " ms");
        KlaxmoorAudioProcessor source;
        source.tapeDelay.delayMs = echoMs;
        source.tapeDelay.updateDelaySamples();
        source.springReverb.setRoomSize (1.4f);
        source.timerCallback();  // the host now shows the nearest values it can hold

        KlaxmoorAudioProcessor restored;
        restoreSession (restored, saveSession (source));

        EXPECT_EQ ((float) restored.tapeDelay.delayMs, echoMs);
        EXPECT_EQ ((float) restored.springReverb.roomSize, 1.4f);
        EXPECT_EQ (restored.springReverb.tank.tankDecay.load(), 1.0f);
        EXPECT_NEAR (parameterValue (restored, "echoTime"), juce::jmax (10.0f, echoMs), 1.0e-3f);
        EXPECT_NEAR (parameterValue (restored, "spDecay"), 1.0f, 1.0e-6f);

        // The restored delay plays the stored time.
        restored.prepareToPlay (48000.0, 512);
        EXPECT_EQ (restored.tapeDelay.delaySamples.load(), TapeDelay::millisecondsToSamples (echoMs, 48000.0, restored.tapeDelay.length));

        // Nor does the host's view of it come back to overwrite the engine.
        restored.timerCallback();
        EXPECT_EQ ((float) restored.tapeDelay.delayMs, echoMs);
    }
}

// What the host says after the save still has the last word: a stored parameter that another
// writer moved, and host automation arriving after the restore.
TEST (SessionRoundTrip, AHostParameterMovedAfterTheSaveStillWins)
{
    KlaxmoorAudioProcessor source;
    source.tapeDelay.delayMs = 5.0f;
    source.springReverb.setRoomSize (1.4f);
    source.sirenEngine.voice.pitch = 432.1f;

    auto document = SessionState::createDocument (source);
    auto* tree = document->getChildByName ("Klaxmoor");
    ASSERT_NE (tree, nullptr);
    for (auto* param : tree->getChildIterator())
    {
        if (param->getStringAttribute ("id") == "echoTime") param->setAttribute ("value", 300.0);
        if (param->getStringAttribute ("id") == "spDecay")  param->setAttribute ("value", 0.25);
    }

    KlaxmoorAudioProcessor restored;
    ASSERT_TRUE (SessionState::applyDocument (restored, *document));
    EXPECT_NEAR ((float) restored.tapeDelay.delayMs, 300.0f, 1.0e-3f);
    EXPECT_NEAR ((float) restored.springReverb.roomSize, 0.25f, 1.0e-6f);
    EXPECT_EQ ((float) restored.sirenEngine.voice.pitch, 432.1f) << "the parameters that agree keep the engine value";

    setParameter (restored, "dr1Pitch", 600.0f);
    EXPECT_NEAR ((float) restored.sirenEngine.voice.pitch, 600.0f, 1.0e-2f);
}

// Host automation that lands while a restore runs (here: as the restore sets a later parameter)
// is the newest word on its engine value. The restore brings back exactly the engine values its
// parameters could not hold, but only where the engine still holds what the restore wrote.
TEST (SessionRoundTrip, HostAutomationDuringARestoreIsNotUndone)
{
    struct Automation : juce::AudioProcessorValueTreeState::Listener
    {
        KlaxmoorAudioProcessor& processor;
        bool landed = false;

        explicit Automation (KlaxmoorAudioProcessor& p) : processor (p) {}

        void parameterChanged (const juce::String&, float) override
        {
            if (std::exchange (landed, true))
                return;

            setParameter (processor, "echoTime", 800.0f);
            setParameter (processor, "spDecay", 0.25f);
        }
    };

    KlaxmoorAudioProcessor source;
    source.tapeDelay.delayMs = 5.0f;        // shown to the host as 10 ms
    source.springReverb.setRoomSize (1.4f); // shown as 1
    source.sirenEngine.voice.pitch = 432.1f;
    source.springReverb.wetLevel = 0.6f;
    source.timerCallback();
    const auto state = saveSession (source);

    // Without automation the restore brings the engine values back exactly.
    {
        KlaxmoorAudioProcessor restored;
        restoreSession (restored, state);
        EXPECT_EQ ((float) restored.tapeDelay.delayMs, 5.0f);
        EXPECT_EQ ((float) restored.springReverb.roomSize, 1.4f);
    }

    KlaxmoorAudioProcessor restored;
    Automation automation (restored);
    restored.parameters.addParameterListener ("spMix", &automation); // the last parameter the restore sets
    restoreSession (restored, state);
    restored.parameters.removeParameterListener ("spMix", &automation);

    ASSERT_TRUE (automation.landed);
    EXPECT_NEAR ((float) restored.tapeDelay.delayMs, 800.0f, 1.0e-2f);
    EXPECT_NEAR ((float) restored.springReverb.roomSize, 0.25f, 1.0e-6f);
    EXPECT_EQ ((float) restored.sirenEngine.voice.pitch, 432.1f) << "the values the automation left alone come back";
    EXPECT_NEAR ((float) restored.springReverb.wetLevel, 0.6f, 1.0e-6f);
}

TEST (SessionRoundTrip, MappingsLearnedOnOneInstanceDriveTheSameTargetsAfterARestore)
{
    KlaxmoorAudioProcessor learner;
    {
        OfflineRender render (learner, 48000.0, 256);

        // Learn controller 7 on channel 3 (index 2) for the echo wet level, and note 37 (which plays
        // nothing by itself) for the echo freeze.
        learner.learnRegistry.arm ("echoWet");
        render.addMidi (juce::MidiMessage::controllerEvent (3, 7, 100), 0);
        render.render (256);
        learner.timerCallback();

        learner.learnRegistry.arm ("inf");
        render.addMidi (juce::MidiMessage::noteOn (1, 37, (juce::uint8) 90), 256);
        render.render (256);
        learner.timerCallback();
    }
    ASSERT_EQ (learner.learnRegistry.mappingLabel ("echoWet"), "CC7");
    ASSERT_EQ (learner.learnRegistry.mappingLabel ("inf"), "N37");

    KlaxmoorAudioProcessor player;
    player.tapeDelay.mix = 0.25f;
    restoreSession (player, saveSession (learner));
    setParameter (player, "echoWet", 0.25f);

    OfflineRender render (player, 48000.0, 256);
    render.addMidi (juce::MidiMessage::controllerEvent (3, 7, 127), 0);
    render.addMidi (juce::MidiMessage::controllerEvent (4, 7, 0), 0);   // another channel: not mapped
    render.addMidi (juce::MidiMessage::noteOn (1, 37, (juce::uint8) 100), 0);
    render.render (256);
    player.timerCallback();

    EXPECT_FLOAT_EQ ((float) player.tapeDelay.mix, 1.0f);
    EXPECT_TRUE (player.tapeDelay.hold.load()) << "the learned note toggles the echo freeze";
}

TEST (SessionRoundTrip, ARestoredStateNeverStartsTheSirenFreezesOrCrashes)
{
    KlaxmoorAudioProcessor source;
    for (const auto* id : { "gate", "wailFast", "wailSlow", "riseHold", "diveHold", "crash" })
        setParameter (source, id, 1.0f);
    source.tapeDelay.hold = true;
    const auto state = saveSession (source);

    KlaxmoorAudioProcessor restored;
    restored.tapeDelay.hold = true;
    restored.tapeDelay.feedbackRampSec = 0.05f;
    restoreSession (restored, state);

    for (const auto* id : { "gate", "wailFast", "wailSlow", "riseHold", "diveHold", "crash" })
        EXPECT_EQ (parameterValue (restored, id), 0.0f) << id;

    EXPECT_FALSE (restored.tapeDelay.hold.load());
    EXPECT_FLOAT_EQ ((float) restored.tapeDelay.feedbackRampSec, 2.2f) << "a freeze that ends glides back";

    OfflineRender render (restored, 48000.0, 512);
    const auto out = render.render (48000);
    EXPECT_EQ (SignalMeasure::peak (out.getReadPointer (0), out.getNumSamples()), 0.0f)
        << "no siren and no crash after loading";
}
