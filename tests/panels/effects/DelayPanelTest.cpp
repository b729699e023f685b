/*
 * Drives the delay strip the way a user would, against a real TapeDelay and TempoState, and reads
 * the results straight from the engine's atomics after each action. The DelayStrip fixture
 * prepares the engine at 44.1 kHz before building the panel at the editor's width. Its helpers
 * pick divisions, double-click TIME, type into its readout and tap tempo at given times. The tests
 * cover layout, collapsing, band switches, knob and refresh traffic in both directions, dimming,
 * the level bar and summary text. They also cover tap-tempo averaging, tempo-synced division
 * times, typed divisions and defaults, and, last, an impulse test that measures the synced echo
 * time sample by sample.
 */
#include "dsp/TapeDelay.h"
#include "panels/effects/DelayPanel.h"
#include "panels/effects/DelayTimeModeSwitch.h"
#include "panels/effects/StripHelpers.h"
#include "panels/effects/StripTestSupport.h"
#include "processor/TempoState.h"
#include "support/ImageProbe.h"
#include "ui/SharedLookAndFeelTest.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

using namespace StripTestSupport;

namespace
{
    // The delay strip as the editor sizes it at 100 %: half of the 1508-pixel content, less a gap.
    constexpr int delayWidth = 752;

    // Each test gets a fresh engine and tempo, and a panel shown at delayWidth in the expanded
    // layout.
    struct DelayStrip : StripFixture<DelayPanel>
    {
        void SetUp() override
        {
            StripFixture::SetUp();
            // The engine is prepared before the panel exists so that times turn into samples at
            // 44.1 kHz: 1000 ms becomes 44100 samples in KnobsWriteTheEngine.
            delay.prepare ({ 44100.0, 512, 2 });
            // The last argument false builds the panel without switching the echo on;
            // BuildingWritesNothingIntoARestoredEcho shows that true does switch it on.
            show (std::make_unique<DelayPanel> (&delay, &tempo, false), delayWidth);
        }

        void selectDivision (const juce::String& text)
        {
            // Assumes the division ids run from 1 in list order, so item index i has id i + 1. In
            // sync mode the TIME knob's value is that id, so turning the knob to it selects the
            // division.
            for (int id = 1; id <= panel->divisionBox.getNumItems(); ++id)
                if (panel->divisionBox.getItemText (id - 1) == text)
                {
                    turnKnob (*panel->timeKnob, id);
                    return;
                }

            // Reached only when no item's text matches, so a misspelt division fails the test
            // instead of passing silently.
            FAIL() << "no division " << text;
        }

        /** A double-click on the TIME dial, as the mouse delivers it. */
        void doubleClickTime()
        {
            auto& dial = panel->timeKnob->slider;
            const auto now = juce::Time::getCurrentTime();
            const auto at = dial.getLocalBounds().getCentre().toFloat();
            // Builds an event with a click count of two at the dial's centre and calls
            // mouseDoubleClick directly, so no real mouse or timing is needed.
            const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), at,
                                          juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f,
                                          0.0f, 0.0f, &dial, &dial, now, at, now, 2, false);
            dial.mouseDoubleClick (event);
        }

        /** Text typed into TIME's readout and committed with Return, as a user types it. */
        void typeTime (const juce::String& text)
        {
            auto& readout = panel->timeKnob->valueLabel;
            // Opens the readout's editor, replaces its text and commits with Return. The short
            // dispatch loop lets any queued follow-up run, and the final check that the editor has
            // closed proves the text was committed. A failed ASSERT here leaves only this helper,
            // not the test.
            readout.showEditor();
            auto* editor = readout.getCurrentTextEditor();
            ASSERT_NE (editor, nullptr);
            editor->setText (text, false);
            editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
            ASSERT_EQ (readout.getCurrentTextEditor(), nullptr);
        }

        // Passes each time explicitly, in milliseconds, so tap intervals are exact; the
        // argument-free tapTempo reads the clock instead.
        void tapAt (std::initializer_list<double> times)
        {
            for (auto t : times)
                panel->tapTempo (t);
        }

        TapeDelay delay;
        TempoState tempo;
    };
}

