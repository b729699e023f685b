/*
 * Exercises the siren panel's presets end to end: writing SirenPreset files, loading them through
 * the menu and the dialog, the preset menu with its factory rows, saved files and delete items,
 * and files with out-of-range numbers or unusable contents. The SirenPresets fixture builds a rig
 * that is not a first open, inside a temporary home folder. It reaches each of the 21 file
 * settings through field(), which maps a file attribute name to the engine or mix atomic that
 * holds it. setSound writes through those atomics and refreshes the panel, stored() renders the
 * text a save would write, and noteRendersFinite plays a note to catch values that break the
 * engine. The OnScreen tests also answer alerts and drive real menus and dialogs.
 */
#include "panels/siren/SirenPanelRig.h"
#include "panels/siren/SirenPresetFile.h"
#include "processor/StateAttributes.h"
#include "support/ImageProbe.h"
#include "support/SignalMeasure.h"
#include "ui/PresetFiles.h"
#include "ui/PresetMenu.h"
#include "ui/PresetTestSupport.h"
#include "ui/PresetsFolder.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <set>
#include <type_traits>
#include <variant>

using namespace PresetTestSupport;

namespace
{
    // The 21 settings of a SirenPreset file, in file order.
    const char* const sirenAttributes[] { "pitch", "modRate", "modDepth", "tone", "porta", "decay", "volume",
                                          "modDestFlags", "mode", "wave", "subOn", "lfoWave", "tremRate", "tremDepth",
                                          "lfo2On", "lfo2Rate", "lfo2Depth", "lfoRetrig", "lfoStartPh", "dly", "rvb" };

    // Builds a fresh rig per test after the shared look-and-feel is installed, and drops it before
    // that look-and-feel's teardown, so the panel is destroyed while the look-and-feel is still in
    // place.
    struct SirenPresets : SirenPanelTest
    {
        void SetUp() override
        {
            SirenPanelTest::SetUp();
            // Built with firstOpen false, unlike the rig's default.
            rig = std::make_unique<SirenPanelRig> (true, false);
        }

        void TearDown() override
        {
            rig.reset();
            SirenPanelTest::TearDown();
        }

        juce::File sirenFile (const juce::String& name, const juce::String& attributes)
        {
            // Creates a file in the siren preset format with these attributes and returns it, so
            // the file can be found by the menu listing.
            return presetFile (PresetFormat::siren, name, attributes);
        }

        // fromMenu chooses between the menu's load and the dialog's load, which read different
        // sets of settings, as LoadTables shows.
        void load (const juce::File& file, bool fromMenu) { loadPreset (panel(), PresetFormat::siren, file, fromMenu); }

        SirenPanel& panel() { return *rig->panel; }

        using FieldRef = std::variant<std::atomic<float>*, std::atomic<int>*, std::atomic<bool>*>;

        /** A setting of the engine or the mix by its file name. */
        FieldRef field (const char* name)
        {
            auto& e = rig->engine;
            // Every attribute name paired with the atomic it lands in; wave is stored in waveform,
            // and dly and rvb live in the mix rather than the engine.
            const std::pair<const char*, FieldRef> all[] {
                { "pitch", &e.pitch }, { "modRate", &e.modRate }, { "modDepth", &e.modDepth }, { "tone", &e.tone },
                { "porta", &e.porta }, { "decay", &e.decay }, { "volume", &e.volume },
                { "modDestFlags", &e.modDestFlags }, { "mode", &e.mode }, { "wave", &e.waveform },
                { "subOn", &e.subOn }, { "lfoWave", &e.lfoWave }, { "tremRate", &e.tremRate },
                { "tremDepth", &e.tremDepth }, { "lfo2On", &e.lfo2On }, { "lfo2Rate", &e.lfo2Rate },
                { "lfo2Depth", &e.lfo2Depth }, { "lfoRetrig", &e.lfoRetrig }, { "lfoStartPh", &e.lfoStartPh },
                { "dly", &rig->mix.delaySend }, { "rvb", &rig->mix.reverbSend },
            };

            for (const auto& [n, ref] : all)
                if (juce::String (n) == name)
                    return ref;

            // A name not in the table fails the test but still returns pitch, so the caller always
            // gets a valid pointer.
            ADD_FAILURE() << "no setting " << name;
            return &e.pitch;
        }

        double setting (const char* name)
        {
            // Reads any of the three atomic types as a double, so all settings compare the same
            // way; ints come out exactly and bools as 0 or 1.
            return std::visit ([] (auto* f) { return (double) f->load(); }, field (name));
        }

        /** Sets the 21 stored settings in file order, the sends through the mix, then lets the
            panel show them (the send knobs are what a save writes). */
        void setSound (std::initializer_list<double> values)
        {
            // The count must equal the 21 attribute names, because the values are consumed in that
            // same order.
            jassert (values.size() == std::size (sirenAttributes));
            auto value = values.begin();

            for (const auto* name : sirenAttributes)
            {
                const double v = *value++;
                std::visit ([v] (auto* f)
                {
                    using Value = typename std::remove_pointer_t<decltype (f)>::value_type;
                    // Casts each double to the field's own value_type, so 2.0 becomes int 2 and 1
                    // becomes true.
                    f->store ((Value) v);
                }, field (name));
            }

            panel().refreshFromEngine();
        }

