/*
 * Tests the session reader behind setStateInformation. It checks per-field clamping and defaults
 * when an engine element carries only some attributes, and what missing elements do. It checks
 * that stored host parameter values are sanitised and applied after the engine elements, and that
 * damaged containers are refused with no side effects. It also checks the order of elements and
 * attributes that getStateInformation writes. Helpers wrap XML in the framework's binary
 * container, build a container by hand from magic, length and text, and read any session field by
 * name.
 */
#include "processor/KlaxmoorAudioProcessor.h"
#include "processor/SessionContainer.h"
#include "support/SessionFields.h"

#include <gtest/gtest.h>
#include <cmath>

namespace
{
    // Uses the framework's XML-to-binary wrapper, so the header is always well formed.
    juce::MemoryBlock wrapText (const juce::String& text)
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (text), block);
        return block;
    }

    // Writes the 32-bit magic, then the 32-bit length in host byte order, then the text with no
    // terminator. The length may disagree with the text, which lets the cases test mismatches.
    juce::MemoryBlock rawContainer (juce::uint32 magic, juce::int32 length, const std::string& text)
    {
        juce::MemoryBlock block;
        block.append (&magic, 4);
        block.append (&length, 4);
        block.append (text.data(), text.size());
        return block;
    }

    // Finds a field by name in sessionFields. An unknown name fails the test and returns 0.
    double read (KlaxmoorAudioProcessor& processor, const char* fieldName)
    {
        for (const auto& field : sessionFields())
            if (juce::String (field.name) == fieldName)
                return field.get (processor);

        ADD_FAILURE() << "no field " << fieldName;
        return 0.0;
    }
}