TEST_F (DelayStrip, ExpandedLayout)
{
    // An empty rectangle means the control is expected to have no bounds in this layout, that is,
    // hidden.
    expectBounds ({
        { "ON", panel->onButton, { 6, 7, 70, 24 } },
        { "preset screen", panel->presetScreen, { 86, 7, 120, 24 } },
        { "previous", panel->prevPresetButton, { 212, 7, 18, 24 } },
        { "next", panel->nextPresetButton, { 230, 7, 18, 24 } },
        { "TAP", panel->tapButton, { 12, 35, 34, 20 } },
        { "BPM", panel->bpmLabel, { 52, 34, 56, 22 } },
        { "LOW", panel->lowButton, { 344, 35, 38, 20 } },
        { "MID", panel->midButton, { 384, 35, 38, 20 } },
        { "HIGH", panel->highButton, { 424, 35, 38, 20 } },
        { "TAPE CHARACTER", panel->tapeCharacterButton, { 474, 35, 120, 20 } },
        { "TIME", *panel->timeKnob, { 96, 64, 66, 98 } },
        { "FEEDBACK", *panel->feedbackKnob, { 210, 64, 66, 98 } },
        { "WET", *panel->wetKnob, { 324, 64, 66, 98 } },
        { "TONE", *panel->toneKnob, { 438, 64, 66, 98 } },
        { "OUTPUT", *panel->outputKnob, { 552, 64, 66, 98 } },
        { "meter", panel->outputMeter, { 680, 78, 52, 84 } },
        { "switch", *panel->modeSwitch, { 32, 64, 29, 86 } },
        { "SEND 1", panel->send1Button, {} },
        { "division box", panel->divisionBox, {} },
        { "SAVE", panel->saveButton, {} },
    });

    EXPECT_EQ (panel->outputCaptionArea, juce::Rectangle<int> (680, 64, 52, 14));
    EXPECT_EQ (panel->outputMeter.segmentHeight, 5.0f);
    EXPECT_EQ (panel->presetScreen.getComponentID(), "preset_screen");
    EXPECT_EQ (panel->onButton.getComponentID(), "delay_on");
    EXPECT_EQ (panel->tapButton.getComponentID(), "delay_tap");
    EXPECT_EQ (panel->timeKnob->slider.getComponentID(), "dots");

    // The switch lies over the TIME knob's column where they meet, so it must be the later child.
    EXPECT_GT (panel->getIndexOfChildComponent (panel->modeSwitch.get()),
               panel->getIndexOfChildComponent (panel->timeKnob.get()));

    ImageProbe::save (ImageProbe::snapshot (*panel, juce::Colour (0xff111111)), "panels/effects/delay-expanded", 2);
}

TEST_F (DelayStrip, CollapsedShowsOnlyOnAndKeepsLayoutWhenTooSmall)
{
    expand (false);
    // After collapsing, only the ON button may still have a visible area.
    const auto shown = childrenWithArea (*panel);
    ASSERT_EQ (shown.size(), 1u);
    EXPECT_EQ (shown.front(), &panel->onButton);
    EXPECT_EQ (panel->onButton.getBounds(), juce::Rectangle<int> (6, 7, 70, 24));

    level = 0.2f;
    ImageProbe::save (ImageProbe::snapshot (*panel, juce::Colour (0xff111111)), "panels/effects/delay-collapsed", 2);

    // Too small to lay out: the children keep what they had.
    panel->setBounds (0, 0, 19, 170);
    EXPECT_EQ (panel->onButton.getBounds(), juce::Rectangle<int> (6, 7, 70, 24));
}

TEST_F (DelayStrip, ExpandZoneAtTheRightEdge)
{
    checkExpandZone (*panel, delayWidth, collapsedHeight, expandedHeight);
}

TEST_F (DelayStrip, BandSwitchesReachTheEngineThroughItsBandSettings)
{
    click (panel->midButton);   // LOW off, MID off, HIGH on: only the top band, a high-pass at the upper split

    EXPECT_FALSE (delay.bandLow.load());
    EXPECT_FALSE (delay.bandMid.load());
    EXPECT_TRUE (delay.bandTop.load());
    EXPECT_TRUE (delay.hpOn.load());
    // With only the top band on, the high-pass must sit exactly at the upper split, and the
    // low-pass is off.
    EXPECT_EQ (delay.hpFreq.load(), delay.bandSplitHigh.load());
    EXPECT_FALSE (delay.lpOn.load());

    click (panel->lowButton);   // LOW and HIGH: everything passes
    EXPECT_TRUE (delay.bandLow.load());
    EXPECT_FALSE (delay.hpOn.load());
    EXPECT_FALSE (delay.lpOn.load());
}

