/*
 * Fuzzes session loading. A session with unusual values, an assigned slot and three mappings is
 * saved once. It is then loaded 4000 times after mutation at the XML level, the byte level, both
 * or neither. Every eighth load is played with the gate open and two controllers, and the output
 * must be finite. At the end the count of accepted loads must fall within a band, the last state
 * must stay finite with a peak of at most 1, and a clean session must still load completely.
 */
#include "processor/KlaxmoorAudioProcessor.h"
#include "processor/SessionState.h"
#include "support/OfflineRender.h"
#include "support/SessionFields.h"
#include "support/SignalMeasure.h"

#include <gtest/gtest.h>

namespace
{
    // Attribute texts made of NaN and infinity spellings, overflowing, tiny and integer-edge
    // values, blanks, malformed numbers and non-ASCII bytes.
    const char* const hostileNumbers[] {
        "nan", "-nan", "NaN", "inf", "-inf", "infinity", "1e400", "-1e400", "1e38", "3.5e38", "-3.5e38", "1e-45",
        "0", "-0", "-1", "255", "256", "-2", "3", "4", "16", "99999999999999999999", "-2147483649", "2147483648",
        "abc", "", " ", "0x10", "1e", ".", "--1", "+7", " 2 ", "1.5", "1,5", "\xc3\xa9",
    };

    juce::String randomNumberText (juce::Random& random)
    {
        // One time in three a fixed entry is used. Otherwise the magnitude is 10^k with k from -40
        // to 39, times a uniform factor in [-1, 1), printed with 0 to 11 decimal places.
        if (random.nextInt (3) == 0)
            return hostileNumbers[random.nextInt ((int) std::size (hostileNumbers))];

        const double magnitude = std::pow (10.0, random.nextInt (80) - 40);
        return juce::String ((random.nextDouble() * 2.0 - 1.0) * magnitude, random.nextInt (12));
    }

    /** Every element of a document, depth first. */
    void collect (juce::XmlElement& element, juce::Array<juce::XmlElement*>& all)
    {
        all.add (&element);
        for (auto* child : element.getChildIterator())
            collect (*child, all);
    }

    /** Changes values, attributes and elements of a valid session. */
    void mutateDocument (juce::XmlElement& root, juce::Random& random)
    {
        // The tags used in the session plus one unknown tag, used when renaming elements.
        const char* const tags[] { "Master", "Limiter", "Delay", "Reverb", "Siren", "Slots", "Slot", "MidiMappings",
                                   "Map", "Klaxmoor", "PARAM", "KlaxmoorSession", "x" };

        // Makes 1 to 8 edits. The element list is rebuilt for each edit because earlier edits may
        // have added or removed elements.
        for (int edits = 1 + random.nextInt (8); --edits >= 0;)
        {
            juce::Array<juce::XmlElement*> all;
            collect (root, all);
            // The list always holds at least the root, so nextInt is never called with zero.
            auto& element = *all[random.nextInt (all.size())];

            // Seven choices: three rewrite an attribute, one removes an attribute, one renames an
            // element, one deletes a child, and the default appends a copy of a child. Rewrites
            // therefore come three times in seven.
            switch (random.nextInt (7))
            {
                case 0:
                case 1:
                case 2:
                    if (element.getNumAttributes() > 0)
                        element.setAttribute (element.getAttributeName (random.nextInt (element.getNumAttributes())),
                                              randomNumberText (random));
                    break;

                case 3:
                    if (element.getNumAttributes() > 0)
                        element.removeAttribute (element.getAttributeName (random.nextInt (element.getNumAttributes())));
                    break;

                case 4:
                    if (&element != &root)
                        element.setTagName (tags[random.nextInt ((int) std::size (tags))]);
                    break;

                case 5:
                    if (element.getNumChildElements() > 0)
                        element.removeChildElement (element.getChildElement (random.nextInt (element.getNumChildElements())), true);
                    break;

                default:
                    if (element.getNumChildElements() > 0)
                        element.addChildElement (new juce::XmlElement (*element.getChildElement (random.nextInt (element.getNumChildElements()))));
                    break;
            }
        }
    }

