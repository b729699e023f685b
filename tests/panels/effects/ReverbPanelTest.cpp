/*
 * Tests for the reverb strip. Each test builds a ReverbPanel over a SpringReverb, drives it
 * through clicks, knob turns, menu ids and refreshFromEngine, then checks both the engine's atomic
 * fields and the panel's widgets. Engine state is always written first and read by a later
 * refresh, so the refresh is the only path from a loaded session into the widgets. The fixture
 * helpers set an enabled output filter the way a loaded file leaves it, and clear the filter's
 * snap and reset requests, so a single knob turn's requests can be seen on their own. The suite
 * covers layout, the collapsed summary, the ON switch, bands and CRASH, the tank knobs, the output
 * filter in MORPH, LP and HP with and without STEP detents, and the built-in rows.
 */
#include "dsp/SpringReverb.h"
#include "panels/effects/ReverbFactoryPreset.h"
#include "panels/effects/ReverbPanel.h"
#include "panels/effects/StripHelpers.h"
#include "panels/effects/StripTestSupport.h"
#include "support/ImageProbe.h"
#include "ui/DrawingHelpers.h"
#include "ui/SharedLookAndFeelTest.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <memory>

using namespace StripTestSupport;

namespace
{
    // The reverb strip as the editor sizes it at 100 %: the other half of the 1508-pixel content.
    constexpr int reverbWidth = 754;

    // The fixture owns the spring through a unique_ptr and hands the panel only the raw pointer.
    // The spring is therefore rebuilt for every test, and no state passes from one test to the
    // next.
    struct ReverbStrip : StripFixture<ReverbPanel>
    {
        void SetUp() override
        {
            // The base SetUp runs first, so whatever it prepares exists before the panel is built
            // and shown.
            StripFixture::SetUp();
            // The second argument is true, so the panel writes the ONE SPRING row into the fresh
            // spring and opens the filter; see AFirstSoundGetsOneSpringAndAnOpenFilter. Every test
            // below therefore starts from that row, with STEP on and MORPH selected.
            show (std::make_unique<ReverbPanel> (reverb.get(), true), reverbWidth);
        }

        // An enabled filter in the engine, as a session or preset file leaves it, read by a refresh.
        void engineFilter (bool highPass, float cutoff)
        {
            reverb->outFiltEnabled = true;
            reverb->outFiltHighPass = highPass;
            reverb->outFiltCutoff = cutoff;
            // The target is set equal to the cutoff, as the panel's own moves leave them (see
            // StepOffSweepsTheCutoffSmoothly). The refresh then reads a settled filter rather than
            // one part-way through a glide.
            reverb->outFiltCutoffTarget = cutoff;
            panel->refreshFromEngine();
        }

        void clearRequests()
        {
            // Clearing both flags before a turn lets a test tell whether that turn alone raised
            // them.
            reverb->outFiltSnap = false;
            reverb->outFiltReset = false;
        }

        juce::String readout() const { return panel->filterReadout.getText(); }

        std::unique_ptr<SpringReverb> reverb = std::make_unique<SpringReverb>();
    };
}

TEST_F (ReverbStrip, ExpandedLayout)
{
    // STEP is sized from its measured text plus 16 pixels and centred in the 90-pixel column that
    // starts at 546. If the text measured 30, the button would be 46 wide at x = 546 + 22 = 568.
    const int stepWidth = measureTextButtonWidth ("STEP") + 16;

    // An empty rectangle means the component gets no bounds in this layout, so MORPH, SEND 1 and
    // INIT take no space at this width.
    expectBounds ({
        { "ON", panel->onButton, { 6, 7, 80, 24 } },
        { "preset screen", panel->presetScreen, { 96, 7, 120, 24 } },
        { "previous", panel->prevPresetButton, { 222, 7, 18, 24 } },
        { "next", panel->nextPresetButton, { 240, 7, 18, 24 } },
        { "LOW", panel->lowButton, { 282, 36, 38, 18 } },
        { "MID", panel->midButton, { 322, 36, 38, 18 } },
        { "HIGH", panel->highButton, { 362, 36, 38, 18 } },
        { "CRASH", panel->crashButton, { 412, 36, 58, 18 } },
        { "DECAY", *panel->decayKnob, { 18, 64, 66, 98 } },
        { "TONE", *panel->toneKnob, { 108, 64, 66, 98 } },
        { "MIX", *panel->mixKnob, { 198, 64, 66, 98 } },
        { "WIDTH", *panel->widthKnob, { 288, 64, 66, 98 } },
        { "BOING", *panel->boingKnob, { 378, 64, 66, 98 } },
        { "DWELL", *panel->dwellKnob, { 468, 64, 66, 98 } },
        { "meter", panel->outputMeter, { 682, 78, 52, 84 } },
        { "filter caption", panel->filterCaption, { 531, 35, 160, 20 } },
        { "STEP", panel->stepButton, { 546 + (90 - stepWidth) / 2, 61, stepWidth, 20 } },
        { "filter knob", *panel->filterKnob, { 561, 86, 59, 59 } },
        { "filter readout", panel->filterReadout, { 546, 147, 90, 15 } },
        { "Q knob", *panel->qKnob, { 624, 115, 28, 28 } },
        { "Q caption", panel->qCaption, { 618, 95, 40, 20 } },
        { "Q readout", panel->qReadout, { 618, 147, 40, 15 } },
        { "MORPH", panel->morphButton, {} },
        { "SEND 1", panel->send1Button, {} },
        { "INIT", panel->initButton, {} },
    });

    EXPECT_EQ (panel->dividerArea, juce::Rectangle<int> (543, 64, 1, 98));
    EXPECT_EQ (panel->outputCaptionArea, juce::Rectangle<int> (682, 64, 52, 14));
    // The knob components are positioned by the strip, while each slider fills its knob from the
    // origin. The filter knob and the Q knob therefore carry no inner title or value rows.
    EXPECT_EQ (panel->filterKnob->slider.getBounds(), juce::Rectangle<int> (0, 0, 59, 59));
    EXPECT_EQ (panel->qKnob->slider.getBounds(), juce::Rectangle<int> (0, 0, 28, 28));
    // The filter knob's own value label stays hidden because filterReadout, under the knob, shows
    // the frequency instead.
    EXPECT_FALSE (panel->filterKnob->valueLabel.isVisible());
    // The Q knob's title is hidden because qCaption, above it, names it.
    EXPECT_FALSE (panel->qKnob->titleLabel.isVisible());
    EXPECT_EQ (panel->onButton.getComponentID(), "reverb_on");
    EXPECT_EQ (panel->presetScreen.getComponentID(), "preset_screen");
    EXPECT_EQ (panel->filterReadout.getComponentID(), "valueLabel");
    EXPECT_EQ (panel->qReadout.getComponentID(), "valueLabel");
    EXPECT_EQ (panel->decayKnob->slider.getComponentID(), "dots");
    EXPECT_EQ (panel->outputMeter.segmentHeight, 5.0f);

    // Renders the strip on a dark backdrop and stores the image under this name at scale 2.
    ImageProbe::save (ImageProbe::snapshot (*panel, juce::Colour (0xff111111)), "panels/effects/reverb-expanded", 2);

    // A 400-pixel strip: columns of (400 - 84 - 40) / 7 = 39, knobs no wider than the column less 12.
    panel->setBounds (0, 0, 400, expandedHeight);
    // The knob width is the 39-pixel column less 12, which is 27.
    EXPECT_EQ (panel->decayKnob->getWidth(), 27);
    // DWELL is the sixth knob, so five columns lie before it. Add the 6-pixel margin and (39 - 27)
    // / 2 = 6 for centring: 6 + 195 + 6 = 207.
    EXPECT_EQ (panel->dwellKnob->getX(), 6 + 5 * 39 + 6);
}