        /** A sound unlike every default, so a value a load keeps can be told from one it sets. */
        void setDistinctSound()
        {
            // Leaves decay 1.5, volume 0.4, mode 5, lfoWave 2 and lfo2Depth 3, the values later
            // tests expect a dialog load to keep.
            setSound ({ 500, 2, 10, 0.2, 0.2, 1.5, 0.4, 3, 5, 1, 1, 2, 4, 0.6, 0, 9, 3, 0, 1.5, 0.9, 0.8 });
        }

        /** Everything a file could change, as the file writer sees it. */
        juce::String stored()
        {
            // Serialises the engine and both mix sends as preset text, so two calls compare equal
            // only if no stored setting moved.
            return PresetFiles::toText (*SirenPresetFile::fromEngine (rig->engine, rig->mix.delaySend, rig->mix.reverbSend));
        }

        /** A note on the siren as loaded, at full volume: every sample a number. */
        bool noteRendersFinite()
        {
            auto& e = rig->engine;
            // Prepared at 44.1 kHz and reset, so each call starts the note from a clean engine
            // state.
            e.prepare (44100.0);
            e.reset();
            e.setGate (true);
            juce::AudioBuffer<float> buffer (2, 512);

            // 40 blocks of 512 samples, with the gate released at block 30, so both the held note
            // and its release are checked.
            for (int block = 0; block < 40; ++block)
            {
                if (block == 30)
                    e.setGate (false);

                // Cleared before each block, so each check sees only that block's output.
                buffer.clear();
                e.process (juce::dsp::AudioBlock<float> (buffer));

                if (! SignalMeasure::allFinite (buffer))
                    return false;
            }

            return true;
        }

        ScopedTemporaryHome home;
        std::unique_ptr<SirenPanelRig> rig;
    };
}

//==============================================================================
TEST_F (SirenPresets, MyTxtSavesMyVxsirenAndRoundTrips)
{
    // Fractions in the float fields and plain integers in the int fields, so the exact-text checks
    // further down can name them.
    setSound ({ 612.5, 3.25, 17.5, 0.65, 0.37, 2.25, 0.55, 5, 7, 2, 1, 9, 6.5, 0.45, 0, 11, 4.5, 0, 1.25, 0.3, 0.6 });
    // Set beforehand so the test can show that saving leaves the preset name alone.
    panel().presetName = "kept";

    const auto folder = home.folder().getChildFile ("tmp");
    ASSERT_TRUE (folder.createDirectory());
    // Asked for my.txt, the writer saves my.vxsiren instead and leaves no my.txt, as the next
    // checks show.
    panel().writePresetFile (folder.getChildFile ("my.txt"));

    const auto file = folder.getChildFile ("my.vxsiren");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_FALSE (folder.getChildFile ("my.txt").exists());
    // A single entry in the folder also means no temporary file was left by the write.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1) << "nothing else left";
    EXPECT_EQ (panel().presetName, "kept") << "saving names nothing";

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto text = bytes.toString();
    // A UTF-8 XML declaration followed directly by CR LF.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text;
    EXPECT_NE ((unsigned char) bytes[0], 0xef) << "no byte-order mark";
    EXPECT_TRUE (text.contains ("\r\n"));
    // Once every CR LF pair is removed, no lone CR or LF may remain.
    EXPECT_EQ (text.replace ("\r\n", "").indexOfAnyOf ("\r\n"), -1) << "only CR LF line ends";

    const auto saved = juce::parseXML (text);
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getTagName(), "SirenPreset");
    EXPECT_EQ (saved->getNumChildElements(), 0);
    // A flat element with no children and exactly the 21 attributes, checked next against the
    // sirenAttributes order.
    ASSERT_EQ (saved->getNumAttributes(), 21);

    for (int i = 0; i < 21; ++i)
        EXPECT_EQ (saved->getAttributeName (i), sirenAttributes[i]) << i;

    const std::pair<const char*, const char*> exact[] { { "modDestFlags", "5" }, { "mode", "7" }, { "wave", "2" },
                                                        { "lfoWave", "9" }, { "subOn", "1" }, { "lfo2On", "0" },
                                                        { "lfoRetrig", "0" } };

    // Integer fields are written as bare integers, with no decimal part.
    for (const auto& [name, value] : exact)
        EXPECT_EQ (saved->getStringAttribute (name), value) << name;

    // Another sound altogether, then the file from the menu: every setting comes back.
    std::vector<double> before;

    // Snapshot of every setting as saved, for comparison after the reload.
    for (const auto* name : sirenAttributes)
        before.push_back (setting (name));

    // The delay send reads 0.3 because setSound stored it through the mix.
    EXPECT_FLOAT_EQ ((float) setting ("dly"), 0.3f);
    setDistinctSound();
    // The menu's quick load must bring back all 21 values exactly, replacing the distinct sound.
    panel().quickLoadPresetFile (file);

    for (size_t i = 0; i < std::size (sirenAttributes); ++i)
        EXPECT_EQ (setting (sirenAttributes[i]), before[i]) << sirenAttributes[i];

    // The name comes from the file name without its extension.
    EXPECT_EQ (panel().presetName, "my");
    EXPECT_EQ (panel().presetButton.getButtonText(), "my");

    // The panel re-read the engine: the holders and the send knobs show the file.
    EXPECT_EQ (panel().glideKnob->slider.getValue(), (double) 0.37f);
    EXPECT_EQ (panel().decayKnob->slider.getValue(), (double) 2.25f);
    EXPECT_EQ (panel().pitchKnob->slider.getValue(), 11.0) << "nearest PITCH step of 612.5 Hz";
    EXPECT_EQ (panel().delaySendKnob->slider.getValue(), (double) 0.3f);
    EXPECT_EQ (panel().reverbSendKnob->slider.getValue(), (double) 0.6f);

    // Saved again, the text is the same.
    const auto again = folder.getChildFile ("again.vxsiren");
    panel().writePresetFile (again);
    // Identical text on the second save shows the load restored every value with no drift through
    // the float conversions.
    EXPECT_EQ (again.loadFileAsString(), text);
}

