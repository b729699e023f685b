#include "processor/MidiLearnRegistry.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace
{
    constexpr int note = 128;  // learn numbers of notes start here

    /** A target that records every value it is given and reads back the last one. */
    struct RecordingTarget
    {
        std::vector<float> received;
        float state = 0.0f;

        void registerWith (MidiLearnRegistry& registry, const juce::String& key, bool isToggle, bool isMomentary)
        {
            registry.registerTarget (key, key.toUpperCase(),
                                     [this] (float v) { received.push_back (v); state = v; },
                                     [this] { return state; },
                                     isToggle, isMomentary);
        }
    };

    std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
    {
        return juce::parseXML (text);
    }

    void learn (MidiLearnRegistry& registry, const juce::String& key, int number, int channel)
    {
        registry.arm (key);
        registry.handleMidiEvent (number, channel, 100);
    }
}

TEST (MidiLearnRegistry, LearningBindsOneChannelAndReplacesTheTargetsEarlierMapping)
{
    MidiLearnRegistry registry;
    RecordingTarget echoWet, spMix;
    echoWet.registerWith (registry, "echoWet", false, false);
    spMix.registerWith (registry, "spMix", false, false);

    juce::StringArray learned;
    registry.onLearned = [&] (const juce::String& key, int number, int channel)
    {
        // Called without the registry's lock held: reading the registry from here must not block.
        learned.add (key + ":" + juce::String (number) + ":" + juce::String (channel)
                     + ":" + registry.mappingLabel (key));
    };

    registry.learnMode = true;
    learn (registry, "echoWet", 7, 2);

    EXPECT_FALSE (registry.isArmed());
    EXPECT_FALSE (registry.learnMode.load());
    EXPECT_TRUE (registry.getLearnTarget().isEmpty());
    EXPECT_EQ (learned, juce::StringArray ({ "echoWet:7:2:CC7" }));
    EXPECT_TRUE (echoWet.received.empty()) << "the learning event drives nothing";

    // The same controller and channel learned for another target moves the mapping.
    learn (registry, "spMix", 7, 2);
    auto mappings = registry.getMappings();
    ASSERT_EQ (mappings.size(), 1u);
    EXPECT_EQ (mappings.begin()->first, 3 * 256 + 7);
    EXPECT_EQ (mappings.begin()->second.targetKey, "spMix");
    EXPECT_EQ (mappings.begin()->second.channel, 2);
    EXPECT_EQ (mappings.begin()->second.mode, -1);
    EXPECT_TRUE (registry.mappingLabel ("echoWet").isEmpty());

    // Learning the target again on another controller removes its first mapping.
    learn (registry, "spMix", 8, 2);
    mappings = registry.getMappings();
    ASSERT_EQ (mappings.size(), 1u);
    EXPECT_EQ (mappings.begin()->first, 3 * 256 + 8);

    // Only the learned channel drives it.
    registry.handleMidiEvent (8, 5, 127);
    EXPECT_TRUE (spMix.received.empty());
    registry.handleMidiEvent (8, 2, 127);
    EXPECT_EQ (spMix.received, std::vector<float> ({ 1.0f }));
}

TEST (MidiLearnRegistry, WhileArmedZeroValuesNeitherLearnNorDrive)
{
    MidiLearnRegistry registry;
    RecordingTarget mapped, armed;
    mapped.registerWith (registry, "mapped", false, false);
    armed.registerWith (registry, "armed", false, false);
    learn (registry, "mapped", 20, 0);

    registry.arm ("armed");
    registry.handleMidiEvent (20, 0, 0);          // controller at 0
    registry.handleMidiEvent (note + 60, 0, 0);   // note-off

    EXPECT_TRUE (registry.isArmed());
    EXPECT_TRUE (mapped.received.empty()) << "no mapping is applied while a target is armed";
    EXPECT_EQ (registry.getMappings().size(), 1u);

    registry.cancelArm();
    EXPECT_FALSE (registry.isArmed());
    registry.handleMidiEvent (20, 0, 0);
    EXPECT_EQ (mapped.received, std::vector<float> ({ 0.0f }));
}