TEST_F (ReverbStrip, CollapsedShowsOnlyOn)
{
    expand (false);
    // childrenWithArea lists only the children that have a non-empty area, so ON must be the only
    // one left once the strip collapses.
    const auto shown = childrenWithArea (*panel);
    ASSERT_EQ (shown.size(), 1u);
    EXPECT_EQ (shown.front(), &panel->onButton);

    // The fixture's level feeds the collapsed level bar. At 0.3 the test expects 9 lit segments.
    level = 0.3f;
    EXPECT_EQ (litLevelBarSegments (render (*panel)), 9);
    ImageProbe::save (ImageProbe::snapshot (*panel, juce::Colour (0xff111111)), "panels/effects/reverb-collapsed", 2);
}

// The collapsed summary: decay, damping (1 - TONE) and wet level, each rounded to the nearest
// percent as the readouts round. Beside each row, what it would read otherwise.
TEST_F (ReverbStrip, CollapsedSummaryRoundsPercents)
{
    expand (false);
    // The separator is swapped for " | " so the expected strings stay readable.
    const auto summary = [this] { return panel->summaryText().replace (summarySeparator(), " | "); };
    EXPECT_EQ (summary(), juce::String ("DECAY 70% | DAMP 18% | WET 45%")) << "ONE SPRING when the window first opens";

    // One expected summary per built-in row, in table order. DAMP is 1 - TONE; for ONE SPRING, 1 -
    // 0.82 = 0.18 reads as 18%.
    const char* builtIn[] { "DECAY 62% | DAMP 25% | WET 45%", "DECAY 70% | DAMP 18% | WET 45%",
                            "DECAY 45% | DAMP 55% | WET 50%", "DECAY 35% | DAMP 65% | WET 35%",
                            "DECAY 80% | DAMP 30% | WET 55%" };

    for (int row = 0; row < 5; ++row)
    {
        // Menu ids 10 to 14 pick built-in rows 0 to 4.
        panel->handlePresetMenu (10 + row, {});
        EXPECT_EQ (summary(), juce::String (builtIn[row])) << panel->presetName;
    }

    // Turned on the knobs.
    const struct { double decay, tone, mix; const char* summary; } turned[] {
        { 0.996, 0.754, 0.246, "DECAY 100% | DAMP 25% | WET 25%" },   // truncated: 99%, 24%, 24%
        { 0.59, 0.41, 0.53, "DECAY 59% | DAMP 59% | WET 53%" },       // truncated in float (58.999996): 58%, 58%, 52%
        { 0.006, 0.994, 1.0, "DECAY 1% | DAMP 1% | WET 100%" },       // truncated: 0%, 0%
        { 0.754, 0.546, 0.454, "DECAY 75% | DAMP 45% | WET 45%" },    // rounded up: 76%, 46%, 46%
    };

    // Each case turns all three knobs and then reads the summary. DAMP is computed from the
    // engine's damping, so a TONE of 0.754 gives 0.246, which rounds to 25% where truncation would
    // give 24%.
    for (const auto& t : turned)
    {
        turnKnob (*panel->decayKnob, t.decay);
        turnKnob (*panel->toneKnob, t.tone);
        turnKnob (*panel->mixKnob, t.mix);
        EXPECT_EQ (summary(), juce::String (t.summary));
    }

    // On screen: 99.6 %, 24.6 % and 24.6 % read as 100 %, 25 % and 25 % do, and not as 99 %.
    const auto shownFor = [this] (float decay, float damping, float wet)
    {
        // The engine is written directly and rendered straight away, with no refreshFromEngine
        // call in between.
        reverb->setRoomSize (decay);
        reverb->setDamping (damping);
        reverb->wetLevel = wet;
        return render (*panel);
    };

    const auto shown = shownFor (0.996f, 0.246f, 0.246f);
    // Rounded values must paint exactly like the already-round ones, pixel for pixel.
    EXPECT_EQ (ImageProbe::differingPixels (shown, shownFor (1.0f, 0.25f, 0.25f)), 0);
    // A decay of 0.99 must paint differently, which shows that 0.996 was rounded up rather than
    // cut down.
    EXPECT_GT (ImageProbe::differingPixels (shown, shownFor (0.99f, 0.25f, 0.25f)), 0);
}

