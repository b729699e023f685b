#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <array>
#include <functional>

/**
    The row of fourteen performance pads under the siren panel, in four titled groups. It plays
    nothing itself: presses and releases go to the editor through `onPad`, slot saves chosen from a
    slot pad's right-click menu through `onSaveSlot`.
*/
class PadBank : public juce::Component
{
public:
    enum PadId
    {
        padS1, padS2, padS3, padS4, padTrigger, padHold, padFast, padSlow,
        padRise, padDive, padSpin, padInf, padCrash, padMute, numPads
    };

    /** One pad: lights while held (or toggles, when latching) and reports presses. */
    class Pad : public juce::Component,
                public juce::SettableTooltipClient,
                private juce::Timer
    {
    public:
        Pad (PadId padId, const juce::String& label, const juce::String& keyText, juce::Colour colour, bool latching);
        ~Pad() override;

        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;

        /** Lights the pad now and darkens it after `milliseconds` (the slot-save confirmation). */
        void flash (int milliseconds);

        PadId id;
        juce::String label;
        juce::String keyText;
        juce::Colour colour;
        bool latching = false;
        bool lit = false;
        std::function<void (PadId, bool)> onPress;
        std::function<void (PadId)> onRightClick;

        /** While it answers true, a left click only arms the pad for MIDI learn: it neither lights nor reports. */
        std::function<bool()> isLearning;

        /** The state a click on a latching pad turns over; without it, the pad's light. */
        std::function<bool()> isLatched;

    private:
        bool armingClick = false;

        // The flash ends with the pad: nothing is left pending once the pad or the plug-in is gone.
        void timerCallback() override;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Pad)
    };

    PadBank();
    ~PadBank() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Lights or darkens one pad, repainting it only on a change; an index outside 0..13 does nothing. */
    void setPadLit (int index, bool on);
    bool isPadLit (int index) const;

    /**
        The state a press on a latching pad turns over: what `isLatched` reports for it, else its
        light. Clicks and the editor's keys both take the new state from here.
    */
    bool latchedState (PadId padId) const;

    /** The slot-save menu of a slot pad (any other pad has none). */
    void showSaveMenu (PadId padId);

    /** Its one item for a slot pad; empty for any other pad. */
    static juce::PopupMenu buildSaveMenu (PadId padId);

    /** What a chosen item of a slot pad's save menu does: item 1 saves and flashes the pad. */
    void saveMenuChosen (PadId padId, int result);

    std::function<void (PadId, bool)> onPad;
    std::function<void (int)> onSaveSlot;

    /** Set by the editor: its MIDI learn mode is on, so left clicks on the pads only arm them. */
    std::function<bool()> isLearning;

    /**
        Set by the editor: whether the engine holds a latching pad's state on now. The light follows
        the engine only at the editor's next tick, so a press that toggled the light could set the
        state the engine already has.
    */
    std::function<bool (PadId)> isLatched;

    std::array<int, 3> groupDividerX {};
    std::array<juce::Rectangle<int>, 4> groupTitleAreas {};
    juce::OwnedArray<Pad> pads;

    static constexpr int saveFlashMs = 280;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PadBank)
};
