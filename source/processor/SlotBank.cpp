/*
 * Keeps the four siren slots and an in-use flag behind one mutex. Every accessor copies whole
 * values in or out while holding it. `writeXml` takes a snapshot under the lock and builds XML
 * outside it, while `readXml` parses outside the lock and then stores its results under it. The
 * in-use flag decides whether `writeXml` emits anything: `assignSlot`, `assignSlots` and `readXml`
 * set it, `setSlots` leaves it alone and `setInUse` sets it either way.
 */
#include "processor/SlotBank.h"
#include "processor/StateAttributes.h"

#include <vector>

bool SlotBank::isInUse() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return inUse;
}

void SlotBank::setInUse (bool shouldBeInUse)
{
    const std::lock_guard<std::mutex> guard (lock);
    inUse = shouldBeInUse;
}

SlotBank::Slots SlotBank::getSlots() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return slots;
}

void SlotBank::setSlots (const Slots& newSlots)
{
    const std::lock_guard<std::mutex> guard (lock);
    slots = newSlots;
}

void SlotBank::assignSlots (const Slots& newSlots)
{
    const std::lock_guard<std::mutex> guard (lock);
    slots = newSlots;
    inUse = true;
}

SirenSlot SlotBank::getSlot (int index) const
{
    // The range check needs no lock, because `numSlots` is a constant.
    if (index < 0 || index >= numSlots)
        return {};

    const std::lock_guard<std::mutex> guard (lock);
    return slots[(size_t) index];
}

void SlotBank::assignSlot (int index, const SirenSlot& slot)
{
    if (index < 0 || index >= numSlots)
        return;

    const std::lock_guard<std::mutex> guard (lock);
    slots[(size_t) index] = slot;
    inUse = true;
}

void SlotBank::writeXml (juce::XmlElement& parent) const
{
    // The flag and the slots are copied together under the lock, so the XML reflects one
    // consistent state.
    bool wasInUse = false;
    Slots copy;

    {
        const std::lock_guard<std::mutex> guard (lock);
        wasInUse = inUse;
        copy = slots;
    }

    // A bank that is not in use writes no "Slots" element at all.
    if (! wasInUse)
        return;

    auto* element = parent.createNewChildElement ("Slots");

    for (int i = 0; i < numSlots; ++i)
    {
        auto* slot = element->createNewChildElement ("Slot");
        // "i" is written as plain decimal text, which is the only form `readStrictInt` accepts on
        // reading.
        slot->setAttribute ("i", i);
        copy[(size_t) i].writeAttributes (*slot);
    }
}

void SlotBank::readXml (const juce::XmlElement& slotsElement)
{
    // Parsed first, so the lock is held only while the results are stored.
    std::vector<std::pair<int, SirenSlot>> loaded;

    for (const auto* child : slotsElement.getChildIterator())
    {
        int index = -1;

        // A child whose "i" is missing, signed, non-decimal, longer than nine digits or above 3 is
        // skipped; the child's tag name is not checked.
        if (StateAttributes::readStrictInt (*child, "i", index) && index >= 0 && index < numSlots)
            loaded.emplace_back (index, SirenSlot::fromAttributes (*child));
    }

    const std::lock_guard<std::mutex> guard (lock);

    // Results are stored in document order, so a later duplicate index overwrites an earlier one,
    // and any index not present keeps its current slot.
    for (const auto& [index, slot] : loaded)
        slots[(size_t) index] = slot;

    // The flag is set even when `loaded` is empty.
    inUse = true;
}
