/*
 * Edits and plays the siren sound. The controls write straight into SirenEngine's atomic fields,
 * and the send levels go out through the onDelaySendChanged and onReverbSendChanged callbacks.
 * Hidden knob "holders" keep the values that slot assignment reads, and refreshFromEngine and
 * recallSlot write them back from the engine. A DrumlinPanel is shown only while the engine model
 * is 1, and a hidden MiniDelayControls carries the SPIN throw. A 50 ms timer animates, records
 * pitch and level traces while the voice sounds, and mirrors the hold latch. It repaints only what
 * changed between two Look snapshots. useHoldLatch must supply the latch before the first tick or
 * any trigger or hold action, because isHoldLatched dereferences it unchecked.
 */
#include "panels/siren/SirenPanel.h"

#include "dsp/SirenEngine.h"
#include "panels/siren/SirenPresetFile.h"
#include "processor/FactorySirenProgram.h"
#include "processor/MixState.h"
#include "processor/StateAttributes.h"
#include "ui/DrawingHelpers.h"
#include "ui/PresetFiles.h"
#include "ui/PresetMenu.h"
#include "ui/PresetPrompts.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
    // At 50 ms the timer ticks 20 times a second, which is why timerCallback divides its phase
    // step by 20.
    constexpr int timerIntervalMs = 50;
    // Bounds the arrow wrap, the menu's factory rows and the indices that showStoredProgram
    // accepts.
    constexpr int numPrograms = FactorySirenProgram::numPrograms;

    // Each pair is a JUCE colour id and the ARGB word to apply for it, set in the order given.
    void setButtonColours (juce::Button& button, std::initializer_list<std::pair<int, juce::uint32>> colours)
    {
        for (const auto& [id, argb] : colours)
            button.setColour (id, juce::Colour (argb));
    }

    // Sets a value holder from an engine value without notification; one that is not finite leaves
    // the holder as it was (the slider would otherwise store it).
    void setHolder (KnobComponent& knob, double value)
    {
        // A non-finite value would be stored by the slider and shown, so it is dropped here.
        if (std::isfinite (value))
            knob.slider.setValue (value, juce::dontSendNotification);

        // The label is refreshed even without a change, because dontSendNotification skips the
        // knob's onValueChange, which normally updates it.
        knob.updateValueLabel();
    }

    float clamp01 (float value) noexcept
    {
        // NaN and infinities give 0, and anything else is held to the unit range, so 1.4 gives 1
        // and -0.2 gives 0.
        return std::isfinite (value) ? juce::jlimit (0.0f, 1.0f, value) : 0.0f;
    }
}

