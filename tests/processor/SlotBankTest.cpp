/*
 * Tests SlotBank's in-use flag and its XML form. assignSlot, assignSlots and readXml with a Slots
 * element mark the bank in use, while setSlots does not; a fresh bank writes no child elements.
 * Writing gives one Slot element per slot with a fixed attribute order, booleans as "1" and "0",
 * and non-finite fields left out. Reading accepts only whole indices in range, lets a later child
 * with the same index win, and gives every missing or non-finite field its default rather than the
 * slot's current value.
 */
#include "processor/SlotBank.h"

#include <gtest/gtest.h>
#include <limits>

namespace
{
    /** A slot in which every field differs from its default. */
    SirenSlot unusualSlot (float offset)
    {
        SirenSlot s;
        s.valid = true;
        // The offset makes slots tell apart, so a slot read into the wrong index fails the
        // comparison.
        s.pitch = 1234.5f + offset;
        s.rate = 0.123456f;
        s.depth = 47.25f;
        s.tone = 0.9f;
        s.porta = 1.0e-7f;
        s.decayTime = 4.5f;
        s.delaySend = 0.25f;
        s.reverbSend = 0.7f;
        s.volume = 0.333333f;
        s.tremRate = 12.5f;
        s.tremDepth = 0.5f;
        s.modFlags = 6;
        s.wave = 1;
        s.lfoWave = 3;
        s.mode = 0;
        s.subOn = true;
        s.lfo2On = false;
        s.lfo2Rate = 7.75f;
        s.lfo2Depth = 3.5f;
        s.lfoRetrig = false;
        s.lfoStartPh = 1.5f;
        s.engine = 2;
        s.tvPitch = 790.1f;
        s.tvDepth = 43.5f;
        s.tvRate = 0.05f;
        s.tvCharge = 5000.0f;
        s.tvFall = 10400.0f;
        s.tvPW = 0.97f;
        s.tvTone = 4800.0f;
        s.tvDrive = 7.0f;
        s.tvRoute = 3;
        return s;
    }

    // Returns null on malformed text; the callers dereference it directly.
    std::unique_ptr<juce::XmlElement> parse (const juce::String& text) { return juce::parseXML (text); }
}

TEST (SlotBank, StartsUnusedWithDefaultSlotsAndWritesNothing)
{
    SlotBank bank;
    EXPECT_FALSE (bank.isInUse());
    for (const auto& slot : bank.getSlots())
        EXPECT_EQ (slot, SirenSlot());

    juce::XmlElement root ("KlaxmoorSession");
    bank.writeXml (root);
    EXPECT_EQ (root.getNumChildElements(), 0);

    // Copying slots in without assigning leaves the bank unused, as the editor does when it opens.
    bank.setSlots ({ unusualSlot (0), {}, {}, {} });
    EXPECT_FALSE (bank.isInUse());
    // Index 9 is out of range, so nothing is stored and the bank stays unused; a negative index
    // reads back a default slot.
    bank.assignSlot (9, unusualSlot (0));
    EXPECT_FALSE (bank.isInUse());
    bank.assignSlot (2, unusualSlot (1));
    EXPECT_TRUE (bank.isInUse());
    EXPECT_EQ (bank.getSlot (2), unusualSlot (1));
    EXPECT_EQ (bank.getSlot (-1), SirenSlot());
}

TEST (SlotBank, SlotsRoundTripExactlyWithTheirAttributesInOrder)
{
    SlotBank source;
    source.assignSlots ({ unusualSlot (0), SirenSlot(), unusualSlot (1), unusualSlot (2) });

    juce::XmlElement root ("KlaxmoorSession");
    source.writeXml (root);
    const auto* slots = root.getChildByName ("Slots");
    ASSERT_NE (slots, nullptr);
    // All four slots are written, including the default one at index 1.
    ASSERT_EQ (slots->getNumChildElements(), 4);

    // The index attribute comes first, then the fields in a fixed order that the loop checks
    // exactly.
    const juce::StringArray expectedNames { "i", "valid", "pitch", "rate", "depth", "tone", "porta", "decayTime",
        "delaySend", "reverbSend", "volume", "tremRate", "tremDepth", "modFlags", "wave", "lfoWave", "mode",
        "subOn", "lfo2On", "lfo2Rate", "lfo2Depth", "lfoRetrig", "lfoStartPh", "engine", "tvPitch", "tvDepth",
        "tvRate", "tvCharge", "tvFall", "tvPW", "tvTone", "tvDrive", "tvRoute" };

    for (int i = 0; i < 4; ++i)
    {
        const auto* slot = slots->getChildElement (i);
        EXPECT_EQ (slot->getTagName(), "Slot");
        EXPECT_EQ (slot->getIntAttribute ("i"), i);
        juce::StringArray names;
        for (int a = 0; a < slot->getNumAttributes(); ++a)
            names.add (slot->getAttributeName (a));
        EXPECT_EQ (names, expectedNames);
    }
    EXPECT_EQ (slots->getChildElement (0)->getStringAttribute ("subOn"), "1");
    EXPECT_EQ (slots->getChildElement (0)->getStringAttribute ("lfo2On"), "0");

    // Through text, as a host stores it.
    SlotBank restored;
    // Going through `toString` and back checks that the written text restores every float exactly,
    // since the comparison is by equality.
    restored.readXml (*parse (root.toString())->getChildByName ("Slots"));
    EXPECT_TRUE (restored.isInUse());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (restored.getSlot (i), source.getSlot (i)) << "slot " << i;
}

