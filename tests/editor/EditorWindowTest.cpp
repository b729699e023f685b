// The editor in real windows on the private X server: inside the framework's standalone window,
// and on the desktop with its interface-size menu open. These skip without a display.
#include "editor/EditorRig.h"
#include "panels/siren/MiniDelayControls.h"
#include "support/PopupMenus.h"
#include "ui/SharedLookAndFeelTest.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>
#include <gtest/gtest.h>

namespace
{
    void pump (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    int openMenus() { return openPopupMenus(); }

    /** Puts the editor on the desktop as its own window. */
    void showOnDesktop (KlaxmoorAudioProcessorEditor& editor)
    {
        editor.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor.setVisible (true);
        pump (50);
    }

    /** Brings the window forward and does `action` until `done` holds: other tests' windows share
        this display, and a menu or a text field of a window in the background closes itself. */
    bool inFrontUntil (KlaxmoorAudioProcessorEditor& editor, const std::function<void()>& action,
                       const std::function<bool()>& done)
    {
        for (int attempt = 0; attempt < 20; ++attempt)
        {
            editor.toFront (true);
            pump (50);
            action();
            pump (30);
            if (done())
                return true;
        }

        return false;
    }

    /** A host's window for the editor: it owns the editor, and its owner deletes it when it is
        closed, here by Escape, a key the editor hands on. */
    struct HostWindow final : juce::DocumentWindow
    {
        HostWindow (juce::Component* editor, std::function<void()> deleteThisWindow)
            : juce::DocumentWindow ("Host", juce::Colours::black, juce::DocumentWindow::closeButton),
              onClose (std::move (deleteThisWindow))
        {
            setUsingNativeTitleBar (true);
            setContentOwned (editor, true);
            setVisible (true);
        }

        bool keyPressed (const juce::KeyPress& key) override
        {
            if (key != juce::KeyPress::escapeKey)
                return false;

            closeButtonPressed();
            return true;
        }

        void closeButtonPressed() override
        {
            // A copy: the call deletes this window and its own copy with it.
            const auto close = onClose;
            close();
        }

        std::function<void()> onClose;
    };

    /** Makes this test program look like the standalone build while it lives. */
    struct ScopedStandaloneWrapper
    {
        ScopedStandaloneWrapper() { juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone; }
        ~ScopedStandaloneWrapper() { juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Undefined; }
    };
}

// Inside the standalone window the editor offers SETTINGS, enables MIDI inputs, and after one tick
// the window's own "Options" button is gone; the window opens at the size that fits the screen.
TEST (EditorWindow, StandaloneWindowShowsSettingsAndHidesOptions)
{
    if (! displayAvailable())
        GTEST_SKIP() << "needs an X display (run under scripts/with-display.sh)";

    EditorEnvironment::ScopedOverride screen ([] { return std::optional<juce::Rectangle<int>> ({ 0, 0, 1440, 900 }); });
    ScopedStandaloneWrapper standalone;

    auto window = std::make_unique<juce::StandaloneFilterWindow> ("Veltrane Siren", juce::Colours::black, nullptr, false);
    window->setVisible (true);

    // No message loop yet: the editor's own timer has not ticked.
    ASSERT_NE (juce::StandalonePluginHolder::getInstance(), nullptr);
    auto* editor = dynamic_cast<KlaxmoorAudioProcessorEditor*> (window->getAudioProcessor()->getActiveEditor());
    ASSERT_NE (editor, nullptr);

    EXPECT_EQ (editor->settingsButton->getParentComponent(), editor);
    EXPECT_TRUE (editor->settingsButton->isVisible());
    EXPECT_EQ (editor->settingsButton->getComponentID(), "header");
    EXPECT_EQ (editor->settingsButton->getTooltip(), "Audio and MIDI device settings");
    EXPECT_EQ (editor->scaleButton->getButtonText(), "90%");
    EXPECT_EQ (editor->getWidth(), 1372);
    EXPECT_EQ (editor->getHeight(), 367);

    auto optionsButtons = [&window]
    {
        juce::Array<juce::Button*> found;
        for (auto* child : window->getChildren())
            if (auto* button = dynamic_cast<juce::Button*> (child))
                if (button->getButtonText() == "Options")
                    found.add (button);
        return found;
    };

    ASSERT_FALSE (optionsButtons().isEmpty());
    EXPECT_TRUE (optionsButtons()[0]->isVisible());
    editor->timerCallback();
    EXPECT_TRUE (editor->optionsButtonHidden);
    EXPECT_FALSE (optionsButtons()[0]->isVisible());

    pump (50);
    window.reset();
    pump (20);
}

// The standalone program switches its MIDI inputs on for the player once: at the first window
// opening of a run whose settings hold no saved device setup. Learn on and later openings switch
// nothing on, and once the framework has saved the setup (at shutdown) the next run leaves the
// inputs as the player set them in SETTINGS, an input switched off included.
TEST (EditorWindow, StandaloneMidiInputsAreSwitchedOnOnceForAFreshSetup)
{
    if (! displayAvailable())
        GTEST_SKIP() << "needs an X display (run under scripts/with-display.sh)";

    EditorEnvironment::ScopedOverride screen ([] { return std::optional<juce::Rectangle<int>> ({ 0, 0, 1440, 900 }); });
    ScopedStandaloneWrapper standalone;
    EditorEnvironment::ScopedMidiInputs midi ({ juce::MidiDeviceInfo ("Keys", "keys-1"), juce::MidiDeviceInfo ("Pads", "pads-2") });
    juce::PropertySet settings;
    const juce::StringArray both { "keys-1", "pads-2" };

    const auto openWindow = [&settings]
    {
        return std::make_unique<juce::StandaloneFilterWindow> ("Veltrane Siren", juce::Colours::black, &settings, false);
    };

    {
        auto window = openWindow();
        EXPECT_EQ (midi.enabled, both) << "the first opening of a run without a saved setup";

        auto* editor = dynamic_cast<KlaxmoorAudioProcessorEditor*> (window->getAudioProcessor()->getActiveEditor());
        ASSERT_NE (editor, nullptr);

        for (int click = 0; click < 2; ++click)
        {
            editor->learnButton->triggerClick();
            pump (30);
            EXPECT_EQ (editor->learnButton->getToggleState(), click == 0);
        }

        EXPECT_EQ (midi.enabled, both) << "learn on switches nothing on";

        // Another window opening in the same run.
        auto* processor = dynamic_cast<KlaxmoorAudioProcessor*> (window->getAudioProcessor());
        ASSERT_NE (processor, nullptr);
        std::make_unique<KlaxmoorAudioProcessorEditor> (*processor).reset();
        EXPECT_EQ (midi.enabled, both) << "a second opening of the run";

        window.reset();
        pump (20);
    }

    // In SETTINGS the player switched Pads off; the framework saved the setup with only Keys on.
    settings.setValue ("audioSetup", R"(<DEVICESETUP deviceType=""><MIDIINPUT name="Keys" identifier="keys-1"/></DEVICESETUP>)");

    for (int restart = 0; restart < 2; ++restart)
    {
        SCOPED_TRACE ("restart " + std::to_string (restart + 1));
        midi.restart();
        midi.enabled.clear();

        auto window = openWindow();
        EXPECT_TRUE (midi.enabled.isEmpty()) << "a run with a saved setup keeps the player's choice";
        window.reset();
        pump (20);

        const auto saved = settings.getXmlValue ("audioSetup");
        ASSERT_NE (saved, nullptr);
        juce::StringArray savedInputs;
        for (auto* input : saved->getChildWithTagNameIterator ("MIDIINPUT"))
            savedInputs.add (input->getStringAttribute ("identifier"));
        EXPECT_FALSE (savedInputs.contains ("pads-2")) << "saved as switched off again";
    }
}

// The interface-size menu answers its editor while the editor lives, and never once it has gone.
TEST (EditorWindow, DeletingTheEditorWithItsScaleMenuOpen)
{
    if (! displayAvailable())
        GTEST_SKIP() << "needs an X display (run under scripts/with-display.sh)";

    EditorRig rig;
    auto& editor = rig.open();
    showOnDesktop (editor);

    int answers = 0, lastAnswer = -1;
    const auto answer = [&] (int result)
    {
        ++answers;
        lastAnswer = result;
    };

    // A live editor hears the dismissal.
    ASSERT_TRUE (inFrontUntil (editor, [&] { editor.showScaleMenu (answer); }, [] { return openMenus() > 0; }));
    juce::PopupMenu::dismissAllActiveMenus();
    for (int i = 0; i < 40 && openMenus() > 0; ++i)
        pump (10);
    pump (50);
    ASSERT_GE (answers, 1);
    EXPECT_EQ (lastAnswer, 0);

    // A menu on a display nobody has focused may close by itself: whatever answered so far counts,
    // nothing may answer after the editor is gone.
    ASSERT_TRUE (inFrontUntil (editor, [&] { editor.showScaleMenu (answer); }, [] { return openMenus() > 0; }));
    const int answersBeforeClosing = answers;
    rig.close();
    pump (50);
    juce::PopupMenu::dismissAllActiveMenus();
    pump (100);

    EXPECT_EQ (openMenus(), 0);
    EXPECT_EQ (answers, answersBeforeClosing) << "the menu answered a deleted editor";
    EXPECT_EQ (rig.processor.uiScale.load(), 1.0f);
}

// The keys reach the window the way the framework's peers deliver them, whichever control inside
// it has the keyboard: a shortcut key is claimed, another key is handed on.
TEST (EditorWindow, ThePeerFindsTheShortcutKeysClaimed)
{
    if (! displayAvailable())
        GTEST_SKIP() << "needs an X display (run under scripts/with-display.sh)";

    EditorRig rig;
    auto& editor = rig.open();
    showOnDesktop (editor);

    auto& button = *editor.helpButton;
    button.setWantsKeyboardFocus (true);
    ASSERT_TRUE (inFrontUntil (editor, [&] { button.grabKeyboardFocus(); }, [&] { return button.hasKeyboardFocus (false); }));

    auto* peer = editor.getPeer();
    ASSERT_NE (peer, nullptr);

    rig.keysDown = { 32 };
    EXPECT_TRUE (peer->handleKeyUpOrDown (true));
    EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress (32, {}, ' ')));
    rig.keysDown.clear();
    EXPECT_TRUE (peer->handleKeyUpOrDown (false));

    rig.keysDown = { 'X' };
    EXPECT_FALSE (peer->handleKeyUpOrDown (true));
    EXPECT_FALSE (peer->handleKeyPress (juce::KeyPress ('X', {}, 'x')));
    rig.keysDown.clear();
    EXPECT_FALSE (peer->handleKeyUpOrDown (false));

    rig.modifiers = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier);
    rig.keysDown = { 'S' };
    EXPECT_FALSE (peer->handleKeyUpOrDown (true)) << "Ctrl+S is the host's";
    EXPECT_FALSE (peer->handleKeyPress (juce::KeyPress ('S', juce::ModifierKeys::ctrlModifier, 0)));
    rig.keysDown.clear();
    EXPECT_FALSE (peer->handleKeyUpOrDown (false));

    rig.close();
    pump (30);
}