// The menu reads every stored setting; the dialog leaves decay, volume, mode, the sub, the sweep
// shape and the vibrato as they are. Numbers the engine only stores as integers stay as read.
TEST_F (SirenPresets, LoadTables)
{
    // NaN in a table column means that load path leaves the setting at its value from before the
    // load.
    constexpr double kept = std::numeric_limits<double>::quiet_NaN();
    constexpr double intMax = std::numeric_limits<int>::max(), intMin = std::numeric_limits<int>::min();

    // Examples: pitch 5 reads as 30 and 5000 as 3000 on both paths. lfoWave -99999999999 saturates
    // to the int minimum from the menu and is left alone by the dialog. With no attributes each
    // field takes its default, such as wave 3 and porta 0.08, except mode, which both paths leave
    // as it was.
    const struct { const char* attributes; const char* name; double menu, dialog; } cases[] {
        { "pitch=\"5\"", "pitch", 30, 30 },
        { "pitch=\"5000\"", "pitch", 3000, 3000 },
        { "modRate=\"0\"", "modRate", (double) 0.01f, (double) 0.01f },
        { "modDepth=\"60\"", "modDepth", 48, 48 },
        { "tone=\"2\"", "tone", 1, 1 },
        { "wave=\"7\"", "wave", 3, 3 },
        { "wave=\"-2\"", "wave", 0, 0 },
        { "", "wave", 3, 3 },
        { "lfoWave=\"9\"", "lfoWave", 9, kept },
        { "lfoWave=\"-99999999999\"", "lfoWave", intMin, kept },
        { "", "lfoWave", 0, kept },
        { "", "volume", (double) 0.7f, kept },
        { "volume=\"3\"", "volume", 1, kept },
        { "", "mode", kept, kept },
        { "mode=\"6\"", "mode", 6, kept },
        { "decay=\"2\"", "decay", 2, kept },
        { "decay=\"0\"", "decay", (double) 0.01f, kept },
        { "porta=\"3\"", "porta", 0.5, 0.5 },
        { "porta=\"-1\"", "porta", 0, 0 },
        { "", "porta", (double) 0.08f, (double) 0.08f },
        { "modDestFlags=\"99\"", "modDestFlags", 99, 99 },
        { "modDestFlags=\"99999999999\"", "modDestFlags", intMax, intMax },
        { "", "modDestFlags", 1, 1 },
        { "tremRate=\"50\"", "tremRate", 30, 30 },
        { "tremDepth=\"-1\"", "tremDepth", 0, 0 },
        { "", "subOn", 0, kept },
        { "subOn=\"1\"", "subOn", 1, kept },
        { "", "lfo2On", 1, kept },
        { "lfo2Rate=\"0\"", "lfo2Rate", (double) 0.1f, kept },
        { "lfo2Depth=\"20\"", "lfo2Depth", 12, kept },
        { "", "lfoRetrig", 1, kept },
        { "lfoStartPh=\"3\"", "lfoStartPh", 2, kept },
        { "dly=\"4\"", "dly", 1, 1 },
        { "rvb=\"-2\"", "rvb", 0, 0 },
        { "", "dly", 0, 0 },
        { "dly=\"0.25\" rvb=\"0.5\"", "rvb", 0.5, 0.5 },
    };

    for (const auto& c : cases)
    {
        const auto file = sirenFile ("table", c.attributes);

        // Every file is loaded by both paths, each time starting from the distinct sound, so a
        // kept value can be told from a set one.
        for (const bool menu : { true, false })
        {
            SCOPED_TRACE (juce::String (c.name) + " from '" + c.attributes + (menu ? "' by menu" : "' by dialog"));
            setDistinctSound();
            // Cleared so the name check shows the load set the name from the file name.
            panel().presetName = {};
            const auto before = setting (c.name);

            load (file, menu);

            const double expected = menu ? c.menu : c.dialog;
            // Expects the table value, or for NaN the value read just before the load.
            EXPECT_EQ (setting (c.name), std::isnan (expected) ? before : expected);
            EXPECT_EQ (panel().presetName, "table");
        }
    }
}