//==============================================================================
SirenPanel::LogoHotspot::LogoHotspot()
{
    // The hotspot only changes the cursor here; no click handling for it appears in this file.
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

//==============================================================================
SirenPanel::SirenPanel (SirenEngine* sirenEngine, MixState* mixState, bool firstOpen)
    : engine (sirenEngine), mix (mixState)
{
    // The check exists only in debug builds. Both pointers are dereferenced everywhere below
    // without a null test, so a release build needs them valid.
    jassert (engine != nullptr && mix != nullptr);

    // The clock can be replaced (for example to drive the badge timeout by hand), and clockNow
    // falls back to the millisecond counter if it is empty.
    clock = [] { return juce::Time::getMillisecondCounter(); };

    presetButton.setButtonText ("PRESET");

    // mix->delay may be null; MiniDelayControls then acts on nothing. It is added hidden and every
    // layout gives it empty bounds, so it is reached only through setAction.
    miniDelay = std::make_unique<MiniDelayControls> (mix->delay, "DELAY");
    addChildComponent (*miniDelay);

    setComponentID ("siren");
    // Creates the send knobs, which the label-colour loop below needs, before createValueHolders
    // adds the output knob.
    configureControls();

    // Must exist before updateEngineMode and any program load, since both call into it unchecked.
    drumlinPanel = std::make_unique<DrumlinPanel> (engine);
    addChildComponent (*drumlinPanel);
    // The holders must exist before refreshFromEngine, assignSlot or recallSlot read or write
    // them.
    createValueHolders();

    // A sound restored from a session (or set by a host program) stands: only a first open writes
    // the defaults, switches the echo in and loads the first program.
    if (firstOpen)
        writeSirenDefaults();

    // All three knobs must already exist here: the sends come from configureControls and the
    // output knob from createValueHolders.
    for (auto* knob : { delaySendKnob.get(), reverbSendKnob.get(), outputKnob.get() })
        knob->setLabelColours (juce::Colour (0x00000000), juce::Colour (0xffe8dcc8));

    // A synchronous notification runs the ON button's click action, which writes enabled = true
    // into the echo, unlike the silent toggles elsewhere.
    if (firstOpen)
        miniDelay->onButton.setToggleState (true, juce::sendNotificationSync);

    // Shows or hides the engine-one editor to match the engine's model, then lays out, so the
    // first paint already has the right body.
    updateEngineMode();

    // Loads the program at the current programIndex. An out-of-range index makes
    // applyFactoryProgram do nothing.
    if (firstOpen)
        applyFactoryProgram (programIndex);

    // Started last, so the first tick finds every control and child built.
    startTimer (timerIntervalMs);
}

SirenPanel::~SirenPanel()
{
    // Stopped first, so no tick can read controls while they are torn down.
    stopTimer();
    // Undoes the listener added in configureControls, since the button may outlive this panel's
    // callbacks during destruction.
    triggerButton.removeMouseListener (this);

    // The window's other panels may already be gone.
    onSpinReleased = nullptr;

    // A SPIN still held is released through setAction, so the echo's feedback glides back instead
    // of staying at the throw level; the callback cleared above keeps that release from reaching
    // other panels.
    if (spinHeld)
        setAction ("siren_spin", false);

    // Closes the gate left open by an external trigger press, unless the hold latch keeps it open.
    if (triggerHeld)
        setAction ("siren_trigger", false);
}

void SirenPanel::configureControls()
{
    // The panel listens to this button's mouse events itself (see mouseDown and mouseUp) rather
    // than using its onClick, so the press and the release are seen separately.
    triggerButton.setComponentID ("siren_trigger");
    triggerButton.setTooltip ("Hold-to-play: siren sounds while button is pressed");
    setButtonColours (triggerButton, { { juce::TextButton::buttonColourId, 0xffcf4418 },
                                       { juce::TextButton::textColourOffId, 0xffcf6418 } });
    triggerButton.addMouseListener (this, false);

    holdButton.setComponentID ("siren_hold");
    holdButton.setTooltip ("Latch: click once to start, click again to stop");
    // The latch flips on mouse down, so it starts sounding at the press rather than at the
    // release.
    holdButton.setClickingTogglesState (true);
    holdButton.setTriggeredOnMouseDown (true);
    setButtonColours (holdButton, { { juce::TextButton::buttonColourId, 0xffcc2020 },
                                    { juce::TextButton::buttonOnColourId, 0xffcc2020 },
                                    { juce::TextButton::textColourOffId, 0xffcc4033 },
                                    { juce::TextButton::textColourOnId, 0xff000000 } });
    // A click turns over what the processor holds, as the HOLD pad does: the trigger logic may have
    // let go of the latch since the timer last set the button's toggle.
    holdButton.onClick = [this]
    {
        // By the time onClick runs, the button has already flipped its own toggle. The new state
        // is therefore taken from the processor's latch. Example: the button still shows on, but
        // the trigger logic has released the latch; the click computes latched = true instead of
        // turning the button off.
        const bool latched = ! isHoldLatched();
        // Set silently so the click action does not run again.
        holdButton.setToggleState (latched, juce::dontSendNotification);
        latchHold (latched);
    };

    // Kept hidden with empty bounds; SPIN is driven only through setAction("siren_spin", ...).
    spinButton.setComponentID ("siren_spin");
    spinButton.setTooltip ("Hold: spin the echo feedback for a dub throw; release to pull back");

    // A send: its on/off button above its level knob; switched off, the knob drops to 0 and the
    // level is kept for switching it on again.
    const auto makeSend = [this] (juce::TextButton& button, const char* buttonId, const char* buttonTooltip,
                                  std::array<juce::uint32, 4> colours, const char* title, double defaultLevel,
                                  const char* knobId, const char* knobTooltip,
                                  std::function<void (float)>& onChange, double& savedLevel)
    {
        // Each send starts switched on, and its saved level is what the knob returns to after
        // being switched off and on again.
        button.setComponentID (buttonId);
        button.setTooltip (buttonTooltip);
        button.setClickingTogglesState (true);
        button.setToggleState (true, juce::dontSendNotification);
        setButtonColours (button, { { juce::TextButton::buttonColourId, colours[0] },
                                    { juce::TextButton::buttonOnColourId, colours[1] },
                                    { juce::TextButton::textColourOffId, colours[2] },
                                    { juce::TextButton::textColourOnId, colours[3] } });

        // Send levels run from 0 to 1 and show as a percentage.
        auto knob = makeKnobComponent (title, 0.0, 1.0, defaultLevel);
        knob->setComponentID (knobId);
        knob->slider.setTooltip (knobTooltip);
        knob->setDotsStyle (juce::Colour (0xff74cc3e));
        knob->setValueFormatter (KnobComponent::formatPercent);

        // A raw pointer is captured because the unique_ptr is moved out to the caller. The pointer
        // stays valid while the panel owns the knob.
        auto* k = knob.get();
        // onChange is captured by reference to the panel's member std::function, so a callback
        // assigned after construction is the one that runs.
        k->slider.onValueChange = [k, &onChange]
        {
            // With no callback set, the knob still moves and relabels, but nothing reaches the
            // mix.
            if (onChange)
                onChange ((float) k->slider.getValue());

            k->updateValueLabel();
        };

        // Runs after the button has flipped itself, so toggleSend reads the new state.
        button.onClick = [this, &button, k, &savedLevel] { toggleSend (button, *k, savedLevel); };
        return knob;
    };

    // The delay send starts at full level and the reverb send below at 0.75.
    delaySendKnob = makeSend (delaySendButton, "siren_delaysend", "Send the siren to the delay (echo).",
                              { 0xff2c2c2c, 0xfff2ecdc, 0xffe8dcc8, 0xff0a0a0a }, "DELAY", 1.0, "siren_dly_send",
                              "How much siren is sent to the delay effect", onDelaySendChanged, savedDelaySend);
    reverbSendKnob = makeSend (reverbSendButton, "siren_reverbsend", "Send the siren to the reverb.",
                               { 0xff143a1e, 0xff33dd77, 0xff33dd77, 0xff0a140a }, "REVERB", 0.75, "siren_rvb_send",
                               "How much siren is sent to the reverb effect", onReverbSendChanged, savedReverbSend);

    presetButton.setComponentID ("preset_screen");
    presetButton.setTooltip ("Save, load or reset siren presets");
    // Opens the menu on mouse down, like the other header buttons that use this setting.
    presetButton.setTriggeredOnMouseDown (true);
    setButtonColours (presetButton, { { juce::TextButton::buttonColourId, 0xff020604 },
                                      { juce::TextButton::buttonOnColourId, 0xff020604 },
                                      { juce::TextButton::textColourOffId, 0xff33dd77 } });
    presetButton.onClick = [this] { showPresetMenu(); };

    prevButton.setComponentID ("siren_preset_prev");
    prevButton.setTooltip ("Previous preset");
    nextButton.setComponentID ("siren_preset_next");
    nextButton.setTooltip ("Next preset");

    for (auto* arrow : { &prevButton, &nextButton })
        setButtonColours (*arrow, { { juce::TextButton::buttonColourId, 0xff0f0b05 },
                                    { juce::TextButton::textColourOffId, 0xffe8dcc8 } });

    // The arrows wrap: previous from the first program gives the last, next from the last the first.
    prevButton.onClick = [this]
    {
        // The jlimit keeps an out-of-range programIndex inside the table. Adding numPrograms - 1
        // and taking the remainder steps back one with wrap: from 0 it gives numPrograms - 1.
        applyFactoryProgram ((juce::jlimit (0, numPrograms - 1, programIndex) + numPrograms - 1) % numPrograms);
    };
    nextButton.onClick = [this]
    {
        // Adding numPrograms + 1 steps forward one: from numPrograms - 1 it wraps to 0.
        applyFactoryProgram ((juce::jlimit (0, numPrograms - 1, programIndex) + numPrograms + 1) % numPrograms);
    };

    // The version text comes from the plug-in build's JucePlugin_VersionString macro.
    logo.setTooltip (juce::String ("Veltrane Siren  v") + JucePlugin_VersionString);
    // Fixed bounds; resized sets the same rectangle again in both layouts.
    logo.setBounds (12, 6, 196, 30);

    // These children are visible from the start; the layouts decide which of them get non-empty
    // bounds.
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &presetButton, &prevButton, &nextButton, &delaySendButton, &reverbSendButton,
             delaySendKnob.get(), reverbSendKnob.get(), &logo, &triggerButton, &holdButton })
        addAndMakeVisible (c);

    // Added hidden, like the echo handle, so it never takes mouse clicks.
    addChildComponent (spinButton);
}

void SirenPanel::createValueHolders()
{
    // Invisible: they only carry the values that slot assignment reads.
    const auto makeHolder = [this] (const char* title, double minimum, double maximum, double defaultValue, double step)
    {
        // Built like the visible knobs, so one KnobComponent type serves both; addChildComponent
        // below keeps them hidden.
        auto knob = makeKnobComponent (title, minimum, maximum, defaultValue);
        knob->setDotsStyle (juce::Colour (0xff74cc3e));

        // A step of 0 leaves the range continuous. A step of 1 makes pitch and mod rate integer
        // indices into their 12-entry tables, and mod depth whole semitones.
        if (step > 0.0)
            knob->slider.setRange (minimum, maximum, step);

        addChildComponent (*knob);
        return knob;
    };

    // PITCH and MOD RATE hold indices 0..11 into pitchSteps and modRateSteps, not frequencies or
    // rates.
    pitchKnob = makeHolder ("PITCH", 0.0, 11.0, 6.0, 1.0);
    modRateKnob = makeHolder ("MOD RATE", 0.0, 11.0, 5.0, 1.0);
    modDepthKnob = makeHolder ("MOD DEPTH", 0.0, 24.0, 24.0, 1.0);
    toneKnob = makeHolder ("TONE", 0.0, 1.0, 0.5, 0.0);
    glideKnob = makeHolder ("GLIDE", 0.0, 0.5, 0.08, 0.0);
    decayKnob = makeHolder ("DECAY", 0.01, 5.0, 0.3, 0.0);
    outputKnob = makeHolder ("OUTPUT", 0.0, 1.0, 0.75, 0.0);
    // The only holder with a component id, so other code can find the output level by it.
    outputKnob->setComponentID ("siren_volume");
}