TEST_F (DelayStrip, KnobsWriteTheEngine)
{
    // The readout shows 50% for 0.5; 1.15 shows the knob accepts feedback above 100 %.
    turnKnob (*panel->feedbackKnob, 0.5);
    EXPECT_EQ (panel->feedbackKnob->valueLabel.getText(), "50%");
    turnKnob (*panel->feedbackKnob, 1.15);
    turnKnob (*panel->wetKnob, 0.25);
    turnKnob (*panel->toneKnob, 0.6);
    turnKnob (*panel->outputKnob, 0.5);
    turnKnob (*panel->timeKnob, 1000.0);

    EXPECT_FLOAT_EQ (delay.feedback.load(), 1.15f);
    EXPECT_FLOAT_EQ (delay.mix.load(), 0.25f);
    EXPECT_FLOAT_EQ (delay.damp.load(), 0.6f);
    EXPECT_FLOAT_EQ (delay.output.load(), 0.5f);
    EXPECT_FLOAT_EQ (delay.delayMs.load(), 1000.0f);
    // 1000 ms at the prepared 44.1 kHz is 1.0 × 44100 = 44100 samples.
    EXPECT_EQ (delay.delaySamples.load(), 44100) << "the time reaches the read head";

    // 500 ms sits in the middle of TIME's travel.
    EXPECT_NEAR (panel->timeKnob->slider.valueToProportionOfLength (500.0), 0.5, 1.0e-9);
}

TEST_F (DelayStrip, RefreshShowsTheEngine)
{
    delay.delayMs = 1500.0f;
    delay.feedback = 0.8f;
    delay.mix = 0.4f;
    delay.damp = 0.3f;
    delay.output = 0.9f;
    delay.bandLow = true;
    delay.bandTop = false;
    delay.send2 = true;
    delay.enabled = false;

    panel->refreshFromEngine();

    EXPECT_EQ (panel->timeKnob->slider.getValue(), 1000.0) << "the knob holds its range, the echo keeps 1500";
    EXPECT_EQ (delay.delayMs.load(), 1500.0f);
    EXPECT_EQ (panel->feedbackKnob->valueLabel.getText(), "80%");
    EXPECT_EQ (panel->wetKnob->valueLabel.getText(), "0.40");
    // The engine stores floats, so the expected value is the double form of 0.3f, making the
    // equality exact.
    EXPECT_EQ (panel->toneKnob->slider.getValue(), (double) 0.3f);
    EXPECT_EQ (panel->outputKnob->slider.getValue(), (double) 0.9f);
    EXPECT_TRUE (panel->lowButton.getToggleState());
    EXPECT_TRUE (panel->midButton.getToggleState());
    EXPECT_FALSE (panel->highButton.getToggleState());
    EXPECT_TRUE (panel->send2Button.getToggleState());
    EXPECT_FALSE (panel->onButton.getToggleState());
    // Disabling the echo dims the panel to 40 % opacity.
    EXPECT_FLOAT_EQ (panel->getAlpha(), 0.4f);

    // A stray value from elsewhere never reaches a knob as NaN.
    delay.feedback = std::numeric_limits<float>::quiet_NaN();
    panel->refreshFromEngine();
    EXPECT_TRUE (std::isfinite (panel->feedbackKnob->slider.getValue()));
}

TEST_F (DelayStrip, OnSwitchDimsTheWholeStrip)
{
    // Over the 0x11 background a strip at 40 % opacity cannot go beyond 0.4 x 255 + 0.6 x 17.
    const auto brightest = [this] { return brightestChannel (render (*panel)); };

    for (const bool shouldExpand : { false, true })
    {
        SCOPED_TRACE (shouldExpand ? "expanded" : "collapsed");
        expand (shouldExpand);
        delay.enabled = true;
        panel->refreshFromEngine();
        // Well above the 115 ceiling that dimming allows, so the two checks can tell the states
        // apart.
        EXPECT_GT (brightest(), 160);

        click (panel->onButton);
        EXPECT_FALSE (delay.enabled.load());
        EXPECT_FALSE (panel->onButton.getToggleState());
        EXPECT_FLOAT_EQ (panel->getAlpha(), 0.4f);
        // 0.4 × 255 + 0.6 × 17 = 112.2, so 115 leaves a small margin for rounding.
        EXPECT_LE (brightest(), 115) << "ON included";

        click (panel->onButton);
        EXPECT_TRUE (delay.enabled.load());
        EXPECT_FLOAT_EQ (panel->getAlpha(), 1.0f);
    }
}