TEST_F (SirenPresets, TheDialogKeepsWhatTheMenuSets)
{
    const auto file = sirenFile ("differs", "pitch=\"440\" decay=\"4\" volume=\"0.25\" mode=\"0\" lfo2Depth=\"6\" "
                                            "lfo2On=\"0\" subOn=\"1\" lfoWave=\"3\"");
    // The file sets pitch, which both paths read, and fields only the menu reads, so the two
    // stored texts must differ.
    setDistinctSound();
    load (file, false);
    const auto byDialog = stored();
    setDistinctSound();
    load (file, true);
    const auto byMenu = stored();

    EXPECT_NE (byDialog, byMenu);
    setDistinctSound();
    load (file, false);
    EXPECT_EQ (setting ("pitch"), 440.0);
    EXPECT_EQ (setting ("decay"), 1.5) << "the dialog keeps decay";
    EXPECT_EQ (setting ("volume"), (double) 0.4f) << "and volume";
    EXPECT_EQ (setting ("mode"), 5.0) << "and mode";
    // lfo2Depth stays at 3 rather than the file's 6, so the dialog keeps it as well.
    EXPECT_EQ (setting ("lfo2Depth"), 3.0);
}

//==============================================================================
TEST_F (SirenPresets, MenuItemsFactoryRowsAndInit)
{
    const auto lines = describe (panel().presetMenu ({}));
    // With no saved files there are six head lines and 27 factory rows, and no saved or delete
    // sections.
    ASSERT_EQ (lines.size(), 6u + 27u);
    const std::vector<std::string> head (lines.begin(), lines.begin() + 6);
    const std::vector<std::string> expectedHead { "1 Save Preset...", "2 Load Preset...", "---",
                                                  "3 Reset to Default (INIT)", "---", "> Factory Presets" };
    EXPECT_EQ (head, expectedHead);
    EXPECT_EQ (lines.back(), "  926 PURE TONE MID") << "nothing after the factory presets without files";

    // Factory rows use ids 900 to 926 in table order, and the row of the current program, index 0
    // here, ends with " *".
    for (int row = 0; row < 27; ++row)
        EXPECT_EQ (lines[6 + (size_t) row], "  " + std::to_string (900 + row) + " "
                                                + FactorySirenProgram::table()[(size_t) row].name + (row == 0 ? " *" : ""));

    // A built-in row from the menu, then ticked.
    panel().handlePresetMenu (911, {});
    // Id 911 maps to table row 11 and makes it the current program.
    EXPECT_EQ (panel().programIndex, 11);
    EXPECT_EQ (panel().presetButton.getButtonText(), "DIVE");
    EXPECT_EQ (rig->engine.voice.pitch.load(), FactorySirenProgram::table()[11].pitch);
    EXPECT_EQ (describe (panel().presetMenu ({}))[6 + 11], "  911 DIVE *");

    // INIT: the first program, yet the button reads PRESET, also when the panel refreshes.
    rig->engine.volume = 0.1f;
    // Volume was first set to 0.1, so INIT can be seen restoring the first program's volume.
    panel().handlePresetMenu (PresetMenu::initItemId, {});
    EXPECT_EQ (panel().programIndex, 0);
    EXPECT_EQ (rig->engine.voice.pitch.load(), FactorySirenProgram::table()[0].pitch);
    EXPECT_FLOAT_EQ (rig->engine.volume.load(), FactorySirenProgram::table()[0].volume);
    EXPECT_EQ (panel().presetButton.getButtonText(), "PRESET");
    EXPECT_TRUE (panel().presetName.isEmpty());
    // Run again to show the label logic itself keeps PRESET after INIT, not just the menu handler.
    panel().updatePresetLabel();
    EXPECT_EQ (panel().presetButton.getButtonText(), "PRESET");

    // Ids that mean nothing (0 is a dismissed menu) change nothing.
    const auto before = stored();

    // 100 and 600 would name the first saved file and its delete item, but the list passed is
    // empty; the other ids lie outside every range the menu uses.
    for (const int id : { 0, 4, 99, 100, 600, 899, 927, 1000000, -1 })
        panel().handlePresetMenu (id, {});

    EXPECT_EQ (stored(), before);
    EXPECT_EQ (panel().programIndex, 0);
}

