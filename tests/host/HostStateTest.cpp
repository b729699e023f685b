// The plug-in's state as hosts keep it: saved, restored over other settings, restored and then a
// program chosen, and restored from damaged or foreign data.
#include "host/HostScript.h"
#include "support/SessionFields.h"
#include "support/SignalMeasure.h"
#include <gtest/gtest.h>

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;

    /** True once the plug-in writes its session into the state the host keeps. */
    bool holdsASession (const juce::MemoryBlock& hostState)
    {
        const auto pluginState = HostedPlugin::pluginStateWithin (hostState);
        const auto session = juce::AudioProcessor::getXmlFromBinary (pluginState.getData(), (int) pluginState.getSize());
        return session != nullptr && session->hasTagName ("KlaxmoorSession");
    }

    juce::MemoryBlock saveState (HostedRig& rig)
    {
        juce::MemoryBlock state;
        rig.plugin->getStateInformation (state);
        return state;
    }

    /** Lets changes made by the host reach the plug-in, and the plug-in's answers the host. */
    void settle (HostedRig& rig)
    {
        rig.process (blockSize);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (120);
        rig.process (blockSize);
    }

    std::vector<float> valuesOf (const HostedRig& rig)
    {
        std::vector<float> values;
        for (auto* parameter : rig.instrumentParameters)
            values.push_back (parameter->getValue());
        return values;
    }

    /** Random continuous settings, the triggers off. */
    void randomiseSettings (HostedRig& rig, HostScript& script)
    {
        script.randomiseAll (rig);
        for (auto* parameter : rig.instrumentParameters)
            if (HostedPlugin::isTrigger (*parameter))
                parameter->setValueNotifyingHost (0.0f);
    }

    /** Gives the rig random settings from the seed and returns the state the host then saves. */
    juce::MemoryBlock saveRandomSettings (HostedRig& rig, juce::int64 seed)
    {
        HostScript script (seed);
        randomiseSettings (rig, script);
        settle (rig);
        return saveState (rig);
    }

    constexpr const char* noSessionYet = "the plug-in does not save its session yet";

    /** A second of the instrument played from the same note, from a fresh start. (No crash: its
        noise is meant to differ from one strike to the next.) */
    juce::AudioBuffer<float> performanceAfterReset (HostedRig& rig)
    {
        rig.prepare (rate, blockSize, 2);  // release and prepare: the engines start from silence

        juce::MidiBuffer notes;
        notes.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        auto heard = rig.render ((int) rate, notes);

        juce::MidiBuffer release;
        release.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
        rig.process (blockSize, release);
        return heard;
    }

    /** The framework's container for XML state around any text. */
    juce::MemoryBlock stateContainerHolding (const juce::String& text)
    {
        juce::MemoryOutputStream container;
        container.write ("VC2!", 4);
        container.writeInt ((int) text.getNumBytesAsUTF8() + 1);
        container.write (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
        return container.getMemoryBlock();
    }

    /** The session text inside a state the host saved, for failure messages. */
    std::string sessionTextWithin (const juce::MemoryBlock& hostState)
    {
        const auto pluginState = HostedPlugin::pluginStateWithin (hostState);
        const auto session = juce::AudioProcessor::getXmlFromBinary (pluginState.getData(), (int) pluginState.getSize());
        return session != nullptr ? session->toString().toStdString() : std::string ("(no session)");
    }

    /** Plays a note on `original`, saves it, restores the state into a new instance and plays the
        note there: the two must match bit for bit, and the new instance must save exactly the
        plug-in bytes it was given. */
    void expectTheRestoreSoundsTheSame (HostedRig& original)
    {
        const auto heard = performanceAfterReset (original);
        ASSERT_GT (SignalMeasure::rms (heard.getReadPointer (0), heard.getNumSamples()), 0.001f);
        const auto saved = saveState (original);
        ASSERT_TRUE (holdsASession (saved));

        HostedRig restored (rate, blockSize);
        ASSERT_TRUE (restored.isValid());
        restored.plugin->setStateInformation (saved.getData(), (int) saved.getSize());
        const auto resaved = saveState (restored);
        EXPECT_TRUE (HostedPlugin::pluginStateWithin (resaved) == HostedPlugin::pluginStateWithin (saved))
            << "restored:\n" << sessionTextWithin (saved) << "\nsaved again:\n" << sessionTextWithin (resaved);

        EXPECT_EQ (SignalMeasure::firstDifference (heard, performanceAfterReset (restored)), "");
        EXPECT_EQ (original.firstFault(), "");
        EXPECT_EQ (restored.firstFault(), "");
    }

    float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        float largest = 0.0f;
        for (int c = 0; c < a.getNumChannels(); ++c)
            for (int i = 0; i < a.getNumSamples(); ++i)
                largest = std::max (largest, std::abs (a.getSample (c, i) - b.getSample (c, i)));
        return largest;
    }
}

