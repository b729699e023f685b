/*
 * Tests how the delay strip's presets drive a TapeDelay. They cover the twelve built-in rows (menu
 * ids 800 to 811, also reached by the step buttons), INIT at id 3, writing .vxdelay files, and
 * reading them back two ways: the quick menu load and the load dialog. They also cover deleting
 * saved files after an alert. The fixture prepares the engine, shows a DelayPanel over it and a
 * TempoState, and hands tests helpers that write preset files into the presets folder. Each test
 * drives the panel as a user would, then checks both the engine's atomics and what the strip's
 * knobs, buttons and labels show.
 */
#include "dsp/TapeDelay.h"
#include "panels/effects/DelayFactoryPreset.h"
#include "panels/effects/DelayPanel.h"
#include "panels/effects/DelayPresetFile.h"
#include "panels/effects/StripHelpers.h"
#include "panels/effects/StripTestSupport.h"
#include "processor/TempoState.h"
#include "support/ImageProbe.h"
#include "support/SignalMeasure.h"
#include "ui/PresetFiles.h"
#include "ui/PresetMenu.h"
#include "ui/PresetTestSupport.h"
#include "ui/PresetsFolder.h"

#include <gtest/gtest.h>
#include <cmath>
#include <set>

using namespace StripTestSupport;
using namespace PresetTestSupport;

namespace
{
    // The same width the editor lays the delay strip out at in the editor tests, so layout matches
    // the real window.
    constexpr int delayWidth = 752;

    // The 23 settings of a DelayPreset file, in file order.
    const char* const delayAttributes[] { "delayMs", "feedback", "mix", "damp", "output", "division", "hpFreq", "hpOn",
                                          "sandHOn", "sandHRate", "sandHDepth", "bandLow", "bandMid", "bandTop",
                                          "send1", "send2", "enabled", "wowRate", "wowDepth", "flutterRate",
                                          "flutterDepth", "saturation", "tapeLPFreq" };

    // The echo's settings a file stores, other than the division.
    using FloatField = std::atomic<float> TapeDelay::*;
    using FlagField = std::atomic<bool> TapeDelay::*;

    // Fourteen float settings; with the eight flags below and the division they make up the 23
    // attributes. As member pointers they let the round-trip test snapshot and compare every
    // stored setting in a loop.
    const FloatField storedNumbers[] { &TapeDelay::delayMs, &TapeDelay::feedback, &TapeDelay::mix, &TapeDelay::damp,
                                       &TapeDelay::output, &TapeDelay::hpFreq, &TapeDelay::sandHRate,
                                       &TapeDelay::sandHDepth, &TapeDelay::wowRate, &TapeDelay::wowDepth,
                                       &TapeDelay::flutterRate, &TapeDelay::flutterDepth, &TapeDelay::saturation,
                                       &TapeDelay::tapeLPFreq };
    // Eight flags: the high-pass switch, sample-and-hold switch, three band switches, both sends
    // and ON.
    const FlagField storedFlags[] { &TapeDelay::hpOn, &TapeDelay::sandHOn, &TapeDelay::bandLow, &TapeDelay::bandMid,
                                    &TapeDelay::bandTop, &TapeDelay::send1, &TapeDelay::send2, &TapeDelay::enabled };

    // Each test gets a fresh engine and tempo, a panel built over them, and its own home, so saved
    // files never leak between tests.
    struct DelayPresets : StripFixture<DelayPanel>
    {
        // The base set-up runs first. The engine is then prepared at 44.1 kHz, 512-sample blocks,
        // stereo, before the panel is built pointing at it.
        void SetUp() override
        {
            StripFixture::SetUp();
            delay.prepare ({ 44100.0, 512, 2 });
            show (std::make_unique<DelayPanel> (&delay, &tempo, false), delayWidth);
        }

        // Writes a delay-format file holding the given attribute text and returns it. Some tests
        // call it only for the file it leaves behind for the menu to list.
        juce::File delayFile (const juce::String& name, const juce::String& attributes)
        {
            return presetFile (PresetFormat::delay, name, attributes);
        }

        // The two reading paths differ: fromMenu true reads only the main settings with its own
        // defaults; false is the load dialog, which reads every setting.
        void quickLoad (const juce::File& file) { loadPreset (*panel, PresetFormat::delay, file, true); }
        void load (const juce::File& file, bool fromMenu) { loadPreset (*panel, PresetFormat::delay, file, fromMenu); }

        double knob (const std::unique_ptr<KnobComponent>& k) const { return k->slider.getValue(); }

        /** The echo as loaded, switched on and fully audible, rendered from noise: every sample a number. */
        bool rendersFinite()
        {
            // Forcing ON, full wet and full output makes the render carry the echo at full level,
            // so a preset that muted or bypassed the engine cannot pass by silence.
            delay.enabled = true;
            delay.mix = 1.0f;
            delay.output = 1.0f;

            return rendersFiniteFromNoise ([this] (const juce::AudioBuffer<float>& noise, juce::AudioBuffer<float>& out)
            {
                // The noise is fed in through the engine's input path and the output buffer is
                // processed in place, the way the processor routes the echo.
                delay.addToInput (juce::dsp::AudioBlock<const float> (noise), 1.0f);
                juce::dsp::AudioBlock<float> block (out);
                delay.process (block);
            });
        }

