#pragma once

#include "editor/MasterStrip.h"
#include "editor/PadBank.h"
#include "panels/effects/DelayPanel.h"
#include "panels/effects/ReverbPanel.h"
#include "panels/siren/SirenPanel.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class KlaxmoorAudioProcessor;
class DeckhouseLookAndFeel;

/**
    The plug-in's window: the siren panel, master strip, pad bank and the two effect strips inside
    one content component scaled by the processor's uiScale, a header with four buttons, and a
    33 ms timer that mirrors the processor onto the panels and pads.
*/
class KlaxmoorAudioProcessorEditor : public juce::AudioProcessorEditor,
                                     private juce::Timer
{
public:
    explicit KlaxmoorAudioProcessorEditor (KlaxmoorAudioProcessor&);
    ~KlaxmoorAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    /** The 33 ms duties. Public so tests can tick the editor without a message loop. */
    void timerCallback() override;

    /** Lays the content and the window out at the scale fitted to the screen, relabels the scale
        button, lays out the panels. The stored uiScale is left as it is. */
    void applyUiScale();
    void layoutPanels();

    /** The interface-size menu, ticked at the scale the window shows. */
    juce::PopupMenu scaleMenu() const;

    /** Opens the interface-size menu; its answer goes to `answer` when given, else to
        scaleMenuChosen, and never to an editor that has gone meanwhile. */
    void showScaleMenu (std::function<void (int)> answer = {});

    /** The stored uiScale lowered until the window fits the main display. */
    float fitScaleToScreen() const;

    /** In the standalone program, switches every MIDI input on, at the first window opening of a
        run whose settings hold no saved device setup; otherwise the player's choice stands. */
    void enableAllMidiInputs();

    /** Performs a pad's action for a press or a release (for a latching pad: its new state). */
    void triggerPad (PadBank::PadId pad, bool pressed);

    /** Plays the shortcut keys' edges since the last poll; while the window lacks the keyboard (or
        a value is being typed into a field) every key counts as up. */
    void pollKeyboard();

    void mouseDown (const juce::MouseEvent&) override;

    /** The shortcut keys without Ctrl, Alt or Cmd are the window's own: claimed here, and in
        keyStateChanged, so the host never sees them. Anything else passes on. */
    bool keyPressed (const juce::KeyPress&) override;
    bool keyStateChanged (bool isKeyDown) override;

    /** The content height for the expanded states: 538 less 176 for a compact siren, 130 for collapsed strips. */
    static int contentHeightFor (bool sirenExpanded, bool stripsExpanded) noexcept;

    /** The fit rule: `current` if it fits the user area, else the first smaller menu scale that does, else 0.75. */
    static float fittedScale (float current, std::optional<juce::Rectangle<int>> userArea) noexcept;

    /** The scale the window and content were last laid out with (the stored one, fitted to the screen). */
    float getAppliedScale() const noexcept { return appliedScale; }

    /** Stores the scale the player chose from the interface-size menu (a menu result; 0 is a
        dismissal) and lays the window out with it, fitted to the screen. */
    void scaleMenuChosen (int result);

    //==============================================================================
    // MIDI learn from the window.

    /** The learn button's click: learn mode follows the button's (already flipped) state. */
    void toggleMidiLearn();

    /** A click somewhere in the process while learn is on: left arms, right erases and disarms. */
    void handleLearnClick (juce::Component* clicked, bool rightButton);

    /** The learn target of a control: that of the first of it and its parents found in the table. */
    static juce::String findLearnTarget (const juce::Component* c);

    /** The fixed table from component IDs to target keys (exact, case-sensitive); empty if none. */
    static juce::String learnTargetForComponentId (const juce::String& componentId);

    /** True when the control's learn target has a mapping in this processor. */
    bool isMapped (const juce::Component* c) const;

    /** The registry's report of a completed learn: flash, toast, learn stays on. */
    void onMappingLearned (const juce::String& targetKey, int number, int channel);

    /** "Trigger  ->  CC 7  ch 3": the toast text for a binding. */
    juce::String learnToastFor (const juce::String& targetKey, int number, int channel) const;

    /** The millisecond clock of the flash and the toast; tests may set it. */
    std::function<juce::uint32()> learnClock;

    //==============================================================================
    // Painting.

    static void drawDecorKnob (juce::Graphics&, float x, float y, float radius, float angle);

    /** The quick guide over the content; hidden at start, a click on it hides it. */
    class HelpOverlay : public juce::Component
    {
    public:
        HelpOverlay();
        ~HelpOverlay() override;
        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;

        static const juce::String title;
        static const juce::StringArray keysLines, midiLines, tipsLines;

        /** Draws a heading and its lines from the top of `area`, taking the space they use. */
        static void drawHelpSection (juce::Graphics&, juce::Rectangle<int>& area, const juce::String& heading,
                                     const juce::StringArray& lines);
    };

    /** Desktop-wide clicks while MIDI learn is on. */
    class LearnMouseListener : public juce::MouseListener
    {
    public:
        explicit LearnMouseListener (KlaxmoorAudioProcessorEditor* owner) : editor (owner) {}
        void mouseDown (const juce::MouseEvent&) override;

        KlaxmoorAudioProcessorEditor* editor = nullptr;
    };

    // Members in the order the window is built from; destruction follows the reverse order by hand.
    std::unique_ptr<LearnMouseListener> learnListener;
    bool learnListenerInstalled = false;
    juce::Component::SafePointer<juce::Component> learnFlashTarget;
    juce::uint32 learnFlashUntilMs = 0;
    juce::String learnToastText;
    juce::uint32 learnToastUntilMs = 0;

    KlaxmoorAudioProcessor& audioProcessor;
    DeckhouseLookAndFeel* sharedLookAndFeel = nullptr;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    std::unique_ptr<juce::Component> content;
    std::unique_ptr<SirenPanel> sirenPanel;
    std::unique_ptr<DelayPanel> delayPanel;
    std::unique_ptr<ReverbPanel> reverbPanel;
    std::unique_ptr<MasterStrip> masterStrip;
    std::unique_ptr<PadBank> padBank;
    bool stripsExpanded = false;
    std::unique_ptr<juce::TextButton> scaleButton, helpButton, learnButton, settingsButton;
    bool optionsButtonHidden = false;
    std::unique_ptr<HelpOverlay> helpOverlay;
    int midiLedTicks = 0;
    bool midiLedLit = false;
    std::array<bool, 14> keyWasDown {};

private:
    void installLearnHooks();
    void removeLearnHooks();
    void clearArmedControlShownHere();
    void drawMappingMarkers (juce::Graphics&, juce::Component& parent);
    void drawLearnToast (juce::Graphics&, juce::uint32 now);
    juce::Rectangle<float> learnToastBox() const;

    /** Repaints what of the learn feedback moves: pulses, the armed control, the flash and the toast. */
    void repaintLearnFeedback();

    /** Repaints the controls whose bindings changed since the last look (a restore, a learn, an
        erase, a clear), where their badges and rings were and are. */
    void repaintChangedMappings();
    bool isTypingIntoAField() const;
    bool keyboardIsOurs() const;
    void readKeys (bool focused);
    void releaseHeldActions();
    void showStoredSirenProgram();
    void storeSirenProgram();

    float appliedScale = 1.0f;
    decltype (keyWasDown) keysClaimed {};
    juce::Rectangle<int> shownFlashArea, shownToastArea;
    juce::uint32 shownMappingsVersion = 0;
    std::map<juce::String, juce::String> shownMappingLabels;
    std::array<bool, PadBank::numPads> heldPads {};

    JUCE_DECLARE_WEAK_REFERENCEABLE (KlaxmoorAudioProcessorEditor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KlaxmoorAudioProcessorEditor)
};