void SirenPanel::writeSirenDefaults()
{
    // Engine defaults written only on a first open. They leave the engine-one voice fields to the
    // factory program loaded after them.
    engine->lfoWave.store (0);
    engine->pitch.exchange (150.0f);
    engine->modRate.exchange (0.35f);
    engine->modDepth.exchange (24.0f);
    engine->tone.exchange (0.35f);
    engine->volume.exchange (0.75f);
    engine->mode.store (2);
    engine->tremRate.exchange (0.0f);
    engine->tremDepth.exchange (0.0f);
}

//==============================================================================
void SirenPanel::resized()
{
    const int w = getWidth(), h = getHeight();

    // Below 20 px a side, the insets would produce negative sizes, so the previous layout is kept.
    if (w < 20 || h < 20)
        return;

    // Cleared in both layouts; only layoutSends gives the send buttons bounds again, in the
    // expanded view.
    spinButton.setBounds ({});
    delaySendButton.setBounds ({});
    reverbSendButton.setBounds ({});
    logo.setBounds (12, 6, 196, 30);

    // 30 px expanded and 26 px compact, but never more than the height minus the 12 px of margins.
    // Example: h = 34 gives min(22, 26) = 22.
    const int headerHeight = juce::jmin (h - 12, expanded ? 30 : 26);

    // The expanded body starts below the header, inside a 6 px margin on every side.
    if (expanded)
        layoutExpanded ({ 6, 6 + headerHeight, w - 12, h - 12 - headerHeight });
    else
        layoutCompact (headerHeight);
}

void SirenPanel::layoutExpanded (juce::Rectangle<int> body)
{
    const int w = getWidth();
    // Centres the 272 px strip of preset, previous and next buttons in a 286 px band, shifted by
    // 7. Example: w = 800 gives x0 = 264, so next ends at 536.
    const int x0 = (w - 286) / 2 + 7;
    // The header height minus 8 and never negative. Example: h = 300 gives min(288, 30) - 8 = 22.
    const int rowHeight = juce::jmax (0, juce::jmin (getHeight() - 12, 30) - 8);

    presetButton.setBounds (x0, 9, 218, rowHeight);
    prevButton.setBounds (x0 + 226, 9, 22, rowHeight);
    nextButton.setBounds (x0 + 250, 9, 22, rowHeight);
    triggerButton.setBounds ({});
    holdButton.setBounds ({});

    // A 10 px gap between the header and the body; drumlinPanel later reaches 7 px back up into
    // it.
    body.removeFromTop (juce::jmin (body.getHeight(), 10));

    // The side column takes 20% of the inner width. Example: w = 800 gives (int) (788 * 0.2) =
    // 157. sideArea is that column inset by 2 px, and it is what the display repaints.
    const auto side = body.removeFromRight ((int) ((double) (w - 12) * 0.2));
    sideArea = { side.getX() + 2, side.getY() + 2, juce::jmax (0, side.getWidth() - 4), juce::jmax (0, side.getHeight() - 4) };
    body.removeFromRight (6);

    // The sends take at most 152 px: two 66 px knob columns, the 4 px between them and an 8 px
    // lead.
    sendsArea = body.removeFromRight (juce::jmin (body.getWidth(), 152));
    body.removeFromRight (6);
    layoutSends();

    // The left area gets 52% of what remains after the 10 px gap. Example: a 400 px body gives
    // (int) (390 * 0.52) = 202, then 10 px of gap, and 188 px on the right.
    leftArea = body.removeFromLeft (juce::jlimit (0, body.getWidth(), (int) ((double) (body.getWidth() - 10) * 0.52)));
    body.removeFromLeft (10);
    rightArea = body;

    miniDelay->setBounds ({});
    spinButton.setBounds ({});

    juce::Rectangle<int> bodyArea;
    // If one side is empty, the other is taken as it is, so an empty rectangle never widens the
    // union.
    if (leftArea.isEmpty())
        bodyArea = rightArea;
    else if (rightArea.isEmpty())
        bodyArea = leftArea;
    else
        bodyArea = leftArea.getUnion (rightArea);

    // Starts 7 px higher and is 7 px taller, reaching into the gap below the header.
    drumlinPanel->setBounds (bodyArea.getX(), bodyArea.getY() - 7, bodyArea.getWidth(), bodyArea.getHeight() + 7);
    // Raised without taking keyboard focus, so it draws above the hidden holders that share the
    // area.
    drumlinPanel->toFront (false);

    // Cleared so that displayRepaintArea, in the expanded view, depends only on sideArea.
    compactDisplayArea = {};
}

void SirenPanel::layoutSends()
{
    const int s = sendsArea.getX(), y = sendsArea.getY();
    // Leaves 26 px above for the column title and 8 below. knobHeight is capped at 84, and top
    // centres the 20 px button, the 4 px gap and the knob in what remains. Example: a height of
    // 200 gives content 166, knob 84, top = y + 26 + 29.
    const int content = juce::jmax (0, sendsArea.getHeight() - 34);
    const int knobHeight = juce::jmin (content - 24, 84);
    const int top = y + 26 + juce::jmax (0, (content - knobHeight - 24) / 2);
    // Buttons are as wide as their text but at most 64 px, centred in their 66 px column.
    const int delayWidth = juce::jmin (64, measureTextButtonWidth (delaySendButton.getButtonText()));
    const int reverbWidth = juce::jmin (64, measureTextButtonWidth (reverbSendButton.getButtonText()));

    delaySendButton.setBounds (s + 8 + (66 - delayWidth) / 2, top, delayWidth, 20);
    reverbSendButton.setBounds (s + 8 + 70 + (66 - reverbWidth) / 2, top, reverbWidth, 20);
    // A short area can make knobHeight negative, so the height is clamped to 0 here.
    delaySendKnob->setBounds (s + 8, top + 24, 66, juce::jmax (0, knobHeight));
    reverbSendKnob->setBounds (s + 8 + 70, top + 24, 66, juce::jmax (0, knobHeight));
    // The output holder has no place in either layout.
    outputKnob->setBounds ({});
}

