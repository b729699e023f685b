/*
 * The plug-in editor: it builds the siren, delay, reverb, master and pad panels, wires their
 * callbacks to the processor's engines and flags, and lays them out inside one content component
 * that is scaled as a whole by a transform. A 33 ms timer carries everything the audio side
 * changes: it takes the processor's session, parameter, tempo and MIDI flags with exchange,
 * relights the pads from engine state and polls the shortcut keys. Keys play only from that poll,
 * compared with keyWasDown so each press and release acts once; keyPressed and keyStateChanged
 * merely claim keys so the host does not act on them too. The destructor lets go of held keys,
 * pads and wail flags.
 */
#include "editor/KlaxmoorAudioProcessorEditor.h"

#include "editor/EditorEnvironment.h"
#include "editor/QueuedWindowEvents.h"
#include "processor/KlaxmoorAudioProcessor.h"
#include "ui/DeckhouseLookAndFeel.h"
#include "ui/LearnHighlight.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>
#include <algorithm>
#include <cmath>

namespace
{
    // Unscaled content size. Collapsing the siren panel saves 176 and the strips 130, so with both
    // collapsed the content is 538 - 176 - 130 = 232 high.
    constexpr int baseWidth = 1524;
    constexpr int fullHeight = 538;
    constexpr int sirenCollapseSaving = 176;
    constexpr int stripsCollapseSaving = 130;
    constexpr int headerStripHeight = 40;
    // The MIDI LED stays lit for 8 timer ticks after the last message, about 264 ms at the 33 ms
    // tick.
    constexpr int ledTicksPerMessage = 8;
    // Percentages, also used as the menu item IDs, so a chosen ID divided by 100 is the scale.
    constexpr int menuScales[] = { 75, 90, 100, 110, 125, 150 };

    // The shortcut keys in poll order, as the framework's key codes (upper-case letters, ASCII digits).
    constexpr int shortcutKeyCodes[] { 32, 'W', 'S', 'R', 'D', 'E', 'H', 'I', 'M', 'C', '1', '2', '3', '4' };

    // With these held a key belongs to the host (its save, undo, transport commands), never to the siren.
    bool commandKeysHeld (juce::ModifierKeys mods) noexcept
    {
        return mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown();
    }

    bool isShortcutKey (int keyCode) noexcept
    {
        // Upper-casing lets a lower-case letter match its upper-case entry; 32 and the digits pass
        // through unchanged.
        const int code = juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) keyCode);
        return std::find (std::begin (shortcutKeyCodes), std::end (shortcutKeyCodes), code) != std::end (shortcutKeyCodes);
    }

    // The session reader accepts 0.5..2; anything else (a value written around it) falls back.
    float usableScale (float scale) noexcept
    {
        // NaN, infinities, zero and negatives give 1.0; other values are clamped, e.g. 3.0 becomes
        // 2.0 and 0.3 becomes 0.5.
        if (! std::isfinite (scale) || scale <= 0.0f)
            return 1.0f;

        return juce::jlimit (0.5f, 2.0f, scale);
    }

    bool fitsUserArea (float scale, juce::Rectangle<int> userArea) noexcept
    {
        // A 16 by 60 pixel allowance is kept for the window's frame. On a 1366 by 728 user area
        // (1350 by 668 usable), 1.0 needs 1524 wide and fails, 0.9 needs 1372 and fails, 0.75
        // needs 1143 by 404 and fits.
        const int w = userArea.getWidth() - 16;
        const int h = userArea.getHeight() - 60;
        return juce::roundToInt ((float) baseWidth * scale) <= w
            && juce::roundToInt ((float) fullHeight * scale) <= h;
    }

    juce::StandalonePluginHolder* standaloneHolder()
    {
        // A null answer tells the constructor and enableAllMidiInputs that no standalone holder
        // exists.
        return juce::StandalonePluginHolder::getInstance();
    }
}

