#pragma once

#include <juce_core/juce_core.h>
#include <atomic>

/**
    The siren program last applied to an instance and the name its program screen shows. It
    belongs to the processor, so a reopened window, a session and the host all see the same
    record; only a program (step arrows, menu, host), INIT or a preset file changes it.

    A host may change programs on its audio thread: `setFactoryProgram` and `clear` only store
    one atomic word. A preset file's name is kept behind a spin lock and is written and read only
    on the message thread and the host's state threads.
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

    /** An index outside 0..26 leaves no record: index 0 and an empty name. Allocates. */
    void set (int programIndex, const juce::String& presetName);

    /** A factory program applied, by its table index (0..26; others clear). Real-time safe. */
    void setFactoryProgram (int programIndex) noexcept;

    /** No record: the screen names no program. Real-time safe. */
    void clear() noexcept { state.store (0, std::memory_order_release); }

    /** Allocates. */
    Entry get() const;

    /** The host's program: `programIndex` + 1 while the name is that factory program's, else 0 ("INIT"). */
    int hostProgram() const noexcept;

private:
    // One word says what the screen names: nothing, a factory program or a preset file, and the
    // program index the arrows step from.
    enum Kind : int { none = 0, factory = 1, file = 2 };
    static constexpr int kindUnit = 64;
    static int pack (Kind kind, int programIndex) noexcept { return kind * kindUnit + programIndex; }

    mutable juce::SpinLock fileNameLock;
    juce::String fileName;
    std::atomic<int> state { 0 };
};