void SirenPanel::layoutCompact (int headerHeight)
{
    const int w = getWidth(), h = getHeight();

    juce::Rectangle<int> row (6, 6, w - 12, headerHeight);
    // Drops the 28 px at the right that hold the expand toggle, which mouseDown tests between w -
    // 30 and w - 6.
    row.removeFromRight (juce::jmin (row.getWidth(), 28));
    // Drops the 196 px taken by the logo.
    row.removeFromLeft (juce::jmin (row.getWidth(), 196));
    // Keeps at most the rightmost 270 px. The controls below use 262 of them: 92 + 2 + 16 + 16 + 8
    // + 72 + 4 + 52.
    row.removeFromLeft (juce::jmax (0, row.getWidth() - 270));

    // Full-height slices for the two action buttons: y 7 and hh - 2 high like the reduced ones.
    const auto fullSlice = [&row, headerHeight] (int width)
    {
        const auto slice = row.removeFromLeft (width);
        return juce::Rectangle<int> (slice.getX(), 7, slice.getWidth(), juce::jmax (0, headerHeight - 2));
    };

    presetButton.setBounds (row.removeFromLeft (92).reduced (1));
    row.removeFromLeft (2);
    prevButton.setBounds (row.removeFromLeft (16).reduced (1));
    nextButton.setBounds (row.removeFromLeft (16).reduced (1));
    row.removeFromLeft (8);
    triggerButton.setBounds (fullSlice (72));
    row.removeFromLeft (4);
    holdButton.setBounds (fullSlice (52));

    // The compact view shows only the header, so the body children get empty bounds and the body
    // areas are cleared; displayRepaintArea then uses compactDisplayArea.
    drumlinPanel->setBounds ({});
    miniDelay->setBounds ({});
    spinButton.setBounds ({});
    delaySendKnob->setBounds ({});
    reverbSendKnob->setBounds ({});
    outputKnob->setBounds ({});
    sideArea = leftArea = rightArea = sendsArea = {};

    // An empty preset button sits at x 0, so in that case a position 240 px from the right edge is
    // assumed.
    int px = presetButton.getX();
    if (px < 1)
        px = w - 240;

    // The free gap runs from about x 202 (after the logo) to the preset button. The display takes
    // 80% of that gap and 80% of the height minus 4, centred. Example: px = 500 and h = 40 give
    // gap 298, width 238, height 28, at (226, 6).
    const int gap = px - 202;
    const int width = (int) ((double) gap * 0.8);
    const int height = (int) ((double) (h - 4) * 0.8);

    // A strip under 21 px is not drawn; an empty area also keeps display repaints away.
    if (width < 21)
        compactDisplayArea = {};
    else
        compactDisplayArea = { (gap - width) / 2 + 196, ((h - 4) - height) / 2 + 2, width, juce::jmax (0, height) };
}

//==============================================================================
void SirenPanel::mouseDown (const juce::MouseEvent& e)
{
    // Events from the trigger button arrive here too, so the position is converted to panel
    // coordinates before any hit test.
    const auto position = e.getEventRelativeTo (this).getPosition();
    const int w = getWidth();
    // The toggle zone is 24 by 26 px. It sits near the top when expanded and is centred vertically
    // in the compact strip. Example: h = 40 gives a top of 7.
    const int zoneTop = expanded ? 4 : (getHeight() - 26) / 2;

    if (position.x >= w - 30 && position.x < w - 6 && position.y >= zoneTop && position.y < zoneTop + 26)
    {
        // Flips the view, lets the owner react (for example by resizing the window), then lays out
        // and repaints at the current size.
        expanded = ! expanded;

        if (onExpandToggled)
            onExpandToggled();

        resized();
        repaint();
        return;
    }

    // Only a non-empty display area can open the display-mode menu.
    if (displayArea.getWidth() > 0 && displayArea.getHeight() > 0 && displayArea.contains (position))
    {
        showDisplayModeMenu();
        return;
    }

    // Other child clicks that reach this listener do nothing.
    if (e.eventComponent == &triggerButton)
        pressTriggerWithMouse();
}

void SirenPanel::mouseUp (const juce::MouseEvent& e)
{
    if (e.eventComponent == &triggerButton)
        releaseTriggerWithMouse();
}

void SirenPanel::pressTriggerWithMouse()
{
    // A closed gate first, so the press counts as a new gate-on.
    triggerHeld = true;
    // Closing the gate first means setGate(true) always sees a closed gate, even while the latch
    // holds it open. Unlike setAction, a mouse press does not request an envelope or voice
    // restart.
    engine->gate.exchange (false);
    engine->setGate (true);
}

void SirenPanel::releaseTriggerWithMouse()
{
    triggerHeld = false;

    // While HOLD is latched, releasing the trigger leaves the siren sounding.
    if (! isHoldLatched())
        engine->gate.exchange (false);
}

//==============================================================================
void SirenPanel::setAction (const juce::String& componentId, bool pressed)
{
    // Actions from outside the mouse (pads, keys, other panels) arrive here by component id; an
    // unknown id is ignored.
    if (componentId == "siren_trigger")
    {
        // Shown without notification, because the trigger has no click action and the gate is
        // driven below.
        triggerButton.setToggleState (pressed, juce::dontSendNotification);
        triggerButton.repaint();
        triggerHeld = pressed;

        if (pressed)
        {
            // The envelope restarts on the audio thread at its next block; writing it here would
            // race the engine's own envelope writes.
            engine->requestEnvelopeReset();
            // Also asks the voice to restart, so each external press starts the sweep afresh.
            engine->voice.restartRequest.exchange (true);
            engine->setGate (true);
        }
        else if (! isHoldLatched())
        {
            // As with the mouse, a latched HOLD keeps the gate open after the release.
            engine->gate.exchange (false);
        }
    }
    else if (componentId == "siren_hold")
    {
        // The button is set silently and the latch is written directly, so the toggling click
        // logic in onClick is not used here.
        holdButton.setToggleState (pressed, juce::dontSendNotification);
        holdButton.repaint();
        latchHold (pressed);
    }
    else if (componentId == "siren_spin")
    {
        // Notified synchronously, so the ON button's click action runs as well as setSpin
        // switching the echo in.
        if (pressed)
            miniDelay->onButton.setToggleState (true, juce::sendNotificationSync);

        miniDelay->setSpin (pressed);
        spinButton.setToggleState (pressed, juce::dontSendNotification);
        spinButton.repaint();
        // Recorded so the destructor can release a throw still held.
        spinHeld = pressed;

        // Called only on release, after the echo has begun to glide back.
        if (! pressed && onSpinReleased)
            onSpinReleased();
    }
}

void SirenPanel::latchHold (bool latched)
{
    // The gate follows at once; the processor also sees the latch change at its next block.
    holdLatch->exchange (latched ? 1 : 0);

    // Latching opens the gate at once; unlatching closes it even if the trigger is still held.
    if (latched)
        engine->setGate (true);
    else
        engine->gate.exchange (false);
}

void SirenPanel::useHoldLatch (std::atomic<std::uint8_t>& latch)
{
    // The panel only stores the latch's address, so the latch must outlive every later call that
    // reads it.
    holdLatch = &latch;
    showHoldLatch();
}

bool SirenPanel::isHoldLatched() const noexcept
{
    // Any non-zero value counts as latched; latchHold writes only 1 or 0.
    return holdLatch->load() != 0;
}

void SirenPanel::showHoldLatch()
{
    const bool latched = isHoldLatched();

    // Set silently, so the button follows the processor without running its click action.
    if (holdButton.getToggleState() != latched)
        holdButton.setToggleState (latched, juce::dontSendNotification);
}

