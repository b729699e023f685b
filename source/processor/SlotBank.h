#pragma once

#include "processor/SirenSlot.h"

#include <array>
#include <mutex>

/**
    The processor's four siren slots. The editor copies them whole to and from the siren panel on
    the message thread, while a host may save or restore the session on its own thread: every
    access copies whole records under a lock that the audio thread never takes.
*/
class SlotBank
{
public:
    static constexpr int numSlots = 4;
    using Slots = std::array<SirenSlot, numSlots>;

    SlotBank() = default;

    /** True once any slot was assigned or a session with slots was loaded. */
    bool isInUse() const;
    void setInUse (bool shouldBeInUse);

    Slots getSlots() const;

    /** Replaces the four slots; leaves `inUse` as it is. */
    void setSlots (const Slots& newSlots);

    /** Replaces the four slots after a slot was assigned, and marks the bank in use. */
    void assignSlots (const Slots& newSlots);

    /** A copy of one slot; a default slot for an index outside 0..3. */
    SirenSlot getSlot (int index) const;

    /** Stores one slot (ignored outside 0..3) and marks the bank in use. */
    void assignSlot (int index, const SirenSlot& slot);

    /** Appends "Slots" with one "Slot" per index to `parent`, only while the bank is in use. */
    void writeXml (juce::XmlElement& parent) const;

    /**
        Reads every child of a "Slots" element whose "i" is integer text 0..3 (a later child with
        the same index wins) and marks the bank in use, even when no child was usable.
    */
    void readXml (const juce::XmlElement& slotsElement);

private:
    mutable std::mutex lock;
    bool inUse = false;
    Slots slots {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SlotBank)
};