        ScopedTemporaryHome home;
        TapeDelay delay;
        TempoState tempo;
    };

    /** Every setting the readers clamp, inside its range. */
    void expectInRange (const TapeDelay& d, const DelayPanel& panel)
    {
        // The clamp limits the readers apply to each float. TIME's engine range tops out at 2000
        // ms even though the knob stops at 1000.
        const struct { const char* name; float value, lo, hi; } fields[] {
            { "delayMs", d.delayMs, 1.0f, 2000.0f }, { "feedback", d.feedback, 0.0f, 1.15f },
            { "mix", d.mix, 0.0f, 1.0f }, { "damp", d.damp, 0.0f, 1.0f }, { "output", d.output, 0.0f, 1.0f },
            { "hpFreq", d.hpFreq, 20.0f, 20000.0f }, { "sandHRate", d.sandHRate, 0.1f, 20.0f },
            { "sandHDepth", d.sandHDepth, 0.0f, 500.0f }, { "wowRate", d.wowRate, 0.0f, 3.0f },
            { "wowDepth", d.wowDepth, 0.0f, 2.0f }, { "flutterRate", d.flutterRate, 0.0f, 15.0f },
            { "flutterDepth", d.flutterDepth, 0.0f, 0.5f }, { "saturation", d.saturation, 0.0f, 4.0f },
            { "tapeLPFreq", d.tapeLPFreq, 1000.0f, 20000.0f },
        };

        for (const auto& f : fields)
        {
            // The finiteness check names a NaN or infinity by field, before the range checks
            // report it less clearly.
            EXPECT_TRUE (std::isfinite (f.value)) << f.name;
            EXPECT_GE (f.value, f.lo) << f.name;
            EXPECT_LE (f.value, f.hi) << f.name;
        }

        // Division ids run from 1 to 19; out-of-range file values clamp to these ends.
        EXPECT_GE (panel.divisionBox.getSelectedId(), 1);
        EXPECT_LE (panel.divisionBox.getSelectedId(), 19);

        // Only finiteness is checked for the knobs, since their ranges may be narrower than the
        // engine's.
        for (const auto* k : { panel.timeKnob.get(), panel.feedbackKnob.get(), panel.wetKnob.get(), panel.toneKnob.get(),
                               panel.outputKnob.get() })
            EXPECT_TRUE (std::isfinite (k->slider.getValue())) << k->titleLabel.getText();
    }
}