    /** Flips, overwrites, inserts and removes bytes anywhere, the container header included. */
    void mutateBytes (juce::MemoryBlock& block, juce::Random& random)
    {
        // Makes 1 to 6 edits and stops early once the block is empty, so the position is always
        // picked from at least one byte.
        for (int edits = 1 + random.nextInt (6); --edits >= 0 && block.getSize() > 0;)
        {
            const auto at = (size_t) random.nextInt ((int) block.getSize());
            auto* bytes = static_cast<juce::uint8*> (block.getData());

            switch (random.nextInt (5))
            {
                case 0:  bytes[at] ^= (juce::uint8) (1 << random.nextInt (8)); break;
                case 1:  bytes[at] = (juce::uint8) random.nextInt (256); break;
                case 2:  { const auto b = (juce::uint8) random.nextInt (256); block.insert (&b, 1, at); break; }
                case 3:  block.removeSection (at, 1 + (size_t) random.nextInt (16)); break;
                // Truncates at the chosen position, dropping that byte and everything after it.
                default: block.setSize (at); break;
            }
        }
    }
}

TEST (SessionFuzz, MutatedSessionsNeverCrashHangOrReachTheAudio)
{
    KlaxmoorAudioProcessor source;
    setUnusualSession (source);
    source.slotBank.assignSlot (2, SirenSlot());
    source.learnRegistry.readXml (*juce::parseXML (R"(<S><MidiMappings>
        <Map cc="7" ch="0" param="echoWet" mode="-1"/><Map cc="176" ch="-1" param="inf" mode="0"/>
        <Map cc="1" ch="15" param="dr1Drive" mode="2"/></MidiMappings></S>)"));
    // Built once; each iteration copies it, so mutations never build up across iterations.
    const auto original = SessionState::createDocument (source);

    KlaxmoorAudioProcessor target;
    OfflineRender render (target, 48000.0, 256);
    // A fixed seed makes the run repeat exactly.
    juce::Random random (20261216);
    int accepted = 0;

    for (int i = 0; i < 4000; ++i)
    {
        juce::XmlElement document (*original);
        juce::MemoryBlock blob;

        // Three loads in four get XML edits and one in three gets byte edits, so about one in six,
        // 1/4·2/3, goes through unchanged.
        if (random.nextInt (4) != 0)
            mutateDocument (document, random);

        juce::AudioProcessor::copyXmlToBinary (document, blob);

        if (random.nextInt (3) == 0)
            mutateBytes (blob, random);

        target.setStateInformation (blob.getData(), (int) blob.getSize());
        // exchange reads and clears the refresh flag in one step. A load counts as accepted when
        // it raised the flag.
        accepted += target.uiRefreshFlag.exchange (0);

        if (i % 8 == 0)
        {
            // Play the siren through whatever the session left, driving the learned targets too.
            target.sirenEngine.setGate (true);
            // These controllers aim at the CC 7 and CC 1 mappings stored in the source session, if
            // the mutated session kept them.
            render.addMidi (juce::MidiMessage::controllerEvent (1, 7, random.nextInt (128)), render.position);
            render.addMidi (juce::MidiMessage::controllerEvent (16, 1, random.nextInt (128)), render.position);
            const auto out = render.render (256);
            target.timerCallback();

            ASSERT_TRUE (SignalMeasure::allFinite (out)) << "after mutated session " << i;
        }
    }

    // Most mutations must get past the container, or the reader itself would go untested.
    EXPECT_GT (accepted, 2000);
    // The upper bound requires some loads to be refused; if nearly all were accepted, the checks
    // on damaged data would not be doing anything.
    EXPECT_LT (accepted, 3900);

    // The last state plays for a while and stays finite and bounded by the limiter.
    target.sirenEngine.setGate (true);
    const auto out = render.render (48000);
    EXPECT_TRUE (SignalMeasure::allFinite (out));
    EXPECT_LE (SignalMeasure::peak (out.getReadPointer (0), out.getNumSamples()), 1.0f);

    // And a good session still loads completely afterwards.
    restoreSession (target, saveSession (source));
    expectSameSession (source, target);
}