// A key event read off the display connection along with the answer to some query to the server
// waits in the client's queue, where the event loop, which only watches the connection, does not
// look until something else arrives. The keyboard poll plays it all the same: E held throws SPIN,
// and let go it lets the throw go, before anything (closing the window) saves the session.
TEST (EditorWindow, KeyEventsAlreadyReadOffTheConnectionStillPlay)
{
    if (! displayAvailable())
        GTEST_SKIP() << "needs an X display (run under scripts/with-display.sh)";

    if (! juce::File ("/usr/bin/xdotool").existsAsFile())
        GTEST_SKIP() << "needs xdotool";

    // The window system's own key state; the window counts as focused.
    EditorEnvironment::ScopedOverride environment ([] { return std::optional<juce::Rectangle<int>> ({ 0, 0, 2560, 1440 }); },
                                                   {}, [] (const juce::Component&) { return true; });
    KlaxmoorAudioProcessor processor;
    auto editor = std::make_unique<KlaxmoorAudioProcessorEditor> (processor);
    showOnDesktop (*editor);
    pump (300);

    auto* peer = editor->getPeer();
    ASSERT_NE (peer, nullptr);
    const auto window = juce::String ((juce::pointer_sized_uint) peer->getNativeHandle());
    const auto feedbackFound = processor.tapeDelay.feedback.load();

    // Sends E down or up to the window; read early, the event is on the connection before the
    // answer to a query and is read along with it, so only the client's queue holds it.
    const auto sendE = [&] (const char* upOrDown, bool readEarly)
    {
        juce::ChildProcess xdotool;
        ASSERT_TRUE (xdotool.start (juce::StringArray { "xdotool", upOrDown, "--window", window, "e" }));
        ASSERT_TRUE (xdotool.waitForProcessToFinish (5000));

        if (readEarly)
            juce::Desktop::getMousePosition();

        pump (300);
    };

    const auto thrown = [&]
    {
        return editor->sirenPanel->spinHeld && editor->padBank->isPadLit (PadBank::padSpin)
            && processor.tapeDelay.feedback.load() == MiniDelayControls::spinFeedback;
    };

    sendE ("keydown", true);
    EXPECT_TRUE (thrown()) << "a key-down read early";
    sendE ("keyup", false);
    EXPECT_FALSE (editor->sirenPanel->spinHeld);

    sendE ("keydown", false);
    ASSERT_TRUE (thrown());
    sendE ("keyup", true);
    EXPECT_FALSE (editor->sirenPanel->spinHeld) << "a key-up read early";
    EXPECT_FALSE (editor->padBank->isPadLit (PadBank::padSpin));
    EXPECT_FLOAT_EQ (processor.tapeDelay.feedback.load(), feedbackFound);

    editor.reset();
    pump (30);
}