TEST_F (ReverbStrip, ExpandZoneAtTheRightEdge)
{
    // The shared helper checks the expand zone along the strip's right edge, collapsed and
    // expanded.
    checkExpandZone (*panel, reverbWidth, collapsedHeight, expandedHeight);
}

TEST_F (ReverbStrip, OnSwitchAndTimer)
{
    // The spring starts on (ONE SPRING), so one click switches it off.
    click (panel->onButton);
    EXPECT_FALSE (reverb->enabled.load());
    // Switched off, the whole strip is drawn at 40% alpha, not just the ON button.
    EXPECT_FLOAT_EQ (panel->getAlpha(), 0.4f);
    EXPECT_LE (brightestChannel (render (*panel)), 115) << "the whole strip, ON included, at 40 %";

    // A later state load with the spring on switches it back at the next refresh.
    reverb->enabled = true;
    // The refresh re-reads enabled and restores both the toggle and full alpha.
    panel->refreshFromEngine();
    EXPECT_TRUE (panel->onButton.getToggleState());
    EXPECT_FLOAT_EQ (panel->getAlpha(), 1.0f);

    level = 0.25f;
    reverb->send2 = true;
    // One timer tick copies the fixture level into both meter channels and mirrors the engine's
    // send2 flag into its button.
    panel->timerCallback();
    EXPECT_EQ (panel->outputMeter.levelLeft.load(), 0.25f);
    EXPECT_EQ (panel->outputMeter.levelRight.load(), 0.25f);
    EXPECT_TRUE (panel->send2Button.getToggleState());
    // Samples the pixel at x 2, half-way down the strip, and compares it to the expected colour
    // within a tolerance of 3 per channel.
    const auto bar = render (*panel).getPixelAt (2, expandedHeight / 2);
    EXPECT_TRUE (ImageProbe::near (bar, juce::Colour (0xffffc34b), 3)) << ImageProbe::hex (bar);
}

TEST_F (ReverbStrip, BandsAndCrashReachTheSpring)
{
    // Each click toggles one band. After these three, only LOW is left on.
    click (panel->lowButton);
    click (panel->midButton);
    click (panel->highButton);   // LOW alone: a low-pass at the low split
    EXPECT_TRUE (reverb->bandLow.load());
    EXPECT_FALSE (reverb->bandMid.load());
    EXPECT_FALSE (reverb->bandTop.load());
    // With LOW alone the engine uses only the low-pass, placed at lowBandHz, and the high-pass
    // stays off.
    EXPECT_FALSE (reverb->hpOn.load());
    EXPECT_TRUE (reverb->lpOn.load());
    EXPECT_EQ (reverb->lpFreq.load(), SpringReverb::lowBandHz);

    // Toggling LOW off leaves no band at all, and the test expects the input to be muted rather
    // than passed unfiltered.
    click (panel->lowButton);    // nothing selected: the input is silenced
    EXPECT_TRUE (reverb->inputMuted.load());

    // CRASH strikes the tank: a silent spring rings.
    reverb->prepare ({ 48000.0, 512, 2 });
    juce::AudioBuffer<float> buffer (2, 512);
    // Runs 20 blocks of silence and returns the largest magnitude found across both channels, so
    // any ringing after CRASH shows up.
    const auto peakOfBlocks = [&]
    {
        float peak = 0.0f;
        for (int i = 0; i < 20; ++i)
        {
            buffer.clear();
            reverb->process (juce::dsp::AudioBlock<float> (buffer));
            peak = juce::jmax (peak, buffer.getMagnitude (0, 512));
        }
        return peak;
    };

    // With no input the tank stays silent.
    EXPECT_EQ (peakOfBlocks(), 0.0f);
    click (panel->crashButton);
    // CRASH excites the tank on its own, so silent input still produces output above 0.01.
    EXPECT_GT (peakOfBlocks(), 0.01f);
}