//==============================================================================
KlaxmoorAudioProcessorEditor::KlaxmoorAudioProcessorEditor (KlaxmoorAudioProcessor& p)
    : juce::AudioProcessorEditor (p), audioProcessor (p)
{
    learnClock = [] { return juce::Time::getMillisecondCounter(); };

    // Before a session or a host program set the sound, the panels write their defaults; after
    // that they only show what the engines hold.
    const bool firstOpen = ! audioProcessor.soundEstablished.load();

    sharedLookAndFeel = acquireSharedLookAndFeel();

    // Tooltips appear after 600 ms.
    tooltipWindow = std::make_unique<juce::TooltipWindow> (this, 600);
    content = std::make_unique<juce::Component>();
    scaleButton = std::make_unique<juce::TextButton> ("100%");
    helpButton = std::make_unique<juce::TextButton> ("?");
    learnButton = std::make_unique<juce::TextButton> ("MIDI LEARN");
    settingsButton = std::make_unique<juce::TextButton> ("SETTINGS");
    helpOverlay = std::make_unique<HelpOverlay>();
    helpOverlay->setVisible (false);

    setLookAndFeel (sharedLookAndFeel);
    setWantsKeyboardFocus (true);

    // The paint fills the whole window with an opaque colour first, so the window behind it need
    // not be painted wherever the editor is repainted.
    setOpaque (true);
    addAndMakeVisible (*content);
    // Listening to every child as well means mouseDown below runs wherever in the window the click
    // lands.
    addMouseListener (this, true);

    sirenPanel = std::make_unique<SirenPanel> (&audioProcessor.sirenEngine, &audioProcessor.mix, firstOpen);
    sirenPanel->useHoldLatch (audioProcessor.holdLatch);
    content->addAndMakeVisible (*sirenPanel);
    delayPanel = std::make_unique<DelayPanel> (&audioProcessor.tapeDelay, &audioProcessor.tempo, firstOpen);
    content->addAndMakeVisible (*delayPanel);
    reverbPanel = std::make_unique<ReverbPanel> (&audioProcessor.springReverb, firstOpen);
    content->addAndMakeVisible (*reverbPanel);
    masterStrip = std::make_unique<MasterStrip> (&audioProcessor.mix);
    content->addAndMakeVisible (*masterStrip);
    padBank = std::make_unique<PadBank>();
    content->addAndMakeVisible (*padBank);

    auto& mix = audioProcessor.mix;
    sirenPanel->onDelaySendChanged = [&mix] (float v) { mix.delaySend.exchange (v); };
    sirenPanel->onReverbSendChanged = [&mix] (float v) { mix.reverbSend.exchange (v); };

    auto& siren = audioProcessor.sirenEngine;
    masterStrip->onGetLevel = [&siren] { return siren.volume.load (std::memory_order_relaxed); };
    masterStrip->onSetLevel = [&siren] (float v)
    {
        // Non-finite levels are ignored and the rest clamped to 0..1, e.g. 1.3 is stored as 1.0.
        if (std::isfinite (v))
            siren.volume.exchange (juce::jlimit (0.0f, 1.0f, v));
    };

    auto& delay = audioProcessor.tapeDelay;
    auto& reverb = audioProcessor.springReverb;
    delayPanel->getMeterLevel = [&delay] { return delay.meter.load (std::memory_order_relaxed); };
    reverbPanel->getMeterLevel = [&reverb] { return reverb.meter.load (std::memory_order_relaxed); };

    sirenPanel->onExpandToggled = [this] { applyUiScale(); };
    sirenPanel->onProgramChanged = [this] { storeSirenProgram(); };
    sirenPanel->onSpinReleased = [this] { delayPanel->refreshFromEngine(); };
    // Both strips share one row, so expanding either expands the other; stripsExpanded holds the
    // state applyUiScale sizes the row from.
    delayPanel->onExpandToggled = [this]
    {
        reverbPanel->expanded = delayPanel->expanded;
        stripsExpanded = delayPanel->expanded;
        applyUiScale();
    };
    reverbPanel->onExpandToggled = [this]
    {
        delayPanel->expanded = reverbPanel->expanded;
        stripsExpanded = reverbPanel->expanded;
        applyUiScale();
    };

    sirenPanel->expanded = true;

    padBank->onPad = [this] (PadBank::PadId pad, bool pressed) { triggerPad (pad, pressed); };
    padBank->isLearning = [this] { return audioProcessor.learnRegistry.learnMode.load(); };
    // HOLD, INF and MUTE report the engine's latch, so a latch set by MIDI or the host still reads
    // correctly; other pads report whether they are lit.
    padBank->isLatched = [this] (PadBank::PadId pad)
    {
        return pad == PadBank::padHold ? sirenPanel->isHoldLatched()
             : pad == PadBank::padInf  ? audioProcessor.tapeDelay.hold.load()
             : pad == PadBank::padMute ? audioProcessor.mix.dryMute.load()
                                       : padBank->isPadLit (pad);
    };

    // A siren latched before the window opened shows HOLD lit, so one press releases it.
    padBank->setPadLit (PadBank::padHold, sirenPanel->isHoldLatched());
    padBank->onSaveSlot = [this] (int n)
    {
        // Guards the index into the panel's slots and the slot bank.
        if (n < 0 || n >= SlotBank::numSlots)
            return;

        sirenPanel->assignSlot (n);
        audioProcessor.slotBank.assignSlot (n, sirenPanel->slots[(size_t) n]);
    };

    scaleButton->setComponentID ("header");
    scaleButton->setTooltip ("Interface size");
    scaleButton->onClick = [this] { showScaleMenu(); };
    helpButton->setComponentID ("header");
    helpButton->setTooltip ("Keys, MIDI map and quick tips");
    helpButton->onClick = [this]
    {
        helpOverlay->setVisible (! helpOverlay->isVisible());
        helpOverlay->toFront (false);
    };
    learnButton->setComponentID ("header");
    learnButton->setTooltip ("MIDI Learn: press, then click any knob or pad to arm it (it pulses red), then move a "
                             "control on your MIDI gear. Stays on until you toggle it off. Right-click a control to "
                             "clear its mapping.");
    // The learn button acts on mouse down and keeps its own on/off state between clicks.
    learnButton->setTriggeredOnMouseDown (true);
    learnButton->setClickingTogglesState (true);

    for (auto* button : { scaleButton.get(), helpButton.get(), learnButton.get() })
        addAndMakeVisible (*button);

    learnButton->onClick = [this] { toggleMidiLearn(); };
    installLearnHooks();

    // Does something only in the standalone build, on the first window of a run.
    enableAllMidiInputs();

    // Hosted, the settings button is never shown, though resized still places it.
    if (standaloneHolder() != nullptr)
    {
        settingsButton->setComponentID ("header");
        settingsButton->setTooltip ("Audio and MIDI device settings");
        settingsButton->onClick = []
        {
            if (auto* holder = standaloneHolder())
                holder->showAudioSettingsDialog();
        };
        addAndMakeVisible (*settingsButton);
    }

    content->addChildComponent (*helpOverlay);

    sirenPanel->refreshFromEngine();

    // A first open has just applied the first program; any later one shows what the instance holds.
    if (firstOpen)
        storeSirenProgram();
    else
        showStoredSirenProgram();

    delayPanel->refreshFromEngine();
    reverbPanel->refreshFromEngine();

    // Slots the processor already holds (from a session or an earlier window) win over the
    // defaults; setSlots then gives the bank the same set either way.
    if (audioProcessor.slotBank.isInUse())
        sirenPanel->slots = audioProcessor.slotBank.getSlots();
    else
        sirenPanel->initDefaultSlots();

    audioProcessor.slotBank.setSlots (sirenPanel->slots);

    // About 30 ticks a second.
    startTimer (33);

    // Comes after every panel exists, because it lays them all out.
    applyUiScale();

    audioProcessor.soundEstablished.store (true);
}

