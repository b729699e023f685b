#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

// Painting and small readings the delay and reverb strips share.

/** The strip's output level from its getter: 0 when there is none or it is not a finite number. */
float readStripLevel (const std::function<float()>& getLevel);

/** Lit segments of the collapsed strip's twelve-segment bar: all of them from a level of 0.4. */
int stripLevelSegments (float level) noexcept;

/** The collapsed strip's level bar near its right edge; lit segments pulse with the clock. */
void drawStripLevelBar (juce::Graphics& g, int width, int height, int litSegments, double nowMs);

/** The collapsed strip's one-line summary, centred in `area`. */
void drawStripSummary (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area);

/** "OUTPUT" above a meter. */
void drawStripMeterCaption (juce::Graphics& g, juce::Rectangle<int> area, juce::Colour colour);

/** "INPUT FILTER" right-aligned in `area`, left of the band buttons. */
void drawStripInputFilterCaption (juce::Graphics& g, juce::Rectangle<int> area);

/** A number for the summary, truncated to an integer (0 when not a finite number). */
int summaryNumber (float value) noexcept;

/** The summary's separator between settings. */
juce::String summarySeparator();

/** An engine setting for a knob or readout: the fallback when it is not a finite number. */
double finiteOr (double value, double fallback) noexcept;
