#pragma once

#include <juce_core/juce_core.h>
#include <atomic>

/**
    The siren program last applied to an instance and the name its program screen shows. It
    belongs to the processor, so a reopened window, a session and the host all see the same
    record; only a program (step arrows, menu, host), INIT or a preset file changes it.

    Written and read on the message thread and on the host's state and program threads, never on
    the audio thread: the name sits behind a spin lock, and the host program it implies is kept
    in an atomic so `getCurrentProgram` never waits.
*/
class SirenProgramRecord
{
public:
    struct Entry
    {
        int programIndex = 0;   // factory table index 0..26, as the siren panel counts
        juce::String presetName; // the full name; empty after INIT or without a record

        /** True while the name is the factory program's own (not a preset file's, not empty). */
        bool namesFactoryProgram() const;
    };

    /** An index outside 0..26 leaves no record: index 0 and an empty name. */
    void set (int programIndex, const juce::String& presetName);

    Entry get() const;

    /** The host's program: `programIndex` + 1 while the name is that factory program's, else 0 ("INIT"). */
    int hostProgram() const noexcept { return currentHostProgram.load (std::memory_order_relaxed); }

private:
    mutable juce::SpinLock lock;
    Entry entry;
    std::atomic<int> currentHostProgram { 0 };
};