KlaxmoorAudioProcessorEditor::~KlaxmoorAudioProcessorEditor()
{
    // The timer stops first so no poll runs during teardown, and held actions are released while
    // padBank and sirenPanel still exist.
    stopTimer();
    releaseHeldActions();

    removeLearnHooks();

    // The look and feel is detached before the components are destroyed and the shared instance
    // released.
    setLookAndFeel (nullptr);
    removeMouseListener (this);

    helpOverlay.reset();
    settingsButton.reset();
    learnButton.reset();
    helpButton.reset();
    scaleButton.reset();
    padBank.reset();
    masterStrip.reset();
    reverbPanel.reset();
    delayPanel.reset();
    sirenPanel.reset();
    content.reset();
    tooltipWindow.reset();

    releaseSharedLookAndFeel();
    sharedLookAndFeel = nullptr;
}

//==============================================================================
int KlaxmoorAudioProcessorEditor::contentHeightFor (bool sirenExpanded, bool stripsAreExpanded) noexcept
{
    // For example, siren expanded and strips collapsed: 538 - 0 - 130 = 408.
    return fullHeight - (sirenExpanded ? 0 : sirenCollapseSaving) - (stripsAreExpanded ? 0 : stripsCollapseSaving);
}

float KlaxmoorAudioProcessorEditor::fittedScale (float current, std::optional<juce::Rectangle<int>> userArea) noexcept
{
    // Without a display there is nothing to fit to, so the stored scale stands.
    if (! userArea.has_value())
        return current;

    if (fitsUserArea (current, *userArea))
        return current;

    // Candidates go from large to small and only those below the current scale are tried, so the
    // first that fits is the largest. With 1.25 on the 1366 by 728 area above, 1.1, 1.0 and 0.9
    // fail and 0.75 is taken; when nothing fits, 0.75 is still returned.
    for (float candidate : { 1.5f, 1.25f, 1.1f, 1.0f, 0.9f, 0.75f })
        if (candidate < current && fitsUserArea (candidate, *userArea))
            return candidate;

    return 0.75f;
}

