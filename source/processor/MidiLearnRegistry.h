#pragma once

#include "processor/MidiMapping.h"
#include "processor/MidiTarget.h"

#include <juce_core/juce_core.h>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>

/**
    Every control that MIDI can drive (targets) and every learned binding of a controller or note
    to one of them (mappings).

    It works on the message thread: the processor's timer hands it the queued MIDI events, and
    the editor arms targets and lists mappings. A host may save or restore the session (and so
    write or replace the mappings) from its own thread, so the maps are guarded by `lock`. The
    audio thread never touches the registry. Callbacks (`onLearned`, target setters and getters)
    are always called with the lock released, since they may notify the host or reach back here.
*/
class MidiLearnRegistry
{
public:
    MidiLearnRegistry() = default;

    /** Called on the message thread after a learn completes; installed by the editor. */
    std::function<void (const juce::String& targetKey, int number, int channel)> onLearned;

    /** MIDI learn mode as the editor shows it; the editor sets it, a completed learn clears it. */
    std::atomic<bool> learnMode { false };

    /** Adds a target, or replaces every field of the target with the same key. */
    void registerTarget (const juce::String& key, const juce::String& displayName,
                         std::function<void (float)> setter, std::function<float()> getter,
                         bool isToggle, bool isMomentary);

    /** Removes every target whose key starts with `prefix` (case-sensitive); mappings stay. */
    void unregisterTargetsWithPrefix (const juce::String& prefix);

    /** Waits for the next controller or note (with a value above 0) to bind it to `targetKey`. */
    void arm (const juce::String& targetKey);

    /** Stops waiting without learning. */
    void cancelArm();

    bool isArmed() const;
    juce::String getLearnTarget() const;

    /** Whether any controller or note is bound (the window asks before looking controls up). */
    bool hasMappings() const;

    /** "CC7" or "N60" for the first mapping (in key order) that drives the target; empty if none. */
    juce::String mappingLabel (const juce::String& targetKey) const;

    /** The mappingLabel of every target that has one. */
    std::map<juce::String, juce::String> mappingLabels() const;

    /** Moves on with every change of the mappings (a learn, an erase, a clear, a restore), from
        whichever thread made it: the window compares it to see when to redraw the bindings it shows. */
    juce::uint32 getMappingsVersion() const noexcept { return mappingsVersion.load (std::memory_order_acquire); }

    /** Completes a learn or drives the mapped target; see the class comment for the thread. */
    void handleMidiEvent (int number, int channel, int value);

    /** Appends a "MidiMappings" element (always, even when empty) to `parent`. */
    void writeXml (juce::XmlElement& parent) const;

    /** Replaces all mappings with those of the first "MidiMappings" child of `root` (none if absent). */
    void readXml (const juce::XmlElement& root);

    //==============================================================================
    // Copies and edits for the editor, which lists, marks and clears mappings.
    std::map<juce::String, MidiTarget> getTargets() const;
    std::map<int, MidiMapping> getMappings() const;
    bool hasTarget (const juce::String& key) const;

    /** Removes every mapping that drives the target. */
    void removeMappingsForTarget (const juce::String& targetKey);

    /** Removes the mapping stored under `mappingKey` (see MidiMapping::keyFor). */
    void removeMapping (int mappingKey);

    void clearMappings();

private:
    mutable std::mutex lock;
    std::map<juce::String, MidiTarget> targets;
    std::map<int, MidiMapping> mappings;
    bool armed = false;
    juce::String learnTarget;
    std::atomic<juce::uint32> mappingsVersion { 0 };

    /** Called with the lock held, after the mappings have changed. */
    void mappingsChanged() noexcept { mappingsVersion.fetch_add (1, std::memory_order_release); }

    void removeMappingsForTargetLocked (const juce::String& targetKey);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiLearnRegistry)
};
