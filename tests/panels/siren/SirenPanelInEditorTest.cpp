/*
 * Runs the siren panel inside the processor's own editor, opened and closed as a host does, to
 * check what the processor keeps across that cycle. OpenEditor asks the processor for its editor
 * and, on destruction, calls editorBeingDeleted before the unique_ptr deletes it, so each scope
 * that declares one is a full open-and-close. The tests cover three cases. A fresh processor's
 * first editor writes the defaults and marks the sound established. A restored session is left
 * untouched by two editor cycles and still survives another save and load. A gesture still held
 * when the editor closes is released.
 */
#include "editor/KlaxmoorAudioProcessorEditor.h"
#include "panels/siren/SirenPanelRig.h"
#include "processor/KlaxmoorAudioProcessor.h"
#include "support/ImageProbe.h"

#include <memory>

namespace
{
    // The editor the processor makes for a host, closed again as the plug-in wrappers close it.
    struct OpenEditor
    {
        // Takes ownership of whatever createEditorIfNeeded returns; the dynamic_cast yields null
        // if that is not a KlaxmoorAudioProcessorEditor, which the first test asserts against.
        explicit OpenEditor (KlaxmoorAudioProcessor& p)
            : processor (p), editor (dynamic_cast<KlaxmoorAudioProcessorEditor*> (p.createEditorIfNeeded()))
        {
        }

        ~OpenEditor()
        {
            // The processor is told while the editor still exists; the unique_ptr member deletes
            // it only after this body ends.
            processor.editorBeingDeleted (editor.get());
        }

        // Dereferences without a check, so call it only once the editor is known to be non-null.
        SirenPanel& siren() { return *editor->sirenPanel; }

        KlaxmoorAudioProcessor& processor;
        std::unique_ptr<KlaxmoorAudioProcessorEditor> editor;
    };

    // The sound a user set before saving: a plain voice, a low volume and the echo off.
    void setUpSound (KlaxmoorAudioProcessor& p)
    {
        auto& e = p.sirenEngine;
        e.voice.pitch = 500.0f;
        e.voice.route = 0;
        e.volume = 0.4f;
        e.pitch = 440.0f;
        e.lfoWave = 2;
        p.tapeDelay.enabled = false;

        // The host parameters follow the engine on the processor's timer, as they would in a host;
        // a restore takes its values from them.
        p.timerCallback();
    }

    // Checks the values setUpSound wrote; volume is compared within 1e-4, the other values
    // exactly.
    void expectSound (KlaxmoorAudioProcessor& p)
    {
        const auto& e = p.sirenEngine;
        EXPECT_FLOAT_EQ (e.voice.pitch.load(), 500.0f);
        EXPECT_EQ (e.voice.route.load(), 0);
        EXPECT_NEAR (e.volume.load(), 0.4f, 1.0e-4f);
        EXPECT_FLOAT_EQ (e.pitch.load(), 440.0f);
        EXPECT_EQ (e.lfoWave.load(), 2);
        EXPECT_FALSE (p.tapeDelay.enabled.load());
    }

    juce::MemoryBlock stateOf (KlaxmoorAudioProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }
}

TEST (SirenPanelInEditor, AFreshProcessorsFirstEditorWritesTheDefaults)
{
    KlaxmoorAudioProcessor processor;
    auto& e = processor.sirenEngine;
    processor.tapeDelay.enabled = false;
    e.voice.route = 0;
    e.voice.drive = 1.0f;
    ASSERT_FALSE (processor.soundEstablished.load());

    {
        OpenEditor open (processor);
        ASSERT_NE (open.editor, nullptr);
        EXPECT_EQ (open.siren().presetButton.getButtonText(), "CLASSIC WAIL");
        EXPECT_TRUE (open.siren().expanded);

        const auto image = ImageProbe::snapshot (*open.editor, juce::Colour (0xff000000));
        ImageProbe::save (image, "panels/siren/editor-first-open");
    }

    // Checked after the scope has closed, so the defaults written by the first editor stay once it
    // is gone.
    expectFirstOpenSound (e, processor.tapeDelay);
    EXPECT_TRUE (processor.soundEstablished.load());
}

TEST (SirenPanelInEditor, ARestoredSessionSurvivesOpeningAndClosingEditors)
{
    juce::MemoryBlock session;
    {
        KlaxmoorAudioProcessor original;
        setUpSound (original);
        session = stateOf (original);
    }

    KlaxmoorAudioProcessor processor;
    // Restored into a fresh processor; the check that follows is the baseline before any editor
    // opens.
    processor.setStateInformation (session.getData(), (int) session.getSize());
    expectSound (processor);

    // Two cycles, so a second editor on the same processor also finds the restored sound rather
    // than the defaults.
    for (int cycle = 0; cycle < 2; ++cycle)
    {
        SCOPED_TRACE ("editor " + std::to_string (cycle + 1));
        OpenEditor open (processor);

        // The panels show the restored voice rather than replacing it.
        const auto& frequency = *open.siren().drumlinPanel->knobs[DrumlinPanel::frequencyKnob];
        EXPECT_NEAR (frequency.slider.getValue(), 500.0, 1.0e-3);
        EXPECT_TRUE (open.siren().drumlinPanel->routeCells[0]->selected);
        EXPECT_FALSE (open.siren().miniDelay->onButton.getToggleState());
        // One editor tick, after which the engine must still hold the restored values.
        open.editor->timerCallback();
        expectSound (processor);
    }

    expectSound (processor);

    // Saving the processor after the editor cycles and loading the result into a new one shows the
    // saved state, not only the engine, kept the sound.
    KlaxmoorAudioProcessor reloaded;
    const auto saved = stateOf (processor);
    reloaded.setStateInformation (saved.getData(), (int) saved.getSize());
    expectSound (reloaded);
}

TEST (SirenPanelInEditor, ClosingTheEditorMidGestureReleasesIt)
{
    KlaxmoorAudioProcessor processor;

    {
        OpenEditor open (processor);
        open.siren().setAction ("siren_spin", true);
        EXPECT_FLOAT_EQ (processor.tapeDelay.feedback.load(), 1.1f);
        EXPECT_TRUE (open.siren().spinHeld);
    }

    // Closing the editor releases the spin gesture: feedback drops back from 1.1 to 0.31, with a
    // ramp time of 1.6 seconds.
    EXPECT_FLOAT_EQ (processor.tapeDelay.feedback.load(), 0.31f) << "the feedback falls back to where it was";
    EXPECT_FLOAT_EQ (processor.tapeDelay.feedbackRampSec.load(), 1.6f);

    {
        OpenEditor open (processor);
        open.siren().setAction ("siren_trigger", true);
        EXPECT_TRUE (processor.sirenEngine.gate.load());
    }

    // The trigger behaves the same way: the gate it opened is closed once the editor goes.
    EXPECT_FALSE (processor.sirenEngine.gate.load()) << "no gate left open without a window";
}