TEST_F (SirenPresets, SavedFilesInTheMenuAndTheirNames)
{
    // Two siren files plus a delay preset with another extension, which the siren listing leaves
    // out.
    sirenFile ("alpha", "pitch=\"100\"");
    sirenFile ("Beta", "pitch=\"200\"");
    presetFile ("other.vxdelay", "<DelayPreset/>");

    const auto files = PresetMenu::listFiles (PresetFormat::siren);
    const auto lines = describe (panel().presetMenu (files));
    // Saved files get load ids from 100 and delete ids from 600, in listing order, here alpha
    // before Beta.
    const std::vector<std::string> tail (lines.end() - 8, lines.end());
    const std::vector<std::string> expected { "---", "# Saved Presets", "100 alpha", "101 Beta", "---",
                                              "> Delete Preset", "  600 alpha", "  601 Beta" };
    EXPECT_EQ (tail, expected);
    // The line just before the saved section is still the last factory row.
    EXPECT_EQ (lines[lines.size() - 9], "  926 PURE TONE MID");

    // A load id reads the file at that index of the list passed in.
    panel().handlePresetMenu (101, files);
    EXPECT_EQ (panel().presetName, "Beta");
    EXPECT_EQ (rig->engine.pitch.load(), 200.0f);
    panel().handlePresetMenu (100, files);
    EXPECT_EQ (panel().presetName, "alpha");
    EXPECT_EQ (rig->engine.pitch.load(), 100.0f);

    // Names: up to 16 characters whole, longer ones cut to 14 and "..", dots kept.
    const struct { const char* name; const char* screen; } names[] {
        { "exactly sixteen!", "exactly sixteen!" }, { "seventeen letters", "seventeen lett.." }, { "a.b", "a.b" } };

    for (const auto& n : names)
    {
        // Each name is loaded through the dialog path; the name is stored whole, and only the
        // button text is shortened.
        load (sirenFile (n.name, "pitch=\"300\""), false);
        EXPECT_EQ (panel().presetName, n.name);
        EXPECT_EQ (panel().presetButton.getButtonText(), n.screen);
    }

    // A file gone since the menu opened changes nothing.
    files[0].deleteFile();
    // files[0] is alpha, deleted just above; id 100 still points at it, and the load changes
    // nothing.
    panel().handlePresetMenu (100, files);
    EXPECT_EQ (panel().presetName, "a.b");
    EXPECT_EQ (rig->engine.pitch.load(), 300.0f);
}

TEST_F (SirenPresets, TheThousandthFileLoadsItself)
{
    // Files p0000 to p0999, each with pitch 1000 + i, so the pitch shows which file was loaded.
    for (int i = 0; i < 1000; ++i)
        sirenFile ("p" + juce::String (i).paddedLeft ('0', 4), "pitch=\"" + juce::String (1000 + i) + "\"");

    const auto files = PresetMenu::listFiles (PresetFormat::siren);
    ASSERT_EQ (files.size(), 1000);
    const auto ids = allItemIds (panel().presetMenu (files));
    // 3 head items, 27 factory rows, and one load and one delete item per file; the set check
    // shows no two ids collide.
    EXPECT_EQ (ids.size(), 3u + 27u + 2000u);
    EXPECT_EQ (std::set<int> (ids.begin(), ids.end()).size(), ids.size()) << "every id its own";

    for (const int i : { 0, 299, 300, 999 })
    {
        // Indices 0, 299, 300 and 999 each reach the matching file through loadId.
        panel().handlePresetMenu (PresetFormat::siren.loadId (i), files);
        EXPECT_EQ (panel().presetName, "p" + juce::String (i).paddedLeft ('0', 4));
        EXPECT_EQ (rig->engine.pitch.load(), (float) (1000 + i));
    }
}

//==============================================================================
// Whatever numbers a file holds, every setting the readers clamp stays in range, the integers the
// engine only stores are kept as read (saturated), and a note still renders.
TEST_F (SirenPresets, HostileNumbersStayInRange)
{
    // Each value goes into all 21 attributes at once: NaN, infinities, numbers beyond float and
    // double range, numbers beyond int range, and a non-number.
    for (const auto* value : { "nan", "inf", "-inf", "1e30", "-1e30", "1e400", "99999999999", "-99999999999", "x" })
    {
        juce::String attributes;

        for (const auto* name : sirenAttributes)
            attributes << name << "=\"" << value << "\" ";

        const auto file = sirenFile ("hostile", attributes);
        juce::XmlElement parsed ("SirenPreset");
        parsed.setAttribute ("n", value);
        // What the shared integer reader makes of the value; it is the expected result for the
        // integer fields stored without clamping.
        const int asInt = StateAttributes::readInt (parsed, "n", 0);

        for (const bool menu : { true, false })
        {
            SCOPED_TRACE (juce::String (value) + (menu ? " menu" : " dialog"));
            setDistinctSound();
            load (file, menu);

            const struct { const char* name; double lo, hi; } ranges[] {
                { "pitch", 30, 3000 }, { "modRate", 0.01, 30 }, { "modDepth", 0, 48 }, { "tone", 0, 1 },
                { "porta", 0, 0.5 }, { "decay", 0.01, 5 }, { "volume", 0, 1 }, { "wave", 0, 3 },
                { "tremRate", 0, 30 }, { "tremDepth", 0, 1 }, { "lfo2Rate", 0.1, 30 }, { "lfo2Depth", 0, 12 },
                { "lfoStartPh", 0, 2 }, { "dly", 0, 1 }, { "rvb", 0, 1 },
            };

            for (const auto& r : ranges)
            {
                const double v = setting (r.name);
                EXPECT_TRUE (std::isfinite (v)) << r.name;
                // The lower bound is taken through float, so 0.01 is compared against the float
                // the engine holds.
                EXPECT_GE (v, (double) (float) r.lo) << r.name;
                EXPECT_LE (v, r.hi) << r.name;
            }

            EXPECT_EQ (setting ("modDestFlags"), (double) asInt);
            // mode and lfoWave follow the file from the menu, while the dialog keeps the 5 and 2
            // from setDistinctSound.
            EXPECT_EQ (setting ("mode"), menu ? (double) asInt : 5.0);
            EXPECT_EQ (setting ("lfoWave"), menu ? (double) asInt : 2.0);

            // Every knob, the hidden holders included, must show a finite value after the load.
            for (const auto* k : { panel().pitchKnob.get(), panel().modRateKnob.get(), panel().modDepthKnob.get(),
                                   panel().toneKnob.get(), panel().glideKnob.get(), panel().decayKnob.get(),
                                   panel().outputKnob.get(), panel().delaySendKnob.get(), panel().reverbSendKnob.get() })
                EXPECT_TRUE (std::isfinite (k->slider.getValue())) << k->titleLabel.getText();

            EXPECT_EQ (panel().presetName, "hostile");
            // A note rendered from whatever was loaded must give only finite samples.
            EXPECT_TRUE (noteRendersFinite());
        }
    }
}

