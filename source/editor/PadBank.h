#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <array>
#include <functional>

/** The row of performance pads under the siren panel; it reports presses, it plays nothing itself. */
class PadBank : public juce::Component
{
public:
    enum PadId
    {
        padS1, padS2, padS3, padS4, padTrigger, padHold, padFast, padSlow,
        padRise, padDive, padSpin, padInf, padCrash, padMute, numPads
    };

    PadBank();
    ~PadBank() override;

    void paint (juce::Graphics&) override;

    /** Lights or darkens one pad; an index outside the table does nothing. */
    void setPadLit (int index, bool on);
    bool isPadLit (int index) const;

    std::function<void (PadId, bool)> onPad;
    std::function<void (int)> onSaveSlot;

private:
    std::array<bool, numPads> lit {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PadBank)
};