TEST (SlotBank, ReadingUsesOnlyIntegerIndicesAndTakesDefaultsForWhatIsMissing)
{
    SlotBank bank;
    bank.setSlots ({ unusualSlot (0), unusualSlot (1), unusualSlot (2), unusualSlot (3) });

    // Each index here is rejected: out of range, negative, fractional, non-numeric, empty, missing
    // and overflowing, so every slot keeps its current value.
    bank.readXml (*parse (R"(<Slots>
        <Slot i="7" pitch="1"/>
        <Slot i="-1" pitch="2"/>
        <Slot i="1.5" pitch="3"/>
        <Slot i="abc" pitch="4"/>
        <Slot i="" pitch="5"/>
        <Slot pitch="6"/>
        <Slot i="99999999999999999999" pitch="7"/>
    </Slots>)"));

    EXPECT_TRUE (bank.isInUse()) << "a Slots element marks the bank in use even when nothing was read";
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (bank.getSlot (i), unusualSlot ((float) i)) << "slot " << i;

    // The second child carries another tag name and a space-padded index, yet it replaces slot 1
    // as a whole, so the first child's pitch of 100 is lost. Fields that are not finite as floats
    // (NaN, inf, 1e400 and -1e39) take their defaults. The out-of-range wave and route are kept as
    // written.
    bank.readXml (*parse (R"(<Slots>
        <Slot i="1" pitch="100"/>
        <Other i=" 1 " pitch="200" valid="1" tvDrive="nan" tvTone="inf" tvPitch="1e400" tvFall="-1e39"
               rate="1e6" depth="-5" wave="77" tvRoute="12"/>
        <Slot i="3"/>
    </Slots>)"));

    SirenSlot expectedOne;
    expectedOne.valid = true;
    expectedOne.pitch = 200.0f;      // the later child with the same index wins
    expectedOne.rate = 1.0e6f;       // stored as read: recalling a slot clamps
    expectedOne.depth = -5.0f;
    expectedOne.wave = 77;
    expectedOne.tvRoute = 12;
    EXPECT_EQ (bank.getSlot (1), expectedOne) << "non-finite values take the defaults";
    // Slots 0 and 2, not named in the element, keep their earlier values.
    EXPECT_EQ (bank.getSlot (3), SirenSlot()) << "missing attributes take the defaults, not the current values";
    EXPECT_EQ (bank.getSlot (0), unusualSlot (0));
    EXPECT_EQ (bank.getSlot (2), unusualSlot (2));
}

TEST (SlotBank, NonFiniteFieldsAreLeftOutWhenWriting)
{
    SlotBank bank;
    auto slot = unusualSlot (0);
    slot.pitch = std::numeric_limits<float>::quiet_NaN();
    slot.tvTone = std::numeric_limits<float>::infinity();
    // NaN pitch and infinite tone are stored through assignSlot, which keeps them for writing.
    bank.assignSlot (0, slot);

    juce::XmlElement root ("S");
    bank.writeXml (root);
    const auto* written = root.getChildByName ("Slots")->getChildElement (0);
    EXPECT_FALSE (written->hasAttribute ("pitch"));
    EXPECT_FALSE (written->hasAttribute ("tvTone"));

    SlotBank restored;
    restored.readXml (*root.getChildByName ("Slots"));
    // The left-out attributes read back as defaults, as for any missing attribute.
    EXPECT_EQ (restored.getSlot (0).pitch, SirenSlot().pitch);
    EXPECT_EQ (restored.getSlot (0).tvTone, SirenSlot().tvTone);
}
