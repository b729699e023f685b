/*
 * Drives a full editor rig to check that the siren panel's preset screen shows the last program or
 * preset file applied, and keeps it through closing and reopening the window, host program
 * changes, parameter refreshes, slot pads and restored sessions. It also checks that the prev and
 * next arrows step from the stored program. Host program numbers are the factory table index plus
 * one, and 0 means no program. Menu result 900 plus an index picks that program. Sessions are
 * built with SessionState and SessionContainer, optionally edited at their Siren element, and fed
 * to setStateInformation; the editor is then ticked so it picks up the restored state.
 */
#include "editor/EditorRig.h"
#include "processor/FactorySirenProgram.h"
#include "processor/SessionContainer.h"
#include "processor/SessionState.h"

#include <gtest/gtest.h>
#include <functional>

namespace
{
    // Indices into the factory program table. The host's number for each is one higher, so DIVE
    // (11) is host program 12.
    constexpr int dive = 11, diveAndRise = 12, skyRiser = 17, sirenAlarm = 4;

    // Reads the name from the table itself, so expectations follow the table rather than repeating
    // its text.
    const char* nameOf (int index)
    {
        return FactorySirenProgram::table()[(size_t) index].name;
    }

    // The screen is the preset button's label, so its text is what the user sees.
    juce::String screenOf (KlaxmoorAudioProcessorEditor& editor)
    {
        return editor.sirenPanel->presetButton.getButtonText();
    }

    // A siren preset file in a folder of its own, removed again with the fixture.
    struct PresetFileOnDisk
    {
        // Clears any leftover folder first, then writes a SirenPreset XML with only pitch and
        // volume to the given name plus ".vxsiren".
        explicit PresetFileOnDisk (const juce::String& name)
        {
            folder.deleteRecursively();
            folder.createDirectory();
            juce::XmlElement preset ("SirenPreset");
            preset.setAttribute ("pitch", 300.0);
            preset.setAttribute ("volume", 0.6);
            file = folder.getChildFile (name + ".vxsiren");
            preset.writeTo (file);
        }

        ~PresetFileOnDisk() { folder.deleteRecursively(); }

        // A folder of its own: test programs run side by side.
        juce::File folder { juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getNonexistentChildFile ("veltrane-program-screen-test", {}, false) };
        juce::File file;
    };

    // A session whose "Siren" element the caller edits before it is wrapped again.
    juce::MemoryBlock editedSession (KlaxmoorAudioProcessor& source, const std::function<void (juce::XmlElement&)>& edit)
    {
        // The edit callback gets the Siren child of a freshly built document, so a case can remove
        // or corrupt attributes before wrapping.
        auto document = SessionState::createDocument (source);
        auto* siren = document->getChildByName ("Siren");
        edit (*siren);
        juce::MemoryBlock block;
        // Wrapping gives the same container form that setStateInformation reads back.
        SessionContainer::wrap (*document, block);
        return block;
    }

    void restore (KlaxmoorAudioProcessor& p, const juce::MemoryBlock& state)
    {
        p.setStateInformation (state.getData(), (int) state.getSize());
    }
}

// A program picked from the menu must outlive the editor window: after reopening, the screen, the
// voice and the arrows all start from it.
TEST (ProgramScreenInEditor, ReopeningShowsTheProgramLastAppliedAndTheArrowsStepFromIt)
{
    EditorRig rig;
    rig.open().sirenPanel->handlePresetMenu (900 + dive, {});
    ASSERT_EQ (screenOf (*rig.editor), "DIVE");
    rig.close();

    auto& editor = rig.open();
    EXPECT_EQ (screenOf (editor), "DIVE");
    EXPECT_FLOAT_EQ (rig.processor.sirenEngine.voice.pitch.load(), FactorySirenProgram::table()[dive].pitch)
        << "reopening plays on with the same voice";

    // A refresh (a host parameter moved) and a slot pad show the stored name too.
    rig.processor.paramsDirtyFlag = 1;
    // The tick makes the editor react to the dirty flag, which is the refresh path a host
    // parameter change takes.
    rig.tick();
    editor.triggerPad (PadBank::padS2, true);
    editor.triggerPad (PadBank::padS2, false);
    EXPECT_EQ (screenOf (editor), "DIVE");

    // Calling onClick directly stands in for a click. From DIVE (index 11) it lands on index 12,
    // which is host program 13.
    editor.sirenPanel->nextButton.onClick();
    EXPECT_EQ (screenOf (editor), nameOf (diveAndRise)) << "the arrows step from the stored program";
    EXPECT_EQ (rig.processor.getCurrentProgram(), diveAndRise + 1) << "the host's program follows the screen";
}

