/*
 * Drawing and bookkeeping shared by the collapsible effect strips. It covers the collapsed strip's
 * twelve-segment level bar and summary line, the preset-screen chrome, the number formatting for
 * summaries, the expand toggle, and the wiring of preset arrows and knobs. A strip builds a
 * StripLook with stripLookNow on each tick and hands it to repaintStripChanges. That function
 * compares it with the look last shown, repaints only the regions that differ, and then stores it
 * as shown.
 */
#include "panels/effects/StripHelpers.h"

#include "panels/effects/StripLayout.h"
#include "ui/DrawingHelpers.h"
#include "ui/KnobComponent.h"
#include "ui/PresetScreen.h"
#include "ui/VUMeter.h"

#include <cmath>
#include <cstring>

namespace
{
    // The level is scaled by 2.5, clamped to 0..1 and spread over 12 segments: a level of 0.2
    // gives 0.5 and 6 segments, any level of 0.4 or more lights all 12, and NaN or infinity lights
    // none.
    int stripLevelSegments (float level) noexcept
    {
        if (! std::isfinite (level))
            return 0;

        return juce::roundToInt (juce::jmin (1.0f, juce::jmax (0.0f, 2.5f * level)) * 12.0f);
    }

    void drawStripLevelBar (juce::Graphics& g, int width, int height, int litSegments, double nowMs)
    {
        const auto w = (float) width, h = (float) height;

        g.setColour (juce::Colour (0xff030403));
        g.fillRoundedRectangle (w - 168.0f, h / 2.0f - 2.5f, 112.0f, 5.0f, 2.0f);

        // The lit segments pulse between 0.4 and 1.0 alpha, with a period of about 785 ms (2π /
        // 0.008).
        const auto pulse = (float) (0.7 + 0.3 * std::sin (0.008 * nowMs));

        for (int i = 0; i < 12; ++i)
        {
            const float f = (float) i / 12.0f;
            // Segment i takes its colour from i/12: only segment 11 passes 0.88, segments 9 and 10
            // pass 0.72, and segments 0 to 8 take the last colour.
            const auto rgb = f > 0.88f ? juce::Colour (0xd0, 0x60, 0x28)
                           : f > 0.72f ? juce::Colour (0xcc, 0x90, 0x20)
                                       : juce::Colour (0x3c, 0xb4, 0x3c);
            const float alpha = i < litSegments ? pulse : 0.25f;

            g.setColour (rgb.withAlpha ((juce::uint8) juce::roundToInt (alpha * 255.0f)));
            // Segments are 7 px wide on a 9 px pitch from w - 167, so the twelve of them span 106
            // px inside the 112 px background.
            g.fillRoundedRectangle (w - 167.0f + 9.0f * (float) i, h / 2.0f - 1.5f, 7.0f, 3.0f, 0.8f);
        }
    }
}

float readStripLevel (const std::function<float()>& getLevel)
{
    // An empty function or a non-finite reading both count as silence.
    const float level = getLevel ? getLevel() : 0.0f;
    return std::isfinite (level) ? level : 0.0f;
}

void drawStripChrome (juce::Graphics& g, juce::Component& strip, bool expanded, bool sendLit, juce::Colour statusColour)
{
    PresetScreenInfo info;
    info.expanded = expanded;
    info.active = sendLit;
    info.colour = statusColour;
    info.showBar = true;
    drawPresetScreen (g, strip, info);
    drawCollapseToggle (g, strip, info);
}

void drawCollapsedStrip (juce::Graphics& g, juce::Component& strip, float level, const juce::String& summary,
                         juce::Rectangle<int> summaryArea)
{
    drawStripLevelBar (g, strip.getWidth(), strip.getHeight(), stripLevelSegments (level),
                       juce::Time::getMillisecondCounterHiRes());

    g.setFont (monospacedFont (12.0f));
    g.setColour (juce::Colour (0xd9e8dcc8));
    g.drawText (summary, summaryArea, juce::Justification::centred, true);
}

StripLook stripLookNow (bool expanded, bool sendLit, float level, float first, float second, float third)
{
    StripLook look;
    look.expanded = expanded;
    look.sendLit = sendLit;
    look.litSegments = stripLevelSegments (level);
    look.summary = { first, second, third };
    return look;
}

void repaintStripChanges (juce::Component& strip, const StripLook& now, StripLook& shown, juce::Rectangle<int> summaryArea)
{
    const int w = strip.getWidth(), h = strip.getHeight();

    // A change of expanded is not repainted here; handleStripExpandPress repaints the whole strip
    // when it flips the flag.
    if (now.expanded == shown.expanded)
    {
        // Only the leftmost 6-pixel column is repainted for the send light.
        if (now.sendLit != shown.sendLit)
            strip.repaint (0, 0, 6, h);

        if (! now.expanded)
        {
            // Compared bit for bit, so a setting that is not a number repaints once, not on every tick.
            if (std::memcmp (now.summary.data(), shown.summary.data(), sizeof (now.summary)) != 0)
                strip.repaint (summaryArea);

            // While any segment is lit the bar is repainted every tick, because the pulse changes
            // even at a steady level. The rectangle is the bar's background from
            // drawStripLevelBar, grown by 1 px to cover the rounded edges.
            if (now.litSegments != shown.litSegments || now.litSegments > 0)
                strip.repaint (juce::Rectangle<float> ((float) w - 168.0f, (float) h / 2.0f - 2.5f, 112.0f, 5.0f)
                                   .getSmallestIntegerContainer().expanded (1));
        }
    }

    // The shown look is updated even when nothing was repainted, such as after a change of
    // expanded, so the next tick compares against the current face.
    shown = now;
}