float KlaxmoorAudioProcessorEditor::fitScaleToScreen() const
{
    // Fitting never writes the stored scale: a project opened on a small screen keeps the size the
    // player chose for the big one.
    return fittedScale (usableScale (audioProcessor.uiScale.load()), EditorEnvironment::mainDisplayUserArea());
}

void KlaxmoorAudioProcessorEditor::applyUiScale()
{
    const float s = fitScaleToScreen();
    // Stored before the layout, since resized reads it.
    appliedScale = s;

    const int h = contentHeightFor (sirenPanel->expanded, stripsExpanded);
    // The content keeps its unscaled coordinates and the transform scales it, so no panel lays
    // itself out per scale.
    content->setBounds (0, 0, baseWidth, h);
    content->setTransform (juce::AffineTransform::scale (s));

    // At 1.5 with everything expanded: 2286 by 807.
    setSize (juce::roundToInt ((float) baseWidth * s), juce::roundToInt ((float) h * s));
    scaleButton->setButtonText (juce::String (juce::roundToInt (s * 100.0f)) + "%");

    layoutPanels();
    repaint();
}

void KlaxmoorAudioProcessorEditor::layoutPanels()
{
    const int cw = content->getWidth(), ch = content->getHeight();
    // An 8-pixel margin all round; jmax keeps the area from going negative.
    juce::Rectangle<int> area (8, 8, juce::jmax (0, cw - 16), juce::jmax (0, ch - 16));
    const int w = area.getWidth();

    // A 26-pixel header row, where resized puts the header buttons, then a 4-pixel gap.
    area.removeFromTop (26);
    area.removeFromTop (4);

    // The siren row is 216 or 40 high; the siren panel takes 1424 and the master strip the rest,
    // at most 80, which at the full 1508 width fills it exactly (1424 + 4 + 80).
    auto sirenRow = area.removeFromTop (sirenPanel->expanded ? 216 : 40);
    sirenPanel->setBounds (sirenRow.removeFromLeft (1424));
    sirenRow.removeFromLeft (4);
    masterStrip->setBounds (sirenRow.removeFromLeft (juce::jmin (sirenRow.getWidth(), 80)));

    area.removeFromTop (4);
    padBank->setBounds (area.removeFromTop (84).withX (8).withWidth (w));

    area.removeFromTop (4);
    // Clamped to what is left. Expanded: 522 - 30 - 216 - 4 - 84 - 4 leaves 184, enough for 170;
    // all collapsed leaves exactly 40.
    const auto stripRow = area.removeFromTop (juce::jmin (area.getHeight(), stripsExpanded ? 170 : 40));
    const int half = w / 2;
    // With w = 1508, half is 754: the delay takes 8..760 and the reverb 762..1516, a 2-pixel gap
    // between them.
    delayPanel->setBounds (8, stripRow.getY(), juce::jmax (0, half - 2), stripRow.getHeight());
    reverbPanel->setBounds (half + 8, stripRow.getY(), w - half, stripRow.getHeight());

    helpOverlay->setBounds (0, 0, cw, ch);

    // Called directly so the header buttons follow appliedScale even when setSize left the size
    // unchanged and sent no resize.
    resized();
}

