#pragma once

#include "processor/KlaxmoorAudioProcessor.h"

#include <functional>
#include <vector>

/**
    Every value the session stores, with two unusual settings each (inside every range, unlike
    any default, and with the booleans opposite), so that tests can set a processor to a known
    sound and compare two processors field by field.
*/
struct SessionField
{
    const char* name;
    bool bound;        // mirrored by a host parameter, so it comes back through its normalisation
    double first, second;
    std::function<double (KlaxmoorAudioProcessor&)> get;
    std::function<void (KlaxmoorAudioProcessor&, double)> set;
};

const std::vector<SessionField>& sessionFields();

/** Sets every field to its first (or second) unusual value, then calls the setters and updates the
    writers call after a store, so that the derived state follows. */
void setUnusualSession (KlaxmoorAudioProcessor& processor, bool second = false);

/** Every stored setting off its default, the effects and the limiter on and the echo's
    sample-and-hold off (its random generator is seeded per instance, so its sound is not meant to
    repeat): the second unusual set with the switches it leaves at their defaults turned too, two
    slots and a learned mapping. */
void setEverySettingOffItsDefault (KlaxmoorAudioProcessor& processor);

/** The processor's state as a host stores it. */
juce::MemoryBlock saveSession (KlaxmoorAudioProcessor& processor);

/** Gives the processor a stored state, as a host does. */
void restoreSession (KlaxmoorAudioProcessor& processor, const juce::MemoryBlock& state);

/** Bound values within 1e-5 relative, every other value exactly; failures name the field. */
void expectSameSession (KlaxmoorAudioProcessor& expected, KlaxmoorAudioProcessor& actual, const char* context = "");