TEST (HostState, RestoringBringsBackEveryParameterWithTheTriggersOff)
{
    HostedRig rig (rate, blockSize);
    ASSERT_TRUE (rig.isValid());
    HostScript script (21);

    // Saved while the siren plays: every trigger held.
    script.randomiseAll (rig);
    for (auto* parameter : rig.instrumentParameters)
        if (HostedPlugin::isTrigger (*parameter))
            parameter->setValueNotifyingHost (1.0f);
    settle (rig);
    const auto saved = saveState (rig);
    const auto savedValues = valuesOf (rig);

    if (! holdsASession (saved))
        GTEST_SKIP() << noSessionYet;

    script.randomiseAll (rig);
    settle (rig);
    rig.plugin->setStateInformation (saved.getData(), (int) saved.getSize());
    settle (rig);

    for (size_t i = 0; i < rig.instrumentParameters.size(); ++i)
    {
        const auto& parameter = *rig.instrumentParameters[i];
        if (HostedPlugin::isTrigger (parameter))
            EXPECT_EQ (parameter.getValue(), 0.0f) << parameter.getName (256) << ": a restore lets go of the triggers";
        else
            EXPECT_NEAR (parameter.getValue(), savedValues[i], 1.0e-6f) << parameter.getName (256);
    }

    EXPECT_EQ (rig.firstFault(), "");
}

TEST (HostState, ARestoredStateSoundsTheSameWhateverWasThereBefore)
{
    HostedRig original (rate, blockSize);
    ASSERT_TRUE (original.isValid());
    HostScript script (33);
    randomiseSettings (original, script);
    original.set ("Siren Volume", 0.8f);
    settle (original);
    const auto saved = saveState (original);

    if (! holdsASession (saved))
        GTEST_SKIP() << noSessionYet;

    // One instance loads the state fresh; the other has been played with other settings first.
    HostedRig fresh (rate, blockSize);
    fresh.plugin->setStateInformation (saved.getData(), (int) saved.getSize());
    settle (fresh);

    HostedRig used (rate, blockSize);
    HostScript::playLoud (used);
    script.randomiseAll (used);
    used.render (24000);
    used.plugin->setStateInformation (saved.getData(), (int) saved.getSize());
    settle (used);

    const auto expected = performanceAfterReset (fresh);
    const auto heard = performanceAfterReset (used);

    ASSERT_GT (SignalMeasure::rms (expected.getReadPointer (0), expected.getNumSamples()), 0.01f);
    EXPECT_LT (largestDifference (expected, heard), 1.0e-6f);
    EXPECT_EQ (fresh.firstFault(), "");
    EXPECT_EQ (used.firstFault(), "");
}

// What a DAW user hears while building a project is what they hear after reopening it: for a new
// instance, for every factory program and for a session with every setting moved (echo
// sample-and-hold off, no crash played: their noise is meant to differ from one run to the next).
TEST (HostState, ANewInstanceRestoredFromASaveSoundsAndSavesExactlyTheSame)
{
    {
        SCOPED_TRACE ("a new instance");
        HostedRig original (rate, blockSize);
        ASSERT_TRUE (original.isValid());
        expectTheRestoreSoundsTheSame (original);
    }

    for (int program = 1; program <= 27; ++program)
    {
        SCOPED_TRACE ("program " + std::to_string (program));
        HostedRig original (rate, blockSize);
        ASSERT_TRUE (original.isValid());
        original.plugin->setCurrentProgram (program);
        expectTheRestoreSoundsTheSame (original);
    }

    {
        SCOPED_TRACE ("every setting moved");
        KlaxmoorAudioProcessor settings;
        setEverySettingOffItsDefault (settings);
        const auto state = HostedPlugin::hostStateHolding (saveSession (settings));

        HostedRig original (rate, blockSize);
        ASSERT_TRUE (original.isValid());
        original.plugin->setStateInformation (state.getData(), (int) state.getSize());
        expectTheRestoreSoundsTheSame (original);
    }
}