void KlaxmoorAudioProcessorEditor::resized()
{
    // Resizes can arrive before the buttons are made or after the destructor has reset them.
    if (scaleButton == nullptr)
        return;

    const float s = appliedScale;
    // The header buttons are the editor's own children, outside the scaled content, so their
    // bounds are scaled by hand: at 2.0 the learn button sits at 2332, 18, 168 by 40.
    auto place = [s] (juce::Component& c, int x, int y, int w, int h)
    {
        c.setBounds (juce::roundToInt ((float) x * s), juce::roundToInt ((float) y * s),
                     juce::roundToInt ((float) w * s), juce::roundToInt ((float) h * s));
    };

    place (*learnButton, 1166, 9, 84, 20);
    place (*settingsButton, 1256, 9, 72, 20);
    place (*scaleButton, 1334, 9, 56, 20);
    place (*helpButton, 1396, 9, 24, 20);
}

juce::PopupMenu KlaxmoorAudioProcessorEditor::scaleMenu() const
{
    juce::PopupMenu menu;
    // Only an applied scale on the list gets a tick; a stored 1.8 shows 180 and ticks nothing.
    const int current = juce::roundToInt (appliedScale * 100.0f);

    for (int percent : menuScales)
        menu.addItem (percent, juce::String (percent) + "%", true, percent == current);

    return menu;
}

void KlaxmoorAudioProcessorEditor::showScaleMenu (std::function<void (int)> answer)
{
    // The window can close while its menu is open: the answer then goes nowhere.
    juce::Component::SafePointer<KlaxmoorAudioProcessorEditor> safeThis (this);
    // The optional answer receives the chosen ID in place of scaleMenuChosen.
    scaleMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (scaleButton.get()),
                               [safeThis, answer = std::move (answer)] (int result)
                               {
                                   auto* editor = safeThis.getComponent();

                                   if (editor == nullptr)
                                       return;

                                   if (answer)
                                       answer (result);
                                   else
                                       editor->scaleMenuChosen (result);
                               });
}

void KlaxmoorAudioProcessorEditor::scaleMenuChosen (int result)
{
    // 0 is a dismissed menu.
    if (result <= 0)
        return;

    // The chosen scale is stored as it is; applyUiScale may still show a smaller one that fits the
    // screen.
    audioProcessor.uiScale.exchange ((float) result / 100.0f);
    applyUiScale();
}

void KlaxmoorAudioProcessorEditor::enableAllMidiInputs()
{
    auto* holder = standaloneHolder();

    // Only the standalone build, and only its first window of a run.
    if (holder == nullptr || ! EditorEnvironment::claimFirstOpeningOfRun())
        return;

    // The holder saves the enabled inputs with the device setup: once one is saved, an input the
    // player switched off in SETTINGS must stay off.
    if (holder->settings != nullptr && holder->settings->getXmlValue ("audioSetup") != nullptr)
        return;

    // Every input present is switched on.
    for (const auto& device : EditorEnvironment::midiInputs())
        EditorEnvironment::enableMidiInput (holder->deviceManager, device.identifier);
}

