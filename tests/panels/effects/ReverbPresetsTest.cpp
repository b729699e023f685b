/*
 * Tests for reverb presets. They cover the built-in rows (picked from the menu or stepped with
 * previous and next), INIT, saving a file and reading it back through the load dialog, and quick
 * loads from the menu. The dialog reads all fourteen settings, while the menu reads only the six
 * tank settings. Both paths clamp what they read, and a file of the wrong kind or broken structure
 * changes nothing. The fixture prepares the spring, builds the strip over it and gives each test
 * its own temporary home for preset files. stored() turns the engine back into file text, so two
 * states compare as plain strings. The last test checks that an open menu answers only while its
 * strip exists.
 */
#include "dsp/SpringReverb.h"
#include "panels/effects/ReverbFactoryPreset.h"
#include "panels/effects/ReverbOutputFilterSetting.h"
#include "panels/effects/ReverbPanel.h"
#include "panels/effects/ReverbPresetFile.h"
#include "panels/effects/StripTestSupport.h"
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
    constexpr int reverbWidth = 754;

    // The 14 settings of a ReverbPreset file, in file order.
    const char* const reverbAttributes[] { "room", "damp", "wet", "width", "dispersion", "dwell", "bandLow", "bandMid",
                                           "bandTop", "enabled", "outFiltEnabled", "outFiltHighPass", "outFiltCutoff",
                                           "outFiltResonance" };

    struct ReverbPresets : StripFixture<ReverbPanel>
    {
        void SetUp() override
        {
            StripFixture::SetUp();
            // The spring is prepared before the strip is built, so process can run when
            // rendersFinite is called later in a test.
            reverb.prepare ({ 44100.0, 512, 2 });
            show (std::make_unique<ReverbPanel> (&reverb, true), reverbWidth);
        }

        juce::File reverbFile (const juce::String& name, const juce::String& attributes)
        {
            // Writes a reverb preset file with the given name and attribute text, and returns it.
            return presetFile (PresetFormat::reverb, name, attributes);
        }

        // A quick load takes the menu path (fromMenu true); load lets a test pick either path.
        void quickLoad (const juce::File& file) { loadPreset (*panel, PresetFormat::reverb, file, true); }
        void load (const juce::File& file, bool fromMenu) { loadPreset (*panel, PresetFormat::reverb, file, fromMenu); }

        /** The engine's settings as a file would hold them. */
        juce::String stored() const { return PresetFiles::toText (*ReverbPresetFile::fromEngine (reverb)); }

        /** The spring as loaded, switched on and fully audible, rendered from noise: every sample a number. */
        bool rendersFinite()
        {
            reverb.enabled = true;
            reverb.wetLevel = 1.0f;

            // The noise goes into the spring's send buffer rather than the output block, and
            // sendFilled marks it ready before process writes the wet signal into out.
            return rendersFiniteFromNoise ([this] (const juce::AudioBuffer<float>& noise, juce::AudioBuffer<float>& out)
            {
                for (int ch = 0; ch < 2; ++ch)
                    reverb.sendBuffer.copyFrom (ch, 0, noise, ch, 0, noise.getNumSamples());

                reverb.sendFilled = true;
                juce::dsp::AudioBlock<float> block (out);
                reverb.process (block);
            });
        }

        // Members are built in declaration order, so the temporary home exists before the spring
        // and the strip.
        ScopedTemporaryHome home;
        SpringReverb reverb;
    };

    std::string factoryLine (int row, bool ticked)
    {
        // One built-in row as describe prints it: a two-space indent, the id (10 + row), the name,
        // and " *" when the row is ticked.
        return "  " + std::to_string (10 + row) + " " + ReverbFactoryPreset::table()[(size_t) row].name + (ticked ? " *" : "");
    }
}

