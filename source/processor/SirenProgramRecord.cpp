/*
 * Records which program an instance last applied as one atomic int that packs a kind (none,
 * factory or file) times 64 plus the program index. A preset file's name sits beside that int
 * behind a spin lock. `set` picks the kind from the index and the name, while `setFactoryProgram`
 * and `clear` only store the int. `get` decodes the int while holding the same lock that `set`
 * holds when it writes a file name, so a file int is never paired with an older name.
 * `hostProgram` reads the int alone, without the lock.
 */
#include "processor/SirenProgramRecord.h"

#include "processor/FactorySirenProgram.h"

// `pack` multiplies the kind by 64 and `get` divides by 64, so an index must stay below 64; for
// example, factory index 64 would pack to 128 and read back as kind file with index 0.
static_assert (FactorySirenProgram::numPrograms < 64, "a program index fits below the kind's unit");

bool SirenProgramRecord::Entry::namesFactoryProgram() const
{
    // The range check comes first, so the table is only indexed with a valid index; the name must
    // then match the table entry exactly.
    return juce::isPositiveAndBelow (programIndex, FactorySirenProgram::numPrograms)
        && presetName == FactorySirenProgram::table()[(size_t) programIndex].name;
}

void SirenProgramRecord::set (int programIndex, const juce::String& presetName)
{
    if (! juce::isPositiveAndBelow (programIndex, FactorySirenProgram::numPrograms))
    {
        clear();
        return;
    }

    if (presetName.isEmpty())
    {
        // Only the index survives: pack (none, 5) is 5, so `get` returns index 5 with an empty
        // name and `hostProgram` returns 0.
        state.store (pack (none, programIndex), std::memory_order_release);
        return;
    }

    // A name equal to the factory program's own is stored as a factory int, so `hostProgram`
    // reports it and no string is copied.
    if (presetName == FactorySirenProgram::table()[(size_t) programIndex].name)
    {
        setFactoryProgram (programIndex);
        return;
    }

    // The name and the word that points to it change together for readers holding the lock.
    const juce::SpinLock::ScopedLockType guard (fileNameLock);
    // The name is written before the int that points to it, and both happen under the lock that
    // `get` takes.
    fileName = presetName;
    state.store (pack (file, programIndex), std::memory_order_release);
}

void SirenProgramRecord::setFactoryProgram (int programIndex) noexcept
{
    // An index outside the table stores 0, the same int that `clear` stores.
    state.store (juce::isPositiveAndBelow (programIndex, FactorySirenProgram::numPrograms) ? pack (factory, programIndex) : 0,
                 std::memory_order_release);
}

SirenProgramRecord::Entry SirenProgramRecord::get() const
{
    const juce::SpinLock::ScopedLockType guard (fileNameLock);
    // Example: the int 2 * 64 + 7 = 135 gives kind 2 (file) and index 7.
    const int word = state.load (std::memory_order_acquire);
    const int index = word % kindUnit;
    Entry entry;

    // The default branch covers kind none and any other quotient, and it keeps only the index.
    switch (word / kindUnit)
    {
        case factory:
            entry.programIndex = index;
            entry.presetName = FactorySirenProgram::table()[(size_t) index].name;
            break;
        case file:
            entry.programIndex = index;
            entry.presetName = fileName;
            break;
        default:
            entry.programIndex = index;
            break;
    }

    return entry;
}

int SirenProgramRecord::hostProgram() const noexcept
{
    const int word = state.load (std::memory_order_acquire);
    // Example: the factory int 64 + 3 = 67 returns 4, while the file int 131 or the none int 3
    // returns 0.
    return word / kindUnit == factory ? word % kindUnit + 1 : 0;
}