TEST (SessionReader, ClampsAndDefaults)
{
    struct Case
    {
        const char* element;
        const char* attributes;   // only these are present: everything else takes its default
        const char* field;
        double expected;
    };

    // Out-of-range numbers are clamped to the field's bounds: uiScale 3 becomes 2 and 0.1 becomes
    // 0.5. NaN, infinities, overflow such as 1e400 and missing attributes give the default, for
    // example delayMs 1e400 gives 375. Non-numeric text such as waveform "abc" reads as 0, and a
    // huge integer saturates at 2147483647. The float literals widen to double, so they match
    // fields stored as float.
    const Case cases[] {
        { "Master", R"(uiScale="3")", "uiScale", 2.0 },
        { "Master", R"(uiScale="0.1")", "uiScale", 0.5 },
        { "Master", R"(uiScale="nan")", "uiScale", 1.0 },
        { "Master", "", "uiScale", 1.0 },

        { "Limiter", "", "limiter.ceiling", 0.98f },
        { "Limiter", R"(ceiling="nan")", "limiter.ceiling", 0.98f },
        { "Limiter", R"(ceiling="inf")", "limiter.ceiling", 0.98f },
        { "Limiter", R"(ceiling="5")", "limiter.ceiling", 1.0 },
        { "Limiter", R"(ceiling="-2")", "limiter.ceiling", 0.01f },
        { "Limiter", "", "limiter.enabled", 1.0 },
        { "Limiter", R"(attackMs="100")", "limiter.attackMs", 50.0 },
        { "Limiter", R"(releaseMs="1")", "limiter.releaseMs", 10.0 },
        { "Limiter", R"(releaseMs="-inf")", "limiter.releaseMs", 100.0 },

        { "Delay", R"(delayMs="0")", "delay.delayMs", 1.0 },
        { "Delay", R"(delayMs="inf")", "delay.delayMs", 375.0 },
        { "Delay", R"(delayMs="1e400")", "delay.delayMs", 375.0 },
        { "Delay", R"(feedback="7")", "delay.feedback", 1.15f },
        { "Delay", R"(feedback="nan")", "delay.feedback", 0.31f },
        { "Delay", "", "delay.mix", 1.0 },
        { "Delay", R"(mix="-3")", "delay.mix", 0.0 },
        { "Delay", R"(hpFreq="1" bandLow="1")", "delay.hpFreq", 20.0 },   // bands that keep the stored high-pass
        { "Delay", "", "delay.hpOn", 1.0 },
        { "Delay", R"(sandHRate="0")", "delay.sandHRate", 0.1f },
        { "Delay", R"(sandHDepth="9000")", "delay.sandHDepth", 500.0 },
        { "Delay", R"(wowRate="4")", "delay.wowRate", 3.0 },
        { "Delay", R"(flutterDepth="1")", "delay.flutterDepth", 0.5 },
        { "Delay", R"(saturation="-1")", "delay.saturation", 0.0 },
        { "Delay", R"(tapeLPFreq="5")", "delay.tapeLPFreq", 1000.0 },
        { "Delay", R"(output="2")", "delay.output", 1.0 },
        { "Delay", R"(bandLow="yes")", "delay.bandLow", 1.0 },

        { "Reverb", R"(outFiltCutoff="10")", "reverb.outFiltCutoff", 38.0 },
        { "Reverb", R"(outFiltResonance="100")", "reverb.outFiltResonance", 10.0 },
        { "Reverb", R"(wetLevel="3")", "reverb.wetLevel", 1.0 },
        { "Reverb", R"(wetLevel="nan")", "reverb.wetLevel", 0.33f },
        { "Reverb", R"(width="50")", "reverb.width", 1.0 },
        { "Reverb", R"(dispersion="5")", "reverb.dispersion", 0.9f },
        { "Reverb", R"(dwell="2")", "reverb.dwell", 1.0 },
        { "Reverb", "", "reverb.dwell", 0.35f },
        { "Reverb", "", "reverb.roomSize", 0.5 },

        { "Siren", "", "siren.volume", 0.7f },
        { "Siren", R"(pitch="1")", "siren.pitch", 30.0 },
        { "Siren", R"(decay="0")", "siren.decay", 0.01f },
        { "Siren", R"(porta="1000000")", "siren.porta", 1.0e6 },
        { "Siren", R"(porta="inf")", "siren.porta", 0.08f },
        { "Siren", R"(waveform="abc")", "siren.waveform", 0.0 },
        { "Siren", R"(waveform="99999999999999")", "siren.waveform", 2147483647.0 },
        { "Siren", "", "siren.mode", 0.0 },
        { "Siren", R"(delaySend="4")", "mix.delaySend", 1.0 },
        { "Siren", R"(reverbSend="-1")", "mix.reverbSend", 0.0 },
        { "Siren", R"(reverbSend="nan")", "mix.reverbSend", 0.75f },
        { "Siren", R"(tvPitch="1e9")", "voice.pitch", 2200.0 },
        { "Siren", R"(tvPitch="nan")", "voice.pitch", 250.0 },
        { "Siren", R"(tvRate="0")", "voice.rate", 0.03f },
        { "Siren", R"(tvCharge="1")", "voice.charge", 5.0 },
        { "Siren", R"(tvFall="1e30")", "voice.fall", 12000.0 },
        { "Siren", R"(tvPW="2")", "voice.pulseWidth", 0.97f },
        { "Siren", R"(tvTone="-inf")", "voice.tone", 4000.0 },
        { "Siren", R"(tvDrive="20")", "voice.drive", 8.0 },
        { "Siren", R"(tvDrive="-3")", "voice.drive", 0.0 },
        { "Siren", R"(tvRoute="9")", "voice.route", 3.0 },
        { "Siren", R"(tvRoute="-1")", "voice.route", 0.0 },
    };

    for (const auto& c : cases)
    {
        KlaxmoorAudioProcessor processor;
        // Each case starts from unusual values, so any default in the result was written by the
        // reader and not left over from construction.
        setUnusualSession (processor);

        // No parameter tree: the engine elements alone decide.
        const auto text = juce::String ("<KlaxmoorSession version=\"1\"><") + c.element + " " + c.attributes + "/></KlaxmoorSession>";
        restoreSession (processor, wrapText (text));

        // The tolerance scales with the expected value, so a case expecting 0 must match exactly.
        EXPECT_NEAR (read (processor, c.field), c.expected, 1.0e-9 * std::abs (c.expected)) << text;
    }
}

