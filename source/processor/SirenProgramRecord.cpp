#include "processor/SirenProgramRecord.h"

#include "processor/FactorySirenProgram.h"

bool SirenProgramRecord::Entry::namesFactoryProgram() const
{
    return juce::isPositiveAndBelow (programIndex, FactorySirenProgram::numPrograms)
        && presetName == FactorySirenProgram::table()[(size_t) programIndex].name;
}

void SirenProgramRecord::set (int programIndex, const juce::String& presetName)
{
    Entry next;

    if (juce::isPositiveAndBelow (programIndex, FactorySirenProgram::numPrograms))
    {
        next.programIndex = programIndex;
        next.presetName = presetName;
    }

    const int host = next.namesFactoryProgram() ? next.programIndex + 1 : 0;

    {
        const juce::SpinLock::ScopedLockType guard (lock);
        entry = std::move (next);
        currentHostProgram.store (host, std::memory_order_relaxed);
    }
}

SirenProgramRecord::Entry SirenProgramRecord::get() const
{
    const juce::SpinLock::ScopedLockType guard (lock);
    return entry;
}
