/*
 * Keeps the controls MIDI can drive and the learned controller or note bindings to them, each in a
 * map guarded by one mutex. handleMidiEvent either completes an armed learn by storing a mapping
 * under the event's channel and number, or looks the event up, tracks its on/off edge on the
 * mapping, resolves a mode from the mapping or the target's flags, and calls the target's setter.
 * Every edit of the mappings bumps a version counter while the lock is held. Setters, getters and
 * onLearned run only after the lock is released, and replaced or removed targets are destroyed
 * unlocked too.
 */
#include "processor/MidiLearnRegistry.h"
#include "processor/StateAttributes.h"

void MidiLearnRegistry::registerTarget (const juce::String& key, const juce::String& displayName,
                                        std::function<void (float)> setter, std::function<float()> getter,
                                        bool isToggle, bool isMomentary)
{
    MidiTarget target { displayName, std::move (setter), std::move (getter), isToggle, isMomentary };

    {
        const std::lock_guard<std::mutex> guard (lock);
        // For a new key the map first default-constructs an empty entry, so `target` ends up
        // empty; for an existing key it receives the old entry.
        std::swap (targets[key], target);
    }

    // `target` now holds the replaced entry (if any), released here without the lock.
}

void MidiLearnRegistry::unregisterTargetsWithPrefix (const juce::String& prefix)
{
    // Destroying a target's function objects may release whatever they captured: do it unlocked.
    std::map<juce::String, MidiTarget> removed;

    {
        const std::lock_guard<std::mutex> guard (lock);

        for (auto it = targets.begin(); it != targets.end();)
        {
            // Mappings to these keys stay and drive nothing until a target with the same key is
            // registered again.
            if (it->first.startsWith (prefix))
            {
                // extract moves the node out without copying its function objects, and the
                // post-increment keeps `it` valid; `removed` dies at the end of the function,
                // after the guard's scope has closed.
                removed.insert (targets.extract (it++));
            }
            else
            {
                ++it;
            }
        }
    }
}

void MidiLearnRegistry::arm (const juce::String& targetKey)
{
    const std::lock_guard<std::mutex> guard (lock);
    learnTarget = targetKey;
    armed = true;
}

void MidiLearnRegistry::cancelArm()
{
    const std::lock_guard<std::mutex> guard (lock);
    armed = false;
    learnTarget = {};
}

bool MidiLearnRegistry::isArmed() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return armed;
}

juce::String MidiLearnRegistry::getLearnTarget() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return learnTarget;
}

bool MidiLearnRegistry::hasMappings() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return ! mappings.empty();
}

juce::String MidiLearnRegistry::mappingLabel (const juce::String& targetKey) const
{
    const std::lock_guard<std::mutex> guard (lock);

    // Mappings are keyed by channel and number, not target, so a target bound on several keys
    // reports the lowest key; any-channel mappings sort first.
    for (const auto& [key, mapping] : mappings)
        if (mapping.targetKey == targetKey)
            return MidiMapping::labelFor (mapping.number);

    return {};
}

std::map<juce::String, juce::String> MidiLearnRegistry::mappingLabels() const
{
    std::map<juce::String, juce::String> labels;
    const std::lock_guard<std::mutex> guard (lock);

    // Key order, so the first mapping of a target names it, as in mappingLabel.
    for (const auto& [key, mapping] : mappings)
        labels.emplace (mapping.targetKey, MidiMapping::labelFor (mapping.number));

    return labels;
}

void MidiLearnRegistry::handleMidiEvent (int number, int channel, int value)
{
    // Events always come from one channel; anything else could alias another mapping's key.
    if (channel < 0 || ! MidiMapping::isStorable (channel, number))
        return;

    // Copied out under the lock so they can run after it is released; the copies keep the
    // callables alive even if the target is unregistered meanwhile.
    std::function<void (float)> setter;
    std::function<float()> getter;
    int mode = MidiMapping::continuous;
    bool on = false, rising = false, falling = false;

    {
        std::unique_lock<std::mutex> guard (lock);

        // While armed, every event goes to the learn, even one already mapped, so nothing is
        // driven until the learn completes.
        if (armed && learnTarget.isNotEmpty())
        {
            // A note-off or a controller at 0 neither completes a learn nor drives anything.
            if (value <= 0)
                return;

            // Leaves the target with only the new binding; a mapping on the same key for another
            // target is overwritten by the assignment below.
            removeMappingsForTargetLocked (learnTarget);

            // The new mapping keeps the automatic mode, the event's exact channel rather than -1,
            // and no edge seen yet.
            MidiMapping mapping;
            mapping.channel = channel;
            mapping.number = number;
            mapping.targetKey = learnTarget;
            mappings[MidiMapping::keyFor (channel, number)] = mapping;
            mappingsChanged();

            const auto learnedKey = learnTarget;
            armed = false;
            learnTarget = {};
            learnMode.store (false);
            // onLearned may call back into the registry, such as isArmed, which would deadlock on
            // this non-recursive mutex if it were still held.
            guard.unlock();

            if (onLearned)
                onLearned (learnedKey, number, channel);

            return;
        }

        // Example: controller 7 on channel 2 tries key 3 * 256 + 7 = 775 first, then the
        // any-channel key 0 * 256 + 7 = 7.
        auto found = mappings.find (MidiMapping::keyFor (channel, number));

        if (found == mappings.end())
            found = mappings.find (MidiMapping::keyFor (-1, number));

        if (found == mappings.end())
            return;

        // The edge is kept even while the target is away (the window's targets come and go with
        // it): a foot-switch let go while the window was closed then plays at its next press.
        auto& mapping = found->second;
        // Notes are on at any velocity above 0; controllers are on from 64 up, so CC value 63 is
        // off and 64 is on.
        on = number >= 128 ? value > 0 : value >= 64;
        // An unseen mapping counts as off, so a pedal sending 0 then 127 gives no edge, then a
        // rising one.
        const bool wasOn = mapping.seen && mapping.lastOn;
        rising = on && ! wasOn;
        falling = ! on && wasOn;
        mapping.lastOn = on;
        mapping.seen = true;

        const auto target = targets.find (mapping.targetKey);

        if (target == targets.end())
            return;

        // A stored mode of 0 or above wins; automatic (-1) is resolved from the target on each
        // event, toggle before momentary.
        mode = mapping.mode >= 0 ? mapping.mode
             : target->second.isToggle ? MidiMapping::toggle
             : target->second.isMomentary ? MidiMapping::momentary
                                          : MidiMapping::continuous;

        setter = target->second.setter;
        getter = target->second.getter;
    }

    if (! setter)
        return;

    switch (mode)
    {
        case MidiMapping::toggle:
            // Flips on presses only, from the current value read through the getter; without a
            // getter a press does nothing.
            if (rising && getter)
                setter (getter() > 0.5f ? 0.0f : 1.0f);
            break;

        case MidiMapping::momentary:
            // Follows both edges, 1 on press and 0 on release; repeats in the same state send
            // nothing.
            if (rising || falling)
                setter (on ? 1.0f : 0.0f);
            break;

        case MidiMapping::trigger:
            // Sends 1 on each press and never sends 0.
            if (rising)
                setter (1.0f);
            break;

        // Continuous and any unknown mode: controllers always pass, notes only with a velocity, so
        // a note-off leaves the value. Example: CC 127 gives 1.0, velocity 64 about 0.504.
        default:
            if (number < 128 || value > 0)
                setter ((float) value / 127.0f);
            break;
    }
}