TEST_F (DelayStrip, CollapsedLevelBarLightsWithTheLevel)
{
    expand (false);

    // Negative and NaN levels light nothing, and 3.0 lights no more than 0.4, so the count is held
    // between 0 and 12.
    const struct { float level; int lit; } cases[] {
        { 0.0f, 0 }, { 0.2f, 6 }, { 0.4f, 12 }, { 3.0f, 12 }, { -1.0f, 0 },
        { std::numeric_limits<float>::quiet_NaN(), 0 },
    };

    for (const auto& c : cases)
    {
        level = c.level;
        EXPECT_EQ (litLevelBarSegments (render (*panel)), c.lit) << "level " << c.level;
    }

    // No getter: level 0.
    panel->getMeterLevel = nullptr;
    // With the getter removed the bar must behave as at level 0 rather than dereference it.
    EXPECT_EQ (litLevelBarSegments (render (*panel)), 0);
}

// The collapsed summary rounds FB and WET to the nearest percent, as the FEEDBACK readout does, and
// shows whole milliseconds, as the TIME readout does. Beside each row, what it would read otherwise.
TEST_F (DelayStrip, CollapsedSummaryRoundsPercentsAndShowsWholeMilliseconds)
{
    expand (false);

    const struct { float ms, feedback, mix; const char* summary; } rows[] {
        { 374.6f, 0.996f, 0.246f, "TIME 374ms | FB 100% | WET 25%" },   // truncated: 99%, 24%; TIME rounded: 375ms
        { 214.0f, 0.59f, 0.53f, "TIME 214ms | FB 59% | WET 53%" },      // truncated in float (58.999996): 58%, 52%
        { 1000.0f, 1.15f, 0.006f, "TIME 1000ms | FB 115% | WET 1%" },   // truncated: WET 0%, and FB 114% in double
        { 500.0f, 0.754f, 0.454f, "TIME 500ms | FB 75% | WET 45%" },    // rounded up: 76%, 46%
    };

    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.summary);
        delay.delayMs = r.ms;
        delay.setFeedback (r.feedback);
        delay.mix = r.mix;
        panel->refreshFromEngine();

        const auto summary = panel->summaryText();
        // The separator is swapped for " | " so the expected rows can be written as plain text.
        EXPECT_EQ (summary.replace (summarySeparator(), " | "), juce::String (r.summary));
        // FB in the summary must match the FEEDBACK readout character for character.
        EXPECT_TRUE (summary.contains ("FB " + panel->feedbackKnob->valueLabel.getText())) << "as FEEDBACK reads";
    }

    // On screen: 374.6 ms, 99.6 % and 24.6 % read as 374 ms, 100 % and 25 % do, and not as 99 %.
    const auto shownFor = [this] (float ms, float feedback, float mix)
    {
        delay.delayMs = ms;
        delay.setFeedback (feedback);
        delay.mix = mix;
        return render (*panel);
    };

    const auto shown = shownFor (374.6f, 0.996f, 0.246f);
    // Zero differing pixels means 374.6 ms, 99.6 % and 24.6 % draw exactly like 374 ms, 100 % and
    // 25 %.
    EXPECT_EQ (ImageProbe::differingPixels (shown, shownFor (374.0f, 1.0f, 0.25f)), 0);
    EXPECT_GT (ImageProbe::differingPixels (shown, shownFor (374.0f, 0.99f, 0.25f)), 0);
}

TEST_F (DelayStrip, TimerFeedsTheMeterAndTheSendLight)
{
    level = 0.5f;
    delay.send1 = true;
    // Calls the timer callback directly so the meter and send light update without waiting for a
    // real timer.
    panel->timerCallback();

    EXPECT_EQ (panel->outputMeter.levelLeft.load(), 0.5f);
    EXPECT_EQ (panel->outputMeter.levelRight.load(), 0.5f);
    EXPECT_TRUE (panel->send1Button.getToggleState());

    // The lit status bar at the left edge.
    const auto image = render (*panel);
    // Samples the status bar at two pixels in from the left edge, at half the expanded height,
    // with a colour tolerance of 3.
    const auto bar = image.getPixelAt (2, expandedHeight / 2);
    EXPECT_TRUE (ImageProbe::near (bar, juce::Colour (0xfff2b635), 3)) << ImageProbe::hex (bar);
}