TEST (HostState, AProgramChosenRightAfterARestoreIsTheOneHeard)
{
    HostedRig rig (rate, blockSize);
    ASSERT_TRUE (rig.isValid());
    const auto saved = saveRandomSettings (rig, 45);
    if (! holdsASession (saved))
        GTEST_SKIP() << noSessionYet;

    rig.plugin->setStateInformation (saved.getData(), (int) saved.getSize());
    rig.plugin->setCurrentProgram (27);  // PURE TONE MID, a steady 272 Hz
    rig.set ("Siren Delay Send", 0.0f);
    rig.set ("Siren Reverb Send", 0.0f);
    rig.set ("Trigger", 1.0f);
    const auto heard = rig.render (48000);

    EXPECT_EQ (rig.plugin->getCurrentProgram(), 27);
    EXPECT_NEAR (SignalMeasure::zeroCrossingFrequency (heard.getReadPointer (0) + 24000, 24000, rate), 272.0, 1.0);
    EXPECT_TRUE (HostedPlugin::eventually ([&rig]
    {
        return std::abs (rig.parameter ("Siren Frequency").getCurrentValueAsText().getFloatValue() - 272.0f) < 0.01f;
    })) << "the host shows the program's pitch";
    EXPECT_EQ (rig.firstFault(), "");
}

TEST (HostState, DamagedOrForeignStatesChangeNothingAndNeverCrash)
{
    HostedRig rig (rate, blockSize);
    ASSERT_TRUE (rig.isValid());
    const auto saved = saveRandomSettings (rig, 57);
    const auto pluginState = HostedPlugin::pluginStateWithin (saved);
    const auto settings = valuesOf (rig);

    std::vector<juce::MemoryBlock> damaged;

    // Cut short anywhere: within the header, the text, the framework's private data at the end.
    for (size_t length = 0; length < pluginState.getSize(); length += (length < 64 ? 1 : 1 + length / 24))
        damaged.emplace_back (pluginState.getData(), length);

    // Noise of every length; and noise behind the container's magic with any length field.
    juce::Random random (99);
    for (int i = 0; i < 60; ++i)
    {
        juce::MemoryBlock noise ((size_t) random.nextInt (3000));
        random.fillBitsRandomly (noise.getData(), noise.getSize());
        damaged.push_back (noise);

        juce::MemoryOutputStream container;
        container.write ("VC2!", 4);
        container.writeInt (i % 3 == 0 ? -random.nextInt() : random.nextInt (i % 3 == 1 ? 100 : 0x7fffffff));
        container.write (noise.getData(), noise.getSize() / 4);
        damaged.push_back (container.getMemoryBlock());
    }

    // Well-formed XML of another kind, a root cut short, and a session with nothing readable in it.
    for (const char* text : { "<?xml version=\"1.0\"?><Other a=\"1\"/>", "<KlaxmoorSession", "",
                              "<!DOCTYPE x SYSTEM \"/etc/passwd\"><KlaxmoorSession/>" })
        damaged.push_back (stateContainerHolding (text));

    for (const auto& bytes : damaged)
    {
        const auto hostState = HostedPlugin::hostStateHolding (bytes);
        rig.plugin->setStateInformation (hostState.getData(), (int) hostState.getSize());
        rig.process (blockSize);

        const auto now = valuesOf (rig);
        for (size_t i = 0; i < now.size(); ++i)
            ASSERT_NEAR (now[i], settings[i], 1.0e-6f) << rig.instrumentParameters[i]->getName (256)
                                                       << " after damaged state of " << bytes.getSize() << " bytes";
    }

    // The damaged host data itself, cut anywhere, is refused by the host's own reading.
    for (size_t length = 0; length < saved.getSize(); length += 1 + length / 8)
        rig.plugin->setStateInformation (saved.getData(), (int) length);

    rig.render (blockSize * 4);
    EXPECT_EQ (rig.firstFault(), "");
}

TEST (HostState, HostileNumbersInASessionNeverReachTheSound)
{
    HostedRig rig (rate, blockSize);
    ASSERT_TRUE (rig.isValid());
    const auto saved = saveRandomSettings (rig, 71);
    if (! holdsASession (saved))
        GTEST_SKIP() << noSessionYet;

    const auto pluginState = HostedPlugin::pluginStateWithin (saved);
    const auto session = juce::AudioProcessor::getXmlFromBinary (pluginState.getData(), (int) pluginState.getSize());
    ASSERT_NE (session, nullptr);

    // Every attribute of the session in turn given a value no engine can take.
    std::vector<std::pair<juce::XmlElement*, juce::String>> attributes;
    const std::function<void (juce::XmlElement&)> collect = [&] (juce::XmlElement& element)
    {
        for (int i = 0; i < element.getNumAttributes(); ++i)
            attributes.emplace_back (&element, element.getAttributeName (i));
        for (auto* child : element.getChildIterator())
            collect (*child);
    };
    collect (*session);
    ASSERT_GT (attributes.size(), 50u);

    for (const auto& [element, name] : attributes)
    {
        const auto original = element->getStringAttribute (name);

        for (const char* hostile : { "nan", "inf", "-1e300", "" })
        {
            element->setAttribute (name, hostile);
            juce::MemoryBlock state;
            juce::AudioProcessor::copyXmlToBinary (*session, state);
            const auto hostState = HostedPlugin::hostStateHolding (state);
            rig.plugin->setStateInformation (hostState.getData(), (int) hostState.getSize());

            rig.set ("Trigger", 1.0f);
            rig.render (2048);
            ASSERT_EQ (rig.firstFault(), "") << element->getTagName() << " " << name << "=\"" << hostile << "\"";

            for (auto* parameter : rig.instrumentParameters)
                ASSERT_TRUE (std::isfinite (parameter->getValue())) << parameter->getName (256) << " after "
                                                                    << element->getTagName() << " " << name << "=" << hostile;
        }

        element->setAttribute (name, original);
    }
}