// Files that name other files, devices or pipes, or are too big, are refused whole: nothing else
// is read, nothing hangs and nothing changes.
TEST_F (SirenPresets, HostileFilesChangeNothingAndReadNothingElse)
{
    const auto folder = presetsFolder();
    folder.createDirectory();

    // A sibling that would turn a file into a valid preset if it were read.
    folder.getChildFile ("secret.txt").replaceWithText ("2000");
    // A FIFO named like a preset; its guard reports through hadToUnblock whether a reader opened
    // it.
    FifoGuard pipe (folder.getChildFile ("pipe.vxsiren"));
    // A link to /dev/zero, an endless source under a preset name.
    ASSERT_TRUE (makeLink (folder.getChildFile ("zero.vxsiren"), "/dev/zero"));

    setDistinctSound();
    panel().presetName = "kept";
    const auto before = stored();

    // Each entry tries a different route. Some use an entity or a DOCTYPE that points at the
    // sibling or at a device. The rest are a text over 10 MB, a wrong root element, cut-off XML,
    // an empty file, the pipe, the link, a missing file and a default File.
    const juce::File files[] {
        presetFile ("sibling.vxsiren", "<!DOCTYPE SirenPreset [<!ENTITY p SYSTEM \"secret.txt\">]>"
                                       "<SirenPreset pitch=\"&p;\"/>"),
        presetFile ("external.vxsiren", "<!DOCTYPE SirenPreset SYSTEM \"secret.txt\"><SirenPreset pitch=\"99\"/>"),
        presetFile ("devzero.vxsiren", "<!DOCTYPE SirenPreset [<!ENTITY z SYSTEM \"/dev/zero\">]>"
                                       "<SirenPreset pitch=\"&z;\"/>"),
        presetFile ("big.vxsiren", "<SirenPreset pitch=\"99\"/>" + juce::String::repeatedString (" ", 10 * 1024 * 1024)),
        presetFile ("delay.vxsiren", "<DelayPreset delayMs=\"5\"/>"),
        presetFile ("cut.vxsiren", "<SirenPreset pitch=\"99\""),
        presetFile ("empty.vxsiren", ""),
        folder.getChildFile ("pipe.vxsiren"),
        folder.getChildFile ("zero.vxsiren"),
        folder.getChildFile ("missing.vxsiren"),
        juce::File(),
    };

    for (const auto& file : files)
    {
        // Both the dialog's reader and the quick load are tried on each file, and neither may
        // change the stored sound or the name.
        panel().readPresetFile (file);
        panel().quickLoadPresetFile (file);
        EXPECT_EQ (stored(), before) << file.getFileName();
        EXPECT_EQ (panel().presetName, "kept") << file.getFileName();
    }

    // Through the menu as well, wherever the listing puts them.
    const auto listed = PresetMenu::listFiles (PresetFormat::siren);

    // Ids come from the listing, so the menu path reaches whichever of these files the listing
    // includes.
    for (int i = 0; i < listed.size(); ++i)
        panel().handlePresetMenu (PresetFormat::siren.loadId (i), listed);

    EXPECT_EQ (stored(), before);
    EXPECT_EQ (panel().presetName, "kept");

    pipe.finished = true;
    EXPECT_FALSE (pipe.hadToUnblock) << "the pipe was opened";
}