//==============================================================================
TEST_F (DelayStrip, TapTempo)
{
    // BPM is 60000 divided by the mean interval: 500 ms gives 120.0 and 2999.9 ms about 20.0007,
    // shown as 20.0. A gap of 3000 ms clears the intervals but keeps the last tempo, 60000 / 400 =
    // 150. Only the last four intervals count: from 400, 500, 600, 700 and 800 the mean of the
    // last four is 650, giving 92.3. Zero, backward and NaN intervals are dropped.
    const struct { const char* what; std::initializer_list<double> taps; const char* text; int intervals; } cases[] {
        { "one tap", { 1000.0 }, "-- BPM", 0 },
        { "500 ms", { 1000.0, 1500.0 }, "120.0 BPM", 1 },
        { "100 ms", { 1000.0, 1100.0 }, "600.0 BPM", 1 },
        { "2999.9 ms counts", { 1000.0, 3999.9 }, "20.0 BPM", 1 },
        { "3000 ms starts again, keeping the tempo", { 1000.0, 1400.0, 4400.0 }, "150.0 BPM", 0 },
        { "history gone after a restart", { 1000.0, 1400.0, 4400.0, 4900.0 }, "120.0 BPM", 1 },
        { "the last four intervals", { 1000.0, 1400.0, 1900.0, 2500.0, 3200.0, 4000.0 }, "92.3 BPM", 4 },
        { "a zero interval is ignored", { 1000.0, 1500.0, 1500.0 }, "120.0 BPM", 1 },
        { "so is a clock that went back", { 1000.0, 1500.0, 1400.0 }, "120.0 BPM", 1 },
        { "and a time that is no number", { 1000.0, 1500.0, std::numeric_limits<double>::quiet_NaN() }, "120.0 BPM", 1 },
    };

    for (const auto& c : cases)
    {
        // Resets the shared tempo between cases; with bpm 0 and no intervals the label reads "--
        // BPM" after a single tap.
        tempo.bpm = 0.0;
        tempo.lastTapMs = 0.0;
        tempo.tapIntervals.clear();
        tapAt (c.taps);

        EXPECT_EQ (panel->bpmLabel.getText(), juce::String (c.text)) << c.what;
        EXPECT_EQ (tempo.tapIntervals.size(), c.intervals) << c.what;
        EXPECT_TRUE (std::isfinite (tempo.bpm.load())) << c.what;
    }

    // A tap takes the clock itself.
    tempo.lastTapMs = 0.0;
    // Without an argument the tap reads the real clock, so the stored time moves away from 0.
    panel->tapTempo();
    EXPECT_GT (tempo.lastTapMs, 0.0);
}

TEST_F (DelayStrip, SyncedTimes)
{
    // Times follow from the quarter note, 60000 / bpm. At 120 BPM the quarter is 500 ms and a
    // dotted eighth is 250 × 1.5 = 375. The whole note would be 2000 ms and is held at 1000 ms. A
    // 1/32 triplet is 62.5 × 2/3 = 41.667, and at 140 BPM a dotted quarter is 428.571 × 1.5 =
    // 642.857.
    const struct { double bpm; const char* division; double ms; } cases[] {
        { 120.0, "1/8 D", 375.0 },
        { 120.0, "1/4", 500.0 },
        { 120.0, "1/1", 1000.0 },   // 2000 ms, held at the longest time
        { 120.0, "1/32 T", 41.667 },
        { 90.0, "1/8 D", 500.0 },
        { 140.0, "1/4 D", 642.857 },
    };

    panel->setSyncMode (true);

    for (const auto& c : cases)
    {
        tempo.bpm = c.bpm;
        selectDivision (c.division);

        EXPECT_NEAR (delay.delayMs.load(), c.ms, 0.001) << c.bpm << " " << c.division;
        EXPECT_EQ (panel->timeKnob->valueLabel.getText(), juce::String (c.division));
    }
}