void SirenPanel::toggleSend (juce::TextButton& button, KnobComponent& knob, double& savedLevel)
{
    // onClick runs after the button has flipped itself, so "on" here means it has just been
    // switched on. The saved level comes back with a synchronous notification, so the knob's
    // onChange also pushes it to the mix.
    if (button.getToggleState())
    {
        knob.slider.setValue (savedLevel, juce::sendNotificationSync);
        return;
    }

    // Example: a level of 0.6 switched off saves 0.6 and sends 0 to the mix; switching it on again
    // restores 0.6.
    savedLevel = knob.slider.getValue();
    knob.slider.setValue (0.0, juce::sendNotificationSync);
}

//==============================================================================
int SirenPanel::nearestStep (const std::array<float, 12>& table, double value) noexcept
{
    // A non-finite value has no meaningful distance to any entry, so index 0 is returned.
    if (! std::isfinite (value))
        return 0;

    int best = 0;

    // A linear scan with a strict comparison, so on a tie the earlier index is kept. Example: a
    // value exactly between entries 3 and 4 gives 3.
    for (int i = 1; i < (int) table.size(); ++i)
        if (std::abs (value - (double) table[(size_t) i]) < std::abs (value - (double) table[(size_t) best]))
            best = i;

    return best;
}

void SirenPanel::refreshFromEngine()
{
    // First the engine-one panel is shown or hidden and resynced; then the holders below are
    // filled.
    updateEngineMode();

    // A value that is not finite has no nearest step: its holder keeps what it showed.
    const auto stepOf = [] (const std::array<float, 12>& table, float value)
    {
        // NaN makes setHolder leave the knob as it was, while nearestStep alone would have moved
        // it to index 0.
        return std::isfinite (value) ? (double) nearestStep (table, value) : std::numeric_limits<double>::quiet_NaN();
    };

    // Pitch and mod rate come back as table indices, so a frequency between steps shows as the
    // nearest one.
    setHolder (*pitchKnob, stepOf (pitchSteps, engine->pitch.load()));
    setHolder (*modRateKnob, stepOf (modRateSteps, engine->modRate.load()));
    setHolder (*modDepthKnob, engine->modDepth.load());
    setHolder (*toneKnob, engine->tone.load());
    setHolder (*glideKnob, engine->porta.load());
    setHolder (*decayKnob, engine->decay.load());
    setHolder (*outputKnob, engine->volume.load());
    // The send knobs are set silently, so this read does not echo the levels back out through
    // their callbacks.
    setHolder (*delaySendKnob, mix->delaySend.load());
    setHolder (*reverbSendKnob, mix->reverbSend.load());

    // The controls repaint themselves as their values change; of the panel's own drawing only the
    // display follows the engine's settings.
    repaintChanges (false);
}

void SirenPanel::updateEngineMode()
{
    // Engine model 1 shows the engine-one editor; any other value hides it.
    const bool engineOne = engine->engine.load() == 1;
    const bool bodyChanged = drumlinPanel->isVisible() != engineOne;
    drumlinPanel->setVisible (engineOne);

    // Synced only while it is shown.
    if (engineOne)
        drumlinPanel->syncFromEngine();

    // Always laid out again, because the visible body depends on the model.
    resized();

    // A full repaint only when the body actually switched.
    if (bodyChanged)
        repaint();
}

//==============================================================================
void SirenPanel::applyFactoryProgram (int index)
{
    // Out-of-range indices, including those from a stale menu row, change nothing.
    if (index < 0 || index >= numPrograms)
        return;

    writeProgramSound (index);
    presetName = FactorySirenProgram::table()[(size_t) index].name;
    updatePresetLabel();
    programChanged();
}

void SirenPanel::writeProgramSound (int index)
{
    // Records the index before writing, so the arrows and the menu step from this program.
    programIndex = index;
    FactorySirenProgram::table()[(size_t) index].applyTo (*engine);
    // Only the engine-one editor is resynced; the hidden holders keep their values.
    drumlinPanel->syncFromEngine();
}

void SirenPanel::programChanged()
{
    // An empty callback means nobody outside is told of the change.
    if (onProgramChanged)
        onProgramChanged();
}

void SirenPanel::updatePresetLabel()
{
    // With no name, the generic caption is shown; otherwise PresetFiles decides how the name
    // appears on the screen.
    presetButton.setButtonText (presetName.isEmpty() ? juce::String ("PRESET") : PresetFiles::screenText (presetName));
}

void SirenPanel::showStoredProgram (int index, const juce::String& name)
{
    // An unknown index falls back to 0 with no name, so the label shows PRESET. Only the display
    // changes; the engine is not written.
    const bool known = juce::isPositiveAndBelow (index, numPrograms);
    programIndex = known ? index : 0;
    presetName = known ? name : juce::String();
    updatePresetLabel();
}

//==============================================================================
void SirenPanel::showPresetMenu()
{
    // presetMenuAnswered is copied when the menu opens, and it is told the item before the item is
    // handled.
    PresetMenu::show (PresetFormat::siren, *this, presetButton,
                      [this] (const juce::Array<juce::File>& files) { return presetMenu (files); },
                      [this, answered = presetMenuAnswered] (int itemId, const juce::Array<juce::File>& files)
                      {
                          if (answered)
                              answered (itemId);

                          handlePresetMenu (itemId, files);
                      });
}

juce::PopupMenu SirenPanel::presetMenu (const juce::Array<juce::File>& files) const
{
    // Lists the factory program names, the current programIndex and the preset files found.
    return PresetMenu::build (PresetFormat::siren, PresetMenu::namesOf (FactorySirenProgram::table()), programIndex,
                              files);
}

void SirenPanel::handlePresetMenu (int itemId, const juce::Array<juce::File>& files)
{
    // Each menu kind is sent to its own action; PresetMenu::handle picks one from the item id.
    PresetMenu::Handlers handlers;
    handlers.save = [this] { showSaveDialog(); };
    handlers.load = [this] { showLoadDialog(); };
    handlers.init = [this] { resetToInit(); };
    handlers.factory = [this] (int row) { applyFactoryProgram (row); };
    handlers.loadFile = [this] (const juce::File& file) { quickLoadPresetFile (file); };
    PresetMenu::handle (PresetFormat::siren, itemId, files, handlers);
}

void SirenPanel::resetToInit()
{
    // Program 0's sound with no name, so the label reads PRESET even though the program index is
    // 0.
    writeProgramSound (0);
    presetName = {};
    updatePresetLabel();
    programChanged();
}

void SirenPanel::quickLoadPresetFile (const juce::File& file)
{
    const auto element = PresetFiles::read (file, PresetFormat::siren);

    // An unreadable file, or one of the wrong format, changes nothing.
    if (element == nullptr)
        return;

    // The applied sound leaves the send levels for the panel to pass on through finishPresetLoad.
    const auto sends = SirenPresetFile::applyAll (*engine, *element);
    finishPresetLoad (file, sends.delay, sends.reverb);
}

void SirenPanel::showLoadDialog()
{
    PresetPrompts::launchDialog (fileChooser, PresetFormat::siren, false, *this,
                                 [this] (const juce::File& file) { readPresetFile (file); });
}

void SirenPanel::readPresetFile (const juce::File& file)
{
    const auto element = PresetFiles::read (file, PresetFormat::siren);

    if (element == nullptr)
        return;

    // The dialog load goes through applyFromDialog, while the menu's quick load goes through
    // applyAll.
    const auto sends = SirenPresetFile::applyFromDialog (*engine, *element);
    finishPresetLoad (file, sends.delay, sends.reverb);
}