TEST_F (ReverbStrip, TankKnobsAndRefresh)
{
    // TONE is inverted into damping: a TONE of 0.2 writes 0.8.
    turnKnob (*panel->toneKnob, 0.2);
    EXPECT_FLOAT_EQ (reverb->damping.load(), 0.8f);
    turnKnob (*panel->decayKnob, 0.4);
    EXPECT_FLOAT_EQ (reverb->roomSize.load(), 0.4f);
    turnKnob (*panel->mixKnob, 0.3);
    EXPECT_FLOAT_EQ (reverb->wetLevel.load(), 0.3f);
    turnKnob (*panel->widthKnob, 0.1);
    EXPECT_FLOAT_EQ (reverb->width.load(), 0.1f);
    turnKnob (*panel->dwellKnob, 0.95);
    EXPECT_FLOAT_EQ (reverb->tank.dwell.load(), 0.95f);

    // BOING writes the raw value to dispersion, but its label shows the value over the 0.9 top of
    // dispersion: 0.9 / 0.9 reads as "1.00".
    turnKnob (*panel->boingKnob, 0.9);
    EXPECT_EQ (panel->boingKnob->valueLabel.getText(), "1.00");
    EXPECT_FLOAT_EQ (reverb->dispersion.load(), 0.9f);

    // A refresh after a session load moves every knob and rewrites every readout.
    reverb->setRoomSize (0.11f);
    reverb->setDamping (0.3f);
    reverb->wetLevel = 0.22f;
    reverb->setWidth (0.33f);
    reverb->setDispersion (0.45f);
    reverb->tank.dwell = 0.55f;
    panel->refreshFromEngine();

    // Expected knob values and labels after the refresh. TONE shows 1 - 0.3 = 0.70, and BOING's
    // label shows 0.45 / 0.9 = 0.50 while its slider holds 0.45.
    const struct { KnobComponent& knob; double value; const char* text; } cases[] {
        { *panel->decayKnob, 0.11, "0.11" }, { *panel->toneKnob, 0.7, "0.70" }, { *panel->mixKnob, 0.22, "0.22" },
        { *panel->widthKnob, 0.33, "0.33" }, { *panel->boingKnob, 0.45, "0.50" }, { *panel->dwellKnob, 0.55, "0.55" },
    };

    for (const auto& c : cases)
    {
        EXPECT_NEAR (c.knob.slider.getValue(), c.value, 1.0e-6) << c.knob.titleLabel.getText();
        EXPECT_EQ (c.knob.valueLabel.getText(), juce::String (c.text)) << c.knob.titleLabel.getText();
    }

    // Values a knob cannot show are held at its ends, and a NaN never reaches it.
    reverb->setRoomSize (1.7f);
    reverb->wetLevel = std::numeric_limits<float>::quiet_NaN();
    panel->refreshFromEngine();
    EXPECT_EQ (panel->decayKnob->slider.getValue(), 1.0);
    EXPECT_TRUE (std::isfinite (panel->mixKnob->slider.getValue()));
}

//==============================================================================
TEST_F (ReverbStrip, FilterKnobInMorphMode)
{
    // In MORPH the knob runs from -1 to 1 in eighths, low-pass to the left and high-pass to the
    // right. Going left, eighth e picks point 8 - e, so -0.5 (4 eighths) gives 2.2k. Going right,
    // eighth e picks point e - 1, so 0.125 gives 50 Hz and 1.0 gives 8.1k.
    const struct { double x; const char* text; bool on; bool highPass; float cutoff; } stepped[] {
        { -0.5, "2.2k LP", true, false, 2200.0f },
        { -1.0, "50 Hz LP", true, false, 50.0f },
        { 1.0, "8.1k HP", true, true, 8100.0f },
        { 0.125, "50 Hz HP", true, true, 50.0f },
        { 0.02, "OPEN", false, true, 50.0f },   // open: the filter is off, its last settings stay
    };

    // Each turn must set the engine's enable, type, cutoff and cutoff target together, so the
    // readout and the engine agree.
    for (const auto& c : stepped)
    {
        turnKnob (*panel->filterKnob, c.x);
        EXPECT_EQ (readout(), juce::String (c.text)) << c.x;
        EXPECT_EQ (reverb->outFiltEnabled.load(), c.on) << c.x;
        EXPECT_EQ (reverb->outFiltHighPass.load(), c.highPass) << c.x;
        EXPECT_EQ (reverb->outFiltCutoff.load(), c.cutoff) << c.x;
        EXPECT_EQ (reverb->outFiltCutoffTarget.load(), c.cutoff) << c.x;
    }

    // Without detents the knob goes anywhere; the centre band stays open.
    click (panel->stepButton);
    EXPECT_FALSE (reverb->outFiltStepped.load()) << "STEP off while open";
    EXPECT_EQ (panel->filterKnob->slider.getInterval(), 0.0);

    turnKnob (*panel->filterKnob, -0.0625);   // 0.5 eighths rounds to even: 0
    EXPECT_EQ (readout(), "OPEN");
    // 0.07 is 0.56 eighths, which is past the open band. Travel up to the first eighth reads the
    // top point, 8100.
    turnKnob (*panel->filterKnob, -0.07);
    EXPECT_EQ (readout(), "8.1k LP");
    EXPECT_EQ (reverb->outFiltCutoff.load(), 8100.0f);
    // With STEP off the engine is told to glide to the new cutoff rather than jump to it.
    EXPECT_FALSE (reverb->outFiltStepped.load()) << "without detents the filter glides";

    // The knob is returned to open before STEP goes back on, so turning STEP on is shown not to
    // switch the filter on.
    turnKnob (*panel->filterKnob, 0.0);
    click (panel->stepButton);
    EXPECT_TRUE (reverb->outFiltStepped.load());
    EXPECT_FALSE (reverb->outFiltEnabled.load()) << "STEP never switches the filter on";
    EXPECT_EQ (panel->filterKnob->slider.getInterval(), 0.125);
}