TEST (MidiLearnRegistry, ExactChannelMappingWinsOverAnyChannel)
{
    MidiLearnRegistry registry;
    RecordingTarget anyChannel, channelFour;
    anyChannel.registerWith (registry, "any", false, false);
    channelFour.registerWith (registry, "four", false, false);

    registry.readXml (*parse (R"(<S><MidiMappings>
        <Map cc="10" ch="-1" param="any" mode="2"/>
        <Map cc="10" ch="3" param="four" mode="2"/>
    </MidiMappings></S>)"));

    registry.handleMidiEvent (10, 0, 127);
    registry.handleMidiEvent (10, 15, 0);
    registry.handleMidiEvent (10, 3, 64);

    EXPECT_EQ (anyChannel.received, std::vector<float> ({ 1.0f, 0.0f }));
    EXPECT_EQ (channelFour.received, std::vector<float> ({ 64.0f / 127.0f }));
}

TEST (MidiLearnRegistry, ModesActOnTheirEdges)
{
    struct Case
    {
        const char* name;
        bool isToggle, isMomentary;
        int mode;                 // -1: chosen from the target's flags
        int number;               // controller, or note + n
        std::vector<int> values;  // one event per value, channel 0
        std::vector<float> expected;
    };

    const std::vector<Case> cases {
        { "momentary controller crosses the middle once each way", false, true, -1, 1,
          { 64, 127, 100, 63, 0, 20, 64 }, { 1, 0, 1 } },
        { "first event that is off is no falling edge", false, true, -1, 1, { 10, 70 }, { 1 } },
        { "momentary note follows press and release", false, true, -1, note + 50, { 90, 0, 1, 0 }, { 1, 0, 1, 0 } },
        { "toggle note flips on each press, releases do nothing", true, false, -1, note + 47,
          { 100, 0, 100, 0, 100 }, { 1, 0, 1 } },
        { "toggle controller flips on each rise", true, false, -1, 2, { 127, 127, 0, 127 }, { 1, 0 } },
        { "trigger sends 1 on each rise and never 0", false, true, 3, 3, { 70, 80, 10, 90, 0 }, { 1, 1 } },
        { "continuous controller sends every value, 0 included", false, false, -1, 4,
          { 0, 64, 127 }, { 0.0f, 64.0f / 127.0f, 1.0f } },
        { "continuous note ignores note-offs", false, false, -1, note + 60, { 127, 0, 1 }, { 1.0f, 1.0f / 127.0f } },
        { "an explicit mode beats the target's flags", true, false, 2, 5, { 127, 0 }, { 1.0f, 0.0f } },
        { "an unknown mode acts as continuous", false, true, 9, 6, { 32, 0 }, { 32.0f / 127.0f, 0.0f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MidiLearnRegistry registry;
        RecordingTarget target;
        target.registerWith (registry, "t", c.isToggle, c.isMomentary);

        juce::XmlElement root ("S");
        auto* map = root.createNewChildElement ("MidiMappings")->createNewChildElement ("Map");
        map->setAttribute ("cc", c.number);
        map->setAttribute ("ch", 0);
        map->setAttribute ("param", "t");
        map->setAttribute ("mode", c.mode);
        registry.readXml (root);

        for (const int value : c.values)
            registry.handleMidiEvent (c.number, 0, value);

        EXPECT_EQ (target.received, c.expected);
    }
}

TEST (MidiLearnRegistry, EventsForMissingTargetsOrSettersAreIgnored)
{
    MidiLearnRegistry registry;
    registry.registerTarget ("noSetter", "No Setter", {}, [] { return 0.0f; }, true, false);

    registry.readXml (*parse (R"(<S><MidiMappings>
        <Map cc="1" ch="0" param="noSetter" mode="-1"/>
        <Map cc="2" ch="0" param="neverRegistered" mode="-1"/>
    </MidiMappings></S>)"));

    registry.handleMidiEvent (1, 0, 127);
    registry.handleMidiEvent (2, 0, 127);
    registry.handleMidiEvent (3, 0, 127);
    registry.handleMidiEvent (-5, 0, 127);
    registry.handleMidiEvent (1, 99, 127);

    EXPECT_EQ (registry.getMappings().size(), 2u) << "a mapping to an unknown target is kept";
}

TEST (MidiLearnRegistry, MappingLabelNamesControllersAndNotes)
{
    MidiLearnRegistry registry;
    RecordingTarget a, b, c;
    a.registerWith (registry, "a", false, false);
    b.registerWith (registry, "b", false, false);
    c.registerWith (registry, "c", false, false);

    learn (registry, "a", note + 60, 0);
    learn (registry, "b", 74, 9);

    EXPECT_EQ (registry.mappingLabel ("a"), "N60");
    EXPECT_EQ (registry.mappingLabel ("b"), "CC74");
    EXPECT_EQ (registry.mappingLabel ("c"), "");
}

TEST (MidiLearnRegistry, PrefixUnregisteringRemovesTargetsButKeepsMappings)
{
    MidiLearnRegistry registry;
    RecordingTarget uiA, uiB, upper, inner;
    uiA.registerWith (registry, "ui_a", false, false);
    uiB.registerWith (registry, "ui_b", false, false);
    upper.registerWith (registry, "UI_c", false, false);
    inner.registerWith (registry, "xui_d", false, false);
    learn (registry, "ui_a", 11, 0);

    registry.unregisterTargetsWithPrefix ("ui_");

    EXPECT_FALSE (registry.hasTarget ("ui_a"));
    EXPECT_FALSE (registry.hasTarget ("ui_b"));
    EXPECT_TRUE (registry.hasTarget ("UI_c"));
    EXPECT_TRUE (registry.hasTarget ("xui_d"));
    EXPECT_EQ (registry.mappingLabel ("ui_a"), "CC11");

    registry.handleMidiEvent (11, 0, 127);
    EXPECT_TRUE (uiA.received.empty());

    // Registering the key again brings the mapping back to life, with the new target's fields.
    RecordingTarget again;
    again.registerWith (registry, "ui_a", false, false);
    registry.handleMidiEvent (11, 0, 127);
    EXPECT_EQ (again.received, std::vector<float> ({ 1.0f }));
}

// The window's targets come and go with it; a switch let go while its target was away must not
// leave the mapping thinking it is still down, or the next press would be no edge at all.
TEST (MidiLearnRegistry, EdgesAreKeptWhileTheTargetIsAway)
{
    struct Case { const char* name; bool isToggle, isMomentary; std::vector<float> expected; };
    const Case cases[] {
        { "momentary", false, true, { 1.0f, 1.0f } },
        { "toggle", true, false, { 1.0f, 0.0f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MidiLearnRegistry registry;
        RecordingTarget before, after;
        before.registerWith (registry, "ui_x", c.isToggle, c.isMomentary);
        learn (registry, "ui_x", note + 64, 0);

        registry.handleMidiEvent (note + 64, 0, 100);
        registry.unregisterTargetsWithPrefix ("ui_");
        registry.handleMidiEvent (note + 64, 0, 0);

        after.state = before.state;
        after.registerWith (registry, "ui_x", c.isToggle, c.isMomentary);
        registry.handleMidiEvent (note + 64, 0, 100);

        std::vector<float> received = before.received;
        received.insert (received.end(), after.received.begin(), after.received.end());
        EXPECT_EQ (received, c.expected);
    }
}

TEST (MidiLearnRegistry, MappingsRoundTripThroughXml)
{
    MidiLearnRegistry source;
    RecordingTarget t;
    t.registerWith (source, "gate", false, true);
    t.registerWith (source, "inf", true, false);
    learn (source, "gate", 64, 15);
    learn (source, "inf", note + 47, 0);
    source.readXml ([&] {
        juce::XmlElement root ("S");
        source.writeXml (root);
        root.getChildByName ("MidiMappings")->createNewChildElement ("Map")->setAttribute ("param", "skipped");
        auto* any = root.getChildByName ("MidiMappings")->createNewChildElement ("Anything");
        any->setAttribute ("cc", 1);
        any->setAttribute ("ch", -1);
        any->setAttribute ("param", "crash");
        any->setAttribute ("mode", 3);
        return root;
    }());

    juce::XmlElement saved ("KlaxmoorSession");
    source.writeXml (saved);
    const auto* element = saved.getChildByName ("MidiMappings");
    ASSERT_NE (element, nullptr);
    ASSERT_EQ (element->getNumChildElements(), 3);

    // Key order: any channel first, then by channel and number.
    EXPECT_EQ (element->getChildElement (0)->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
               R"(<Map cc="1" ch="-1" param="crash" mode="3"/>)");
    EXPECT_EQ (element->getChildElement (1)->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
               R"(<Map cc="175" ch="0" param="inf" mode="-1"/>)");
    EXPECT_EQ (element->getChildElement (2)->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
               R"(<Map cc="64" ch="15" param="gate" mode="-1"/>)");

    MidiLearnRegistry restored;
    restored.readXml (saved);
    const auto a = source.getMappings(), b = restored.getMappings();
    ASSERT_EQ (a.size(), b.size());
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
    {
        EXPECT_EQ (i->first, j->first);
        EXPECT_EQ (i->second.channel, j->second.channel);
        EXPECT_EQ (i->second.number, j->second.number);
        EXPECT_EQ (i->second.targetKey, j->second.targetKey);
        EXPECT_EQ (i->second.mode, j->second.mode);
    }

    juce::XmlElement empty ("S");
    MidiLearnRegistry nothing;
    nothing.writeXml (empty);
    ASSERT_NE (empty.getChildByName ("MidiMappings"), nullptr) << "written even when empty";
    EXPECT_EQ (empty.getChildByName ("MidiMappings")->getNumChildElements(), 0);
}

TEST (MidiLearnRegistry, ReadingSkipsUnusableEntriesAndResetsEdgeState)
{
    MidiLearnRegistry registry;
    RecordingTarget t;
    t.registerWith (registry, "t", false, true);

    const auto loaded = [&] (const juce::String& attributes)
    {
        registry.readXml (*parse ("<S><MidiMappings><Map " + attributes + "/></MidiMappings></S>"));
        return registry.getMappings().size();
    };

    struct Case { const char* attributes; size_t mappings; };
    const Case cases[] {
        { R"(cc="1" ch="0" param="t")", 1 },
        { R"(cc="255" ch="15" param="t" mode="3")", 1 },
        { R"(cc="12abc" param="t")", 1 },          // framework integer parsing: 12, any channel
        { R"(ch="0" param="t")", 0 },              // no controller
        { R"(cc="-1" ch="0" param="t")", 0 },
        { R"(cc="256" ch="0" param="t")", 0 },
        { R"(cc="1" ch="16" param="t")", 0 },
        { R"(cc="1" ch="-2" param="t")", 0 },
        { R"(cc="99999999999999999999" ch="0" param="t")", 0 },
        { R"(cc="1" ch="-99999999999999999999" param="t")", 0 },
        { R"(cc="1" ch="0")", 0 },                 // no target
        { R"(cc="1" ch="0" param="")", 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (loaded (c.attributes), c.mappings) << c.attributes;

    // A mapping that was on before a reload starts fresh: its first "on" is a rising edge again.
    loaded (R"(cc="1" ch="0" param="t")");
    registry.handleMidiEvent (1, 0, 127);
    loaded (R"(cc="1" ch="0" param="t")");
    registry.handleMidiEvent (1, 0, 127);
    EXPECT_EQ (t.received, std::vector<float> ({ 1.0f, 1.0f }));

    registry.readXml (*parse ("<S/>"));
    EXPECT_TRUE (registry.getMappings().empty()) << "a session without mappings clears them";
}

TEST (MidiLearnRegistry, SaveAndRestoreOnAnotherThreadWhileEventsArrive)
{
    MidiLearnRegistry registry;
    RecordingTarget t;
    t.registerWith (registry, "t", false, false);

    juce::XmlElement sessionA ("S"), sessionB ("S");
    for (int n = 0; n < 64; ++n)
    {
        auto* map = (n % 2 == 0 ? sessionA : sessionB).getChildByName ("MidiMappings");
        if (map == nullptr)
            map = (n % 2 == 0 ? sessionA : sessionB).createNewChildElement ("MidiMappings");
        auto* m = map->createNewChildElement ("Map");
        m->setAttribute ("cc", n);
        m->setAttribute ("ch", -1);
        m->setAttribute ("param", "t");
    }

    std::atomic<bool> stop { false };
    std::thread host ([&]
    {
        for (int i = 0; i < 2000; ++i)
        {
            registry.readXml (i % 2 == 0 ? sessionA : sessionB);
            juce::XmlElement out ("S");
            registry.writeXml (out);
            // 32 from the session, and maybe the one the message thread learned meanwhile.
            const int written = out.getChildByName ("MidiMappings")->getNumChildElements();
            EXPECT_TRUE (written == 32 || written == 33) << written;
        }
        stop = true;
    });

    int events = 0;
    while (! stop)
    {
        registry.handleMidiEvent (events % 64, events % 16, events % 128);
        juce::ignoreUnused (registry.mappingLabel ("t"));
        if (events % 50 == 0)
            learn (registry, "other", 100, 1);
        ++events;
    }

    host.join();
    EXPECT_GT (events, 0);
    EXPECT_FALSE (t.received.empty());
}