// Letters beyond ASCII in the folder and the name: the menu lists the file, both paths load it,
// and the strip shows its name.
TEST_F (SirenPresets, NonAsciiNamesLoadFromTheMenuAndTheDialog)
{
    // A folder whose name holds UTF-8 bytes outside ASCII, made the home for the rest of the test
    // by ScopedHome.
    const auto zoe = home.folder().getChildFile (juce::CharPointer_UTF8 ("Zo\xc3\xab"));
    ASSERT_TRUE (zoe.createDirectory());
    const ScopedHome inZoe (zoe);
    const juce::String name (juce::CharPointer_UTF8 ("Sir\xc3\xa8ne"));
    const auto file = sirenFile (name, "pitch=\"612.5\" decay=\"2.25\" dly=\"0.3\"");

    for (const bool fromMenu : { true, false })
    {
        SCOPED_TRACE (fromMenu ? "menu" : "dialog");
        setDistinctSound();
        panel().presetName = "kept";
        load (file, fromMenu);
        EXPECT_EQ (rig->engine.pitch.load(), 612.5f);
        EXPECT_EQ (rig->engine.decay.load() == 2.25f, fromMenu) << "only the menu reads the decay";
        EXPECT_FLOAT_EQ (rig->mix.delaySend.load(), 0.3f);
        EXPECT_EQ (panel().presetName, name);
        EXPECT_EQ (panel().presetButton.getButtonText(), name);
    }
}

//==============================================================================
using SirenPresetsOnScreen = OnScreen<SirenPresets>;

TEST_F (SirenPresetsOnScreen, AFailedSaveLeavesTheOldFileAsItWas)
{
    // An existing preset whose bytes are kept to compare after the failed save.
    const auto target = sirenFile ("keep", "pitch=\"99\"");
    juce::MemoryBlock before;
    target.loadFileAsData (before);

    // The disk fills up after a few bytes of the new text.
    withFileSizeLimit (64, [this, &target]
    {
        panel().writePresetFile (target);
        // Replace is the answer that starts the write, and it runs while the limit is still in
        // force.
        answerAlert ("Replace");
    });

    juce::MemoryBlock after;
    target.loadFileAsData (after);
    EXPECT_EQ (after, before) << "byte-identical";
    EXPECT_EQ (presetsFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1)
        << "no temporary file left";

    // Outside the limit the same save succeeds, which shows the failure came from the limit.
    panel().writePresetFile (target);
    answerAlert ("Replace");
    EXPECT_NE (target.loadFileAsString(), before.toString()) << "written once there is room";
}

// The preset chosen as it is, typed without its extension, or reached by the extension rule:
// one question each time, Cancel keeps the old file byte for byte, Replace writes the siren.
TEST_F (SirenPresetsOnScreen, SavingOverAnExistingPresetAsksOnce)
{
    // A pitch the file on disk does not hold, so a replaced file can be recognised by it.
    rig->engine.pitch = 440.0f;

    // The full name, the bare name and a .txt name all resolve to my.vxsiren.
    for (const char* chosen : { "my.vxsiren", "my", "my.txt" })
    {
        SCOPED_TRACE (chosen);
        // Cleared per case so the alert count starts from zero each time.
        recorder->alerts.clear();
        const auto other = sirenFile ("my", "pitch=\"99\"");
        juce::MemoryBlock before;
        other.loadFileAsData (before);

        panel().writePresetFile (presetsFolder().getChildFile (chosen));
        ASSERT_EQ (recorder->alerts.size(), 1u);
        EXPECT_EQ (recorder->alerts[0].title, "Replace Preset");
        EXPECT_EQ (recorder->alerts[0].message, "Replace \"my\"?");
        EXPECT_EQ (recorder->alerts[0].button1, "Replace");
        EXPECT_EQ (recorder->alerts[0].button2, "Cancel");

        answerAlert ("Cancel");
        juce::MemoryBlock after;
        other.loadFileAsData (after);
        EXPECT_EQ (after, before) << "byte-identical";

        // A second save of the same name, answered Replace, brings the alert count to two and
        // writes a 21-attribute preset with pitch 440.
        panel().writePresetFile (presetsFolder().getChildFile (chosen));
        answerAlert ("Replace");
        ASSERT_EQ (recorder->alerts.size(), 2u);
        const auto replaced = PresetFiles::read (other, PresetFormat::siren);
        ASSERT_NE (replaced, nullptr);
        EXPECT_EQ (replaced->getDoubleAttribute ("pitch"), 440.0);
        EXPECT_EQ (replaced->getNumAttributes(), 21);
        EXPECT_EQ (presetsFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1)
            << "no other file, no temporary file";
    }
}