// The echo time of each division at the two tempi the SYNC cases run at.
namespace
{
    // At 120 BPM a 1/16 triplet is 125 × 2/3 = 83.333 ms; at 90 BPM the quarter is 666.667 ms, a
    // dotted eighth 500 ms and a 1/16 triplet 111.111 ms.
    const struct { double bpm; double eighthDotted, quarter, sixteenthTriplet; } syncTempi[] {
        { 120.0, 375.0, 500.0, 83.333 },
        { 90.0, 500.0, 666.667, 111.111 },
    };
}

TEST_F (DelayStrip, DoubleClickOnTimeReturnsToItsDefaultInEitherMode)
{
    for (const auto& t : syncTempi)
    {
        SCOPED_TRACE (t.bpm);
        tempo.bpm = t.bpm;
        panel->setSyncMode (true);
        selectDivision ("1/4");
        ASSERT_NEAR (delay.delayMs.load(), t.quarter, 0.001);

        doubleClickTime();
        EXPECT_EQ (panel->timeKnob->valueLabel.getText(), "1/8 D");
        // Id 12 is the dotted eighth, the synced default; its time depends on the tempo, unlike
        // the fixed 375 ms of millisecond mode.
        EXPECT_EQ (panel->divisionBox.getSelectedId(), 12);
        EXPECT_NEAR (delay.delayMs.load(), t.eighthDotted, 0.001);

        // Back in milliseconds the default is 375 ms again, whatever the tempo.
        panel->setSyncMode (false);
        turnKnob (*panel->timeKnob, 800.0);
        doubleClickTime();
        EXPECT_EQ (delay.delayMs.load(), 375.0f);
        EXPECT_EQ (panel->timeKnob->valueLabel.getText(), "375 ms");
    }
}

TEST_F (DelayStrip, TypedDivisionTextsSelectTheDivisionInSync)
{
    for (const auto& t : syncTempi)
    {
        SCOPED_TRACE (t.bpm);
        tempo.bpm = t.bpm;
        panel->setSyncMode (true);

        // Case, spaces around the slash and a space before the suffix are all ignored; the readout
        // always shows the division's canonical text.
        const struct { const char* typed; const char* shown; double ms; } accepted[] {
            { "1/4", "1/4", t.quarter },
            { "1/16 T", "1/16 T", t.sixteenthTriplet },
            { "1/8 d", "1/8 D", t.eighthDotted },
            { "  1 / 4  ", "1/4", t.quarter },
            { "1/16t", "1/16 T", t.sixteenthTriplet },
        };

        for (const auto& a : accepted)
        {
            typeTime (a.typed);
            EXPECT_EQ (panel->timeKnob->valueLabel.getText(), a.shown) << a.typed;
            EXPECT_NEAR (delay.delayMs.load(), a.ms, 0.001) << a.typed;
        }

        // Anything that names no division is refused: the division and the echo stay.
        for (const char* refused : { "1", "8", "12", "375", "0.25", "1/5", "1/4 X", "quarter", "" })
        {
            typeTime (refused);
            EXPECT_EQ (panel->timeKnob->valueLabel.getText(), "1/16 T") << '"' << refused << '"';
            EXPECT_EQ (panel->divisionBox.getSelectedId(), 16) << '"' << refused << '"';
            EXPECT_NEAR (delay.delayMs.load(), t.sixteenthTriplet, 0.001) << '"' << refused << '"';
        }

        // In milliseconds a typed number is a time again.
        panel->setSyncMode (false);
        typeTime ("250");
        EXPECT_EQ (delay.delayMs.load(), 250.0f);
        EXPECT_EQ (panel->timeKnob->valueLabel.getText(), "250 ms");
    }
}

TEST_F (DelayStrip, SyncWithoutATempoKeepsTheTimeUntilTapped)
{
    delay.delayMs = 420.0f;
    // Calls the switch's callback directly, the same call a click on the switch produces.
    panel->modeSwitch->onChange (true);   // what a click on the switch reports

    EXPECT_TRUE (panel->syncOn);
    EXPECT_TRUE (panel->modeSwitch->isSync);
    EXPECT_EQ (delay.delayMs.load(), 420.0f);
    // With no tempo yet, sync shows the default division (knob value 12) but keeps the 420 ms
    // echo. Taps 500 ms apart then give 120 BPM, and the dotted eighth becomes 375 ms.
    EXPECT_EQ (panel->timeKnob->slider.getValue(), 12.0);
    EXPECT_EQ (panel->timeKnob->valueLabel.getText(), "1/8 D");
    EXPECT_EQ (panel->bpmLabel.getText(), "-- BPM");

    tapAt ({ 1000.0, 1500.0 });
    EXPECT_FLOAT_EQ (delay.delayMs.load(), 375.0f);
}