// Host program changes reach the screen whether they arrive while the window is open, which is
// picked up on a tick, or while it is closed, which is read when it opens.
TEST (ProgramScreenInEditor, HostProgramsReachTheScreenWithOrWithoutAWindow)
{
    EditorRig rig;
    auto& editor = rig.open();

    // Host program 12 is table index 11, DIVE; the open editor only shows it after the next tick.
    rig.processor.setCurrentProgram (dive + 1);
    rig.tick();
    EXPECT_EQ (screenOf (editor), "DIVE");
    // From index 11 the previous arrow goes to index 10.
    editor.sirenPanel->prevButton.onClick();
    EXPECT_EQ (screenOf (editor), nameOf (dive - 1));

    rig.close();
    // Set while no editor exists, so the new editor must read the stored program when it opens.
    rig.processor.setCurrentProgram (skyRiser + 1);
    EXPECT_EQ (screenOf (rig.open()), "SKY RISER");
    EXPECT_EQ (rig.processor.getCurrentProgram(), skyRiser + 1);

    // The host's INIT loads nothing: the sound stays, the screen names no program.
    rig.processor.setCurrentProgram (0);
    rig.tick();
    EXPECT_EQ (screenOf (*rig.editor), "PRESET");
    EXPECT_EQ (rig.processor.getCurrentProgram(), 0);
    EXPECT_FLOAT_EQ (rig.processor.sirenEngine.voice.pitch.load(), FactorySirenProgram::table()[skyRiser].pitch);
}

// A preset file name replaces the program on screen, cut to 14 characters plus "..", and sets the
// host program to 0. The arrows still step from the last factory program applied.
TEST (ProgramScreenInEditor, ThePresetFileNameIsKeptAndNamesNoHostProgram)
{
    const PresetFileOnDisk preset ("my long dub throw name");
    EditorRig rig;
    auto& editor = rig.open();
    editor.sirenPanel->handlePresetMenu (900 + sirenAlarm, {});
    ASSERT_EQ (rig.processor.getCurrentProgram(), sirenAlarm + 1);

    // "my long dub throw name" is cut after its first 14 characters, "my long dub th", which are
    // followed by "..".
    editor.sirenPanel->quickLoadPresetFile (preset.file);
    EXPECT_EQ (screenOf (editor), "my long dub th..");
    EXPECT_EQ (rig.processor.getCurrentProgram(), 0);

    rig.processor.paramsDirtyFlag = 1;
    rig.tick();
    editor.triggerPad (PadBank::padS1, true);
    editor.triggerPad (PadBank::padS1, false);
    EXPECT_EQ (screenOf (editor), "my long dub th..") << "a refresh or a slot pad keeps the file's name";

    rig.close();
    EXPECT_EQ (screenOf (rig.open()), "my long dub th..");
    rig.editor->sirenPanel->nextButton.onClick();
    // The last program was SIREN ALARM (index 4), so next shows index 5, even though a file was
    // loaded after it.
    EXPECT_EQ (screenOf (*rig.editor), nameOf (sirenAlarm + 1)) << "the arrows go on from the last program";
}