void drawStripMeterCaption (juce::Graphics& g, juce::Rectangle<int> area, juce::Colour colour)
{
    auto font = monospacedFont (7.5f, juce::Font::bold);
    font.setExtraKerningFactor (0.14f);
    g.setFont (font);
    g.setColour (colour);
    g.drawText ("OUTPUT", area, juce::Justification::centred, false);
}

void drawStripInputFilterCaption (juce::Graphics& g, juce::Rectangle<int> area)
{
    g.setFont (monospacedFont (10.0f, juce::Font::bold));
    g.setColour (juce::Colour (0xbfaaaaaa));
    g.drawText ("INPUT FILTER", area, juce::Justification::centredRight, true);
}

int summaryNumber (float value) noexcept
{
    if (! std::isfinite (value))
        return 0;

    // Settings are small; the limit only keeps a stray value inside an int.
    return (int) juce::jlimit (-1.0e9f, 1.0e9f, value);
}

int summaryPercent (float fraction) noexcept
{
    if (! std::isfinite (fraction))
        return 0;

    // Rounded, as the knobs' readouts are: a float setting sits a hair off its decimal.
    return (int) std::lround (juce::jlimit (-1.0e7, 1.0e7, (double) fraction * 100.0));
}

juce::String summarySeparator()
{
    return juce::String (juce::CharPointer_UTF8 ("  \xe2\x80\xa2  "));
}

double finiteOr (double value, double fallback) noexcept
{
    return std::isfinite (value) ? value : fallback;
}

void handleStripExpandPress (juce::Component& strip, juce::Point<int> position, bool& expanded,
                             const std::function<void()>& onExpandToggled)
{
    if (! StripLayout::isInExpandZone (position, strip.getWidth(), strip.getHeight(), expanded))
        return;

    // A press outside the expand zone leaves the strip untouched. Inside it, the owner's callback
    // runs before the strip's own resized and repaint.
    expanded = ! expanded;

    if (onExpandToggled)
        onExpandToggled();

    strip.resized();
    strip.repaint();
}

void setUpPresetControls (juce::TextButton& screen, juce::TextButton& previous, juce::TextButton& next,
                          const char* screenTooltip, std::function<void()> showMenu, std::function<void (int)> step)
{
    screen.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff020604));
    screen.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff33dd77));
    screen.setComponentID ("preset_screen");
    screen.setTooltip (screenTooltip);
    // The screen fires on mouse down, so the menu opens on the press rather than on release.
    screen.setTriggeredOnMouseDown (true);
    screen.onClick = std::move (showMenu);
    screen.setVisible (true);

    for (auto* arrow : { &previous, &next })
    {
        arrow->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff0f0b05));
        arrow->setColour (juce::TextButton::textColourOffId, juce::Colour (0xffe8dcc8));
        arrow->setVisible (true);
    }

    previous.setTooltip ("Previous preset");
    next.setTooltip ("Next preset");
    // Each arrow captures its own copy of step: -1 for previous, +1 for next.
    previous.onClick = [step] { step (-1); };
    next.onClick = [step] { step (1); };
}

void feedStripMeter (VUMeter& meter, float level)
{
    // The one mono level feeds both channels of the meter.
    meter.levelLeft.exchange (level);
    meter.levelRight.exchange (level);
}

void showKnobValue (KnobComponent& knob, double value)
{
    // dontSendNotification keeps the action installed by setKnobAction from firing, so showing an
    // engine value does not write it back.
    knob.slider.setValue (value, juce::dontSendNotification);
    knob.updateValueLabel();
}

void addStripKnob (juce::Component& strip, KnobComponent& knob)
{
    // titleOnTop is set before resized so the knob's layout takes it into account.
    knob.titleOnTop = true;
    knob.resized();
    knob.setDotsStyle (juce::Colour (0xff74cc3e));
    strip.addAndMakeVisible (knob);
}

void setKnobAction (KnobComponent& knob, const char* tooltip, std::function<void (double)> action)
{
    knob.slider.setTooltip (tooltip);
    // The lambda holds knob by reference and reads the slider's current value, runs the action,
    // and then refreshes the label.
    knob.slider.onValueChange = [&knob, act = std::move (action)]
    {
        act (knob.slider.getValue());
        knob.updateValueLabel();
    };
}
