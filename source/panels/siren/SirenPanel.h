#pragma once

#include "panels/siren/MiniDelayControls.h"
#include "processor/SlotBank.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <memory>

class SirenEngine;
struct MixState;

/**
    The siren section of the editor: it edits the siren engine and the mix record directly and
    keeps the panel's copy of the four siren slots.
*/
class SirenPanel : public juce::Component
{
public:
    /** `firstOpen`: no session or program has set the sound yet, so the panel may write its defaults. */
    SirenPanel (SirenEngine* sirenEngine, MixState* mixState, bool firstOpen);
    ~SirenPanel() override;

    void paint (juce::Graphics&) override;

    void refreshFromEngine();
    void updatePresetLabel();
    void initDefaultSlots();
    void assignSlot (int slotIndex);
    void recallSlot (int slotIndex);
    void setAction (const juce::String& componentId, bool pressed);

    bool expanded = false;
    std::function<void()> onExpandToggled;
    std::function<void (float)> onDelaySendChanged;
    std::function<void (float)> onReverbSendChanged;

    SlotBank::Slots slots {};
    juce::TextButton holdButton { "HOLD" };
    bool spinHeld = false;
    std::unique_ptr<MiniDelayControls> miniDelay;

private:
    SirenEngine* engine = nullptr;
    MixState* mix = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SirenPanel)
};