//==============================================================================
TEST_F (DelayPresets, TwelveBuiltInRows)
{
    // What the strip shows for each row: FEEDBACK and WET readouts and the collapsed summary's percents.
    const struct { const char* name; float ms, fb, mix, damp, out; const char* fbText; const char* wetText; const char* summary; } rows[] {
        { "SLAPBACK", 110, 0.18f, 0.45f, 0.15f, 1, "18%", "0.45", "TIME 110ms | FB 18% | WET 45%" },
        { "1/8 DUB", 214, 0.45f, 0.5f, 0.4f, 1, "45%", "0.50", "TIME 214ms | FB 45% | WET 50%" },
        { "DOTTED 1/8", 321, 0.5f, 0.5f, 0.45f, 1, "50%", "0.50", "TIME 321ms | FB 50% | WET 50%" },
        { "1/4 ECHO", 428, 0.55f, 0.5f, 0.55f, 1, "55%", "0.50", "TIME 428ms | FB 55% | WET 50%" },
        { "DUB THROW", 440, 0.9f, 0.6f, 0.65f, 1, "90%", "0.60", "TIME 440ms | FB 90% | WET 60%" },
        { "SPACE DUB", 375, 0.62f, 0.55f, 0.6f, 1, "62%", "0.55", "TIME 375ms | FB 62% | WET 55%" },
        { "TAPE SLAP", 95, 0.22f, 0.4f, 0.55f, 1, "22%", "0.40", "TIME 95ms | FB 22% | WET 40%" },
        { "ROCKERS 1/4", 500, 0.58f, 0.55f, 0.5f, 1, "58%", "0.55", "TIME 500ms | FB 58% | WET 55%" },
        { "STEPPERS THROW", 600, 0.95f, 0.62f, 0.7f, 1, "95%", "0.62", "TIME 600ms | FB 95% | WET 62%" },
        { "PING TRIPLET", 160, 0.4f, 0.45f, 0.2f, 1, "40%", "0.45", "TIME 160ms | FB 40% | WET 45%" },
        { "WASH (LONG)", 750, 0.7f, 0.5f, 0.8f, 0.9f, "70%", "0.50", "TIME 750ms | FB 70% | WET 50%" },
        { "SIREN TAIL", 333, 0.66f, 0.58f, 0.6f, 1, "66%", "0.58", "TIME 333ms | FB 66% | WET 58%" },
    };

    // Settings no built-in row touches.
    delay.bandLow = true;
    // These four are set to non-default values and checked after all twelve rows, proving the rows
    // leave them alone.
    delay.wowRate = 2.5f;
    delay.sandHOn = true;
    delay.enabled = false;

    // The menu has six fixed lines before the twelve rows.
    const auto menu = describe (panel->presetMenu ({}));
    ASSERT_EQ (menu.size(), 6u + 12u);

    for (int i = 0; i < 12; ++i)
    {
        const auto& r = rows[i];
        SCOPED_TRACE (r.name);
        // Row i sits at id 800 + i; the two leading spaces mean the item is unticked.
        EXPECT_EQ (menu[6 + (size_t) i], "  " + std::to_string (800 + i) + " " + r.name) << "none ticked";

        // Choosing a row id loads it directly, with no file list needed.
        panel->handlePresetMenu (800 + i, {});
        EXPECT_EQ (panel->presetIndex, i);
        EXPECT_EQ (panel->presetName, r.name);
        // Even the longest row name, "STEPPERS THROW", fits the screen without the ".." truncation
        // file names get.
        EXPECT_EQ (panel->presetScreen.getButtonText(), r.name) << "shown whole";
        EXPECT_EQ (delay.delayMs.load(), r.ms);
        EXPECT_EQ (delay.feedback.load(), r.fb);
        EXPECT_EQ (delay.mix.load(), r.mix);
        EXPECT_EQ (delay.damp.load(), r.damp);
        EXPECT_EQ (delay.output.load(), r.out);
        // TIME, FEEDBACK and OUTPUT hold the engine's values exactly; WET is checked by its
        // readout only.
        EXPECT_EQ (knob (panel->timeKnob), (double) r.ms);
        EXPECT_EQ (knob (panel->feedbackKnob), (double) r.fb);
        EXPECT_EQ (knob (panel->outputKnob), (double) r.out);
        EXPECT_EQ (panel->feedbackKnob->valueLabel.getText(), r.fbText);
        EXPECT_EQ (panel->wetKnob->valueLabel.getText(), r.wetText);
        // The summary's separator is swapped for " | " so the expected strings stay readable.
        EXPECT_EQ (panel->summaryText().replace (summarySeparator(), " | "), r.summary);

        // The editor's refresh reads the engine's float back: the texts stand.
        panel->refreshFromEngine();
        // Re-reading the stored floats must round to the same readouts; for example, 0.18f must
        // still show "18%".
        EXPECT_EQ (panel->feedbackKnob->valueLabel.getText(), r.fbText) << "after a refresh";
        EXPECT_EQ (panel->wetKnob->valueLabel.getText(), r.wetText) << "after a refresh";
    }

    EXPECT_TRUE (delay.bandLow.load());
    EXPECT_EQ (delay.wowRate.load(), 2.5f);
    EXPECT_TRUE (delay.sandHOn.load());
    EXPECT_FALSE (delay.enabled.load());
}

TEST_F (DelayPresets, StepsWalkTheBuiltInRowsRound)
{
    // A fresh strip (index -1) steps as if on row 0: next gives row 1, previous wraps to row 11.
    // Both ends wrap round.
    const struct { const char* what; int from, delta; const char* name; } steps[] {
        { "next from a fresh strip", -1, 1, "1/8 DUB" },
        { "previous from a fresh strip", -1, -1, "SIREN TAIL" },
        { "next from the last row", 11, 1, "SLAPBACK" },
        { "previous from the first row", 0, -1, "SIREN TAIL" },
        { "next from row 4", 4, 1, "SPACE DUB" },
    };

    for (const auto& s : steps)
    {
        // The index is set directly so each step starts from a known row without loading it.
        panel->presetIndex = s.from;
        click (s.delta > 0 ? static_cast<juce::Button&> (panel->nextPresetButton) : panel->prevPresetButton);
        EXPECT_EQ (panel->presetName, s.name) << s.what;
    }

    // Files and INIT leave the row where it was.
    panel->handlePresetMenu (3, {});
    // The last step left the index at 5. INIT, a quick load and a dialog read all keep it, so next
    // goes on to row 6, TAPE SLAP.
    quickLoad (delayFile ("any", "delayMs=\"200\""));
    panel->readPresetFile (delayFile ("other", "delayMs=\"300\""));
    EXPECT_EQ (panel->presetIndex, 5);
    click (panel->nextPresetButton);
    EXPECT_EQ (panel->presetName, "TAPE SLAP");
}