TEST (SessionReader, MissingElementsLeaveTheirGroupAloneExceptMappings)
{
    KlaxmoorAudioProcessor reference, processor;
    setUnusualSession (reference);
    setUnusualSession (processor);
    // Gives only this processor a mapping. A session without MidiMappings should clear it, while
    // every other group stays as setUnusualSession left it.
    processor.learnRegistry.readXml (*juce::parseXML (R"(<S><MidiMappings><Map cc="1" ch="0" param="gate"/></MidiMappings></S>)"));

    restoreSession (processor, wrapText (R"(<KlaxmoorSession version="1"><Unknown/></KlaxmoorSession>)"));

    expectSameSession (reference, processor);
    EXPECT_TRUE (processor.learnRegistry.getMappings().empty()) << "a session without mappings clears them";
    EXPECT_FALSE (processor.slotBank.isInUse());
    // The flag is raised even though only an unknown element was read, because a document with the
    // right root counts as loaded.
    EXPECT_EQ (processor.uiRefreshFlag.load(), 1);
}

TEST (SessionReader, StoredParameterValuesAreSanitisedAndHaveTheLastWord)
{
    KlaxmoorAudioProcessor processor;
    // The Siren element sets tvPitch 900 and tvDepth 30. The Klaxmoor block that follows holds
    // damaged, out-of-range and valid values for the host parameters.
    const auto state = wrapText (R"(<KlaxmoorSession>
        <Siren tvPitch="900" tvDepth="30"/>
        <Klaxmoor>
          <PARAM id="dr1Pitch" value="nan"/>
          <PARAM id="dr1Depth" value="1e300"/>
          <PARAM id="echoTime" value="-inf"/>
          <PARAM id="spMix" value="0.25"/>
          <PARAM id="gate" value="1"/>
          <PARAM id="crash" value="1"/>
        </Klaxmoor>
      </KlaxmoorSession>)");
    processor.setStateInformation (state.getData(), (int) state.getSize());

    const auto param = [&] (const char* id) { return processor.parameters.getRawParameterValue (id)->load(); };
    EXPECT_NEAR (param ("dr1Pitch"), 900.0f, 1.0e-2f) << "not finite: the engine element's value stands";
    EXPECT_EQ (processor.sirenEngine.voice.pitch.load(), 900.0f);
    // 1e300 is held to 44, and that value replaces tvDepth 30 in the voice, so the parameter block
    // is applied after the engine element.
    EXPECT_FLOAT_EQ (param ("dr1Depth"), 44.0f);
    EXPECT_FLOAT_EQ (param ("echoTime"), 375.0f) << "no engine element: the engine's own value";
    // gate and crash are stored as 1 but read back as 0, so momentary parameters are not restored
    // in the on state.
    EXPECT_FLOAT_EQ (param ("gate"), 0.0f);
    EXPECT_FLOAT_EQ (param ("crash"), 0.0f);
    EXPECT_NEAR (processor.sirenEngine.voice.depth.load(), 44.0f, 1.0e-4f) << "the stored host value wins";
    // spMix at 0.25 reaches the reverb's wet level.
    EXPECT_NEAR ((float) processor.springReverb.wetLevel, 0.25f, 1.0e-6f);
}