TEST_F (DelayStrip, BackToMillisecondsShowsTheSyncedTimeWithTheSkewRestored)
{
    tempo.bpm = 120.0;
    panel->setSyncMode (true);
    selectDivision ("1/4");
    panel->setSyncMode (false);

    auto& slider = panel->timeKnob->slider;
    // Back in millisecond mode TIME spans 1 to 1000 ms continuously, with the skew that puts 500
    // ms at the middle of its travel.
    EXPECT_EQ (slider.getMinimum(), 1.0);
    EXPECT_EQ (slider.getMaximum(), 1000.0);
    EXPECT_EQ (slider.getInterval(), 0.0);
    EXPECT_NEAR (slider.valueToProportionOfLength (500.0), 0.5, 1.0e-9);
    EXPECT_EQ (slider.getValue(), 500.0);
    EXPECT_EQ (panel->timeKnob->valueLabel.getText(), "500 ms");

    turnKnob (*panel->timeKnob, 1000.0);
    // A full second is shown in seconds with two decimals instead of as "1000 ms".
    EXPECT_EQ (panel->timeKnob->valueLabel.getText(), "1.00 s");
    EXPECT_EQ (delay.delayMs.load(), 1000.0f);

    // In milliseconds mode a new tempo changes no time.
    tempo.bpm = 90.0;
    panel->refreshTempoLabel();
    EXPECT_EQ (delay.delayMs.load(), 1000.0f);
    EXPECT_EQ (panel->bpmLabel.getText(), "90.0 BPM");
}

TEST_F (DelayStrip, TempoChangesReapplyTheDivision)
{
    tempo.bpm = 120.0;
    panel->setSyncMode (true);
    selectDivision ("1/4");

    // The editor's tempo flag: always re-applied.
    tempo.bpm = 100.0;
    panel->refreshTempoLabel();
    // At 100 BPM a quarter note is 60000 / 100 = 600 ms.
    EXPECT_FLOAT_EQ (delay.delayMs.load(), 600.0f);

    // The strip's own timer re-applies only when the shown tempo changes.
    delay.delayMs = 300.0f;
    // 100.04 displays as the same "100.0 BPM", so the timer sees no tempo change and leaves the
    // hand-set 300 ms alone.
    tempo.bpm = 100.04;
    panel->timerCallback();
    EXPECT_EQ (delay.delayMs.load(), 300.0f);

    tempo.bpm = 150.0;
    panel->timerCallback();
    EXPECT_EQ (panel->bpmLabel.getText(), "150.0 BPM");
    // The shown tempo changed, so the quarter is applied again: 60000 / 150 = 400 ms.
    EXPECT_FLOAT_EQ (delay.delayMs.load(), 400.0f);

    // A division chosen by a preset reader (with notification) applies at once in sync mode.
    panel->divisionBox.setSelectedId (8 + 3, juce::sendNotificationSync);   // "1/8"
    // An eighth at 150 BPM is 400 / 2 = 200 ms.
    EXPECT_FLOAT_EQ (delay.delayMs.load(), 200.0f);
    EXPECT_EQ (panel->timeKnob->valueLabel.getText(), "1/8");

    // While synced, a refresh keeps showing the division rather than a time.
    panel->refreshFromEngine();
    EXPECT_EQ (panel->timeKnob->valueLabel.getText(), "1/8");
}