// INIT resets the echo's main settings, sample-and-hold, saturation, ON and the bands. It keeps
// wow, flutter and the current row, and in sync mode keeps SYNC.
TEST_F (DelayPresets, InitRestoresTheEchoAndKeepsWowSyncAndRow)
{
    delay.delayMs = 900.0f;
    delay.setFeedback (1.1f);
    delay.mix = 0.2f;
    delay.sandHOn = true;
    delay.sandHRate = 7.0f;
    delay.sandHDepth = 300.0f;
    delay.wowRate = 2.0f;
    delay.flutterDepth = 0.3f;
    delay.saturation = 3.0f;
    delay.enabled = false;
    delay.bandLow = true;
    delay.bandTop = false;
    // Applies the band switches to the engine, so INIT has non-default bands to restore.
    delay.setBands();
    // Brings the strip up to date with the altered engine; otherwise the control checks could pass
    // without INIT touching them.
    panel->refreshFromEngine();
    panel->presetIndex = 5;
    panel->handlePresetMenu (3, {});   // "Reset to Default (INIT)"

    // INIT's echo: 375 ms, 31% feedback, full wet, sample-and-hold off at rate 0.1 and depth 0,
    // saturation 1.5, and ON.
    EXPECT_EQ (delay.delayMs.load(), 375.0f);
    EXPECT_EQ (delay.feedback.load(), 0.31f);
    EXPECT_EQ (delay.mix.load(), 1.0f);
    EXPECT_FALSE (delay.sandHOn.load());
    EXPECT_EQ (delay.sandHRate.load(), 0.1f);
    EXPECT_EQ (delay.sandHDepth.load(), 0.0f);
    EXPECT_EQ (delay.saturation.load(), 1.5f);
    EXPECT_EQ (delay.wowRate.load(), 2.0f) << "wow kept";
    EXPECT_EQ (delay.flutterDepth.load(), 0.3f) << "flutter kept";
    EXPECT_TRUE (delay.enabled.load());

    EXPECT_EQ (knob (panel->timeKnob), 375.0);
    EXPECT_EQ (panel->feedbackKnob->valueLabel.getText(), "31%");
    EXPECT_EQ (knob (panel->wetKnob), 1.0);
    // Division 12 is INIT's; at 120 bpm it is "1/8 D", i.e. 375 ms, matching INIT's time.
    EXPECT_EQ (panel->divisionBox.getSelectedId(), 12);
    EXPECT_EQ (panel->presetScreen.getButtonText(), "PRESET");
    EXPECT_TRUE (panel->presetName.isEmpty());
    EXPECT_EQ (panel->presetIndex, 5);
    EXPECT_TRUE (panel->onButton.getToggleState());
    // Full opacity goes with ON; a strip that is off shows at 0.4.
    EXPECT_EQ (panel->getAlpha(), 1.0f);
    EXPECT_FALSE (panel->lowButton.getToggleState()) << "the band buttons show the default bands";
    EXPECT_TRUE (panel->highButton.getToggleState());

    // In sync mode INIT keeps SYNC, and TIME shows the division.
    panel->setSyncMode (true);
    // Selecting division 3 without notification means INIT's move back to division 12 is what the
    // TIME readout then shows.
    panel->divisionBox.setSelectedId (3, juce::dontSendNotification);
    panel->handlePresetMenu (3, {});
    EXPECT_TRUE (panel->syncOn);
    EXPECT_EQ (panel->timeKnob->valueLabel.getText(), "1/8 D");
}