//==============================================================================
TEST_F (ReverbPresets, BuiltInRowsFromTheMenuAndTheSteps)
{
    // Right after a first open "ONE SPRING" is ticked; the screen still says PRESET.
    auto lines = describe (panel->presetMenu ({}));
    ASSERT_EQ (lines.size(), 6u + 5u);
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ (lines[6 + (size_t) row], factoryLine (row, row == 1));
    EXPECT_EQ (panel->presetScreen.getButtonText(), "PRESET");

    // From row 1 (ONE SPRING), next goes to row 2, loads it into the engine and shows its name.
    click (panel->nextPresetButton);
    EXPECT_EQ (panel->presetName, "BLACK ARK SPLASH");
    EXPECT_EQ (panel->presetIndex, 2);
    EXPECT_FLOAT_EQ (reverb.roomSize.load(), 0.45f);
    EXPECT_EQ (panel->presetScreen.getButtonText(), "BLACK ARK SPLASH");

    // Steps wrap at both ends: 4 + 1 gives 0 and 0 - 1 gives 4. With no current row (-1), a step
    // forward lands on row 1.
    const struct { int from, delta; const char* name; } steps[] {
        { 1, -1, "WATERHOUSE" }, { 4, 1, "WATERHOUSE" }, { 0, -1, "CRASH READY" }, { -1, 1, "ONE SPRING" },
    };

    for (const auto& s : steps)
    {
        panel->presetIndex = s.from;
        panel->stepPreset (s.delta);
        EXPECT_EQ (panel->presetName, s.name) << s.from << " " << s.delta;
    }

    // Choosing "TIGHT TANK" shows it and ticks it the next time; only the tank changes.
    reverb.bandLow = true;
    reverb.outFiltEnabled = true;
    panel->handlePresetMenu (13, {});
    EXPECT_EQ (panel->presetScreen.getButtonText(), "TIGHT TANK");
    EXPECT_FLOAT_EQ (reverb.dispersion.load(), 0.27f);
    EXPECT_FLOAT_EQ (reverb.tank.dwell.load(), 0.15f);
    EXPECT_EQ (panel->toneKnob->slider.getValue(), (double) 0.35f);
    EXPECT_TRUE (reverb.bandLow.load());
    EXPECT_TRUE (reverb.outFiltEnabled.load());

    lines = describe (panel->presetMenu ({}));
    EXPECT_EQ (lines[6 + 3], factoryLine (3, true));
    EXPECT_EQ (lines[6 + 1], factoryLine (1, false));

    // Files and INIT leave the row where it was.
    panel->handlePresetMenu (3, {});
    quickLoad (reverbFile ("any", "room=\"0.2\""));
    panel->readPresetFile (reverbFile ("other", "room=\"0.3\""));
    EXPECT_EQ (panel->presetIndex, 3);
}

