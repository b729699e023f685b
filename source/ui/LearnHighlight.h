#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

// MIDI-learn state shared by every editor of the process; written by the editor's MIDI-learn user
// interface, read by the look-and-feel and the pads. Message thread only.

/** MIDI learn mode is on. */
extern bool midiLearnActive;

/** The control armed for learning; becomes null by itself when that control is deleted. */
extern juce::Component::SafePointer<juce::Component> midiLearnArmedComponent;

/** Answers whether a control's learn target already has a MIDI mapping; may be empty. */
extern std::function<bool (const juce::Component*)> midiLearnIsMappedHook;

/** Answers whether learn mode is on for the window holding a control (several windows may share
    the process, not all of them learning); may be empty, and then `midiLearnActive` decides alone. */
extern std::function<bool (const juce::Component*)> midiLearnIsOnForHook;

/** Whether a control is to show the learn pulse now: learn mode is on (for its window), it is not
    inside a preset screen, not the armed control or inside it, and not already mapped. */
bool isMidiLearnCandidate (const juce::Component& c);

/** The clock every learn pulse swings by, in milliseconds: the framework's high-resolution counter
    unless `learnPulseClock` is set (a test freezes it to compare paints made at different times). */
double learnPulseMilliseconds();
extern std::function<double()> learnPulseClock;

/** The learn pulse brightness now, 0.10 to 0.80, the same for every painter (period about 1047 ms). */
float learnPulseLevel();

/** The learn pulse brightness at a time of the high-resolution millisecond counter. */
float learnPulseLevelAt (double milliseconds);