//==============================================================================
TEST_F (DelayPresets, MyEchoRoundTripsAllTwentyThreeSettings)
{
    // Every one of the 23 settings gets a non-default value, so a setting the writer or reader
    // drops shows up as a mismatch.
    auto& d = delay;
    d.delayMs = 612.5f;
    // Called after setting delayMs directly, since the atomic is written without going through a
    // setter.
    d.updateDelaySamples();
    d.setFeedback (0.77f);
    d.mix = 0.66f;
    d.damp = 0.35f;
    d.output = 0.8f;
    d.sandHOn = true;
    d.sandHRate = 3.25f;
    d.sandHDepth = 42.0f;
    d.bandLow = true;
    d.bandMid = false;
    d.bandTop = false;
    d.setBands();
    // Set after setBands, so the band change cannot overwrite this value.
    d.hpFreq = 910.0f;   // the band switches leave it alone with LOW alone on
    d.send1 = true;
    d.send2 = false;
    d.enabled = false;
    d.wowRate = 1.25f;
    d.wowDepth = 1.5f;
    d.flutterRate = 9.0f;
    d.flutterDepth = 0.2f;
    d.saturation = 2.75f;
    d.tapeLPFreq = 7300.0f;
    // Without notification, so the division reaches the file only through the box's selected id.
    panel->divisionBox.setSelectedId (15, juce::dontSendNotification);

    PresetMenu::listFiles (PresetFormat::delay);   // opening the menu makes the folder
    // Given a name without extension; the writer adds ".vxdelay".
    panel->writePresetFile (presetsFolder().getChildFile ("my echo"));
    const auto file = presetsFolder().getChildFile ("my echo.vxdelay");
    ASSERT_TRUE (file.existsAsFile());

    // The written element must hold exactly the 23 attributes, in the declared order.
    const auto saved = PresetFiles::read (file, PresetFormat::delay);
    ASSERT_NE (saved, nullptr);
    ASSERT_EQ (saved->getNumAttributes(), 23);

    for (int i = 0; i < 23; ++i)
        EXPECT_EQ (saved->getAttributeName (i), delayAttributes[i]) << i;

    // The division is stored as its box id and flags as "0" or "1". With LOW alone on, hpOn is
    // stored as off.
    EXPECT_EQ (saved->getStringAttribute ("division"), "15");
    EXPECT_EQ (saved->getStringAttribute ("hpOn"), "0");
    EXPECT_EQ (saved->getStringAttribute ("sandHOn"), "1");
    EXPECT_TRUE (panel->presetName.isEmpty()) << "saving names nothing";

    // Another echo altogether, then the file through the load dialog's reading.
    std::vector<float> numbers;
    std::vector<bool> flags;

    for (auto f : storedNumbers)
        numbers.push_back ((d.*f).load());

    for (auto f : storedFlags)
        flags.push_back ((d.*f).load());

    // Resetting and then changing wow, send1 and the division gives the dialog read settings to
    // put back.
    d.resetToDefaults();
    d.wowRate = 0.1f;
    d.send1 = false;
    panel->divisionBox.setSelectedId (2, juce::dontSendNotification);
    // The dialog path restores all 23 settings and names the strip after the file without its
    // extension.
    panel->readPresetFile (file);

    for (size_t i = 0; i < std::size (storedNumbers); ++i)
        EXPECT_EQ ((d.*storedNumbers[i]).load(), numbers[i]) << i;

    for (size_t i = 0; i < std::size (storedFlags); ++i)
        EXPECT_EQ ((d.*storedFlags[i]).load(), flags[i]) << i;

    EXPECT_EQ (panel->divisionBox.getSelectedId(), 15);
    EXPECT_EQ (panel->presetName, "my echo");
    EXPECT_EQ (panel->presetScreen.getButtonText(), "my echo");

    // The strip re-read the echo: ON, its opacity, the bands and the knobs.
    EXPECT_FALSE (panel->onButton.getToggleState());
    // The file stored ON as off, so the strip dims to 0.4.
    EXPECT_EQ (panel->getAlpha(), 0.4f);
    EXPECT_TRUE (panel->lowButton.getToggleState());
    EXPECT_FALSE (panel->midButton.getToggleState());
    EXPECT_EQ (knob (panel->timeKnob), 612.5);
    // TONE is the knob that shows damp.
    EXPECT_EQ (knob (panel->toneKnob), (double) 0.35f);
}