void SirenPanel::finishPresetLoad (const juce::File& file, float delaySend, float reverbSend)
{
    // The send callbacks run before refreshFromEngine, which reads the send knobs back from the
    // mix.
    if (onDelaySendChanged)
        onDelaySendChanged (delaySend);

    if (onReverbSendChanged)
        onReverbSendChanged (reverbSend);

    presetName = PresetFiles::nameOf (file);
    updatePresetLabel();
    programChanged();
    refreshFromEngine();
}

void SirenPanel::showSaveDialog()
{
    PresetPrompts::launchDialog (fileChooser, PresetFormat::siren, true, *this,
                                 [this] (const juce::File& file) { writePresetFile (file); });
}

void SirenPanel::writePresetFile (const juce::File& file)
{
    // A cancelled dialog yields an empty path, and nothing is written.
    if (file.getFullPathName().isEmpty())
        return;

    // The sends are saved as the knobs show them, so a send switched off is stored as 0 rather
    // than its saved level.
    const auto element = SirenPresetFile::fromEngine (*engine, (float) delaySendKnob->slider.getValue(),
                                                      (float) reverbSendKnob->slider.getValue());
    PresetPrompts::save (file, PresetFormat::siren, *element);
}

//==============================================================================
double SirenPanel::snapToSemitone (double frequency) noexcept
{
    // Held to finite values so the note number is always a representable integer.
    const double f = std::isnan (frequency) ? 1.0 : juce::jlimit (1.0, std::numeric_limits<double>::max(), frequency);
    // The nearest MIDI note, with A4 = 440 Hz as note 69. Example: 150 Hz gives 12 * log2(150 /
    // 440) + 69, about 50.37, which rounds to note 50, and 440 * 2^(-19 / 12) is about 146.83 Hz.
    const long note = std::lround (12.0 * std::log2 (f / 440.0) + 69.0);
    // Converts the note back to a frequency, so the result is always an equal-tempered pitch.
    return 440.0 * std::pow (2.0, (double) (note - 69) / 12.0);
}

void SirenPanel::initDefaultSlots()
{
    // Slot i takes the factory program named programNames[i], matched by exact text.
    static constexpr std::array<const char*, SlotBank::numSlots> programNames { "CLASSIC WAIL", "BELLS ONE",
                                                                                "SIREN ALARM", "DEEP ALARM" };
    const auto& programs = FactorySirenProgram::table();

    for (size_t i = 0; i < slots.size(); ++i)
    {
        const auto match = std::find_if (programs.begin(), programs.end(), [&] (const FactorySirenProgram& program)
        {
            return std::strcmp (program.name, programNames[i]) == 0;
        });
        // With no match, the slot uses the first program in the table.
        const auto& program = match != programs.end() ? *match : programs.front();

        auto& slot = slots[i];
        // Every slot is valid, with the same engine defaults. Only volume and the engine-one voice
        // fields come from the matched program, and drive always comes from programDrive.
        slot.valid = true;
        slot.pitch = 150.0f;
        slot.rate = 0.35f;
        slot.depth = 24.0f;
        slot.tone = 0.3f;
        slot.porta = 0.08f;
        slot.decayTime = 0.3f;
        slot.delaySend = 0.5f;
        slot.reverbSend = 0.0f;
        slot.volume = program.volume;
        slot.tremRate = 0.0f;
        slot.tremDepth = 0.0f;
        slot.modFlags = 1;
        slot.wave = 3;
        slot.lfoWave = 1;
        slot.mode = 2;
        slot.subOn = false;
        slot.lfo2On = true;
        slot.lfo2Rate = 5.0f;
        slot.lfo2Depth = 0.0f;
        slot.lfoRetrig = true;
        slot.lfoStartPh = 0.0f;
        // Engine model 1, so a recalled default slot is meant for the engine-one voice.
        slot.engine = 1;
        slot.tvPitch = program.pitch;
        slot.tvDepth = program.depth;
        slot.tvRate = program.rate;
        slot.tvCharge = program.charge;
        slot.tvFall = program.fall;
        slot.tvPW = program.pulseWidth;
        slot.tvTone = program.tone;
        slot.tvDrive = FactorySirenProgram::programDrive;
        slot.tvRoute = program.route;
    }

    // Repainted so that any view of the slots shows the new contents.
    repaint();
}

void SirenPanel::assignSlot (int slotIndex)
{
    // An out-of-range index changes nothing.
    if (! juce::isPositiveAndBelow (slotIndex, SlotBank::numSlots))
        return;

    // A holder's table index, rounded and kept inside the table whatever the knob holds.
    const auto stepOf = [] (const std::array<float, 12>& table, const KnobComponent& knob)
    {
        const double index = knob.slider.getValue();
        // The holder's index is held to 0..11 and rounded, and NaN gives 0. Example: 6.4 gives 6,
        // and 14 gives 11.
        const int i = std::isfinite (index) ? juce::roundToInt (juce::jlimit (0.0, (double) table.size() - 1.0, index)) : 0;
        return table[(size_t) i];
    };
    const auto valueOf = [] (const KnobComponent& knob) { return (float) knob.slider.getValue(); };

    // The slot is overwritten as a whole and marked valid.
    auto& slot = slots[(size_t) slotIndex];
    const auto& voice = engine->voice;

    slot.valid = true;
    // Pitch and rate are stored as the table values at the holders' indices, not as the engine's
    // current values.
    slot.pitch = stepOf (pitchSteps, *pitchKnob);
    slot.rate = stepOf (modRateSteps, *modRateKnob);
    slot.depth = valueOf (*modDepthKnob);
    slot.tone = valueOf (*toneKnob);
    slot.porta = valueOf (*glideKnob);
    slot.delaySend = valueOf (*delaySendKnob);
    slot.reverbSend = valueOf (*reverbSendKnob);

    // Release and level as they are heard: the engine-one DECAY knob, LEVEL and the programs move
    // these engine fields without touching the hidden holders.
    slot.decayTime = engine->decay.load();
    slot.volume = engine->volume.load();

    // The remaining engine and voice fields are copied as they are heard, without range checks.
    slot.modFlags = engine->modDestFlags.load();
    slot.wave = engine->waveform.load();
    slot.lfoWave = engine->lfoWave.load();
    slot.mode = engine->mode.load();
    slot.subOn = engine->subOn.load();
    slot.tremRate = engine->tremRate.load();
    slot.tremDepth = engine->tremDepth.load();
    slot.lfo2On = engine->lfo2On.load();
    slot.lfo2Rate = engine->lfo2Rate.load();
    slot.lfo2Depth = engine->lfo2Depth.load();
    slot.lfoRetrig = engine->lfoRetrig.load();
    slot.lfoStartPh = engine->lfoStartPh.load();
    slot.engine = engine->engine.load();
    slot.tvPitch = voice.pitch.load();
    slot.tvDepth = voice.depth.load();
    slot.tvRate = voice.rate.load();
    slot.tvCharge = voice.charge.load();
    slot.tvFall = voice.fall.load();
    slot.tvPW = voice.pulseWidth.load();
    slot.tvTone = voice.tone.load();
    slot.tvDrive = voice.drive.load();
    slot.tvRoute = voice.route.load();

    // The badge shows which slot was just assigned, until the clock passes assignedBadgeUntilMs.
    assignedBadgeSlot = slotIndex;
    // Computed in unsigned millisecond arithmetic; lookNow reads the difference as signed, so a
    // counter wrap still gives the right remaining time.
    assignedBadgeUntilMs = clockNow() + assignedBadgeMs;
    repaint();
}

