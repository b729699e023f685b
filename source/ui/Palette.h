#pragma once

#include <juce_graphics/juce_graphics.h>

/** The colours the look-and-feel and the panels share by name. */
namespace Palette
{
    inline const juce::Colour cream { 0xffe8dcc8 };         // ordinary text, value readouts
    inline const juce::Colour amber { 0xffffb41f };         // accents: menu highlight bar, ticks, arrows
    inline const juce::Colour windowBlack { 0xff111111 };   // window and list backgrounds
    inline const juce::Colour controlBlack { 0xff121212 };  // button and combo-box faces
    inline const juce::Colour deepBlack { 0xff0a0a0a };     // menus, alerts, tooltips, call-outs
    inline const juce::Colour rimBrown { 0xff3a3028 };      // outlines, scroll-bar thumbs
    inline const juce::Colour dimText { 0xff7a6b58 };       // secondary and disabled text, unlit LEDs
    inline const juce::Colour captionOrange { 0xffff9800 }; // default accent of a button caption
    inline const juce::Colour learnBlue { 0xff00aaff };     // MIDI-learn candidate pulse
    inline const juce::Colour knobGreen { 0xff74cc3e };     // default knob thumb colour
    inline const juce::Colour screenBlack { 0xff020604 };   // preset screens and LED wells
}