TEST_F (DelayStrip, ModeSwitchLightsTheLedOfItsPosition)
{
    auto& modeSwitch = *panel->modeSwitch;
    // The LED sample points below assume these exact bounds, so the test stops if they differ.
    ASSERT_EQ (modeSwitch.getBounds(), juce::Rectangle<int> (32, 64, 29, 86));

    // In a 29 x 86 switch the MS LED sits at (14.5, 18.5), the SYNC LED at (14.5, 67.5).
    const auto ledReds = [&modeSwitch]
    {
        const auto image = ImageProbe::snapshot (modeSwitch, juce::Colour (0xff0a0a0a));
        return std::pair<int, int> (image.getPixelAt (14, 18).getRed(), image.getPixelAt (14, 67).getRed());
    };

    const auto ms = ledReds();
    EXPECT_GT (ms.first, 150);
    EXPECT_LT (ms.second, 60);

    // A press inside the switch flips it to SYNC; the LED reds must then swap.
    pressAt (modeSwitch, { 10, 40 });
    EXPECT_TRUE (panel->syncOn);
    const auto sync = ledReds();
    EXPECT_LT (sync.first, 60);
    EXPECT_GT (sync.second, 150);

    ImageProbe::save (ImageProbe::snapshot (modeSwitch, juce::Colour (0xff0a0a0a)), "panels/effects/delay-mode-switch-sync", 4);
}

//==============================================================================
TEST_F (DelayStrip, BuildingWritesNothingIntoARestoredEcho)
{
    // Stands for an engine restored from saved state before any panel exists; the fixture's engine
    // is not used.
    TapeDelay restored;
    restored.enabled = false;
    restored.delayMs = 812.0f;
    restored.bandLow = true;

    DelayPanel later (&restored, &tempo, false);
    EXPECT_FALSE (restored.enabled.load());
    EXPECT_EQ (restored.delayMs.load(), 812.0f);
    EXPECT_TRUE (restored.bandLow.load());

    // Passing true marks the first sound, which only switches the echo on.
    DelayPanel first (&restored, &tempo, true);
    EXPECT_TRUE (restored.enabled.load()) << "a first sound switches the echo on";
    EXPECT_EQ (restored.delayMs.load(), 812.0f) << "and writes nothing else";
}

TEST_F (DelayStrip, SyncedQuarterNoteEchoesExactlyHalfASecondLater)
{
    // 480-sample blocks at 48 kHz give 100 blocks a second. Wow and flutter are zeroed so the read
    // head does not move and the echo lands on an exact sample.
    constexpr double rate = 48000.0;
    constexpr int blockSize = 480;

    TapeDelay echo;
    echo.wowDepth = 0.0f;
    echo.flutterDepth = 0.0f;
    echo.prepare ({ rate, (juce::uint32) blockSize, 2 });

    DelayPanel strip (&echo, &tempo, true);
    // Zero feedback leaves a single echo, so the first non-zero sample and the peak both belong to
    // it.
    turnKnob (*strip.feedbackKnob, 0.0);
    tempo.bpm = 120.0;
    strip.setSyncMode (true);
    turnKnob (*strip.timeKnob, 8.0);   // "1/4"
    ASSERT_EQ (strip.timeKnob->valueLabel.getText(), "1/4");
    // A quarter note at 120 BPM is 500 ms, and 0.5 × 48000 = 24000 samples.
    ASSERT_EQ (echo.delaySamples.load(), 24000);

    juce::AudioBuffer<float> buffer (2, blockSize);
    // The block is written into the delay's input and then cleared before processing, so the
    // impulse reaches the output only through the echo.
    const auto run = [&] (bool impulse)
    {
        buffer.clear();
        if (impulse)
            buffer.setSample (0, 0, 1.0f);

        juce::dsp::AudioBlock<float> block (buffer);
        echo.addToInput (block, 1.0f);
        buffer.clear();
        echo.process (block);
    };

    // Two seconds of silence: the read head glides from the old time onto the new one.
    for (int i = 0; i < (int) (2.0 * rate) / blockSize; ++i)
        run (false);

    std::vector<float> out;
    // 60 blocks hold 28800 samples, enough to contain the echo at 24000 with room after it.
    for (int i = 0; i < 60; ++i)
    {
        run (i == 0);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
    }

    const auto firstSound = std::find_if (out.begin(), out.end(), [] (float x) { return x != 0.0f; });
    ASSERT_NE (firstSound, out.end());
    // The impulse went in at sample 0 of the first recorded block, so the index of the first sound
    // is the echo time in samples.
    EXPECT_EQ (firstSound - out.begin(), 24000);

    const auto peak = std::max_element (out.begin(), out.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); });
    EXPECT_EQ (peak - out.begin(), 24002) << "the head low-pass delays the peak";
}
