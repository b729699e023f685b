#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <array>
#include <functional>

class KnobComponent;
class VUMeter;

// Painting, controls and small readings the delay and reverb strips share.

/** The strip's output level from its getter: 0 when there is none or it is not a finite number. */
float readStripLevel (const std::function<float()>& getLevel);

/** The strip's background with its status bar (lit while a send is on) and the collapse glyph. */
void drawStripChrome (juce::Graphics& g, juce::Component& strip, bool expanded, bool sendLit, juce::Colour statusColour);

/** What a collapsed strip shows right of ON: the summary line in `summaryArea` and, near the
    right edge, a twelve-segment level bar (all lit from a level of 0.4) whose lit segments pulse
    with the clock. */
void drawCollapsedStrip (juce::Graphics& g, juce::Component& strip, float level, const juce::String& summary,
                         juce::Rectangle<int> summaryArea);

/** What a strip's own face shows that can change from tick to tick. */
struct StripLook
{
    bool expanded = false;
    bool sendLit = false;
    int litSegments = 0;                 // of the collapsed level bar
    std::array<float, 3> summary {};     // the three settings the summary line is written from
};

/** The look of a strip now, from its meter level and the three summary settings. */
StripLook stripLookNow (bool expanded, bool sendLit, float level, float first, float second, float third);

/** Repaints only what differs from `shown` (the status bar, the summary line, the level bar, which
    keeps repainting while lit segments pulse) and remembers `now` as shown. Expanding or
    collapsing repaints the whole strip elsewhere. */
void repaintStripChanges (juce::Component& strip, const StripLook& now, StripLook& shown, juce::Rectangle<int> summaryArea);

/** "OUTPUT" above a meter. */
void drawStripMeterCaption (juce::Graphics& g, juce::Rectangle<int> area, juce::Colour colour);

/** "INPUT FILTER" right-aligned in `area`, left of the band buttons. */
void drawStripInputFilterCaption (juce::Graphics& g, juce::Rectangle<int> area);

/** A number for the summary, truncated to an integer (0 when not a finite number). */
int summaryNumber (float value) noexcept;

/** A fraction for the summary as a whole percent, rounded to the nearest (0 when not a finite number). */
int summaryPercent (float fraction) noexcept;

/** The summary's separator between settings. */
juce::String summarySeparator();

/** A press on the expand toggle flips `expanded`, reports it, lays the strip out again and
    repaints it; presses elsewhere do nothing. */
void handleStripExpandPress (juce::Component& strip, juce::Point<int> position, bool& expanded,
                             const std::function<void()>& onExpandToggled);

/** The preset screen ("PRESET", acting on mouse-down) and its two step arrows: colours, ID,
    tooltips, actions, shown. */
void setUpPresetControls (juce::TextButton& screen, juce::TextButton& previous, juce::TextButton& next,
                          const char* screenTooltip, std::function<void()> showMenu, std::function<void (int)> step);

/** Both channels of the meter at the strip's level. */
void feedStripMeter (VUMeter& meter, float level);

/** A strip knob: title above, laid out once, the dotted style with cream labels, shown. */
void addStripKnob (juce::Component& strip, KnobComponent& knob);

/** The knob's tooltip and value-change action; the action gets the new value and the readout follows. */
void setKnobAction (KnobComponent& knob, const char* tooltip, std::function<void (double)> action);

/** A knob set by code: without notification, its readout rewritten. */
void showKnobValue (KnobComponent& knob, double value);

/** An engine setting for a knob or readout: the fallback when it is not a finite number. */
double finiteOr (double value, double fallback) noexcept;