//==============================================================================
void KlaxmoorAudioProcessorEditor::timerCallback()
{
    // Done once, after the editor has been placed in a window; the top-level window's children are
    // searched for a button labelled "Options".
    if (! optionsButtonHidden && getParentComponent() != nullptr)
    {
        // The standalone window's own "Options" menu is replaced by SETTINGS.
        if (auto* top = getTopLevelComponent())
            for (auto* child : top->getChildren())
                if (auto* button = dynamic_cast<juce::Button*> (child))
                    if (button->getButtonText() == "Options")
                        button->setVisible (false);

        optionsButtonHidden = true;
    }

    // exchange clears each flag as it reads it, so every setting is handled once.
    const bool sessionLoaded = audioProcessor.uiRefreshFlag.exchange (0, std::memory_order_acquire) != 0;
    const bool paramsChanged = audioProcessor.paramsDirtyFlag.exchange (0, std::memory_order_acquire) != 0;

    if (sessionLoaded || paramsChanged)
    {
        // A session restored while the window is open brings its own slots and interface size.
        if (sessionLoaded && audioProcessor.slotBank.isInUse())
            sirenPanel->slots = audioProcessor.slotBank.getSlots();

        sirenPanel->refreshFromEngine();
        showStoredSirenProgram();
        delayPanel->refreshFromEngine();
        reverbPanel->refreshFromEngine();
        masterStrip->syncFromProcessor();

        // Only a session load re-fits, and only when the fitted scale differs from the one
        // applied.
        if (sessionLoaded && fitScaleToScreen() != appliedScale)
            applyUiScale();
    }

    if (audioProcessor.tempoChangedFlag.exchange (0, std::memory_order_acquire) != 0)
        delayPanel->refreshTempoLabel();

    // Each arrival restarts the 8-tick count; otherwise it counts down one per tick.
    if (audioProcessor.midiActivityFlag.exchange (0, std::memory_order_acquire) != 0)
        midiLedTicks = ledTicksPerMessage;
    else if (midiLedTicks > 0)
        --midiLedTicks;

    // Only a change of the lit state repaints, and only the scaled header strip.
    if ((midiLedTicks > 0) != midiLedLit)
    {
        midiLedLit = midiLedTicks > 0;
        repaint (0, 0, getWidth(), juce::roundToInt ((float) headerStripHeight * appliedScale));
    }

    // Relit every tick from engine state, so changes made by MIDI, the host or the keys show as
    // well.
    padBank->setPadLit (PadBank::padTrigger, audioProcessor.sirenEngine.gate.load (std::memory_order_relaxed) != 0);
    padBank->setPadLit (PadBank::padHold, sirenPanel->isHoldLatched());
    padBank->setPadLit (PadBank::padSpin, sirenPanel->spinHeld);
    padBank->setPadLit (PadBank::padInf, audioProcessor.tapeDelay.hold.load (std::memory_order_relaxed) != 0);
    padBank->setPadLit (PadBank::padMute, audioProcessor.mix.dryMute.load (std::memory_order_relaxed));

    repaintLearnFeedback();

    // Polled last, after the pads are relit from the engines.
    pollKeyboard();
}

//==============================================================================
void KlaxmoorAudioProcessorEditor::showStoredSirenProgram()
{
    const auto stored = audioProcessor.sirenProgram.get();
    sirenPanel->showStoredProgram (stored.programIndex, stored.presetName);
}

void KlaxmoorAudioProcessorEditor::storeSirenProgram()
{
    // The host is told of a program change only when storing the siren program actually moved the
    // host's current program.
    const int hostProgramBefore = audioProcessor.getCurrentProgram();
    audioProcessor.sirenProgram.set (sirenPanel->programIndex, sirenPanel->presetName);

    if (audioProcessor.getCurrentProgram() != hostProgramBefore)
        audioProcessor.updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withProgramChanged (true));
}

