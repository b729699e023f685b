#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vlx
{
    /** The up or down arrow beside a strip's preset button; a text button that draws an arrow
        instead of a caption. */
    class StepArrowButton : public juce::TextButton
    {
    public:
        /** 0: previous (arrow points up); 1: next (arrow points down). */
        explicit StepArrowButton (int direction);

        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

        /** The arrow's three corners in a button of the given size. */
        static juce::Path arrowPath (int direction, float width, float height);

        const int direction;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StepArrowButton)
    };
}