// A host closes the editor's window from a key the editor hands on and deletes the window there
// and then. A key waiting in the client's queue is handed on by the keyboard poll, so the close
// runs inside the poll, which must then leave the deleted editor alone: here it would ask about the
// window's focus and read its keys next.
TEST (EditorWindow, ThePollLeavesAnEditorClosedByAKeyItHandedOnAlone)
{
    if (! displayAvailable())
        GTEST_SKIP() << "needs an X display (run under scripts/with-display.sh)";

    if (! juce::File ("/usr/bin/xdotool").existsAsFile())
        GTEST_SKIP() << "needs xdotool";

    const juce::Component* deletedEditor = nullptr;
    int focusAskedOfDeletedEditor = 0;
    EditorEnvironment::ScopedOverride environment ([] { return std::optional<juce::Rectangle<int>> ({ 0, 0, 2560, 1440 }); },
                                                   {}, [&] (const juce::Component& editor)
                                                   {
                                                       if (&editor == deletedEditor)
                                                           ++focusAskedOfDeletedEditor;
                                                       return false;
                                                   });
    KlaxmoorAudioProcessor processor;
    auto* editor = new KlaxmoorAudioProcessorEditor (processor);
    juce::Component::SafePointer<KlaxmoorAudioProcessorEditor> editorAlive (editor);
    std::unique_ptr<HostWindow> window;
    window = std::make_unique<HostWindow> (editor, [&]
    {
        deletedEditor = editor;
        window.reset();
    });
    pump (300);

    auto* peer = window->getPeer();
    ASSERT_NE (peer, nullptr);
    const auto handle = juce::String ((juce::pointer_sized_uint) peer->getNativeHandle());

    // Sent before a query to the server, the key is read off the connection along with the answer
    // and waits in the client's queue; no event loop runs from here on, only the editor's ticks.
    juce::ChildProcess xdotool;
    ASSERT_TRUE (xdotool.start (juce::StringArray { "xdotool", "key", "--window", handle, "Escape" }));
    ASSERT_TRUE (xdotool.waitForProcessToFinish (5000));

    int ticks = 0;
    for (; ticks < 20 && editorAlive != nullptr; ++ticks)
    {
        juce::Desktop::getMousePosition();
        editor->timerCallback();

        if (editorAlive != nullptr)
            juce::Thread::sleep (10);
    }

    if (editorAlive != nullptr)
    {
        window.reset();
        GTEST_SKIP() << "Escape had not reached the window's queue after " << ticks << " ticks 10 ms apart";
    }

    EXPECT_EQ (window, nullptr);
    EXPECT_EQ (focusAskedOfDeletedEditor, 0) << "the poll went on with the editor its own close deleted"
                                             << " (ticks made: " << ticks << ")";
    pump (30);
}