//==============================================================================
void KlaxmoorAudioProcessorEditor::triggerPad (PadBank::PadId pad, bool pressed)
{
    // numPads and any out-of-range value do nothing.
    if (! juce::isPositiveAndBelow ((int) pad, (int) PadBank::numPads))
        return;

    // Remembered so that closing the window can let go of whatever is still held.
    heldPads[(size_t) pad] = pressed;

    switch (pad)
    {
        // A slot pad recalls its slot on press and then plays it like TRIGGER; the pad's own
        // number is passed as the slot number.
        case PadBank::padS1: case PadBank::padS2: case PadBank::padS3: case PadBank::padS4:
            if (pressed)
            {
                sirenPanel->recallSlot ((int) pad);
                sirenPanel->updatePresetLabel();
            }
            sirenPanel->setAction ("siren_trigger", pressed);
            break;

        case PadBank::padTrigger: sirenPanel->setAction ("siren_trigger", pressed); break;
        case PadBank::padHold:    sirenPanel->setAction ("siren_hold", pressed); break;
        // padFlags 0 to 3 carry fast wail, slow wail, rise and dive, held while pressed.
        case PadBank::padFast:    audioProcessor.padFlags[0].exchange (pressed ? 1 : 0); break;
        case PadBank::padSlow:    audioProcessor.padFlags[1].exchange (pressed ? 1 : 0); break;
        case PadBank::padRise:    audioProcessor.padFlags[2].exchange (pressed ? 1 : 0); break;
        case PadBank::padDive:    audioProcessor.padFlags[3].exchange (pressed ? 1 : 0); break;
        case PadBank::padSpin:    sirenPanel->setAction ("siren_spin", pressed); break;

        case PadBank::padInf:
            // On the echo itself: the switch may not have caught up with a freeze made elsewhere.
            sirenPanel->miniDelay->setFreeze (pressed);
            break;

        case PadBank::padCrash:
            // A crash fires on press only; the release does nothing.
            if (pressed)
                audioProcessor.crashRequest.exchange (1);
            break;

        case PadBank::padMute:    audioProcessor.mix.dryMute.exchange (pressed); break;
        case PadBank::numPads:    break;
    }
}

bool KlaxmoorAudioProcessorEditor::isTypingIntoAField() const
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    // Only a text field inside this editor counts.
    return dynamic_cast<juce::TextEditor*> (focused) != nullptr && isParentOf (focused);
}

bool KlaxmoorAudioProcessorEditor::keyboardIsOurs() const
{
    // Typing a value into a knob must not play the siren.
    return EditorEnvironment::windowHasFocus (*this) && ! isTypingIntoAField();
}

void KlaxmoorAudioProcessorEditor::pollKeyboard()
{
    // Key events the event loop has not handed on yet would read as keys not pressed, or not let go.
    juce::Component::SafePointer<KlaxmoorAudioProcessorEditor> self (this);
    // Delivery can run handlers that delete the editor, hence the check right after.
    QueuedWindowEvents::deliver();

    if (self == nullptr)
        return;

    readKeys (keyboardIsOurs());
}