// A damaged stored parameter says nothing: the engine element's value beside it stands, whatever
// the instance's parameter held before (at its default the framework leaves it alone; elsewhere it
// would set the default over the engine value).
TEST (SessionReader, ADamagedStoredParameterLeavesTheEngineElementsValue)
{
    for (const char* damaged : { "nan", "inf", "-inf" })
    {
        for (const float before : { 375.0f, 1000.0f, 12.0f })
        {
            SCOPED_TRACE (testing::Message() << damaged << ", Echo Time at " << before << " before");
            KlaxmoorAudioProcessor processor;
            auto* echoTime = processor.parameters.getParameter ("echoTime");
            // Sets Echo Time to a starting value before loading. 375 and two other values cover
            // both framework paths described above the test.
            echoTime->setValueNotifyingHost (echoTime->convertTo0to1 (before));

            const auto state = wrapText (juce::String (R"(<KlaxmoorSession>
                <Delay delayMs="612" feedback="0.5"/>
                <Klaxmoor><PARAM id="echoTime" value=")") + damaged + R"("/><PARAM id="echoFb" value="0.5"/></Klaxmoor>
              </KlaxmoorSession>)");
            restoreSession (processor, state);

            EXPECT_EQ ((float) processor.tapeDelay.delayMs, 612.0f);
            EXPECT_NEAR (processor.parameters.getRawParameterValue ("echoTime")->load(), 612.0f, 1.0e-2f);

            // prepareToPlay turns delayMs into delaySamples, so the 612 ms from the element must
            // show up in the sample count at 48 kHz.
            processor.prepareToPlay (48000.0, 512);
            EXPECT_EQ (processor.tapeDelay.delaySamples.load(),
                       TapeDelay::millisecondsToSamples (612.0f, 48000.0, processor.tapeDelay.length));

            // timerCallback must not copy the parameter tree back over the engine's 612.
            processor.timerCallback();
            EXPECT_EQ ((float) processor.tapeDelay.delayMs, 612.0f) << "nor does the host's view come back over it";
        }
    }
}

TEST (SessionReader, RefusedDataChangesNothingAndRaisesNoFlag)
{
    // A valid session that sets uiScale to 0.5. Its byte count is used as the header length in the
    // cases below.
    const std::string session = R"(<?xml version="1.0" encoding="UTF-8"?><KlaxmoorSession version="1"><Master uiScale="0.5"/></KlaxmoorSession>)";
    const auto length = (juce::int32) session.size();

    // Builds 200 levels of nested elements.
    std::string deep = "<KlaxmoorSession>";
    for (int i = 0; i < 200; ++i)
        deep += "<a>";
    for (int i = 0; i < 200; ++i)
        deep += "</a>";
    deep += "</KlaxmoorSession>";

    struct Case { const char* name; juce::MemoryBlock data; };
    // Each case damages the header (empty, header only, wrong magic, zero or negative length, text
    // cut to 40 bytes), the payload (no XML, a leading zero byte, bad UTF-8, a document type with
    // entities or an external file, deep nesting) or the root tag. The zero-byte and UTF-8 cases
    // add 1 and 2 to the length, so the header still matches the payload.
    const Case cases[] {
        { "empty", {} },
        { "eight bytes", rawContainer (SessionContainer::magic, 0, "") },
        { "wrong magic", rawContainer (0x21324357, length, session) },
        { "zero length", rawContainer (SessionContainer::magic, 0, session) },
        { "negative length", rawContainer (SessionContainer::magic, -5, session) },
        { "cut short", rawContainer (SessionContainer::magic, length, session.substr (0, 40)) },
        { "not XML", rawContainer (SessionContainer::magic, 9, "KlaxmoorSession") },
        { "another root", wrapText (R"(<Klaxmoor><Master uiScale="0.5"/></Klaxmoor>)") },
        { "zero byte first", rawContainer (SessionContainer::magic, length + 1, std::string (1, '\0') + session) },
        { "invalid UTF-8", rawContainer (SessionContainer::magic, length + 2, session + "\xF0\x28") },
        { "document type with entities",
          rawContainer (SessionContainer::magic, 200,
                        R"(<!DOCTYPE KlaxmoorSession [<!ENTITY a "&a;&a;">]><KlaxmoorSession><Master uiScale="&a;"/></KlaxmoorSession>)") },
        { "external reference",
          rawContainer (SessionContainer::magic, 200,
                        R"(<!DOCTYPE KlaxmoorSession SYSTEM "/etc/passwd"><KlaxmoorSession><Master uiScale="0.5"/></KlaxmoorSession>)") },
        { "nested too deep", rawContainer (SessionContainer::magic, (juce::int32) deep.size(), deep) },
    };

    for (const auto& c : cases)
    {
        KlaxmoorAudioProcessor processor;
        // Fills the state, including a slot and a mapping, so any partial change would show up in
        // the saved bytes.
        setUnusualSession (processor);
        processor.slotBank.assignSlot (1, SirenSlot());
        processor.learnRegistry.readXml (*juce::parseXML (R"(<S><MidiMappings><Map cc="1" ch="0" param="gate"/></MidiMappings></S>)"));
        const auto before = saveSession (processor);

        restoreSession (processor, c.data);

        EXPECT_EQ (processor.uiRefreshFlag.load(), 0) << c.name;
        // Compares the whole saved session byte for byte, not only selected fields.
        EXPECT_TRUE (saveSession (processor) == before) << c.name;
    }

    // A length beyond the data still parses what is there.
    KlaxmoorAudioProcessor processor;
    // The header claims 0x7fffffff bytes. Unlike the cut-short case, the text here is complete, so
    // a length larger than the data alone does not cause a refusal.
    restoreSession (processor, rawContainer (SessionContainer::magic, 0x7fffffff, session));
    EXPECT_EQ (processor.uiRefreshFlag.load(), 1);
    EXPECT_FLOAT_EQ (processor.uiScale.load(), 0.5f);
}