TEST_F (ReverbPresets, InitRestoresTheTankAndKeepsDwellAndTheFilter)
{
    reverb.tank.dwell = 0.8f;
    reverb.send1 = true;
    reverb.bandLow = true;
    reverb.bandMid = false;
    reverb.setBands();
    reverb.enabled = false;
    reverb.outFiltEnabled = true;
    reverb.outFiltCutoff = 2200.0f;
    panel->refreshFromEngine();
    // Row 2 puts a name on the screen and sets DWELL to 0.45, the value INIT must keep.
    panel->handlePresetMenu (12, {});   // a name on the screen
    const auto dwellText = panel->dwellKnob->valueLabel.getText();

    // Called directly, resetToInit keeps the shown name. Only the menu's INIT entry also clears
    // it.
    panel->resetToInit();
    EXPECT_EQ (panel->presetScreen.getButtonText(), "BLACK ARK SPLASH") << "INIT itself keeps the name";

    panel->handlePresetMenu (3, {});   // "Reset to Default (INIT)"
    EXPECT_FLOAT_EQ (reverb.roomSize.load(), 0.75f);
    EXPECT_FLOAT_EQ (reverb.damping.load(), 0.3f);
    EXPECT_FLOAT_EQ (reverb.wetLevel.load(), 0.45f);
    EXPECT_FLOAT_EQ (reverb.width.load(), 0.9f);
    EXPECT_FLOAT_EQ (reverb.dispersion.load(), 0.62f);
    EXPECT_FLOAT_EQ (reverb.tank.dwell.load(), 0.45f) << "DWELL kept (from the row chosen before)";
    EXPECT_FALSE (reverb.send1.load());
    EXPECT_FALSE (reverb.bandLow.load());
    EXPECT_TRUE (reverb.bandMid.load());
    EXPECT_TRUE (reverb.enabled.load());
    EXPECT_TRUE (reverb.outFiltEnabled.load()) << "the output filter is kept";
    EXPECT_EQ (reverb.outFiltCutoff.load(), 2200.0f);

    EXPECT_EQ (panel->boingKnob->slider.getValue(), (double) 0.62f);
    // BOING's label shows 0.62 / 0.9, which reads as "0.69".
    EXPECT_EQ (panel->boingKnob->valueLabel.getText(), "0.69");
    EXPECT_EQ (panel->toneKnob->valueLabel.getText(), "0.70");
    EXPECT_EQ (panel->dwellKnob->valueLabel.getText(), dwellText);
    EXPECT_EQ (panel->presetScreen.getButtonText(), "PRESET");
    EXPECT_TRUE (panel->presetName.isEmpty());
    // The row index stays 2 even though the name is cleared.
    EXPECT_EQ (panel->presetIndex, 2);
    EXPECT_TRUE (panel->onButton.getToggleState());
    EXPECT_EQ (panel->getAlpha(), 1.0f);
    EXPECT_FALSE (panel->lowButton.getToggleState()) << "the band buttons show the default bands";
    EXPECT_TRUE (panel->midButton.getToggleState());
}

//==============================================================================
// All 14 settings come back through the load dialog, with the output filter off or on any of
// its eight points as a low-pass or a high-pass.
TEST_F (ReverbPresets, MyVerbRoundTripsAllFourteenSettings)
{
    // Listing the files creates the presets folder, which writePresetFile needs to exist.
    PresetMenu::listFiles (PresetFormat::reverb);   // opening the menu makes the folder

    struct Filter { bool on, highPass; float cutoff; };
    // Two filters that are off, with different types and cutoffs, plus each of the eight points as
    // a low-pass and a high-pass: eighteen cases in all.
    std::vector<Filter> filters { { false, false, 20000.0f }, { false, true, 640.0f } };

    for (const auto point : ReverbOutputFilterSetting::points)
        for (const bool highPass : { false, true })
            filters.push_back ({ true, highPass, point });

    for (const auto& f : filters)
    {
        SCOPED_TRACE (juce::String (f.on ? "on " : "off ") + (f.highPass ? "HP " : "LP ") + juce::String (f.cutoff));
        auto& r = reverb;
        r.setRoomSize (0.33f);
        r.setDamping (0.61f);
        r.wetLevel = 0.27f;
        r.setWidth (0.4f);
        r.setDispersion (0.71f);
        r.tank.dwell = 0.55f;
        r.bandLow = true;
        r.bandMid = false;
        r.bandTop = true;
        r.setBands();
        r.enabled = false;
        r.outFiltEnabled = f.on;
        r.outFiltHighPass = f.highPass;
        r.outFiltCutoff = f.cutoff;
        r.outFiltCutoffTarget = f.cutoff;
        r.outFiltResonance = 3.3f;
        r.outFiltResonanceTarget = 3.3f;
        // before is the whole engine state as file text, compared after the round trip.
        const auto before = stored();

        // The name is given without an extension, and the file is written as "my verb.vxverb".
        panel->writePresetFile (presetsFolder().getChildFile ("my verb"));
        const auto file = presetsFolder().getChildFile ("my verb.vxverb");
        const auto saved = PresetFiles::read (file, PresetFormat::reverb);
        ASSERT_NE (saved, nullptr);
        ASSERT_EQ (saved->getNumAttributes(), 14);

        for (int i = 0; i < 14; ++i)
            EXPECT_EQ (saved->getAttributeName (i), reverbAttributes[i]) << i;

        // Another spring altogether, then the file through the load dialog's reading.
        panel->stepPreset (1);
        r.bandLow = false;
        r.bandMid = true;
        r.setBands();
        r.enabled = true;
        r.outFiltEnabled = ! f.on;
        r.outFiltHighPass = ! f.highPass;
        r.outFiltCutoff = 4700.0f;
        r.outFiltResonance = 0.5f;
        panel->refreshFromEngine();
        // Guards the test itself: if the change had left the state equal to before, the round trip
        // would prove nothing.
        ASSERT_NE (stored(), before);

        panel->readPresetFile (file);
        EXPECT_EQ (stored(), before);
        // Loading sets each target equal to its value, so the filter does not glide from the
        // previous cutoff.
        EXPECT_EQ (r.outFiltCutoffTarget.load(), f.cutoff);
        EXPECT_EQ (r.outFiltResonanceTarget.load(), 3.3f);
        EXPECT_EQ (panel->presetScreen.getButtonText(), "my verb");

        // The strip re-read the spring.
        EXPECT_FALSE (panel->onButton.getToggleState());
        EXPECT_TRUE (panel->lowButton.getToggleState());
        EXPECT_EQ (panel->toneKnob->slider.getValue(), 1.0 - (double) 0.61f);
        const ReverbOutputFilterSetting shown { f.cutoff, f.highPass, f.on };
        EXPECT_EQ (panel->filterReadout.getText(), shown.text());

        // Saving under the bare name again would ask before replacing the file.
        file.deleteFile();
    }
}

