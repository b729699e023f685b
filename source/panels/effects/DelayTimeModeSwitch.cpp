/*
 * Paints the MS/SYNC lever switch: two labels, a slot and a round lever drawn lying down and then
 * turned to run down the component, and an LED at each slot end. The inherited isSync state
 * decides which label is bright, which end the lever rests at, which half of the slot glows and
 * which LED is lit. Every size is worked out afresh from the component's width and height on each
 * paint, so the drawing scales with its bounds.
 */
#include "panels/effects/DelayTimeModeSwitch.h"

#include "ui/DrawingHelpers.h"

#include <cmath>

void DelayPanel::DelayTimeModeSwitch::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    // Label band height: 18% of the height, capped at 12 px; a height of 50 gives 9, a height of
    // 80 gives 12 rather than 14.4.
    const float d = juce::jmin (0.18f * h, 12.0f);

    // The label font follows the band but never goes below 7 points.
    g.setFont (monospacedFont (juce::jmax (0.82f * d, 7.0f), juce::Font::bold));
    const juce::Colour active (0xffffffff), inactive (0x59a09682);
    g.setColour (isSync ? inactive : active);
    g.drawText ("MS", 0, 0, getWidth(), (int) d, juce::Justification::centred, false);
    g.setColour (isSync ? active : inactive);
    g.drawText ("SYNC", 0, (int) (h - d), getWidth(), (int) d, juce::Justification::centred, false);

    // The body is drawn lying down, along u (length L) and across v (thickness T), then turned a
    // quarter turn so that it runs downwards: frame point (u, v) lands at (w/2 + T/2 - v, d + u).
    const float L = juce::jmax (h - 2.0f * d, 16.0f);
    // T, the slot-and-lever thickness, is two thirds of the width; e.g. width 30 gives 19.8.
    const float T = 0.66f * w;
    // Everything painted after the transform below, up to the end of paint, is in the turned
    // frame; frameState restores the graphics state when paint returns.
    juce::Graphics::ScopedSaveState frameState (g);
    g.addTransform (juce::AffineTransform (0.0f, -1.0f, w / 2.0f + T / 2.0f,
                                           1.0f, 0.0f, d));

    // The slot is 72% of T thick, and r is half that, so the slot's ends are fully rounded.
    const float s = 0.72f * T, r = s / 2.0f;
    // The lever's radius sits 2.5 px inside the slot's half-thickness, but is at least 3 px.
    const float P = juce::jmax (r - 2.5f, 3.0f);
    const float J = juce::jmax (0.12f * s, 2.0f);
    const float K = 0.34f * s;
    // M, where the slot starts, leaves room for an LED of radius J plus a gap K and a 4.5 px
    // margin; e.g. width 30 gives s about 14.26, J 2, K about 4.85 and M about 13.35.
    const float M = 2.0f * J + K + 4.5f;
    // Ls takes both LED allowances and 3 px more off the length, with 14 px at least; continuing
    // the example, L = 60 gives Ls about 33.3, so the slot ends at N about 46.6.
    const float Ls = juce::jmax (L - 2.0f * (2.0f * J + K + 3.0f) - 3.0f, 14.0f);
    const float N = M + Ls;
    const float U = (T - s) / 2.0f;
    const float Z = U + r;
    // The lever centre sits P + 3 px in from the slot's MS end, or from its SYNC end when synced,
    // so it never touches the rounded end.
    const float Q = isSync ? N - P - 3.0f : M + P + 3.0f;

    // Slot.
    g.setColour (juce::Colour (0x8c000000));
    // Drop shadow: a pixel larger than the slot all round and shifted 2 px across it.
    g.fillRoundedRectangle (M - 1.0f, U + 2.0f, Ls + 2.0f, s, r + 1.0f);

    juce::ColourGradient slotFill (juce::Colour (0xff141210), 0.0f, U, juce::Colour (0xff181614), 0.0f, U + s, false);
    slotFill.addColour (0.45, juce::Colour (0xff0c0b09));
    g.setGradientFill (slotFill);
    g.fillRoundedRectangle (M, U, Ls, s, r);

    {
        juce::Path slot;
        slot.addRoundedRectangle (M, U, Ls, s, r);
        juce::Graphics::ScopedSaveState inside (g);
        // Clipping to the slot keeps the inner shade and glow inside its rounded ends.
        g.reduceClipRegion (slot);

        g.setGradientFill (juce::ColourGradient (juce::Colour (0xb3000000), 0.0f, U,
                                                 juce::Colours::transparentBlack, 0.0f, U + 0.45f * s, false));
        g.fillRect (M, U, Ls, s);

        // The glow fades from the active end to the middle; jmin picks the half's left edge: M
        // when in MS mode, the middle when synced.
        const float activeEnd = isSync ? N : M, middle = M + Ls / 2.0f;
        g.setGradientFill (juce::ColourGradient (juce::Colour (0x2e782803), activeEnd, 0.0f,
                                                 juce::Colour (0x00782803), middle, 0.0f, false));
        g.fillRect (juce::jmin (activeEnd, middle), U, Ls / 2.0f, s);
    }

    g.setColour (juce::Colour (0xff000000));
    strokeRoundedRectangle (g, M + 0.5f, U + 0.5f, Ls - 1.0f, s - 1.0f, r - 0.5f, 1.0f);
    g.setColour (juce::Colour (0x09ffffff));
    g.drawLine (M + r, U + 0.75f, N - r, U + 0.75f, 0.6f);

    // Lever.
    g.setColour (juce::Colour (0x66000000));
    // Lever shadow: a circle 1 px larger in radius, lowered 1.5 px.
    g.fillEllipse (Q - (P + 1.0f), Z + 1.5f - (P + 1.0f), 2.0f * (P + 1.0f), 2.0f * (P + 1.0f));

    const juce::Rectangle<float> lever (Q - P, Z - P, 2.0f * P, 2.0f * P);
    juce::ColourGradient leverFill (juce::Colour (0xfff0eeea), Q - 0.25f * P, Z - 0.28f * P,
                                    juce::Colour (0xffaeacaa), Q, Z, true);
    leverFill.addColour (0.45, juce::Colour (0xffdddbd6));
    leverFill.addColour (0.78, juce::Colour (0xffc8c6c0));
    g.setGradientFill (leverFill);
    g.fillEllipse (lever);

    {
        juce::Path leverShape;
        leverShape.addEllipse (lever);
        juce::Graphics::ScopedSaveState inside (g);
        // The gloss and the lower shade are clipped to the lever's circle.
        g.reduceClipRegion (leverShape);

        juce::ColourGradient gloss (juce::Colour (0x8cffffff), Q - 0.3f * P, Z - 0.32f * P,
                                    juce::Colour (0x00ffffff), Q - 0.1f * P, Z - 0.1f * P, true);
        gloss.addColour (0.4, juce::Colour (0x1effffff));
        g.setGradientFill (gloss);
        g.fillEllipse (lever);

        g.setGradientFill (juce::ColourGradient (juce::Colours::transparentBlack, 0.0f, Z + 0.4f * P,
                                                 juce::Colour (0x24000000), 0.0f, Z + P, false));
        g.fillRect (Q - P, Z, 2.0f * P, P);
    }

    g.setColour (juce::Colour (0x59000000));
    g.drawEllipse (lever, 1.0f);

    juce::Path arc;
    // A thin light arc across the upper part of the lever's rim.
    arc.addCentredArc (Q, Z, P - 0.5f, P - 0.5f, 0.0f,
                       1.1f * juce::MathConstants<float>::pi, 1.9f * juce::MathConstants<float>::pi, true);
    g.setColour (juce::Colour (0x4dffffff));
    g.strokePath (arc, juce::PathStrokeType (0.6f));

    // The MS LED sits before the slot start and is lit in MS mode; the SYNC LED sits past the slot
    // end N and is lit when synced.
    drawSwitchLed (g, M - K - J, Z, J, ! isSync);
    drawSwitchLed (g, N + K + J, Z, J, isSync);
}