void SirenPanel::recallSlot (int slotIndex)
{
    // An empty or out-of-range slot changes nothing.
    if (! juce::isPositiveAndBelow (slotIndex, SlotBank::numSlots) || ! slots[(size_t) slotIndex].valid)
        return;

    // Slots come from sessions and the editor's copies: a value that is not finite takes the
    // field's default, then each is held to the range its engine field keeps.
    const SirenSlot defaults;
    const auto& slot = slots[(size_t) slotIndex];
    const auto finite = [] (float value, float fallback) { return std::isfinite (value) ? value : fallback; };
    const auto limited = [] (float value, float fallback, float lo, float hi)
    {
        return StateAttributes::sanitise (value, fallback, lo, hi);
    };

    // The pitch is snapped to the nearest semitone before being clamped to 30..3000 Hz.
    const double pitch = snapToSemitone (finite (slot.pitch, defaults.pitch));
    const float rate = finite (slot.rate, defaults.rate);
    const float depth = finite (slot.depth, defaults.depth);
    const float tone = finite (slot.tone, defaults.tone);
    const float porta = finite (slot.porta, defaults.porta);
    const float decayTime = finite (slot.decayTime, defaults.decayTime);
    const float volume = finite (slot.volume, defaults.volume);
    // The sends go through StateAttributes::sanitise with the field's default and the 0..1 range.
    const float delaySend = limited (slot.delaySend, defaults.delaySend, 0.0f, 1.0f);
    const float reverbSend = limited (slot.reverbSend, defaults.reverbSend, 0.0f, 1.0f);

    // The values are written to the engine here, after the finite checks above, each clamped to
    // the range given beside it.
    engine->pitch.exchange ((float) juce::jlimit (30.0, 3000.0, pitch));
    engine->modRate.exchange (juce::jlimit (0.01f, 30.0f, rate));
    engine->modDepth.exchange (juce::jlimit (0.0f, 48.0f, depth));
    engine->tone.exchange (juce::jlimit (0.0f, 1.0f, tone));
    engine->porta.exchange (porta);
    engine->decay.exchange (juce::jlimit (0.01f, 5.0f, decayTime));
    // The flags, waveforms and mode are stored as the slot holds them.
    engine->modDestFlags.store (slot.modFlags);
    engine->waveform.store (slot.wave);
    engine->lfoWave.exchange (slot.lfoWave);
    engine->mode.store (slot.mode);
    engine->subOn.exchange (slot.subOn);
    engine->volume.exchange (juce::jlimit (0.0f, 1.0f, volume));
    engine->tremRate.exchange (limited (slot.tremRate, defaults.tremRate, 0.0f, 30.0f));
    engine->tremDepth.exchange (limited (slot.tremDepth, defaults.tremDepth, 0.0f, 1.0f));
    engine->lfo2On.exchange (slot.lfo2On);
    engine->lfo2Rate.exchange (limited (slot.lfo2Rate, defaults.lfo2Rate, 0.1f, 30.0f));
    engine->lfo2Depth.exchange (limited (slot.lfo2Depth, defaults.lfo2Depth, 0.0f, 12.0f));
    engine->lfoRetrig.exchange (slot.lfoRetrig);
    engine->lfoStartPh.exchange (limited (slot.lfoStartPh, defaults.lfoStartPh, 0.0f, 2.0f));

    // The sends reach the mix only through these callbacks.
    if (onDelaySendChanged)
        onDelaySendChanged (delaySend);

    if (onReverbSendChanged)
        onReverbSendChanged (reverbSend);

    // The holders keep what the slot says (within their own ranges), so a later assignment stores
    // what was recalled.
    setHolder (*pitchKnob, nearestStep (pitchSteps, pitch));
    // The rate holder gets the index of its nearest table entry, as refreshFromEngine does.
    setHolder (*modRateKnob, nearestStep (modRateSteps, rate));
    setHolder (*modDepthKnob, depth);
    setHolder (*toneKnob, tone);
    setHolder (*glideKnob, porta);
    setHolder (*decayKnob, decayTime);
    setHolder (*delaySendKnob, delaySend);
    setHolder (*reverbSendKnob, reverbSend);
    setHolder (*outputKnob, volume);

    // The voice as the engine-one knobs allow it; the slot's engine model is not used.
    using Voice = TransistorVoice;
    auto& voice = engine->voice;
    // Each voice field is sanitised against the voice's own limits, and the route is held to 0..3.
    voice.pitch.exchange (limited (slot.tvPitch, defaults.tvPitch, Voice::minPitch, Voice::maxPitch));
    voice.depth.exchange (limited (slot.tvDepth, defaults.tvDepth, Voice::minDepth, Voice::maxDepth));
    voice.rate.exchange (limited (slot.tvRate, defaults.tvRate, Voice::minRate, Voice::maxRate));
    voice.charge.exchange (limited (slot.tvCharge, defaults.tvCharge, Voice::minCharge, Voice::maxCharge));
    voice.fall.exchange (limited (slot.tvFall, defaults.tvFall, Voice::minFall, Voice::maxFall));
    voice.pulseWidth.exchange (limited (slot.tvPW, defaults.tvPW, Voice::minPulseWidth, Voice::maxPulseWidth));
    voice.tone.exchange (limited (slot.tvTone, defaults.tvTone, Voice::minTone, Voice::maxTone));
    voice.drive.exchange (limited (slot.tvDrive, defaults.tvDrive, Voice::minDrive, Voice::maxDrive));
    voice.route.exchange (juce::jlimit (0, 3, slot.tvRoute));

    // Resynced last, so the engine-one knobs and route cells show the recalled voice.
    drumlinPanel->syncFromEngine();
}

juce::uint32 SirenPanel::clockNow() const
{
    // Falls back to the millisecond counter if the clock was cleared.
    return clock ? clock() : juce::Time::getMillisecondCounter();
}