TEST (SessionReader, DocumentHasItsElementsAndAttributesInOrder)
{
    KlaxmoorAudioProcessor processor;
    // Assigning a slot makes the Slots element appear in the saved document.
    processor.slotBank.assignSlot (0, SirenSlot());
    juce::MemoryBlock state;
    processor.getStateInformation (state);

    const auto root = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getTagName(), "KlaxmoorSession");
    EXPECT_EQ (root->getStringAttribute ("version"), "1");

    juce::StringArray children;
    for (const auto* child : root->getChildIterator())
        children.add (child->getTagName());
    EXPECT_EQ (children, juce::StringArray ({ "Master", "Limiter", "Delay", "Reverb", "Siren", "Slots", "MidiMappings", "Klaxmoor" }));

    // Joins the attribute names of the named child in stored order. A missing child gives an empty
    // string.
    const auto attributesOf = [&root] (const char* tag)
    {
        juce::StringArray names;
        const auto* element = root->getChildByName (tag);
        for (int i = 0; element != nullptr && i < element->getNumAttributes(); ++i)
            names.add (element->getAttributeName (i));
        return names.joinIntoString (" ");
    };

    EXPECT_EQ (attributesOf ("Master"), "uiScale");
    EXPECT_EQ (attributesOf ("Limiter"), "enabled ceiling attackMs releaseMs");
    EXPECT_EQ (attributesOf ("Delay"), "delayMs feedback mix hpFreq hpOn damp sandHOn sandHRate sandHDepth enabled hold "
                                       "bandLow bandMid bandTop wowRate wowDepth flutterRate flutterDepth saturation "
                                       "tapeLPFreq output");
    EXPECT_EQ (attributesOf ("Reverb"), "roomSize damping wetLevel width dispersion dwell enabled bandLow bandMid bandTop "
                                        "outFiltEnabled outFiltHighPass outFiltCutoff outFiltResonance");
    EXPECT_EQ (attributesOf ("Siren"), "pitch modRate modDepth tone volume waveform modDestFlags mode dubFxOn tremRate "
                                       "tremDepth porta decay subOn lfoWave lfo2On lfo2Rate lfo2Depth lfoRetrig "
                                       "lfoStartPh delaySend reverbSend engine tvPitch tvDepth tvRate tvCharge tvFall "
                                       "tvPW tvTone tvDrive tvRoute programIndex presetName");
    // Hold is written as "0", the same form the reader accepts.
    EXPECT_EQ (root->getChildByName ("Delay")->getStringAttribute ("hold"), "0");

    // Without an assigned slot there is no "Slots" element.
    KlaxmoorAudioProcessor fresh;
    juce::MemoryBlock freshState;
    fresh.getStateInformation (freshState);
    // A processor with no assigned slot writes no Slots element at all, not an empty one.
    EXPECT_EQ (juce::AudioProcessor::getXmlFromBinary (freshState.getData(), (int) freshState.getSize())->getChildByName ("Slots"),
               nullptr);
}
