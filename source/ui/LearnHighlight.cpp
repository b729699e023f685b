/*
 * Holds the process-wide learn state and decides which controls pulse: a control qualifies only
 * when every exclusion test below passes, and every painter reads one shared clock, so all pulses
 * stay in step.
 */
#include "ui/LearnHighlight.h"

#include <cmath>

bool midiLearnActive = false;
juce::Component::SafePointer<juce::Component> midiLearnArmedComponent;
std::function<bool (const juce::Component*)> midiLearnIsMappedHook;
std::function<bool (const juce::Component*)> midiLearnIsOnForHook;
std::function<double()> learnPulseClock;

bool isMidiLearnCandidate (const juce::Component& c)
{
    if (! midiLearnActive || (midiLearnIsOnForHook && ! midiLearnIsOnForHook (&c)))
        return false;

    // Walks up through every parent, so a control nested anywhere inside a preset screen is
    // excluded.
    for (auto* p = &c; p != nullptr; p = p->getParentComponent())
        if (p->getComponentID() == "preset_screen")
            return false;

    if (auto* armed = midiLearnArmedComponent.getComponent())
        if (armed == &c || armed->isParentOf (&c))
            return false;

    if (midiLearnIsMappedHook && midiLearnIsMappedHook (&c))
        return false;

    return true;
}

float learnPulseLevelAt (double milliseconds)
{
    // In double: as a float the counter loses whole milliseconds after a few hours of uptime and
    // the pulse would step instead of swing.
    const auto level = std::sin (milliseconds * 0.006) * 0.35 + 0.45;
    // At 0 ms the level is 0.45; the sine already keeps it within 0.10 to 0.80, and the clamp
    // holds it there.
    return (float) juce::jlimit (0.10, 0.80, level);
}

double learnPulseMilliseconds()
{
    return learnPulseClock ? learnPulseClock() : juce::Time::getMillisecondCounterHiRes();
}

float learnPulseLevel()
{
    return learnPulseLevelAt (learnPulseMilliseconds());
}
