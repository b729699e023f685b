#include "editor/EditorRig.h"
#include "processor/SessionContainer.h"
#include "ui/DeckhouseLookAndFeel.h"

#include <gtest/gtest.h>
#include <vector>

namespace
{
    juce::Rectangle<int> screenOf (int width, int height) { return { 0, 0, width, height }; }

    void expandStrips (KlaxmoorAudioProcessorEditor& editor, bool expanded)
    {
        editor.delayPanel->expanded = expanded;
        editor.delayPanel->onExpandToggled();
    }

    void expandSiren (KlaxmoorAudioProcessorEditor& editor, bool expanded)
    {
        editor.sirenPanel->expanded = expanded;
        editor.sirenPanel->onExpandToggled();
    }

    /** The interface-size menu's ticked items, as percentages. */
    std::vector<int> tickedScales (const KlaxmoorAudioProcessorEditor& editor)
    {
        std::vector<int> ticked;
        const auto menu = editor.scaleMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().isTicked)
                ticked.push_back (it.getItem().itemID);
        return ticked;
    }

    /** The interface scale a saved session carries, as a new processor reads it. */
    float storedScaleIn (const juce::MemoryBlock& state)
    {
        KlaxmoorAudioProcessor reader;
        reader.uiScale = 0.6f;
        reader.setStateInformation (state.getData(), (int) state.getSize());
        return reader.uiScale.load();
    }
}