//==============================================================================
void SirenPanel::timerCallback()
{
    // The gate is read once, so every test in this tick sees the same value.
    const bool gate = engine->gate.load();

    // Animation runs only while the gate is open or the envelope is still above 0.00001.
    if (gate || engine->env.load() > 0.00001f)
    {
        const float rate = engine->modRate.load();
        // At 20 ticks a second, the phase moves rate * 0.05 + 0.6 cycles per second. Example: a
        // rate of 0.35 gives about 0.62 cycles per second.
        animPhase += ((std::isfinite (rate) ? rate : 0.0f) * 0.05f + 0.6f) / 20.0f;

        // A non-finite phase restarts at 0; otherwise one whole cycle is taken off.
        if (animPhase >= 1.0f || ! std::isfinite (animPhase))
            animPhase = std::isfinite (animPhase) ? animPhase - 1.0f : 0.0f;
    }

    // The same test as above, kept here for the history update and the repaint.
    const bool active = gate || engine->env.load() > 0.00001f;

    // A new gate-on clears the traces: pitch to 0, level to 1, and the count to 0.
    if (gate && ! gateWasOn)
    {
        pitchHistory.fill (0.0f);
        levelHistory.fill (1.0f);
        historyCount = 0;
    }

    // Stores this tick's gate, so the next tick can detect a rising edge.
    gateWasOn = gate;

    // Measured against the voice's own sweep, as the views draw it. Restored or automated values
    // may be anything; a trace point is always within 0..1.
    const float pitch = engine->voice.pitch.load();
    // The sweep base is never below 20 Hz. Example: voice pitch 200 with depth 12 gives a top of
    // 400, and a current frequency of 300 gives (300 - 200) / 200 = 0.5.
    const float base = std::isfinite (pitch) ? juce::jmax (pitch, 20.0f) : 20.0f;
    const float top = base * std::pow (2.0f, engine->voice.depth.load() / 12.0f);
    // A sweep narrower than 0.5 Hz, or a non-finite top, draws at 0 rather than dividing by almost
    // nothing.
    const float pitchPoint = (std::isfinite (top) && top > base + 0.5f)
                                 ? clamp01 ((engine->currentFreq.load() - base) / (top - base))
                                 : 0.0f;
    // The level is traced in the unit range whatever the engine reports.
    const float levelPoint = clamp01 (engine->level.load());

    if (active)
    {
        // Shifts each trace one step left and puts the new point at the end.
        std::copy (pitchHistory.begin() + 1, pitchHistory.end(), pitchHistory.begin());
        std::copy (levelHistory.begin() + 1, levelHistory.end(), levelHistory.begin());
        pitchHistory.back() = pitchPoint;
        levelHistory.back() = levelPoint;
        // Counts the valid points, up to historySize.
        historyCount = juce::jmin (historySize, historyCount + 1);
    }

    // HOLD shows the latch, which the trigger logic lets go when another source closes the gate.
    showHoldLatch();

    // Passes whether the voice is active, so the display repaints on every tick while it sounds.
    repaintChanges (active);
}

bool SirenPanel::Look::sameDisplay (const Look& other) const noexcept
{
    // Bit for bit, so a setting that is not a number repaints once rather than on every tick.
    return std::memcmp (display.data(), other.display.data(), sizeof (display)) == 0;
}

bool SirenPanel::Look::operator== (const Look& other) const noexcept
{
    // Two Looks are equal when the display values match bit for bit and the flags and badge match.
    return sameDisplay (other) && flags == other.flags && badge == other.badge;
}

SirenPanel::Look SirenPanel::lookNow()
{
    Look look;
    const auto& voice = engine->voice;
    const bool gate = engine->gate.load();
    const bool sounding = gate || engine->env.load() > 0.00001f;

    // Ten display values, from the engine-one voice and the engine, decide when the display
    // redraws.
    look.display = { voice.pitch.load(), voice.depth.load(), voice.rate.load(), voice.pulseWidth.load(),
                     voice.lastFrequency.load(), engine->pitch.load(), engine->modDepth.load(),
                     engine->modRate.load(), engine->tremRate.load(), engine->tremDepth.load() };
    // Flags in order: gate, sounding, expanded, display mode, route, modulation flags, LFO wave.
    // repaintChanges tests entries 0 and 2 by position.
    look.flags = { gate ? 1 : 0, sounding ? 1 : 0, expanded ? 1 : 0, displayMode, voice.route.load(),
                   engine->modDestFlags.load(), engine->lfoWave.load() };

    if (assignedBadgeSlot >= 0)
    {
        // The badge ends here too, so a paint of another area cannot end it unseen.
        const auto remainingMs = (juce::int32) (assignedBadgeUntilMs - clockNow());

        if (remainingMs <= 0)
            assignedBadgeSlot = -1;
        else if (expanded)
            look.badge = { assignedBadgeSlot, juce::jmin (remainingMs, (juce::int32) 350) };
    }

    return look;
}

void SirenPanel::repaintChanges (bool displayMoved)
{
    const auto now = lookNow();

    // With nothing changed and no motion, nothing is repainted.
    if (now == shownLook && ! displayMoved)
        return;

    // The gate lights the outline, the tally stripe and the glow behind the sends.
    if (now.flags[0] != shownLook.flags[0] || now.flags[2] != shownLook.flags[2])
    {
        // A change of gate or view repaints everything, since it affects areas outside the
        // display.
        shownLook = now;
        repaint();
        return;
    }

    // Display values, the other flags or motion repaint only the display's surroundings.
    if (displayMoved || ! now.sameDisplay (shownLook) || now.flags != shownLook.flags)
        repaint (displayRepaintArea());

    if (now.badge != shownLook.badge)
    {
        // Both the old and the new badge areas are repainted, so the old badge is erased when it
        // moves or ends.
        if (shownLook.badge[0] >= 0)
            repaint (assignedBadgeArea (shownLook.badge[0]));

        if (now.badge[0] >= 0)
            repaint (assignedBadgeArea (now.badge[0]));
    }

    // The drawn state is stored, so the next call compares against what is on screen.
    shownLook = now;
}

juce::Rectangle<int> SirenPanel::displayRepaintArea() const
{
    // The margin grows to 12 px expanded and 6 px compact, covering drawing just outside the area.
    if (expanded)
        return sideArea.expanded (12);

    return compactDisplayArea.expanded (6);
}

//==============================================================================
juce::PopupMenu SirenPanel::createDisplayModeMenu() const
{
    juce::PopupMenu menu;
    // The item ids are what displayModeChosen switches on; id 4, the classic view, sits after the
    // separator.
    menu.addItem (1, "Pitch over time", true, displayMode == pitchOverTime);
    menu.addItem (2, "Scrolling waveform", true, displayMode == scrollingWaveform);
    menu.addItem (3, "Split: wave + pitch", true, displayMode == splitView);
    menu.addItem (5, "Note ladder", true, displayMode == noteLadder);
    menu.addSeparator();
    menu.addItem (4, "Classic (original)", true, displayMode == classicView);
    return menu;
}

void SirenPanel::displayModeChosen (int menuResult)
{
    switch (menuResult)
    {
        case 1: displayMode = pitchOverTime; break;
        case 2: displayMode = scrollingWaveform; break;
        case 3: displayMode = splitView; break;
        case 4: displayMode = classicView; break;
        case 5: displayMode = noteLadder; break;
        // 0 (the menu dismissed) and any unknown id leave the mode unchanged and cause no repaint.
        default: return;
    }

    repaint();
}

void SirenPanel::showDisplayModeMenu()
{
    // The callback may run after the panel is gone; the SafePointer then comes back null and
    // nothing happens.
    juce::Component::SafePointer<SirenPanel> safeThis (this);
    createDisplayModeMenu().showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea (localAreaToGlobal (displayArea)),
                                           [safeThis, answered = displayMenuAnswered] (int result)
                                           {
                                               if (auto* panel = safeThis.getComponent())
                                               {
                                                   // The copied displayMenuAnswered is told the result
                                                   // before the mode changes.
                                                   if (answered)
                                                       answered (result);

                                                   panel->displayModeChosen (result);
                                               }
                                           });
}