void KlaxmoorAudioProcessorEditor::readKeys (bool focused)
{
    enum KeyIndex { keySpace, keyW, keyS, keyR, keyD, keyE, keyH, keyI, keyM, keyC, key1, key2, key3, key4 };
    // Keeps the key table and keyWasDown the same size.
    static_assert (std::size (shortcutKeyCodes) == std::tuple_size_v<decltype (keyWasDown)>);

    // Unfocused or with a command modifier held, every key reads as up, which releases whatever
    // was still held.
    const bool playable = focused && ! commandKeysHeld (EditorEnvironment::currentModifiers());

    for (int k = 0; k < (int) std::size (shortcutKeyCodes); ++k)
    {
        const bool down = playable && EditorEnvironment::isKeyDown (shortcutKeyCodes[k]);
        auto& wasDown = keyWasDown[(size_t) k];

        // Only a change from the last poll acts.
        if (down == wasDown)
            continue;

        wasDown = down;

        switch (k)
        {
            case keySpace:
                padBank->setPadLit (PadBank::padTrigger, down);
                sirenPanel->setAction ("siren_trigger", down);
                break;

            case keyW: padBank->setPadLit (PadBank::padFast, down); audioProcessor.padFlags[0].exchange (down ? 1 : 0); break;
            case keyS: padBank->setPadLit (PadBank::padSlow, down); audioProcessor.padFlags[1].exchange (down ? 1 : 0); break;
            case keyR: padBank->setPadLit (PadBank::padRise, down); audioProcessor.padFlags[2].exchange (down ? 1 : 0); break;
            case keyD: padBank->setPadLit (PadBank::padDive, down); audioProcessor.padFlags[3].exchange (down ? 1 : 0); break;

            case keyE:
                padBank->setPadLit (PadBank::padSpin, down);
                sirenPanel->setAction ("siren_spin", down);
                break;

            case keyH: case keyI: case keyM:
                // Keys and clicks turn over the same latch, as the engine holds it.
                if (down)
                {
                    const auto pad = k == keyH ? PadBank::padHold : k == keyI ? PadBank::padInf : PadBank::padMute;
                    const bool newState = ! padBank->latchedState (pad);
                    padBank->setPadLit (pad, newState);
                    triggerPad (pad, newState);
                }
                break;

            case keyC:
                padBank->setPadLit (PadBank::padCrash, down);
                if (down)
                    audioProcessor.crashRequest.exchange (1);
                break;

            case key1: case key2: case key3: case key4:
            {
                // 1 to 4 map in order onto padS1 to padS4.
                const auto pad = (PadBank::PadId) (PadBank::padS1 + (k - key1));
                padBank->setPadLit (pad, down);
                triggerPad (pad, down);
                break;
            }

            default: break;
        }
    }
}

void KlaxmoorAudioProcessorEditor::releaseHeldActions()
{
    // Keys count as up, as when the window loses focus ...
    readKeys (false);

    // ... pads still held with the mouse are let go (latched pads stay as they are) ...
    for (int pad = 0; pad < PadBank::numPads; ++pad)
        if (heldPads[(size_t) pad] && ! padBank->pads[pad]->latching)
            triggerPad ((PadBank::PadId) pad, false);

    // ... and no wail, rise or dive outlives the window.
    for (auto& flag : audioProcessor.padFlags)
        flag.exchange (0);
}

bool KlaxmoorAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    // The keys play from the poll; claiming them here only keeps them from the host.
    return ! commandKeysHeld (key.getModifiers()) && isShortcutKey (key.getKeyCode());
}

bool KlaxmoorAudioProcessorEditor::keyStateChanged (bool isKeyDown)
{
    // The Windows peer hands the host every key-down this does not claim (keyPressed only follows
    // from the character), so SPACE would also start the host's transport. The event does not say
    // which key changed: a key-down is claimed while a shortcut key is held (its auto-repeats too),
    // a key-up when a claimed one has been let go.
    const bool commandHeld = commandKeysHeld (EditorEnvironment::currentModifiers());
    bool claimed = false;

    for (size_t k = 0; k < std::size (shortcutKeyCodes); ++k)
    {
        const bool down = EditorEnvironment::isKeyDown (shortcutKeyCodes[k]);

        // Example: SPACE pressed is claimed and marked; when it is let go, the mark is found with
        // the key up, so the release is claimed and the mark cleared.
        if (isKeyDown && down && ! commandHeld)
        {
            keysClaimed[k] = true;
            claimed = true;
        }
        else if (! isKeyDown && keysClaimed[k] && ! down)
        {
            keysClaimed[k] = false;
            claimed = true;
        }
    }

    // Any claimed key keeps the whole event from the host.
    return claimed;
}

void KlaxmoorAudioProcessorEditor::mouseDown (const juce::MouseEvent&)
{
    // Hosts do not hand a plug-in window the keyboard by themselves: a click anywhere in it takes
    // it, so the shortcut keys reach this window. A value being typed keeps its field.
    if (isShowing() && ! isTypingIntoAField())
        grabKeyboardFocus();
}