// The menu reads the main settings only, with defaults of its own; the dialog reads everything.
TEST_F (DelayPresets, LoadTables)
{
    // Dialog defaults for missing settings are 0.31 feedback, full mix, division 12 and wow 0.5.
    // The menu's are 0.314, 0.4 and division 8, and the menu never reads wow, which keeps 1.75.
    // For example, delayMs 5000 clamps to 2000 on both paths.
    const struct { const char* what; const char* attributes; bool menu; float ms, fb, mix; int division; float wow; } cases[] {
        { "long time, dialog", "delayMs=\"5000\"", false, 2000.0f, 0.31f, 1.0f, 12, 0.5f },
        { "long time, menu", "delayMs=\"5000\"", true, 2000.0f, 0.314f, 0.4f, 8, 1.75f },
        { "fast wow, dialog", "wowRate=\"9\"", false, 375.0f, 0.31f, 1.0f, 12, 3.0f },
        { "fast wow, menu: not read", "wowRate=\"9\"", true, 375.0f, 0.314f, 0.4f, 8, 1.75f },
        { "missing feedback, mix, division, dialog", "delayMs=\"250\" damp=\"0.5\"", false, 250.0f, 0.31f, 1.0f, 12, 0.5f },
        { "missing feedback, mix, division, menu", "delayMs=\"250\" damp=\"0.5\"", true, 250.0f, 0.314f, 0.4f, 8, 1.75f },
        { "division out of range", "division=\"40\"", false, 375.0f, 0.31f, 1.0f, 19, 0.5f },
        { "division below range", "division=\"-3\"", true, 375.0f, 0.314f, 0.4f, 1, 1.75f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Reset before each case so a path that skips wow or the bands shows by leaving 1.75 and
        // LOW on.
        delay.wowRate = 1.75f;
        delay.bandLow = true;
        const auto file = delayFile ("table", c.attributes);

        load (file, c.menu);

        EXPECT_EQ (delay.delayMs.load(), c.ms);
        EXPECT_EQ (delay.feedback.load(), c.fb);
        EXPECT_EQ (delay.mix.load(), c.mix);
        EXPECT_EQ (panel->divisionBox.getSelectedId(), c.division);
        EXPECT_EQ (delay.wowRate.load(), c.wow);
        // A file without bands turns LOW off through the dialog; the menu leaves it on.
        EXPECT_EQ (delay.bandLow.load(), c.menu) << "only the dialog restores the bands";
        // The engine keeps up to 2000 ms while the knob stops at 1000: 5000 in the file gives 2000
        // and 1000.
        EXPECT_EQ (knob (panel->timeKnob), juce::jmin (1000.0, (double) c.ms)) << "the knob holds its own range";
        EXPECT_EQ (panel->presetName, "table");
    }
}

TEST_F (DelayPresets, NamesInTheMenuAndOnTheScreen)
{
    delayFile ("alpha", "delayMs=\"100\"");
    delayFile ("Beta", "delayMs=\"200\"");
    delayFile ("a.b", "delayMs=\"300\"");
    delayFile ("exactly sixteen!", "delayMs=\"400\"");
    delayFile ("seventeen letters", "delayMs=\"500\"");

    // The files are listed sorted ignoring case, with "a.b" ahead of "alpha". Load ids start at
    // 100 and delete ids at 600, in the same order.
    const auto files = PresetMenu::listFiles (PresetFormat::delay);
    const auto lines = describe (panel->presetMenu (files));
    // Only the last thirteen lines, the saved-presets section and the delete submenu, are
    // compared.
    const std::vector<std::string> tail (lines.end() - 13, lines.end());
    const std::vector<std::string> expected {
        "# Saved Presets", "100 a.b", "101 alpha", "102 Beta", "103 exactly sixteen!", "104 seventeen letters", "---",
        "> Delete Preset", "  600 a.b", "  601 alpha", "  602 Beta", "  603 exactly sixteen!", "  604 seventeen letters" };
    EXPECT_EQ (tail, expected);

    // A name over 16 characters shows as its first 14 plus "..", so "seventeen letters" becomes
    // "seventeen lett..". "a.b" keeps its dot, since only the extension is dropped.
    const struct { int id; const char* screen; const char* name; float ms; } loads[] {
        { 100, "a.b", "a.b", 300 },
        { 103, "exactly sixteen!", "exactly sixteen!", 400 },
        { 104, "seventeen lett..", "seventeen letters", 500 },
    };

    for (const auto& l : loads)
    {
        panel->handlePresetMenu (l.id, files);
        EXPECT_EQ (panel->presetScreen.getButtonText(), l.screen);
        EXPECT_EQ (panel->presetName, l.name);
        EXPECT_EQ (delay.delayMs.load(), l.ms);
    }

    // A file gone since the menu opened changes nothing.
    files[1].deleteFile();
    panel->handlePresetMenu (101, files);
    EXPECT_EQ (panel->presetName, "seventeen letters");
    EXPECT_EQ (delay.delayMs.load(), 500.0f);
}

TEST_F (DelayPresets, TheThousandthFileLoadsItself)
{
    // A thousand files push the load and delete ids far past 100 + 500, so the ids must come from
    // loadId and deleteId rather than fixed offsets.
    for (int i = 0; i < 1000; ++i)
        delayFile ("p" + juce::String (i).paddedLeft ('0', 4), "delayMs=\"" + juce::String (1 + i) + "\"");

    const auto files = PresetMenu::listFiles (PresetFormat::delay);
    const auto ids = allItemIds (panel->presetMenu (files));
    // No two menu items may share an id, else one item could load or delete another's file.
    EXPECT_EQ (std::set<int> (ids.begin(), ids.end()).size(), ids.size());

    for (const int i : { 0, 199, 200, 999 })
    {
        panel->handlePresetMenu (PresetFormat::delay.loadId (i), files);
        EXPECT_EQ (panel->presetName, "p" + juce::String (i).paddedLeft ('0', 4));
        // Each file stores 1 + i ms, so p0999 loads 1000 ms, below the 2000 ms clamp.
        EXPECT_EQ (delay.delayMs.load(), (float) juce::jmin (2000, 1 + i));
    }
}

// Whatever a file holds, every setting stays inside its range and the echo keeps sounding.
TEST_F (DelayPresets, HostileNumbersStayInRange)
{
    // Each value goes into all 23 attributes at once: non-numbers, infinities, overflows past
    // float range and plain text.
    for (const auto* value : { "nan", "inf", "-inf", "1e30", "-1e30", "1e400", "99999999999", "x" })
    {
        juce::String attributes;

        for (const auto* name : delayAttributes)
            attributes << name << "=\"" << value << "\" ";

        const auto file = delayFile ("hostile", attributes);

        for (const bool menu : { false, true })
        {
            SCOPED_TRACE (juce::String (value) + (menu ? " menu" : " dialog"));
            // The menu pass runs in sync mode at 120 bpm; the dialog pass runs in milliseconds
            // mode with no tempo. This covers both time paths.
            panel->setSyncMode (menu);
            tempo.bpm = menu ? 120.0 : 0.0;

            load (file, menu);

            EXPECT_EQ (panel->presetName, "hostile");
            expectInRange (delay, *panel);
            EXPECT_TRUE (rendersFinite());
        }
    }
}

// In sync mode a loaded preset ends with TIME on its division and the echo on the synced time,
// also when the division was already selected.
TEST_F (DelayPresets, SyncModeLoadsEndOnTheDivision)
{
    tempo.bpm = 120.0;
    panel->setSyncMode (true);

    // At 120 bpm division 8, "1/4", is 500 ms and overrides the file's own time. Without a
    // division the menu defaults to 8 and the dialog to 12, "1/8 D", which is 375 ms.
    const struct { const char* what; const char* attributes; bool menu; float ms; const char* time; } cases[] {
        { "menu, 1/4", "delayMs=\"700\" division=\"8\"", true, 500.0f, "1/4" },
        { "dialog, 1/4", "delayMs=\"700\" division=\"8\"", false, 500.0f, "1/4" },
        { "dialog, the division already selected", "delayMs=\"100\" division=\"8\"", false, 500.0f, "1/4" },
        { "menu, without a division: 1/4", "delayMs=\"100\"", true, 500.0f, "1/4" },
        { "dialog, without a division: 1/8 D", "delayMs=\"100\"", false, 375.0f, "1/8 D" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = delayFile ("synced", c.attributes);

        // The third case finds division 8 already selected from the case before, so the synced
        // time must be applied even when the selection does not change.
        load (file, c.menu);

        EXPECT_FLOAT_EQ (delay.delayMs.load(), c.ms);
        EXPECT_EQ (panel->timeKnob->valueLabel.getText(), c.time);
    }

    // Without a tempo the file's time stands; TIME still shows the division.
    tempo.bpm = 0.0;
    panel->readPresetFile (delayFile ("untimed", "delayMs=\"640\" division=\"5\""));
    EXPECT_EQ (delay.delayMs.load(), 640.0f);
    EXPECT_EQ (panel->timeKnob->valueLabel.getText(), "1/2");
}

// A built-in row or INIT chosen in sync mode leaves the echo on the time of the division TIME
// names, as a file load does; in milliseconds mode the row's own time stands.
TEST_F (DelayPresets, BuiltInRowsAndInitInSyncStayOnTheDivision)
{
    // Expected times per tempo: a quarter is 60000 / bpm ms and a dotted eighth is three quarters
    // of that, e.g. 666.667 and 500 at 90 bpm.
    const struct { double bpm; double quarter, eighthDotted; } tempi[] { { 120.0, 500.0, 375.0 }, { 90.0, 666.667, 500.0 } };

    for (const auto& t : tempi)
    {
        SCOPED_TRACE (t.bpm);
        tempo.bpm = t.bpm;
        panel->setSyncMode (true);
        // In sync mode the TIME knob's value picks the division, and 8.0 selects "1/4".
        turnKnob (*panel->timeKnob, 8.0);   // "1/4"

        for (const int item : { 800, 804, 810 })   // SLAPBACK 110 ms, DUB THROW 440 ms, WASH (LONG) 750 ms
        {
            panel->handlePresetMenu (item, {});
            EXPECT_NEAR (delay.delayMs.load(), t.quarter, 0.001) << item;
            EXPECT_EQ (panel->timeKnob->valueLabel.getText(), "1/4") << item;
            EXPECT_EQ (panel->divisionBox.getSelectedId(), 8) << item;
        }

        // Stepping on from row 10 reaches SIREN TAIL and, like a chosen row, keeps the
        // quarter-note time.
        click (panel->nextPresetButton);
        EXPECT_EQ (panel->presetName, "SIREN TAIL");
        EXPECT_NEAR (delay.delayMs.load(), t.quarter, 0.001) << "stepped";

        // INIT moves to its own division 12, so the time becomes the dotted eighth at this tempo.
        panel->handlePresetMenu (3, {});   // INIT
        EXPECT_NEAR (delay.delayMs.load(), t.eighthDotted, 0.001) << "INIT";
        EXPECT_EQ (panel->timeKnob->valueLabel.getText(), "1/8 D") << "INIT";

        // Milliseconds mode: the row's time and INIT's 375 ms, whatever the tempo.
        panel->setSyncMode (false);
        panel->handlePresetMenu (800, {});
        EXPECT_EQ (delay.delayMs.load(), 110.0f);
        EXPECT_EQ (panel->timeKnob->valueLabel.getText(), "110 ms");
        panel->handlePresetMenu (3, {});
        EXPECT_EQ (delay.delayMs.load(), 375.0f);
    }
}

TEST_F (DelayPresets, ForeignAndBrokenFilesChangeNothing)
{
    delay.delayMs = 123.0f;
    panel->presetName = "kept";
    // The engine and division serialised the way a saved file would be, so any changed setting
    // changes the text.
    const auto snapshot = [this]
    {
        return PresetFiles::toText (*DelayPresetFile::fromEngine (delay, panel->divisionBox.getSelectedId()));
    };
    const auto before = snapshot();

    const juce::File files[] {
        // A wrong root element, a cut-off document, a DOCTYPE naming an external system id, an
        // empty file and a default File must each leave the echo and the name alone.
        presetFile ("reverb.vxdelay", "<ReverbPreset room=\"0.1\"/>"),
        presetFile ("cut.vxdelay", "<DelayPreset delayMs=\"5"),
        presetFile ("doctype.vxdelay", "<!DOCTYPE DelayPreset SYSTEM \"/dev/zero\"><DelayPreset delayMs=\"5\"/>"),
        presetFile ("empty.vxdelay", ""),
        juce::File(),
    };

    for (const auto& file : files)
    {
        // Both the dialog and the quick-load path are tried on every file.
        panel->readPresetFile (file);
        panel->quickLoadPresetFile (file);
        EXPECT_EQ (snapshot(), before) << file.getFileName();
        EXPECT_EQ (panel->presetName, "kept") << file.getFileName();
    }
}

//==============================================================================
using DelayPresetsOnScreen = OnScreen<DelayPresets>;

TEST_F (DelayPresetsOnScreen, TheThousandthFileDeletesItselfAfterAsking)
{
    for (int i = 0; i < 1000; ++i)
        delayFile ("p" + juce::String (i).paddedLeft ('0', 4), "delayMs=\"" + juce::String (1 + i) + "\"");

    const auto files = PresetMenu::listFiles (PresetFormat::delay);
    panel->handlePresetMenu (PresetFormat::delay.loadId (5), files);
    // Snapshot after loading p0005, to show later that asking about and deleting another file
    // leaves the echo as it was.
    const auto stateBefore = PresetFiles::toText (*DelayPresetFile::fromEngine (delay, panel->divisionBox.getSelectedId()));

    // A delete id only raises an alert; nothing is deleted until it is answered.
    panel->handlePresetMenu (PresetFormat::delay.deleteId (999), files);
    ASSERT_EQ (recorder->alerts.size(), 1u);
    EXPECT_EQ (recorder->alerts[0].title, "Delete Preset");
    EXPECT_EQ (recorder->alerts[0].message, "Delete \"p0999\"?");
    EXPECT_EQ (recorder->alerts[0].button1, "Delete");
    EXPECT_EQ (recorder->alerts[0].button2, "Cancel");

    // Cancel keeps the file; the same id asked again then deletes it after "Delete".
    answerAlert ("Cancel");
    EXPECT_TRUE (files[999].existsAsFile());

    panel->handlePresetMenu (PresetFormat::delay.deleteId (999), files);
    answerAlert ("Delete");
    EXPECT_FALSE (files[999].existsAsFile());
    // Only the chosen file goes; its neighbour and the other 998 stay listed.
    EXPECT_TRUE (files[998].existsAsFile());
    EXPECT_EQ (PresetMenu::listFiles (PresetFormat::delay).size(), 999);

    // The strip and the echo are as they were.
    EXPECT_EQ (panel->presetName, "p0005");
    EXPECT_EQ (PresetFiles::toText (*DelayPresetFile::fromEngine (delay, panel->divisionBox.getSelectedId())), stateBefore);
}

// The confirmation holds only the file: it still deletes after the strip has gone.
TEST_F (DelayPresetsOnScreen, AConfirmationOutlivesItsStrip)
{
    const auto file = delayFile ("orphan", "delayMs=\"10\"");
    const auto files = PresetMenu::listFiles (PresetFormat::delay);
    panel->handlePresetMenu (PresetFormat::delay.deleteId (0), files);
    // The strip is destroyed while the alert is still open; answering it must still delete the
    // file.
    panel.reset();

    answerAlert ("Delete");
    EXPECT_FALSE (file.existsAsFile());
}

// A menu answers its strip while the strip lives, and nobody once it has gone.
TEST_F (DelayPresetsOnScreen, AnOpenPresetMenuAnswersOnlyALiveStrip)
{
    delayFile ("a", "delayMs=\"1234\"");
    // The strip is put on the desktop and shown so the asynchronous menu can open over it.
    panel->addToDesktop (0);
    panel->setVisible (true);

    delay.delayMs = 900.0f;
    panel->showPresetMenu();
    // Item 5 is picked in the open menu, and the choice is delivered later through the message
    // loop, hence the pumping.
    ASSERT_TRUE (pickInOpenMenu (5));
    EXPECT_TRUE (pumpUntil ([this] { return delay.delayMs.load() == 1234.0f; })) << "the live strip loads the file";

    delay.delayMs = 900.0f;
    panel->showPresetMenu();
    ASSERT_TRUE (pickInOpenMenu (5));
    // The strip is destroyed between picking and delivery; pumping twice gives any pending answer
    // time to arrive.
    panel.reset();
    pump();
    pump();
    EXPECT_EQ (delay.delayMs.load(), 900.0f) << "no answer for a deleted strip";
}
