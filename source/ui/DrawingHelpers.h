#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The typeface every caption asks for by name; made once, safe to call from any thread. */
const juce::String& uiFontName();

/** The user-interface typeface at a height, plain unless a style is given. */
juce::Font uiFont (float height, int styleFlags = juce::Font::plain);

/** The framework's default monospaced typeface, used by numeric readouts. */
juce::Font monospacedFont (float height, int styleFlags = juce::Font::plain);

/** The framework's default sans-serif typeface. */
juce::Font defaultSansFont (float height, int styleFlags = juce::Font::plain);

/** The user-interface typeface at 10, bold. */
juce::Font smallBoldFont();

/** Width of a text button's caption in the 11-px bold caption font, truncated, plus 24 of padding. */
int measureTextButtonWidth (const juce::String& text);

/** "999 Hz" below a kilohertz (halves round to even), "12.3 kHz" from there; "-- Hz" when not finite. */
juce::String formatFrequency (double hz);

/** A lit meter segment: a gradient from the colour brightened to the colour darkened, with a highlight. */
void drawBevelBar (juce::Graphics& g, juce::Rectangle<float> bar, juce::Colour colour);

/** The dark rounded well of the siren section's knob groups and the master strip, 7 units below the top. */
void drawSectionWell (juce::Graphics& g, float width, float height);

/** The dark recessed plate drawn behind value readouts. */
void drawRecessedPlate (juce::Graphics& g, juce::Rectangle<float> area, float horizontalInset, float verticalInset);

/** The LED of a mode switch, glowing orange when on. */
void drawSwitchLed (juce::Graphics& g, float centreX, float centreY, float radius, bool on);
