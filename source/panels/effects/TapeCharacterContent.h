#pragma once

#include "ui/KnobComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <array>
#include <memory>

class TapeDelay;

/**
    What the delay strip's TAPE CHARACTER call-out shows: eight knobs for the echo's tape model in
    two rows, wow and flutter above, drive, head low-pass and sample-and-hold below. Each knob
    starts on the engine's value, returns to it on a double-click and writes the engine directly;
    nothing is kept here, so every opening reads the engine afresh. The engine outlives the call-out.
*/
class TapeCharacterContent : public juce::Component
{
public:
    explicit TapeCharacterContent (TapeDelay& delay);

    static constexpr int contentWidth = 600, contentHeight = 220;

    enum KnobIndex
    {
        wowRate,
        wowDepth,
        flutterRate,
        flutterDepth,
        drive,
        headLowPass,
        sampleAndHoldRate,
        sampleAndHoldDepth,
        numKnobs
    };

    juce::Label title { {}, "TAPE CHARACTER" };
    juce::Label modulationCaption { {}, "MODULATION" };
    juce::Label filterCaption { {}, "SATURATION / FILTER" };
    std::array<std::unique_ptr<KnobComponent>, numKnobs> knobs;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TapeCharacterContent)
};