// STEP off: the knob sweeps the cutoff logarithmically from 8.1k at the first eighth to 50 Hz at the
// end (low-pass left of centre, high-pass right in MORPH); a move only retargets the cutoff, and
// the filter starts afresh only when it comes on or changes type.
TEST_F (ReverbStrip, StepOffSweepsTheCutoffSmoothly)
{
    // ASSERT, because every move in the table assumes the smooth sweep.
    click (panel->stepButton);
    ASSERT_FALSE (panel->stepButton.getToggleState());

    // With STEP off the cutoff is 8100 * (50 / 8100)^f, where f = (|x| - 0.125) / 0.875. For x =
    // -0.3, f = 0.2, giving about 2928 Hz. For x = -0.5625, f = 0.5, giving the geometric mean of
    // about 636.4 Hz.
    const struct { double x; const char* text; bool on, highPass; float hz; bool fresh; } moves[] {
        { -0.3, "2.9k LP", true, false, 2928.0f, true },      // comes on
        { -0.31, "2.8k LP", true, false, 2762.6f, false },    // a hundredth further: another cutoff
        { -0.5625, "636 Hz LP", true, false, 636.4f, false },
        { -1.0, "50 Hz LP", true, false, 50.0f, false },
        { -0.125, "8.1k LP", true, false, 8100.0f, false },
        { 0.5625, "636 Hz HP", true, true, 636.4f, true },    // changes type
        { 0.999, "8.1k HP", true, true, 8053.0f, false },
        { 0.04, "OPEN", false, true, 8053.0f, false },        // off: nothing requested, nothing moved
        { 0.2, "77 Hz HP", true, true, 77.3f, true },         // on again
    };

    for (const auto& m : moves)
    {
        SCOPED_TRACE (m.x);
        // Requests are cleared before every move, so the snap and reset columns describe that move
        // alone.
        clearRequests();
        turnKnob (*panel->filterKnob, m.x);

        EXPECT_EQ (readout(), m.text);
        EXPECT_EQ (reverb->outFiltEnabled.load(), m.on);
        EXPECT_EQ (reverb->outFiltHighPass.load(), m.highPass);
        // A tolerance of 0.5 Hz covers float rounding in the log sweep.
        EXPECT_NEAR (reverb->outFiltCutoffTarget.load(), m.hz, 0.5f);
        EXPECT_EQ (reverb->outFiltCutoff.load(), reverb->outFiltCutoffTarget.load()) << "kept for sessions and files";
        EXPECT_FALSE (reverb->outFiltStepped.load()) << "the filter glides";
        // In the smooth sweep, snap and reset are raised together, only when the filter comes on
        // or changes type; a plain move just retargets. Compare
        // FilterRequestsStateResetOnlyWhenSwitchedOnOrTurned, where a stepped move snaps without a
        // reset.
        EXPECT_EQ (reverb->outFiltSnap.load(), m.fresh);
        EXPECT_EQ (reverb->outFiltReset.load(), m.fresh);
    }

    // Every step of the knob gives its own cutoff, always lower further left.
    float previous = 20000.0f;

    // Starts at 0.13, just past the first eighth, and walks left in hundredths. Each step must
    // give a strictly lower cutoff that never drops below 50 Hz.
    for (int i = 13; i <= 100; ++i)
    {
        turnKnob (*panel->filterKnob, -i / 100.0);
        const float hz = reverb->outFiltCutoffTarget.load();
        EXPECT_LT (hz, previous) << -i / 100.0;
        EXPECT_GE (hz, 50.0f);
        previous = hz;
    }

    // LP and HP modes sweep over the whole travel, open only at the far end.
    engineFilter (false, 700.0f);
    ASSERT_TRUE (panel->lowPassButton.getToggleState());

    // In LP mode the sweep runs from 50 Hz at -1 to 8.1k at 0.75, and travel beyond that is open.
    // The midpoint -0.125 gives the geometric mean, 636 Hz.
    const struct { double x; const char* text; } lowPass[] {
        { -1.0, "50 Hz LP" }, { -0.125, "636 Hz LP" }, { 0.75, "8.1k LP" }, { 0.9, "OPEN" },
    };

    for (const auto& m : lowPass)
    {
        turnKnob (*panel->filterKnob, m.x);
        EXPECT_EQ (readout(), m.text) << m.x;
    }

    engineFilter (true, 700.0f);
    ASSERT_TRUE (panel->highPassButton.getToggleState());

    // HP mirrors LP: 8.1k at 1, 50 Hz at -0.75, and open past -0.75 toward -1. The midpoint 0.125
    // gives 636 Hz.
    const struct { double x; const char* text; } highPass[] {
        { 1.0, "8.1k HP" }, { 0.125, "636 Hz HP" }, { -0.75, "50 Hz HP" }, { -0.9, "OPEN" },
    };

    for (const auto& m : highPass)
    {
        turnKnob (*panel->filterKnob, m.x);
        EXPECT_EQ (readout(), m.text) << m.x;
    }
}