// The window is the base size times the scale, with the strips collapsed at opening and halves
// rounded to even as the framework rounds.
TEST (EditorShell, WindowSizeFollowsScaleAndExpandedStates)
{
    struct Case { float scale; bool strips; int width, height; };
    const Case cases[] {
        { 1.0f,  false, 1524, 408 },
        { 1.1f,  false, 1676, 449 },
        { 0.9f,  false, 1372, 367 },
        { 1.25f, true,  1905, 672 },
        { 0.75f, true,  1143, 404 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("scale " + std::to_string (c.scale));
        EditorRig rig;
        rig.processor.uiScale = c.scale;
        auto& editor = rig.open();
        expandStrips (editor, c.strips);

        EXPECT_EQ (editor.getWidth(), c.width);
        EXPECT_EQ (editor.getHeight(), c.height);
        EXPECT_EQ (editor.scaleButton->getButtonText(), juce::String (juce::roundToInt (c.scale * 100.0f)) + "%");
        EXPECT_EQ (editor.getAppliedScale(), c.scale);
    }

    EXPECT_EQ (KlaxmoorAudioProcessorEditor::contentHeightFor (true, true), 538);
    EXPECT_EQ (KlaxmoorAudioProcessorEditor::contentHeightFor (false, true), 362);
    EXPECT_EQ (KlaxmoorAudioProcessorEditor::contentHeightFor (true, false), 408);
    EXPECT_EQ (KlaxmoorAudioProcessorEditor::contentHeightFor (false, false), 232);
}

TEST (EditorShell, PanelsAndHeaderButtonsAreLaidOutInContentUnits)
{
    EditorRig rig;
    auto& editor = rig.open();
    expandStrips (editor, true);

    EXPECT_EQ (editor.content->getBounds(), juce::Rectangle<int> (0, 0, 1524, 538));
    EXPECT_EQ (editor.sirenPanel->getBounds(), juce::Rectangle<int> (8, 38, 1424, 216));
    EXPECT_EQ (editor.masterStrip->getBounds(), juce::Rectangle<int> (1436, 38, 80, 216));
    EXPECT_EQ (editor.padBank->getBounds(), juce::Rectangle<int> (8, 258, 1508, 84));
    EXPECT_EQ (editor.delayPanel->getBounds(), juce::Rectangle<int> (8, 346, 752, 170));
    EXPECT_EQ (editor.reverbPanel->getBounds(), juce::Rectangle<int> (762, 346, 754, 170));
    EXPECT_EQ (editor.helpOverlay->getBounds(), editor.content->getLocalBounds());

    EXPECT_EQ (editor.learnButton->getBounds(), juce::Rectangle<int> (1166, 9, 84, 20));
    EXPECT_EQ (editor.settingsButton->getBounds(), juce::Rectangle<int> (1256, 9, 72, 20));
    EXPECT_EQ (editor.scaleButton->getBounds(), juce::Rectangle<int> (1334, 9, 56, 20));
    EXPECT_EQ (editor.helpButton->getBounds(), juce::Rectangle<int> (1396, 9, 24, 20));

    // Collapsing the strips moves nothing above them and again leaves 14 units empty below them.
    expandStrips (editor, false);
    EXPECT_EQ (editor.delayPanel->getBounds(), juce::Rectangle<int> (8, 346, 752, 40));
    EXPECT_EQ (editor.reverbPanel->getBounds(), juce::Rectangle<int> (762, 346, 754, 40));
    EXPECT_EQ (editor.content->getHeight() - 8 - editor.reverbPanel->getBottom(), 14);

    // A compact siren panel pulls the pads and strips up by 176.
    editor.sirenPanel->expanded = false;
    editor.sirenPanel->onExpandToggled();
    EXPECT_EQ (editor.sirenPanel->getBounds(), juce::Rectangle<int> (8, 38, 1424, 40));
    EXPECT_EQ (editor.masterStrip->getBounds(), juce::Rectangle<int> (1436, 38, 80, 40));
    EXPECT_EQ (editor.padBank->getY(), 82);
    EXPECT_EQ (editor.getHeight(), 232);
}

TEST (EditorShell, HeaderButtonsScaleWithTheWindow)
{
    EditorRig rig;
    rig.processor.uiScale = 1.1f;
    auto& editor = rig.open();

    EXPECT_EQ (editor.learnButton->getBounds(), juce::Rectangle<int> (1283, 10, 92, 22));
    EXPECT_EQ (editor.content->getTransform(), juce::AffineTransform::scale (1.1f));

    for (auto* button : { editor.scaleButton.get(), editor.helpButton.get(), editor.learnButton.get() })
    {
        EXPECT_EQ (button->getComponentID(), "header");
        EXPECT_EQ (button->getParentComponent(), &editor);
        EXPECT_TRUE (button->isVisible());
    }

    EXPECT_EQ (editor.learnButton->getButtonText(), "MIDI LEARN");
    EXPECT_EQ (editor.helpButton->getButtonText(), "?");
    EXPECT_EQ (editor.scaleButton->getTooltip(), "Interface size");
    EXPECT_TRUE (editor.learnButton->getClickingTogglesState());

    // The buttons lie above the content, so they stay usable while the guide covers it.
    EXPECT_GT (editor.getIndexOfChildComponent (editor.helpButton.get()),
               editor.getIndexOfChildComponent (editor.content.get()));
}

TEST (EditorShell, FitRuleLowersTheScaleUntilTheWindowFits)
{
    using Editor = KlaxmoorAudioProcessorEditor;
    struct Case { int w, h; float stored, expected; };
    const Case cases[] {
        { 1920, 1040, 1.5f,  1.1f  },   // 1.25 misses by one pixel: 1905 > 1904
        { 1920, 1080, 1.25f, 1.1f  },   // 538 x 1.25 = 673 > 1020
        { 1200, 800,  1.0f,  0.75f },   // 0.9 needs 1372 > 1184
        { 1440, 900,  1.0f,  0.9f  },
        { 1920, 1080, 1.0f,  1.0f  },
        { 2560, 1440, 1.5f,  1.5f  },
        { 800,  600,  1.0f,  0.75f },   // nothing fits: forced to the smallest
        { 1920, 1080, 0.5f,  0.5f  },   // a stored scale off the menu that fits stays
        { 2560, 1440, 2.0f,  1.5f  },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Editor::fittedScale (c.stored, screenOf (c.w, c.h)), c.expected)
            << c.w << "x" << c.h << " from " << c.stored;

    EXPECT_EQ (Editor::fittedScale (1.5f, std::nullopt), 1.5f);

    // Through construction: the window opens at the fitted scale, the stored one stays; no display
    // leaves the stored scale as it is.
    {
        EditorRig rig (screenOf (1920, 1040));
        rig.processor.uiScale = 1.5f;
        auto& editor = rig.open();
        EXPECT_EQ (rig.processor.uiScale.load(), 1.5f);
        EXPECT_EQ (editor.getAppliedScale(), 1.1f);
        EXPECT_EQ (editor.getWidth(), 1676);
        EXPECT_EQ (editor.getHeight(), 449);
        EXPECT_EQ (editor.scaleButton->getButtonText(), "110%");
        EXPECT_EQ (tickedScales (editor), std::vector<int> { 110 });
    }
    {
        EditorRig rig (std::nullopt);
        rig.processor.uiScale = 1.5f;
        rig.open();
        EXPECT_EQ (rig.processor.uiScale.load(), 1.5f);
    }
    {
        // 200% off the menu: shown as such, and no menu item is ticked.
        EditorRig rig (screenOf (4000, 2000));
        rig.processor.uiScale = 2.0f;
        auto& editor = rig.open();
        EXPECT_EQ (editor.scaleButton->getButtonText(), "200%");
        EXPECT_TRUE (tickedScales (editor).empty());
    }
}

// The stored size is the player's choice: a project saved at 125 % and opened on a small screen
// shows 90 %, through every relayout, and still says 125 % when saved; back on a big screen it opens
// at 125 % again. Only a pick from the menu changes it.
TEST (EditorShell, FittingToASmallScreenKeepsTheStoredScale)
{
    const auto project = EditorRig::sessionFrom ([] (KlaxmoorAudioProcessor& p) { p.uiScale = 1.25f; });
    juce::MemoryBlock savedOnTheSmallScreen;

    {
        EditorRig rig (screenOf (1440, 900));
        rig.processor.setStateInformation (project.getData(), (int) project.getSize());
        auto& editor = rig.open();
        rig.tick();

        const auto expectFitted = [&] (int height)
        {
            EXPECT_EQ (editor.getAppliedScale(), 0.9f);
            EXPECT_EQ (editor.getWidth(), 1372);
            EXPECT_EQ (editor.getHeight(), height);
            EXPECT_EQ (editor.scaleButton->getButtonText(), "90%");
            EXPECT_EQ (tickedScales (editor), std::vector<int> { 90 });
            EXPECT_EQ (rig.processor.uiScale.load(), 1.25f);
        };

        { SCOPED_TRACE ("opened"); expectFitted (367); }
        expandStrips (editor, true);
        { SCOPED_TRACE ("strips expanded"); expectFitted (484); }
        expandSiren (editor, false);
        { SCOPED_TRACE ("siren collapsed"); expectFitted (326); }
        expandStrips (editor, false);
        { SCOPED_TRACE ("strips collapsed"); expectFitted (209); }

        savedOnTheSmallScreen = rig.saveState();
        EXPECT_EQ (storedScaleIn (savedOnTheSmallScreen), 1.25f);
    }

    {
        EditorRig rig (screenOf (2560, 1440));
        rig.processor.setStateInformation (savedOnTheSmallScreen.getData(), (int) savedOnTheSmallScreen.getSize());
        auto& editor = rig.open();
        EXPECT_EQ (editor.getAppliedScale(), 1.25f);
        EXPECT_EQ (editor.getWidth(), 1905);
        EXPECT_EQ (editor.scaleButton->getButtonText(), "125%");

        editor.scaleMenuChosen (75);
        EXPECT_EQ (rig.processor.uiScale.load(), 0.75f);
        EXPECT_EQ (storedScaleIn (rig.saveState()), 0.75f);
    }
}

TEST (EditorShell, ScaleMenuResultResizesTheWindowAndDismissalDoesNothing)
{
    EditorRig rig;
    auto& editor = rig.open();

    editor.scaleMenuChosen (110);
    EXPECT_EQ (rig.processor.uiScale.load(), 1.1f);
    EXPECT_EQ (editor.getWidth(), 1676);
    EXPECT_EQ (editor.scaleButton->getButtonText(), "110%");

    editor.scaleMenuChosen (0);
    EXPECT_EQ (rig.processor.uiScale.load(), 1.1f);
    EXPECT_EQ (editor.getWidth(), 1676);
}

TEST (EditorShell, EitherStripExpandsAndCollapsesBoth)
{
    EditorRig rig;
    auto& editor = rig.open();
    ASSERT_FALSE (editor.stripsExpanded);

    editor.delayPanel->expanded = true;
    editor.delayPanel->onExpandToggled();
    EXPECT_TRUE (editor.reverbPanel->expanded);
    EXPECT_TRUE (editor.stripsExpanded);
    EXPECT_EQ (editor.getHeight(), 538);

    editor.reverbPanel->expanded = false;
    editor.reverbPanel->onExpandToggled();
    EXPECT_FALSE (editor.delayPanel->expanded);
    EXPECT_FALSE (editor.stripsExpanded);
    EXPECT_EQ (editor.getHeight(), 408);
}

TEST (EditorShell, HelpButtonTogglesTheGuideAboveThePanels)
{
    EditorRig rig;
    auto& editor = rig.open();
    ASSERT_FALSE (editor.helpOverlay->isVisible());
    EXPECT_EQ (editor.helpOverlay->getParentComponent(), editor.content.get());

    editor.helpButton->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_TRUE (editor.helpOverlay->isVisible());
    EXPECT_EQ (editor.content->getIndexOfChildComponent (editor.helpOverlay.get()),
               editor.content->getNumChildComponents() - 1);

    editor.helpButton->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_FALSE (editor.helpOverlay->isVisible());
}

// One MIDI message lights the header light for eight ticks; only the header strip is repainted.
TEST (EditorShell, MidiLightStaysLitForEightTicks)
{
    EditorRig rig;
    auto& editor = rig.open();

    rig.processor.midiActivityFlag = 1;

    for (int tick = 1; tick <= 9; ++tick)
    {
        rig.tick();
        EXPECT_EQ (editor.midiLedLit, tick <= 8) << "tick " << tick;
    }

    EXPECT_EQ (rig.processor.midiActivityFlag.load(), 0);
}

// A session restored while the window is open brings its interface size: one tick later the
// window, header and content all use it, fitted to the screen (the stored size stays the session's).
TEST (EditorShell, ScaleRestoredWhileOpenIsAppliedEverywhere)
{
    struct Case { int screenW, screenH; float applied; int width, height; juce::Rectangle<int> help; };
    const Case cases[] {
        { 2560, 1440, 1.5f, 2286, 612, { 2094, 14, 36, 30 } },
        { 1920, 1080, 1.1f, 1676, 449, { 1536, 10, 26, 22 } },   // 2286 would run off the screen
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.screenW) + "x" + std::to_string (c.screenH));
        EditorRig rig (screenOf (c.screenW, c.screenH));
        auto& editor = rig.open();
        ASSERT_EQ (editor.getWidth(), 1524);

        const auto session = EditorRig::sessionFrom ([] (KlaxmoorAudioProcessor& p) { p.uiScale = 1.5f; });
        rig.processor.setStateInformation (session.getData(), (int) session.getSize());
        rig.tick();

        EXPECT_EQ (editor.getWidth(), c.width);
        EXPECT_EQ (editor.getHeight(), c.height);
        EXPECT_LE (editor.getWidth(), c.screenW);
        EXPECT_EQ (editor.getAppliedScale(), c.applied);
        EXPECT_EQ (editor.content->getTransform(), juce::AffineTransform::scale (c.applied));
        EXPECT_EQ (editor.helpButton->getBounds(), c.help);
        EXPECT_EQ (editor.scaleButton->getButtonText(), juce::String (juce::roundToInt (c.applied * 100.0f)) + "%");
        EXPECT_EQ (rig.processor.uiScale.load(), 1.5f);

        // Expanding the strips afterwards keeps to the same fitted size.
        expandStrips (editor, true);
        EXPECT_EQ (editor.getAppliedScale(), c.applied);
        EXPECT_EQ (editor.getHeight(), juce::roundToInt (538.0f * c.applied));
    }
}