// A project saved while the player holds SPIN through a learned controller keeps the echo feedback
// the throw returns to, in the echo's settings and in the copy of the host parameters; a new
// instance given that project starts with nothing thrown.
TEST (HostState, AProjectSavedWhileSpinIsHeldKeepsTheFeedbackItReturnsTo)
{
    HostedRig rig (rate, blockSize);
    ASSERT_TRUE (rig.isValid());
    ASSERT_TRUE (rig.plugin->hasEditor());

    // The player's echo at 0.6, and CC 20 on any channel learned for SPIN.
    {
        const auto pluginState = HostedPlugin::pluginStateWithin (saveState (rig));
        auto session = juce::AudioProcessor::getXmlFromBinary (pluginState.getData(), (int) pluginState.getSize());
        ASSERT_NE (session, nullptr) << noSessionYet;
        session->getChildByName ("Delay")->setAttribute ("feedback", 0.6);
        session->deleteAllChildElementsWithTagName ("MidiMappings");
        auto* map = session->createNewChildElement ("MidiMappings")->createNewChildElement ("Map");
        map->setAttribute ("cc", 20);
        map->setAttribute ("ch", -1);
        map->setAttribute ("param", "ui_spin");
        map->setAttribute ("mode", -1);
        for (auto* e : session->getChildByName ("Klaxmoor")->getChildIterator())
            if (e->getStringAttribute ("id") == "echoFb")
                e->setAttribute ("value", 0.6);

        juce::MemoryBlock edited;
        juce::AudioProcessor::copyXmlToBinary (*session, edited);
        const auto hostState = HostedPlugin::hostStateHolding (edited);
        rig.plugin->setStateInformation (hostState.getData(), (int) hostState.getSize());
    }

    // The editor serves the SPIN target.
    std::unique_ptr<juce::AudioProcessorEditor> editor (rig.plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    settle (rig);

    auto& feedback = rig.parameter ("Echo Feedback");
    // "Echo Feedback" runs linearly over 0..1.15.
    const auto feedbackOf = [] (const juce::AudioProcessorParameter& p) { return p.getValue() * 1.15f; };
    ASSERT_NEAR (feedbackOf (feedback), 0.6f, 1.0e-3f);

    const auto controller = [&rig] (int value)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 20, value), 0);
        rig.process (blockSize, midi);
    };

    // The feedback a state keeps: the echo's and the host parameter's copy.
    const auto storedFeedback = [] (const juce::MemoryBlock& hostState)
    {
        const auto pluginState = HostedPlugin::pluginStateWithin (hostState);
        const auto session = juce::AudioProcessor::getXmlFromBinary (pluginState.getData(), (int) pluginState.getSize());
        std::pair<double, double> found { -1.0, -1.0 };
        if (session == nullptr)
            return found;
        found.first = session->getChildByName ("Delay")->getDoubleAttribute ("feedback", -1.0);
        for (auto* e : session->getChildByName ("Klaxmoor")->getChildIterator())
            if (e->getStringAttribute ("id") == "echoFb")
                found.second = e->getDoubleAttribute ("value", -1.0);
        return found;
    };

    controller (127);
    ASSERT_TRUE (HostedPlugin::eventually ([&] { rig.process (blockSize); return feedbackOf (feedback) > 1.09f; }))
        << "the learned controller throws the echo";

    const auto saved = saveState (rig);
    const auto [echo, parameter] = storedFeedback (saved);
    EXPECT_NEAR (echo, 0.6, 1.0e-6) << sessionTextWithin (saved);
    EXPECT_NEAR (parameter, 0.6, 1.0e-6);

    HostedRig reopened (rate, blockSize);
    ASSERT_TRUE (reopened.isValid());
    reopened.plugin->setStateInformation (saved.getData(), (int) saved.getSize());
    settle (reopened);
    EXPECT_NEAR (feedbackOf (reopened.parameter ("Echo Feedback")), 0.6f, 1.0e-3f);

    controller (0);
    EXPECT_TRUE (HostedPlugin::eventually ([&] { rig.process (blockSize); return feedbackOf (feedback) < 0.61f; }));
    editor.reset();
    EXPECT_EQ (rig.firstFault(), "");
}