TEST_F (ReverbStrip, FilterKnobInLowPassAndHighPassModes)
{
    // The engine filter is enabled, so the refresh leaves MORPH and selects LP.
    engineFilter (false, 2200.0f);
    EXPECT_TRUE (panel->lowPassButton.getToggleState());
    EXPECT_FALSE (panel->morphMode);

    turnKnob (*panel->filterKnob, 0.375);     // 2.5 eighths: point 6
    EXPECT_EQ (reverb->outFiltCutoff.load(), 4700.0f);
    EXPECT_EQ (readout(), "4.7k LP");
    turnKnob (*panel->filterKnob, 1.0);
    EXPECT_EQ (readout(), "OPEN");
    EXPECT_FALSE (reverb->outFiltEnabled.load());

    // Loading a high-pass switches the strip to HP, where the far left end of the knob is open.
    engineFilter (true, 1030.0f);
    EXPECT_TRUE (panel->highPassButton.getToggleState());
    turnKnob (*panel->filterKnob, -1.0);
    EXPECT_EQ (readout(), "OPEN");
    EXPECT_FALSE (reverb->outFiltEnabled.load());

    // STEP toggled in LP or HP gives the coarser detents of those modes.
    engineFilter (true, 1030.0f);
    // Toggling STEP off and on again re-applies detents for the current mode. In HP these are
    // quarters, and the 1030 Hz point reads as "1.0k".
    click (panel->stepButton);
    click (panel->stepButton);
    EXPECT_EQ (panel->filterKnob->slider.getInterval(), 0.25);
    EXPECT_EQ (readout(), "1.0k HP");

    // A filter switched off returns the column to MORPH and open.
    reverb->outFiltEnabled = false;
    panel->refreshFromEngine();
    EXPECT_TRUE (panel->morphButton.getToggleState());
    EXPECT_TRUE (panel->morphMode);
    EXPECT_EQ (panel->filterKnob->slider.getValue(), 0.0);
    EXPECT_EQ (readout(), "OPEN");
}

TEST_F (ReverbStrip, FilterRequestsStateResetOnlyWhenSwitchedOnOrTurned)
{
    // The knob starts centred and open, so the first turn switches the filter on.
    clearRequests();
    turnKnob (*panel->filterKnob, -0.5);
    EXPECT_TRUE (reverb->outFiltSnap.load());
    EXPECT_TRUE (reverb->outFiltReset.load()) << "off to on";

    clearRequests();
    // -0.25 is two eighths: the 4.7k low-pass. Only the cutoff changes, so the stepped filter
    // snaps to it without a state reset.
    turnKnob (*panel->filterKnob, -0.25);
    EXPECT_TRUE (reverb->outFiltSnap.load());
    EXPECT_FALSE (reverb->outFiltReset.load()) << "a new frequency only";

    clearRequests();
    // 0.25 gives the 120 Hz high-pass. A change of type asks for both a snap and a reset.
    turnKnob (*panel->filterKnob, 0.25);
    EXPECT_TRUE (reverb->outFiltSnap.load());
    EXPECT_TRUE (reverb->outFiltReset.load()) << "low-pass to high-pass";

    clearRequests();
    turnKnob (*panel->filterKnob, 0.0);
    EXPECT_FALSE (reverb->outFiltEnabled.load());
    EXPECT_FALSE (reverb->outFiltSnap.load()) << "switching off asks for nothing";
}

TEST_F (ReverbStrip, QKnob)
{
    // 10 is the top of Q; the value and its target are written together.
    turnKnob (*panel->qKnob, 10.0);
    EXPECT_EQ (reverb->outFiltResonance.load(), 10.0f);
    EXPECT_EQ (reverb->outFiltResonanceTarget.load(), 10.0f);
    EXPECT_EQ (panel->qReadout.getText(), "10.00");

    turnKnob (*panel->qKnob, 1.5);
    EXPECT_EQ (panel->qReadout.getText(), "1.50");
    // 1.5 sits at half the knob's travel, so the Q range is skewed rather than linear.
    EXPECT_NEAR (panel->qKnob->slider.valueToProportionOfLength (1.5), 0.5, 1.0e-9);

    reverb->outFiltResonance = 2.345f;
    panel->refreshFromEngine();
    // The readout shows two decimals, so 2.345 reads as "2.35" while the slider keeps 2.345.
    EXPECT_EQ (panel->qReadout.getText(), "2.35");
    EXPECT_NEAR (panel->qKnob->slider.getValue(), 2.345, 1.0e-6);

    reverb->outFiltResonance = std::numeric_limits<float>::infinity();
    panel->refreshFromEngine();
    // A non-finite resonance makes the readout show 0.71, the 0.707 value the first sound sets.
    EXPECT_EQ (panel->qReadout.getText(), "0.71");
}

TEST_F (ReverbStrip, EveryFilterPointSurvivesRefreshes)
{
    // Readout texts for the eight points, in the same order as ReverbOutputFilterSetting::points.
    const char* pointTexts[] { "50 Hz", "120 Hz", "330 Hz", "1.0k", "2.2k", "3.3k", "4.7k", "8.1k" };

    // Detents as a refresh leaves them (MORPH's eighths), the coarser LP/HP quarters, and none.
    for (const int detents : { 0, 1, 2 })
    {
        // Setting 0 leaves detents as the refresh sets them. Setting 1 toggles STEP off and on to
        // get the LP/HP quarters. Setting 2 turns STEP off before the load.
        SCOPED_TRACE ("detent setting " + std::to_string (detents));

        for (const bool highPass : { false, true })
            for (int k = 0; k < 8; ++k)
            {
                const float hz = ReverbOutputFilterSetting::points[(size_t) k];

                if (detents == 2 && panel->stepButton.getToggleState())
                    click (panel->stepButton);

                engineFilter (highPass, hz);

                if (detents == 1)
                {
                    click (panel->stepButton);
                    click (panel->stepButton);
                }

                // Three refreshes in a row must leave the point, type and STEP state exactly as
                // loaded, so repeated refreshes never drift the cutoff.
                for (int refresh = 0; refresh < 3; ++refresh)
                {
                    panel->refreshFromEngine();
                    EXPECT_TRUE (reverb->outFiltEnabled.load());
                    EXPECT_EQ (reverb->outFiltHighPass.load(), highPass);
                    EXPECT_EQ (reverb->outFiltCutoff.load(), hz) << hz << (highPass ? " HP" : " LP");
                    // A cutoff exactly on a point keeps STEP as the strip had it, and the engine's
                    // stepped flag follows the button.
                    EXPECT_EQ (reverb->outFiltStepped.load(), detents != 2) << "the engine follows STEP";
                    EXPECT_EQ (panel->stepButton.getToggleState(), detents != 2);
                }

                EXPECT_EQ (readout(), juce::String (pointTexts[k]) + (highPass ? " HP" : " LP"));
            }

        // STEP is put back on, so the next detent setting starts from the stepped state.
        if (! panel->stepButton.getToggleState())
            click (panel->stepButton);
    }

    // Beyond the outer points (a session written elsewhere) the nearest point is taken, and kept.
    const struct { float hz; bool highPass; float point; } beyond[] {
        { 20000.0f, false, 8100.0f }, { 38.0f, true, 50.0f }, { std::numeric_limits<float>::quiet_NaN(), false, 8100.0f },
    };

    for (const auto& c : beyond)
    {
        engineFilter (c.highPass, c.hz);
        EXPECT_EQ (reverb->outFiltCutoff.load(), c.point) << c.hz;
        panel->refreshFromEngine();
        panel->refreshFromEngine();
        EXPECT_EQ (reverb->outFiltCutoff.load(), c.point) << c.hz;
        EXPECT_TRUE (panel->stepButton.getToggleState()) << c.hz;
    }
}