TEST (ProgramScreenInEditor, ASessionRestoresTheScreenAndTheHostProgramWithoutApplyingIt)
{
    const PresetFileOnDisk preset ("NIGHT RUN");

    // Each case sets up the source editor in one way and names the screen text and host program a
    // restore must bring back.
    const struct
    {
        const char* what;
        std::function<void (KlaxmoorAudioProcessorEditor&, KlaxmoorAudioProcessor&)> play;
        const char* screen;
        int hostProgram;
    } cases[] {
        { "program 5 from the host", [] (auto&, auto& p) { p.setCurrentProgram (5); }, "SIREN ALARM", 5 },
        { "program 5 from the menu", [] (auto& e, auto&) { e.sirenPanel->handlePresetMenu (900 + sirenAlarm, {}); },
          "SIREN ALARM", 5 },
        { "a preset file after a program",
          [&preset] (auto& e, auto&)
          {
              e.sirenPanel->handlePresetMenu (900 + sirenAlarm, {});
              e.sirenPanel->quickLoadPresetFile (preset.file);
          },
          "NIGHT RUN", 0 },
        { "INIT", [] (auto& e, auto&) { e.sirenPanel->handlePresetMenu (3, {}); }, "PRESET", 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::MemoryBlock saved;

        {
            EditorRig source;
            c.play (source.open(), source.processor);
            // A voice edited after the program: the restore must keep it, not apply the program again.
            source.processor.sirenEngine.voice.pitch = 777.0f;
            // The processor's timer runs once before the state is saved.
            source.processor.timerCallback();
            saved = source.saveState();
        }

        EditorRig rig;
        // A different program is on screen before the restore, so a screen that merely kept its
        // old text would fail. A pitch of 777 after the restore shows that the saved program was
        // not applied again.
        rig.open().sirenPanel->handlePresetMenu (900 + skyRiser, {});
        restore (rig.processor, saved);
        EXPECT_EQ (rig.processor.getCurrentProgram(), c.hostProgram);
        EXPECT_NEAR (rig.processor.sirenEngine.voice.pitch.load(), 777.0f, 0.01f);

        rig.tick();
        EXPECT_EQ (screenOf (*rig.editor), c.screen) << "restored while the window is open";
        rig.close();
        EXPECT_EQ (screenOf (rig.open()), c.screen) << "and after reopening";
        EXPECT_NEAR (rig.processor.sirenEngine.voice.pitch.load(), 777.0f, 0.01f);
    }
}

// The Siren element ends with tvRoute, programIndex and presetName, in that order. programIndex is
// stored zero based, so DIVE is saved as 11 while the host reports 12.
TEST (ProgramScreenInEditor, TheTwoAttributesFollowTheVoiceRouting)
{
    KlaxmoorAudioProcessor p;
    p.setCurrentProgram (dive + 1);
    const auto document = SessionState::createDocument (p);
    const auto* siren = document->getChildByName ("Siren");
    ASSERT_NE (siren, nullptr);

    const int n = siren->getNumAttributes();
    ASSERT_GE (n, 3);
    EXPECT_EQ (siren->getAttributeName (n - 3), "tvRoute");
    EXPECT_EQ (siren->getAttributeName (n - 2), "programIndex");
    EXPECT_EQ (siren->getAttributeName (n - 1), "presetName");
    EXPECT_EQ (siren->getStringAttribute ("programIndex"), juce::String (dive));
    EXPECT_EQ (siren->getStringAttribute ("presetName"), "DIVE");
}

// Each case removes or damages the stored program attributes in a session saved after DIVE. For
// every one, the screen must show PRESET, the host program must be 0, and the rest of the session,
// DIVE's voice, must still load.
TEST (ProgramScreenInEditor, MissingOrDamagedAttributesShowPresetAndStartFromTheFirstProgram)
{
    const struct { const char* what; std::function<void (juce::XmlElement&)> edit; } cases[] {
        { "neither", [] (auto& e) { e.removeAttribute ("programIndex"); e.removeAttribute ("presetName"); } },
        { "no index", [] (auto& e) { e.removeAttribute ("programIndex"); } },
        { "no name", [] (auto& e) { e.removeAttribute ("presetName"); } },
        { "index 27", [] (auto& e) { e.setAttribute ("programIndex", 27); } },
        { "index -1", [] (auto& e) { e.setAttribute ("programIndex", -1); } },
        { "index text", [] (auto& e) { e.setAttribute ("programIndex", "DIVE"); } },
        { "index 3.5", [] (auto& e) { e.setAttribute ("programIndex", "3.5"); } },
        { "index huge", [] (auto& e) { e.setAttribute ("programIndex", "99999999999999999999"); } },
    };

    // The cases cover a missing attribute, an index past the table, a negative index, text, a
    // fraction and a number too big for an int.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        KlaxmoorAudioProcessor source;
        source.setCurrentProgram (dive + 1);
        const auto state = editedSession (source, c.edit);

        EditorRig rig;
        rig.open().sirenPanel->handlePresetMenu (900 + skyRiser, {});
        restore (rig.processor, state);
        rig.tick();

        EXPECT_EQ (screenOf (*rig.editor), "PRESET");
        EXPECT_EQ (rig.processor.getCurrentProgram(), 0);
        EXPECT_FLOAT_EQ (rig.processor.sirenEngine.voice.pitch.load(), FactorySirenProgram::table()[dive].pitch)
            << "the rest of the session is read as ever";

        // With no stored program the arrows behave as if at index 0, so next shows index 1.
        rig.editor->sirenPanel->nextButton.onClick();
        EXPECT_EQ (screenOf (*rig.editor), nameOf (1)) << "the arrows start from program 0";
    }
}