// Through the strip's own save dialog, the bare name typed as a user types it.
TEST_F (SirenPresetsOnScreen, TheSaveDialogAsksOnceForAnExistingPreset)
{
    const auto other = sirenFile ("my", "pitch=\"99\"");
    juce::MemoryBlock before;
    other.loadFileAsData (before);
    rig->engine.pitch = 440.0f;

    // Typed whole, or bare (the framework's dialog adds no extension; a native one may).
    const std::pair<const char*, const char*> cases[] { { "my.vxsiren", "Cancel" }, { "my", "Cancel" },
                                                        { "my.vxsiren", "Replace" } };

    for (const auto& [typed, answer] : cases)
    {
        SCOPED_TRACE (juce::String (typed) + " " + answer);
        recorder->alerts.clear();
        panel().showSaveDialog();
        // openFileDialog returns the open dialog box, or null once it has closed, as checked after
        // Save.
        auto* box = openFileDialog();
        ASSERT_NE (box, nullptr) << "the framework's own dialog opens in this process";

        auto* browser = findChild<juce::FileBrowserComponent> (*box);
        ASSERT_NE (browser, nullptr);
        browser->setFileName (typed);
        // Lets the message loop take in the typed name before Save is clicked.
        pump();
        auto* saveButton = findChild<juce::TextButton> (*box, [] (juce::TextButton& b) { return b.getButtonText() == "Save"; });
        ASSERT_NE (saveButton, nullptr);
        saveButton->triggerClick();

        // The alert arrives later on the message loop, so the loop is pumped until one is
        // recorded.
        EXPECT_TRUE (pumpUntil ([this] { return ! recorder->alerts.empty(); }));
        pump();
        // A single alert means the file dialog added no overwrite question of its own to the
        // panel's.
        ASSERT_EQ (recorder->alerts.size(), 1u) << "the dialog asks nothing itself";
        EXPECT_EQ (recorder->alerts[0].title, "Replace Preset");
        EXPECT_EQ (openFileDialog(), nullptr);

        answerAlert (answer);
        juce::MemoryBlock after;
        other.loadFileAsData (after);
        // The file is unchanged exactly when the answer was Cancel.
        EXPECT_EQ (after == before, juce::String (answer) == "Cancel");
    }

    // After the last case, answered Replace, the file holds pitch 440.
    const auto replaced = PresetFiles::read (other, PresetFormat::siren);
    ASSERT_NE (replaced, nullptr);
    EXPECT_EQ (replaced->getDoubleAttribute ("pitch"), 440.0);
}

TEST_F (SirenPresetsOnScreen, TheThousandthFileDeletesItselfAfterAsking)
{
    for (int i = 0; i < 1000; ++i)
        sirenFile ("p" + juce::String (i).paddedLeft ('0', 4), "pitch=\"" + juce::String (1000 + i) + "\"");

    const auto files = PresetMenu::listFiles (PresetFormat::siren);
    // File 5 is loaded first, so the name and sound before the delete are known.
    panel().handlePresetMenu (PresetFormat::siren.loadId (5), files);
    const auto before = stored();

    // Deleting the last of 1000 files asks first, with a warning icon and the file's name without
    // extension.
    panel().handlePresetMenu (PresetFormat::siren.deleteId (999), files);
    ASSERT_EQ (recorder->alerts.size(), 1u);
    EXPECT_EQ (recorder->alerts[0].title, "Delete Preset");
    EXPECT_EQ (recorder->alerts[0].message, "Delete \"p0999\"?");
    EXPECT_EQ (recorder->alerts[0].icon, juce::MessageBoxIconType::WarningIcon);

    answerAlert ("Cancel");
    // Cancel keeps the file.
    EXPECT_TRUE (files[999].existsAsFile());

    panel().handlePresetMenu (PresetFormat::siren.deleteId (999), files);
    answerAlert ("Delete");
    // Only the chosen file goes; its neighbour and the rest of the listing remain.
    EXPECT_FALSE (files[999].existsAsFile());
    EXPECT_TRUE (files[998].existsAsFile());
    EXPECT_EQ (PresetMenu::listFiles (PresetFormat::siren).size(), 999);

    // Deleting leaves the loaded preset's name as it was.
    EXPECT_EQ (panel().presetName, "p0005");
    EXPECT_EQ (stored(), before) << "deleting changes no sound";
}

// A menu answers its panel while the panel lives, and nobody once it has gone.
TEST_F (SirenPresetsOnScreen, AnOpenPresetMenuAnswersOnlyALivePanel)
{
    sirenFile ("a", "pitch=\"99\"");
    auto& p = panel();
    // Placed on the desktop and shown, so a real menu can open from it.
    p.setBounds (0, 0, SirenPanelRig::width, SirenPanelRig::expandedHeight);
    p.addToDesktop (0);
    p.setVisible (true);

    int answers = 0;
    // Counts the answers the panel receives from its menus.
    p.presetMenuAnswered = [&answers] (int) { ++answers; };

    rig->engine.pitch = 700.0f;
    p.showPresetMenu();
    ASSERT_TRUE (pickInOpenMenu (5));
    // Pitch 99 is file a's value, so the live panel received the pick and loaded the file.
    EXPECT_TRUE (pumpUntil ([this] { return rig->engine.pitch.load() == 99.0f; })) << "the live panel loads the file";

    rig->engine.pitch = 700.0f;
    p.showPresetMenu();
    ASSERT_TRUE (pickInOpenMenu (5));
    // The panel is destroyed after the pick but before the message loop delivers the answer.
    rig->panel.reset();
    pump();
    pump();
    // Pitch still at 700 shows nothing was loaded once the panel had gone.
    EXPECT_EQ (rig->engine.pitch.load(), 700.0f) << "no answer for a deleted panel";
    EXPECT_EQ (answers, 1) << "only the live panel's menu answered";
}