// A cutoff between the points (a smooth sweep, a session, a preset file) is never moved by a
// refresh: the strip shows STEP off, the frequency itself, and the knob where the sweep gives it.
TEST_F (ReverbStrip, ACutoffBetweenPointsSurvivesRefreshes)
{
    // knob is the expected slider position. In LP mode, 700 Hz is f = ln(8100 / 700) / ln(8100 /
    // 50), about 0.481 of the way down. That gives x = 0.75 - 1.75 * 0.481, about -0.092.
    const struct { float hz; bool highPass; const char* text; double knob; } between[] {
        { 700.0f, false, "700 Hz LP", -0.092 },  { 560.0f, true, "560 Hz HP", 0.081 },
        { 2500.0f, false, "2.5k LP", 0.346 },    { 1234.5f, true, "1.2k HP", 0.353 },
        { 51.0f, false, "51 Hz LP", -0.993 },    { 8000.0f, true, "8.0k HP", 0.996 },
    };

    for (const auto& c : between)
    {
        SCOPED_TRACE (c.text);
        engineFilter (c.highPass, c.hz);

        for (int refresh = 0; refresh < 3; ++refresh)
        {
            // A cutoff off the points must come through each refresh unchanged, with the engine
            // kept gliding rather than stepped.
            panel->refreshFromEngine();
            EXPECT_EQ (reverb->outFiltCutoff.load(), c.hz);
            EXPECT_EQ (reverb->outFiltCutoffTarget.load(), c.hz);
            EXPECT_TRUE (reverb->outFiltEnabled.load());
            EXPECT_EQ (reverb->outFiltHighPass.load(), c.highPass);
            EXPECT_FALSE (reverb->outFiltStepped.load());
        }

        EXPECT_FALSE (panel->stepButton.getToggleState());
        EXPECT_EQ (panel->filterKnob->slider.getInterval(), 0.0);
        EXPECT_EQ (readout(), c.text);
        EXPECT_EQ (panel->filterKnob->valueLabel.getText(), c.text) << "the knob sits where it maps back to the cutoff";
        EXPECT_NEAR (panel->filterKnob->slider.getValue(), c.knob, 0.001);

        // Detents back on: the knob takes the nearest detent and the filter its point.
        click (panel->stepButton);
        EXPECT_TRUE (ReverbOutputFilterSetting::isPoint (reverb->outFiltCutoff.load())) << reverb->outFiltCutoff.load();
        EXPECT_TRUE (reverb->outFiltStepped.load());
    }
}

//==============================================================================
TEST_F (ReverbStrip, AFirstSoundGetsOneSpringAndAnOpenFilter)
{
    const auto& oneSpring = ReverbFactoryPreset::table()[1];
    ASSERT_STREQ (oneSpring.name, "ONE SPRING");

    // The spring is deliberately set up unlike the ONE SPRING row (off, filter on, Q 4), so every
    // value checked below must have been written by the constructor.
    SpringReverb spring;
    spring.enabled = false;
    spring.outFiltEnabled = true;
    spring.outFiltResonance = 4.0f;
    spring.outFiltResonanceTarget = 4.0f;

    // With true, building the strip writes row 1 into the spring, switches it on, opens the filter
    // and sets Q back to 0.707.
    ReverbPanel strip (&spring, true);
    EXPECT_TRUE (spring.enabled.load());
    EXPECT_FALSE (spring.outFiltEnabled.load());
    EXPECT_FLOAT_EQ (spring.outFiltResonance.load(), 0.707f);
    EXPECT_FLOAT_EQ (spring.outFiltResonanceTarget.load(), 0.707f);
    EXPECT_FLOAT_EQ (spring.roomSize.load(), 0.7f);
    EXPECT_FLOAT_EQ (spring.damping.load(), 1.0f - 0.82f);
    EXPECT_FLOAT_EQ (spring.wetLevel.load(), 0.45f);
    EXPECT_FLOAT_EQ (spring.width.load(), 0.65f);
    EXPECT_FLOAT_EQ (spring.dispersion.load(), 0.83f);
    EXPECT_FLOAT_EQ (spring.tank.dwell.load(), 0.3f);
    // Row 1 is current, but no name is set, so the screen still reads PRESET.
    EXPECT_EQ (strip.presetIndex, 1);
    EXPECT_EQ (strip.presetName, "");
    EXPECT_EQ (strip.presetScreen.getButtonText(), "PRESET");
    EXPECT_EQ (strip.toneKnob->valueLabel.getText(), "0.82");
    // BOING shows dispersion over 0.9: 0.83 / 0.9 reads as "0.92".
    EXPECT_EQ (strip.boingKnob->valueLabel.getText(), "0.92");
    EXPECT_EQ (strip.filterReadout.getText(), "OPEN");
    EXPECT_EQ (strip.qReadout.getText(), "0.71");
    EXPECT_TRUE (strip.morphButton.getToggleState());
    EXPECT_TRUE (strip.stepButton.getToggleState());
    EXPECT_EQ (strip.filterKnob->slider.getInterval(), 0.125);
}