// The menu reads the six tank settings only; the dialog reads everything. Both clamp.
TEST_F (ReverbPresets, LoadTables)
{
    // A dialog load resets any missing setting to its default (dispersion 0.62, dwell 0.35, cutoff
    // 20000, Q 0.707, bandLow off) and clamps values: cutoff 10 becomes 38, Q 50 becomes 10,
    // dispersion 1.5 becomes 0.9 and dwell 2 becomes 1. A menu load applies the tank defaults and
    // clamps but keeps the filter and bands.
    const struct { const char* what; const char* attributes; bool menu; float dispersion, dwell, cutoff, resonance; bool bandLow; } cases[] {
        { "cutoff 10, dialog", "outFiltCutoff=\"10\"", false, 0.62f, 0.35f, 38.0f, 0.707f, false },
        { "resonance 50, dialog", "outFiltResonance=\"50\"", false, 0.62f, 0.35f, 20000.0f, 10.0f, false },
        { "missing cutoff, dialog", "room=\"0.5\"", false, 0.62f, 0.35f, 20000.0f, 0.707f, false },
        { "dispersion 1.5, dialog", "dispersion=\"1.5\" dwell=\"2\"", false, 0.9f, 1.0f, 20000.0f, 0.707f, false },
        { "dispersion 1.5, menu", "dispersion=\"1.5\" dwell=\"2\"", true, 0.9f, 1.0f, 1234.0f, 5.0f, true },
        { "cutoff 10, menu: not read", "outFiltCutoff=\"10\" bandLow=\"0\"", true, 0.62f, 0.35f, 1234.0f, 5.0f, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // These engine values are set again for every case, so a path that does not read them can
        // be seen leaving them as they were.
        reverb.bandLow = true;
        reverb.outFiltCutoff = 1234.0f;
        reverb.outFiltResonance = 5.0f;
        const auto file = reverbFile ("table", c.attributes);

        load (file, c.menu);

        EXPECT_FLOAT_EQ (reverb.dispersion.load(), c.dispersion);
        EXPECT_FLOAT_EQ (reverb.tank.dwell.load(), c.dwell);
        EXPECT_FLOAT_EQ (reverb.outFiltCutoff.load(), c.cutoff);
        EXPECT_FLOAT_EQ (reverb.outFiltResonance.load(), c.resonance);
        EXPECT_EQ (reverb.bandLow.load(), c.bandLow);
        EXPECT_EQ (panel->presetName, "table");
    }

    // damp 0.25 shows TONE 0.75 by either path.
    for (const bool menu : { true, false })
    {
        // damp 0.25 shows TONE 1 - 0.25 by either path.
        const auto file = reverbFile ("damped", "damp=\"0.25\"");
        reverb.setDamping (0.9f);
        load (file, menu);
        EXPECT_FLOAT_EQ (reverb.damping.load(), 0.25f) << menu;
        EXPECT_EQ (panel->toneKnob->valueLabel.getText(), "0.75") << menu;
    }
}

TEST_F (ReverbPresets, NamesInTheMenuAndOnTheScreen)
{
    reverbFile ("alpha", "room=\"0.1\"");
    reverbFile ("Beta", "room=\"0.2\"");
    reverbFile ("a.b", "room=\"0.3\"");
    reverbFile ("seventeen letters", "room=\"0.4\"");

    const auto files = PresetMenu::listFiles (PresetFormat::reverb);
    const auto lines = describe (panel->presetMenu (files));
    // The last eleven lines are the load section (ids from 200) and the delete section (ids from
    // 700), both sorted without regard to case. A name containing a dot is kept whole.
    const std::vector<std::string> tail (lines.end() - 11, lines.end());
    const std::vector<std::string> expected {
        "# Saved Presets", "200 a.b", "201 alpha", "202 Beta", "203 seventeen letters", "---",
        "> Delete Preset", "  700 a.b", "  701 alpha", "  702 Beta", "  703 seventeen letters" };
    EXPECT_EQ (tail, expected);

    panel->handlePresetMenu (200, files);
    EXPECT_EQ (panel->presetScreen.getButtonText(), "a.b");
    EXPECT_FLOAT_EQ (reverb.roomSize.load(), 0.3f);
    EXPECT_EQ (panel->decayKnob->slider.getValue(), (double) 0.3f);

    panel->handlePresetMenu (203, files);
    // A name longer than fourteen characters is shown as its first fourteen followed by "..",
    // while presetName keeps the full name.
    EXPECT_EQ (panel->presetScreen.getButtonText(), "seventeen lett..");
    EXPECT_EQ (panel->presetName, "seventeen letters");
}

TEST_F (ReverbPresets, TheThousandthFileLoadsItself)
{
    for (int i = 0; i < 1000; ++i)
        reverbFile ("p" + juce::String (i).paddedLeft ('0', 4), "room=\"" + juce::String (i / 1000.0) + "\"");

    const auto files = PresetMenu::listFiles (PresetFormat::reverb);
    const auto ids = allItemIds (panel->presetMenu (files));
    // Every item id in a menu of 1000 files must be unique.
    EXPECT_EQ (std::set<int> (ids.begin(), ids.end()).size(), ids.size());

    // Checks both ends of the list and the 499/500 boundary: loadId(i) must load exactly file i.
    for (const int i : { 0, 499, 500, 999 })
    {
        panel->handlePresetMenu (PresetFormat::reverb.loadId (i), files);
        EXPECT_EQ (panel->presetName, "p" + juce::String (i).paddedLeft ('0', 4));
        EXPECT_FLOAT_EQ (reverb.roomSize.load(), (float) (i / 1000.0));
    }
}

// Whatever a file holds, every setting stays inside its range and the spring keeps sounding.
TEST_F (ReverbPresets, HostileNumbersStayInRange)
{
    for (const auto* value : { "nan", "inf", "-inf", "1e30", "-1e30", "1e400", "x" })
    {
        juce::String attributes;

        // Every one of the fourteen attributes gets the same value, so no setting is left at a
        // sane value to hide a fault in another.
        for (const auto* name : reverbAttributes)
            attributes << name << "=\"" << value << "\" ";

        const auto file = reverbFile ("hostile", attributes);

        for (const bool menu : { false, true })
        {
            SCOPED_TRACE (juce::String (value) + (menu ? " menu" : " dialog"));
            load (file, menu);

            // The range each engine field must stay inside after any load. Dispersion tops out at
            // 0.9, the cutoff lies between 38 and 20000, and Q between 0.1 and 10.
            const struct { const char* name; float v, lo, hi; } fields[] {
                { "roomSize", reverb.roomSize, 0, 1 }, { "damping", reverb.damping, 0, 1 },
                { "wetLevel", reverb.wetLevel, 0, 1 }, { "width", reverb.width, 0, 1 },
                { "dispersion", reverb.dispersion, 0, 0.9f }, { "dwell", reverb.tank.dwell, 0, 1 },
                { "cutoff", reverb.outFiltCutoff, 38, 20000 }, { "cutoff target", reverb.outFiltCutoffTarget, 38, 20000 },
                { "resonance", reverb.outFiltResonance, 0.1f, 10 },
                { "resonance target", reverb.outFiltResonanceTarget, 0.1f, 10 },
            };

            for (const auto& f : fields)
            {
                EXPECT_TRUE (std::isfinite (f.v)) << f.name;
                EXPECT_GE (f.v, f.lo) << f.name;
                EXPECT_LE (f.v, f.hi) << f.name;
            }

            for (const auto* k : { panel->decayKnob.get(), panel->toneKnob.get(), panel->mixKnob.get(),
                                   panel->widthKnob.get(), panel->boingKnob.get(), panel->dwellKnob.get() })
                EXPECT_TRUE (std::isfinite (k->slider.getValue())) << k->titleLabel.getText();

            EXPECT_EQ (panel->presetName, "hostile");
            // Renders noise through the loaded spring, switched on and fully wet; every output
            // sample must be finite.
            EXPECT_TRUE (rendersFinite());
        }
    }
}

TEST_F (ReverbPresets, ForeignAndBrokenFilesChangeNothing)
{
    reverb.setRoomSize (0.123f);
    panel->presetName = "kept";
    const auto before = stored();

    // A delay preset renamed to .vxverb, unclosed XML, a DOCTYPE with an external entity, a valid
    // preset padded past 70000 bytes, and a default juce::File.
    const juce::File files[] {
        presetFile ("delay.vxverb", "<DelayPreset delayMs=\"5\"/>"),
        presetFile ("cut.vxverb", "<ReverbPreset room=\"0.9\""),
        presetFile ("doctype.vxverb", "<!DOCTYPE r [<!ENTITY e SYSTEM \"delay.vxverb\">]><ReverbPreset room=\"&e;\"/>"),
        presetFile ("big.vxverb", "<ReverbPreset room=\"0.9\"/>" + juce::String::repeatedString (" ", 70000)),
        juce::File(),
    };

    for (const auto& file : files)
    {
        // Both the dialog path and the menu path are tried on each file.
        panel->readPresetFile (file);
        panel->quickLoadPresetFile (file);
        // Neither path may change the engine state or the preset name.
        EXPECT_EQ (stored(), before) << file.getFileName();
        EXPECT_EQ (panel->presetName, "kept") << file.getFileName();
    }
}

//==============================================================================
using ReverbPresetsOnScreen = OnScreen<ReverbPresets>;

// A menu answers its strip while the strip lives, and nobody once it has gone.
TEST_F (ReverbPresetsOnScreen, AnOpenPresetMenuAnswersOnlyALiveStrip)
{
    reverbFile ("a", "wet=\"0.125\"");
    // The strip is put on the desktop and shown so that a real menu can open from it.
    panel->addToDesktop (0);
    panel->setVisible (true);

    reverb.wetLevel = 0.75f;
    panel->showPresetMenu();
    // Picks item 5 in the open menu; the result comes back asynchronously, so the load is waited
    // for.
    ASSERT_TRUE (pickInOpenMenu (5));
    EXPECT_TRUE (pumpUntil ([this] { return reverb.wetLevel.load() == 0.125f; })) << "the live strip loads the file";

    reverb.wetLevel = 0.75f;
    panel->showPresetMenu();
    ASSERT_TRUE (pickInOpenMenu (5));
    // The strip is destroyed while its menu is still open. The two pumps run any pending
    // callbacks, and none may write the file's wet level into the spring.
    panel.reset();
    pump();
    pump();
    EXPECT_EQ (reverb.wetLevel.load(), 0.75f) << "no answer for a deleted strip";
}