// Shortcut keys never fire while a value is being typed into a knob's field.
TEST (EditorWindow, KeysAreIgnoredWhileAValueIsTyped)
{
    if (! displayAvailable())
        GTEST_SKIP() << "needs an X display (run under scripts/with-display.sh)";

    EditorRig rig;
    auto& editor = rig.open();
    showOnDesktop (editor);

    auto& field = editor.masterStrip->levelKnob->valueLabel;
    inFrontUntil (editor, [&] { field.showEditor(); }, [&]
    {
        return field.getCurrentTextEditor() != nullptr
            && juce::Component::getCurrentlyFocusedComponent() == field.getCurrentTextEditor();
    });

    ASSERT_NE (field.getCurrentTextEditor(), nullptr);
    ASSERT_EQ (juce::Component::getCurrentlyFocusedComponent(), field.getCurrentTextEditor());

    rig.key ('2', true);
    EXPECT_FALSE (rig.processor.sirenEngine.gate.load());
    EXPECT_FALSE (editor.padBank->isPadLit (PadBank::padS2));

    // Once the field is closed the held key plays.
    field.hideEditor (true);
    rig.tick();
    EXPECT_TRUE (rig.processor.sirenEngine.gate.load());
    rig.key ('2', false);
    EXPECT_FALSE (rig.processor.sirenEngine.gate.load());
}