TEST_F (ReverbStrip, BuildingWritesNothingIntoARestoredSpring)
{
    SpringReverb spring;
    spring.enabled = false;
    spring.setRoomSize (0.2f);
    spring.setDamping (0.6f);
    spring.wetLevel = 0.9f;
    spring.setDispersion (0.1f);
    spring.tank.dwell = 0.8f;
    spring.outFiltEnabled = true;
    spring.outFiltCutoff = 1030.0f;
    spring.outFiltResonance = 3.0f;
    spring.outFiltStepped = true;

    // With false, the constructor must leave every field of the restored spring untouched and
    // request no filter snap.
    ReverbPanel strip (&spring, false);

    EXPECT_FALSE (spring.enabled.load());
    EXPECT_EQ (spring.roomSize.load(), 0.2f);
    EXPECT_EQ (spring.damping.load(), 0.6f);
    EXPECT_EQ (spring.wetLevel.load(), 0.9f);
    EXPECT_EQ (spring.dispersion.load(), 0.1f);
    EXPECT_EQ (spring.tank.dwell.load(), 0.8f);
    EXPECT_TRUE (spring.outFiltEnabled.load());
    EXPECT_EQ (spring.outFiltCutoff.load(), 1030.0f);
    EXPECT_EQ (spring.outFiltResonance.load(), 3.0f);
    EXPECT_FALSE (spring.outFiltSnap.load());
    EXPECT_EQ (strip.presetIndex, -1) << "preset steps start from no preset";
    // BOING's double-click value is taken from the spring's current dispersion, here 0.1, rather
    // than from a fixed number.
    EXPECT_EQ (strip.boingKnob->slider.getDoubleClickReturnValue(), (double) 0.1f) << "BOING's default is the engine's";

    strip.refreshFromEngine();
    // After the refresh, the 1030 Hz low-pass reads "1.0k LP" and TONE shows 1 - 0.6.
    EXPECT_EQ (strip.filterReadout.getText(), "1.0k LP");
    EXPECT_EQ (strip.toneKnob->valueLabel.getText(), "0.40");
    EXPECT_FALSE (strip.onButton.getToggleState());
}

TEST_F (ReverbStrip, BuiltInRows)
{
    const auto& table = ReverbFactoryPreset::table();
    const char* names[] { "WATERHOUSE", "ONE SPRING", "BLACK ARK SPLASH", "TIGHT TANK", "CRASH READY" };

    for (int row = 0; row < ReverbFactoryPreset::numPresets; ++row)
    {
        const auto& p = table[(size_t) row];
        EXPECT_STREQ (p.name, names[row]);

        // quickPresetToEngine writes the row into the spring and quickPresetToKnobs moves the
        // knobs. Both run so that engine and widgets can be checked together.
        panel->quickPresetToEngine (row);
        panel->quickPresetToKnobs (row);
        EXPECT_FLOAT_EQ (reverb->roomSize.load(), p.decay) << p.name;
        EXPECT_FLOAT_EQ (reverb->damping.load(), 1.0f - p.tone) << p.name;
        EXPECT_FLOAT_EQ (reverb->wetLevel.load(), p.mix) << p.name;
        EXPECT_FLOAT_EQ (reverb->width.load(), p.width) << p.name;
        EXPECT_FLOAT_EQ (reverb->dispersion.load(), p.boing) << p.name;
        EXPECT_FLOAT_EQ (reverb->tank.dwell.load(), p.dwell) << p.name;
        EXPECT_EQ (panel->toneKnob->valueLabel.getText(), juce::String (p.tone, 2)) << "TONE shows the row's tone";
        EXPECT_EQ (panel->dwellKnob->slider.getValue(), (double) p.dwell);
    }

    // Rows outside the table, and the fields a row does not hold, change nothing.
    reverb->bandLow = true;
    reverb->enabled = false;
    // Out-of-range rows (-1, 5 and 1000) are ignored. The engine and knobs keep row 4, the last
    // one loaded in the loop above.
    for (const int row : { -1, 5, 1000 })
    {
        panel->quickPresetToEngine (row);
        panel->quickPresetToKnobs (row);
    }
    EXPECT_FLOAT_EQ (reverb->roomSize.load(), table[4].decay);
    EXPECT_FLOAT_EQ (panel->decayKnob->slider.getValue(), table[4].decay);

    // A row writes only the six tank settings, so the bands and the ON state set above survive.
    panel->quickPresetToEngine (2);
    EXPECT_FLOAT_EQ (reverb->roomSize.load(), 0.45f);
    EXPECT_TRUE (reverb->bandLow.load());
    EXPECT_FALSE (reverb->enabled.load());
}
