#pragma once

#include "panels/siren/DrumlinPanel.h"
#include "panels/siren/MiniDelayControls.h"
#include "processor/SlotBank.h"
#include "ui/KnobComponent.h"
#include "ui/StepArrowButton.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class SirenEngine;
struct MixState;

/**
    The siren section of the editor: it edits the siren engine and the mix record directly (no host
    parameters in between), shows the engine-one panel in its body, the program screen with its step
    arrows in its header, the animated display and the two send controls beside it, and in its
    compact layout the TRIGGER and HOLD buttons. It owns the compact echo controls that SPIN uses,
    and keeps the panel's copy of the four siren slots.

    Message thread only. A 50 ms timer records the pitch and level traces the display draws.
*/
class SirenPanel : public juce::Component,
                   public juce::Timer
{
public:
    /**
        `firstOpen`: no session or program has set the sound yet, so the panel writes its defaults,
        the first program and the echo switch. Otherwise the engine stands as restored and the
        panel only shows it.
    */
    SirenPanel (SirenEngine* sirenEngine, MixState* mixState, bool firstOpen);

    /** Releases a held SPIN, and a held TRIGGER unless HOLD is latched, so nothing outlives the window. */
    ~SirenPanel() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    /** The ASSIGNED badge, drawn over the engine-one panel so it can be seen. */
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    /** The 50 ms duties: animation phase, traces, HOLD unlatch, and a repaint of what changed
        (the display while it animates or its settings move, the badge while it fades or ends,
        the whole face when the gate opens or closes). Public so tests can tick it. */
    void timerCallback() override;

    /** Presses or releases "siren_trigger", "siren_hold" or "siren_spin"; other IDs do nothing. */
    void setAction (const juce::String& componentId, bool pressed);

    /**
        HOLD latches and releases `latch` from now on (the processor's, which outlives the window
        and is let go by the trigger logic as well), and the HOLD button shows it at once. Until
        then the panel keeps a latch of its own.
    */
    void useHoldLatch (std::atomic<std::uint8_t>& latch);

    /** HOLD is latched. */
    bool isHoldLatched() const noexcept;

    /** Brings the value holders and send knobs in line with the engine and the mix. */
    void refreshFromEngine();

    /** Shows the body of the engine model (always the engine-one panel) and syncs it. */
    void updateEngineMode();

    /** Shows the stored name: the program's, a preset file's (shortened for the screen), or "PRESET" when empty. */
    void updatePresetLabel();

    /**
        Takes over the instance's stored program and name without applying anything, and shows
        the name. An index outside 0..26 stands for no record: program 0 and "PRESET".
    */
    void showStoredProgram (int index, const juce::String& name);

    /** Applies built-in program 0..26 to the engine-one voice and the volume; others are ignored. */
    void applyFactoryProgram (int index);

    /** Fills S1 to S4 from the programs "CLASSIC WAIL", "BELLS ONE", "SIREN ALARM" and "DEEP ALARM". */
    void initDefaultSlots();

    /**
        Stores the sound as it plays in slot 0..3 (others are ignored) and starts its ASSIGNED
        badge. Pitch, sweep, tone and glide come from the value holders, the sends from their
        knobs, release and level from the engine (whose DECAY, LEVEL and programs move them without
        touching the holders), the rest from the engine and its voice.
    */
    void assignSlot (int slotIndex);

    /**
        Loads a valid slot 0..3 into the engine, the sends and the controls; the gate is left as it
        is, so a recall changes the sound while it plays. A value that is not finite takes the
        slot's default, then every value is held to the range its engine field keeps.
    */
    void recallSlot (int slotIndex);

    /** The nearest equal-tempered pitch (A4 = 440 Hz) to a frequency, taking nothing below 1 Hz. */
    static double snapToSemitone (double frequency) noexcept;

    /** How long the ASSIGNED badge shows after a slot is assigned. */
    static constexpr juce::uint32 assignedBadgeMs = 1500;

    //==============================================================================
    // Presets.

    /** The preset button's click: the siren preset menu over the files saved now. */
    void showPresetMenu();

    /**
        Told of each answer that reaches this panel from a preset menu it showed. It is taken when
        the menu opens, so a test can count answers even after the panel has gone (there must be none).
    */
    std::function<void (int itemId)> presetMenuAnswered;

    /** The preset menu for a list of saved files, the current program ticked. */
    juce::PopupMenu presetMenu (const juce::Array<juce::File>& files) const;

    /** What a menu item does; `files` is the list the menu was built with. */
    void handlePresetMenu (int itemId, const juce::Array<juce::File>& files);

    /** INIT: the first program, and the button back to "PRESET". */
    void resetToInit();

    /** The menu's quick load: every stored siren setting of a file, the sends, then the controls. */
    void quickLoadPresetFile (const juce::File& file);

    void showLoadDialog();

    /** The load dialog's reading: the sweep, tone, tremolo, glide, destinations, waveform and sends. */
    void readPresetFile (const juce::File& file);

    void showSaveDialog();

    /** Saves the siren as a preset file for a save-dialog choice (with the preset extension). */
    void writePresetFile (const juce::File& file);

    /** The display-mode menu as offered, and what a choice from it does (0 is a dismissal). */
    juce::PopupMenu createDisplayModeMenu() const;
    void displayModeChosen (int menuResult);
    void showDisplayModeMenu();

    /** Told of each answer that reaches this panel from a display menu it showed; taken when the
        menu opens, so a test can count answers even after the panel has gone (there must be none). */
    std::function<void (int menuResult)> displayMenuAnswered;

    /** Index of the table entry nearest to `value` (the lower one on a tie); 0 for a value that is not finite. */
    static int nearestStep (const std::array<float, 12>& table, double value) noexcept;

    static constexpr std::array<float, 12> pitchSteps { 82.41f, 98.0f, 110.0f, 139.0f, 165.0f, 196.0f,
                                                        220.0f, 277.0f, 330.0f, 392.0f, 440.0f, 523.25f };
    static constexpr std::array<float, 12> modRateSteps { 0.33f, 0.5f, 0.75f, 1.0f, 1.5f, 2.0f,
                                                          3.0f, 4.0f, 6.0f, 8.0f, 12.0f, 16.0f };

    static constexpr int historySize = 256;

    /** Display modes; 3 is never used. */
    enum DisplayMode { pitchOverTime = 0, scrollingWaveform = 1, splitView = 2, classicView = 4, noteLadder = 5 };

    /** The product logo area: a tooltip and a pointing hand; the panel draws the logo. */
    class LogoHotspot : public juce::Component,
                        public juce::SettableTooltipClient
    {
    public:
        LogoHotspot();

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LogoHotspot)
    };

    /** The keyboard scale of the note-ladder view for a voice pitch (Hz) and sweep depth (semitones). */
    struct NoteLadder
    {
        /** Values that are not finite take the voice's defaults; the depth is held to 0..44. */
        static NoteLadder forVoice (float pitch, float depth) noexcept;

        /** "C4" for MIDI note 60. */
        static juce::String noteName (int note);

        /** The notes labelled on the ladder (every C and A from lo to hi) with their names. */
        std::vector<std::pair<int, juce::String>> labels() const;

        double range = 1.0;   // semitones the sweep spans, at least 1
        double nb = 69.0;     // the base pitch as a MIDI note number
        int lo = 68, hi = 71, span = 3;
    };

    // Members, in the order the panel is built; the editor and the tests reach them directly.
    bool expanded = false;
    std::function<void()> onExpandToggled;
    std::function<void (float)> onDelaySendChanged;
    std::function<void (float)> onReverbSendChanged;

    /** Called after a SPIN release, so the echo's own controls can show the level it returns to. */
    std::function<void()> onSpinReleased;

    /** Called after a program, INIT or a preset file changed `programIndex` or `presetName`. */
    std::function<void()> onProgramChanged;

    SirenEngine* const engine;
    MixState* const mix;

    SlotBank::Slots slots {};
    int assignedBadgeSlot = -1;
    juce::uint32 assignedBadgeUntilMs = 0;

    /** The millisecond counter the ASSIGNED badge is timed by; tests may replace it. */
    std::function<juce::uint32()> clock;

    juce::TextButton triggerButton { "TRIGGER" };
    juce::TextButton holdButton { "HOLD" };
    juce::TextButton spinButton { "SPIN" };
    juce::TextButton delaySendButton { "DELAY" };
    juce::TextButton reverbSendButton { "REVERB" };
    double savedDelaySend = 1.0;
    double savedReverbSend = 0.75;
    bool spinHeld = false;
    bool triggerHeld = false;

    std::unique_ptr<KnobComponent> pitchKnob, modRateKnob, modDepthKnob, toneKnob, glideKnob, decayKnob;
    std::unique_ptr<KnobComponent> delaySendKnob, reverbSendKnob;
    std::unique_ptr<MiniDelayControls> miniDelay;
    std::unique_ptr<KnobComponent> outputKnob;

    juce::TextButton presetButton;
    vlx::StepArrowButton prevButton { 0 }, nextButton { 1 };
    LogoHotspot logo;
    juce::String presetName;
    std::unique_ptr<juce::FileChooser> fileChooser;
    std::unique_ptr<DrumlinPanel> drumlinPanel;
    int programIndex = 0;

    float animPhase = 0.0f;
    std::array<float, historySize> pitchHistory {};
    std::array<float, historySize> levelHistory {};
    int historyCount = 0;
    bool gateWasOn = false;
    std::atomic<std::uint8_t> ownHoldLatch { 0 };
    std::atomic<std::uint8_t>* holdLatch = &ownHoldLatch;

    juce::Rectangle<int> sideArea;
    int displayMode = splitView;
    juce::Rectangle<int> displayArea;
    juce::Rectangle<int> compactDisplayArea;
    juce::Rectangle<int> leftArea, rightArea;
    juce::Rectangle<int> sendsArea;