// Whether an opening editor may write its defaults: only until a sound was set on purpose.
TEST (EditorShell, SoundEstablishedFlag)
{
    const auto accepted = EditorRig::sessionFrom ([] (KlaxmoorAudioProcessor&) {});
    const char refused[] = "not a session";

    struct Case { const char* name; std::function<void (EditorRig&)> action; bool established; };
    const Case cases[] {
        { "fresh",            [] (EditorRig&) {}, false },
        { "accepted restore", [&] (EditorRig& r) { r.processor.setStateInformation (accepted.getData(), (int) accepted.getSize()); }, true },
        { "refused restore",  [&] (EditorRig& r) { r.processor.setStateInformation (refused, (int) sizeof (refused)); }, false },
        { "host program 5",   [] (EditorRig& r) { r.processor.setCurrentProgram (5); }, true },
        { "host program 0",   [] (EditorRig& r) { r.processor.setCurrentProgram (0); }, false },
        { "an editor before", [] (EditorRig& r) { r.open(); r.close(); }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EditorRig rig;
        c.action (rig);
        EXPECT_EQ (rig.processor.soundEstablished.load(), c.established);
    }

    // Not part of the session: a new instance restoring a session saved after an editor was open
    // is established by the restore, not by the saved flag.
    {
        EditorRig rig;
        rig.open();
        const auto state = rig.saveState();
        const auto document = SessionContainer::unwrap (state.getData(), (int) state.getSize());
        ASSERT_NE (document, nullptr);
        ASSERT_TRUE (document->hasTagName ("KlaxmoorSession"));
        EXPECT_FALSE (document->toString().containsIgnoreCase ("established"));

        KlaxmoorAudioProcessor other;
        EXPECT_FALSE (other.soundEstablished.load());
        other.setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_TRUE (other.soundEstablished.load());
    }

    // A session saved before anything was established and the same session saved again after its
    // restore established the instance are the same document: the flag travels in neither.
    {
        KlaxmoorAudioProcessor fresh, restored;
        juce::MemoryBlock before, after;
        fresh.getStateInformation (before);
        ASSERT_FALSE (fresh.soundEstablished.load());
        restored.setStateInformation (before.getData(), (int) before.getSize());
        ASSERT_TRUE (restored.soundEstablished.load());
        restored.getStateInformation (after);

        const auto first = SessionContainer::unwrap (before.getData(), (int) before.getSize());
        const auto second = SessionContainer::unwrap (after.getData(), (int) after.getSize());
        ASSERT_NE (first, nullptr);
        ASSERT_NE (second, nullptr);
        EXPECT_TRUE (first->isEquivalentTo (second.get(), false))
            << first->toString() << "\n" << second->toString();
    }
}

TEST (EditorShell, SlotsTravelBetweenPanelAndSlotBank)
{
    // Not in use: the panel's slots are copied into the bank, which stays not in use.
    {
        EditorRig rig;
        rig.open();
        EXPECT_FALSE (rig.processor.slotBank.isInUse());
    }

    // In use: the panel holds the bank's slots, and the bank stays in use.
    SirenSlot stored;
    stored.valid = true;
    stored.tvPitch = 777.0f;
    {
        EditorRig rig;
        rig.processor.slotBank.assignSlot (2, stored);
        auto& editor = rig.open();
        EXPECT_TRUE (rig.processor.slotBank.isInUse());
        EXPECT_EQ (editor.sirenPanel->slots[2].tvPitch, 777.0f);
        EXPECT_TRUE (editor.sirenPanel->slots[2].valid);
    }

    // A session with other slots restored while the window is open is what the panel holds a tick later.
    {
        EditorRig rig;
        auto& editor = rig.open();
        const auto session = EditorRig::sessionFrom ([&] (KlaxmoorAudioProcessor& p)
        {
            auto other = stored;
            other.tvPitch = 432.0f;
            p.slotBank.assignSlot (1, other);
        });
        rig.processor.setStateInformation (session.getData(), (int) session.getSize());
        rig.tick();
        EXPECT_EQ (editor.sirenPanel->slots[1].tvPitch, 432.0f);
        EXPECT_TRUE (editor.sirenPanel->slots[1].valid);
    }

    // A slot save reaches the bank through the editor and marks it in use.
    {
        EditorRig rig;
        auto& editor = rig.open();
        rig.processor.sirenEngine.voice.pitch = 555.0f;
        editor.padBank->onSaveSlot (3);
        EXPECT_TRUE (rig.processor.slotBank.isInUse());
        EXPECT_EQ (rig.processor.slotBank.getSlot (3).tvPitch, 555.0f);
        editor.padBank->onSaveSlot (7);   // out of range: nothing
        editor.padBank->onSaveSlot (-1);
    }
}

TEST (EditorShell, ChildCallbacksReachTheProcessor)
{
    EditorRig rig;
    auto& editor = rig.open();
    auto& p = rig.processor;

    editor.sirenPanel->onDelaySendChanged (0.25f);
    editor.sirenPanel->onReverbSendChanged (0.5f);
    EXPECT_EQ (p.mix.delaySend.load(), 0.25f);
    EXPECT_EQ (p.mix.reverbSend.load(), 0.5f);

    for (auto [written, stored] : { std::pair { 0.4f, 0.4f }, { 3.0f, 1.0f }, { -1.0f, 0.0f } })
    {
        editor.masterStrip->onSetLevel (written);
        EXPECT_EQ (p.sirenEngine.volume.load(), stored);
        EXPECT_EQ (editor.masterStrip->onGetLevel(), stored);
    }

    editor.masterStrip->onSetLevel (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (p.sirenEngine.volume.load(), 0.0f);

    p.tapeDelay.meter = 0.3f;
    p.springReverb.meter = 0.6f;
    EXPECT_EQ (editor.delayPanel->getMeterLevel(), 0.3f);
    EXPECT_EQ (editor.reverbPanel->getMeterLevel(), 0.6f);
}

TEST (EditorShell, PadLightsMirrorTheInstrument)
{
    EditorRig rig;
    auto& editor = rig.open();
    auto& p = rig.processor;

    p.sirenEngine.setGate (true);
    p.mix.dryMute = true;
    p.tapeDelay.hold = true;
    rig.tick();
    EXPECT_TRUE (editor.padBank->isPadLit (PadBank::padTrigger));
    EXPECT_TRUE (editor.padBank->isPadLit (PadBank::padMute));
    EXPECT_TRUE (editor.padBank->isPadLit (PadBank::padInf));
    EXPECT_FALSE (editor.padBank->isPadLit (PadBank::padSpin));

    p.sirenEngine.setGate (false);
    p.mix.dryMute = false;
    p.tapeDelay.hold = false;
    rig.tick();
    EXPECT_FALSE (editor.padBank->isPadLit (PadBank::padTrigger));
    EXPECT_FALSE (editor.padBank->isPadLit (PadBank::padMute));
    EXPECT_FALSE (editor.padBank->isPadLit (PadBank::padInf));
}

TEST (EditorShell, NoStandaloneHolderMeansNoSettingsButton)
{
    EditorRig rig;
    auto& editor = rig.open();
    EXPECT_EQ (editor.settingsButton->getParentComponent(), nullptr);
    EXPECT_FALSE (editor.settingsButton->isVisible());

    // Without a parent the Options search waits; in a host window it finds nothing and stops.
    rig.tick();
    EXPECT_FALSE (editor.optionsButtonHidden);

    juce::Component hostWindow;
    hostWindow.addAndMakeVisible (editor);
    rig.tick();
    EXPECT_TRUE (editor.optionsButtonHidden);
    hostWindow.removeChildComponent (&editor);
}

// The shared look-and-feel belongs to the open editors: the last one to close takes it away, and
// nothing it drew with outlives it.
TEST (EditorShell, OpeningAndClosingLeavesNoLookAndFeelBehind)
{
    for (int cycle = 0; cycle < 3; ++cycle)
    {
        EditorRig rig;
        auto& editor = rig.open();
        EXPECT_NE (dynamic_cast<DeckhouseLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
        EXPECT_EQ (&editor.getLookAndFeel(), editor.sharedLookAndFeel);
        rig.tick (3);
        rig.close();
        EXPECT_EQ (dynamic_cast<DeckhouseLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
    }

    // Two editors at once share one, which outlives the first to close.
    EditorRig first, second;
    auto& a = first.open();
    auto& b = second.open();
    EXPECT_EQ (a.sharedLookAndFeel, b.sharedLookAndFeel);
    first.close();
    EXPECT_NE (dynamic_cast<DeckhouseLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
    second.close();
    EXPECT_EQ (dynamic_cast<DeckhouseLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}

TEST (EditorShell, ClosingClearsTheLearnStateItLeftBehind)
{
    EditorRig rig;
    rig.open();
    rig.processor.learnRegistry.learnMode = true;
    rig.close();

    EXPECT_FALSE (rig.processor.learnRegistry.learnMode.load());
    EXPECT_FALSE (rig.processor.learnRegistry.onLearned);
    EXPECT_EQ (rig.processor.learnRegistry.getTargets().size(), 25u);
}

TEST (EditorShell, SnapshotsForAPerson)
{
    for (float scale : { 1.0f, 1.5f })
    {
        EditorRig rig;
        rig.processor.uiScale = scale;
        auto& editor = rig.open();
        rig.tick();
        const auto image = ImageProbe::snapshot (editor, juce::Colours::black);
        EXPECT_EQ (image.getWidth(), editor.getWidth());
        ImageProbe::save (image, "editor/shell-" + juce::String (juce::roundToInt (scale * 100)));
    }
}