// A right click on a slot pad opens its one-item save menu on the screen.
TEST (EditorWindow, SlotPadRightClickOpensTheSaveMenu)
{
    if (! displayAvailable())
        GTEST_SKIP() << "needs an X display (run under scripts/with-display.sh)";

    EditorRig rig;
    auto& editor = rig.open();
    showOnDesktop (editor);
    EXPECT_TRUE (inFrontUntil (editor, [&] { editor.padBank->showSaveMenu (PadBank::padS3); }, [] { return openMenus() > 0; }));

    // Dismissed: nothing saved, nothing lit; the bank is not in use.
    juce::PopupMenu::dismissAllActiveMenus();
    pump (100);
    EXPECT_FALSE (editor.padBank->isPadLit (PadBank::padS3));
    EXPECT_FALSE (rig.processor.slotBank.isInUse());
    rig.close();
    pump (50);
}

// Learn as a player does it, with real mouse events delivered through the window: MIDI LEARN, then
// a pad, arms the pad's target.
TEST (EditorWindow, ClicksThroughTheWindowArmAPad)
{
    if (! displayAvailable())
        GTEST_SKIP() << "needs an X display (run under scripts/with-display.sh)";

    EditorRig rig;
    auto& editor = rig.open();
    showOnDesktop (editor);
    editor.toFront (true);
    pump (30);

    auto* peer = editor.getPeer();
    ASSERT_NE (peer, nullptr);
    juce::int64 time = juce::Time::currentTimeMillis();

    auto clickAt = [&] (juce::Component& target)
    {
        const auto where = peer->globalToLocal (target.getScreenBounds().getCentre().toFloat());
        const auto mouse = juce::MouseInputSource::InputSourceType::mouse;
        peer->handleMouseEvent (mouse, where, {}, 0.0f, 0.0f, ++time);
        peer->handleMouseEvent (mouse, where, juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, ++time);
        pump (30);
        peer->handleMouseEvent (mouse, where, {}, 0.0f, 0.0f, ++time);
        pump (30);
    };

    clickAt (*editor.learnButton);
    EXPECT_TRUE (editor.learnButton->getToggleState());
    EXPECT_TRUE (rig.processor.learnRegistry.learnMode.load());

    auto& dive = *editor.padBank->pads[PadBank::padDive];
    clickAt (dive);
    EXPECT_TRUE (rig.processor.learnRegistry.isArmed());
    EXPECT_EQ (rig.processor.learnRegistry.getLearnTarget(), "diveHold");
    EXPECT_EQ (midiLearnArmedComponent.getComponent(), &dive);

    // Learn off through the window clears the arm.
    clickAt (*editor.learnButton);
    EXPECT_FALSE (rig.processor.learnRegistry.isArmed());
    EXPECT_FALSE (midiLearnActive);

    rig.close();
    pump (30);
}