private:
    void configureControls();
    void createValueHolders();
    void writeSirenDefaults();
    void layoutExpanded (juce::Rectangle<int> body);
    void layoutCompact (int headerHeight);
    void layoutSends();
    void latchHold (bool latched);
    void showHoldLatch();
    void pressTriggerWithMouse();
    void releaseTriggerWithMouse();
    void toggleSend (juce::TextButton& button, KnobComponent& knob, double& savedLevel);
    void finishPresetLoad (const juce::File& file, float delaySend, float reverbSend);
    void writeProgramSound (int index);
    void programChanged();
    juce::uint32 clockNow() const;

    /** What the timer-driven drawing shows: the gate, the display's inputs and the badge. */
    struct Look
    {
        bool operator== (const Look& other) const noexcept;
        bool sameDisplay (const Look& other) const noexcept;

        std::array<float, 10> display {};   // settings and readout the display is drawn from
        std::array<int, 7> flags {};        // gate, sounding, layout, display mode and switches
        std::array<int, 2> badge { -1, 0 }; // slot and the milliseconds of fade left, -1 without a badge
    };

    Look lookNow();
    void repaintChanges (bool displayMoved);

    /** Where the display draws (marker, labels and glow reach a little past its rectangle). */
    juce::Rectangle<int> displayRepaintArea() const;

    /** The ASSIGNED badge of a slot, as drawn over the panel. */
    juce::Rectangle<int> assignedBadgeArea (int slot) const;

    Look shownLook;

    // Painting, in the display's own source file.
    void paintFace (juce::Graphics&, bool gateOpen);
    void paintExpanded (juce::Graphics&, bool gateOpen, bool sounding);
    void paintDisplay (juce::Graphics&, bool sounding);
    void paintCompactDisplay (juce::Graphics&, bool sounding);
    void paintAssignedBadge (juce::Graphics&);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SirenPanel)
};

/** The round siren-light icon, decoded once from the embedded 128 x 128 PNG; invalid if that failed. */
const juce::Image& getSirenIconImage();
