#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** What a strip passes to its background and collapse-glyph drawing, filled on the stack in paint. */
struct PresetScreenInfo
{
    juce::String text;          // caption; the strips leave it empty and nothing is drawn for it
    bool expanded = false;      // read by drawCollapseToggle only
    bool active = false;        // the status bar is lit
    juce::Colour colour;        // the strip's status colour
    bool showBar = false;       // draw the status bar
};

/** The strip background with its outline and, when asked, the status bar; in the panel's own coordinates. */
void drawPresetScreen (juce::Graphics& g, juce::Component& panel, const PresetScreenInfo& info);

/** The "-" (expanded) or "+" (collapsed) glyph near the panel's right edge. */
void drawCollapseToggle (juce::Graphics& g, juce::Component& panel, const PresetScreenInfo& info);

/** The status bar colour: lit, a fifth of the way towards white; unlit, at alpha 0.6. */
juce::Colour presetStatusBarColour (juce::Colour colour, bool active);