void MidiLearnRegistry::writeXml (juce::XmlElement& parent) const
{
    auto* element = parent.createNewChildElement ("MidiMappings");

    const std::lock_guard<std::mutex> guard (lock);

    // Only channel, number, target and mode are written; seen and lastOn start fresh after a
    // reload.
    for (const auto& [key, mapping] : mappings)
    {
        auto* map = element->createNewChildElement ("Map");
        map->setAttribute ("cc", mapping.number);
        map->setAttribute ("ch", mapping.channel);
        map->setAttribute ("param", mapping.targetKey);
        map->setAttribute ("mode", mapping.mode);
    }
}

void MidiLearnRegistry::readXml (const juce::XmlElement& root)
{
    // Built aside and swapped in, so the lock is held only for the swap.
    std::map<int, MidiMapping> loaded;

    if (const auto* element = root.getChildByName ("MidiMappings"))
    {
        for (const auto* child : element->getChildIterator())
        {
            MidiMapping mapping;
            // With -1 defaults a missing cc fails isStorable and is skipped, while a missing ch
            // loads as an any-channel mapping.
            mapping.number = StateAttributes::readInt (*child, "cc", -1);
            mapping.channel = StateAttributes::readInt (*child, "ch", -1);
            mapping.targetKey = child->getStringAttribute ("param");
            mapping.mode = StateAttributes::readInt (*child, "mode", MidiMapping::automatic);

            // A number or channel outside the key's ranges would alias another mapping's key.
            if (mapping.targetKey.isEmpty() || ! MidiMapping::isStorable (mapping.channel, mapping.number))
                continue;

            // A later Map with the same channel and number replaces an earlier one.
            loaded[MidiMapping::keyFor (mapping.channel, mapping.number)] = mapping;
        }
    }

    {
        const std::lock_guard<std::mutex> guard (lock);
        // `loaded` now holds the previous mappings, destroyed on return; the version moves even if
        // nothing differs.
        mappings.swap (loaded);
        mappingsChanged();
    }
}

std::map<juce::String, MidiTarget> MidiLearnRegistry::getTargets() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return targets;
}

std::map<int, MidiMapping> MidiLearnRegistry::getMappings() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return mappings;
}

bool MidiLearnRegistry::hasTarget (const juce::String& key) const
{
    const std::lock_guard<std::mutex> guard (lock);
    return targets.count (key) > 0;
}

void MidiLearnRegistry::removeMappingsForTarget (const juce::String& targetKey)
{
    const std::lock_guard<std::mutex> guard (lock);
    removeMappingsForTargetLocked (targetKey);
}

void MidiLearnRegistry::removeMapping (int mappingKey)
{
    const std::lock_guard<std::mutex> guard (lock);
    // The version moves only when a mapping was actually erased.
    if (mappings.erase (mappingKey) > 0)
        mappingsChanged();
}

void MidiLearnRegistry::clearMappings()
{
    const std::lock_guard<std::mutex> guard (lock);
    mappings.clear();
    mappingsChanged();
}

void MidiLearnRegistry::removeMappingsForTargetLocked (const juce::String& targetKey)
{
    // Callers must hold `lock`; the version moves once per erased mapping, so removing three bumps
    // it by three.
    for (auto it = mappings.begin(); it != mappings.end();)
    {
        if (it->second.targetKey == targetKey)
        {
            it = mappings.erase (it);
            mappingsChanged();
        }
        else
        {
            ++it;
        }
    }
}
