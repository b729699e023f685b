#pragma once

#include "ui/KnobComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <array>
#include <functional>
#include <memory>

class SirenEngine;

/**
    The editor of siren engine one: nine knobs in three captioned groups (OSCILLATOR, CONTOUR,
    VOICE) and the SWEEP column of four route cells. Every control writes its engine field at once
    by atomic exchange; the panel keeps no copy of the sound, and `syncFromEngine` pulls the engine
    back into the controls without writing anything.
*/
class DrumlinPanel : public juce::Component
{
public:
    explicit DrumlinPanel (SirenEngine* sirenEngine);
    ~DrumlinPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Shows the engine's values on the knobs and cells, without notification. */
    void syncFromEngine();

    /** Lights the cell of the voice's route (clamped to 0..3). */
    void updateRouteCells();

    /** One SWEEP choice: OFF, SQ, TRI or BOTH, lit when the voice's route is its index. */
    class RouteCell : public juce::Component,
                      public juce::SettableTooltipClient
    {
    public:
        RouteCell() = default;
        ~RouteCell() override = default;

        void mouseEnter (const juce::MouseEvent&) override { repaint(); }
        void mouseExit (const juce::MouseEvent&) override { repaint(); }
        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;

        juce::String label;
        int index = -1;
        bool selected = false;
        std::function<void()> onClick;
        juce::Colour accent { 0xff74cc3e };

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RouteCell)
    };

    enum KnobIndex { frequencyKnob, depthKnob, speedKnob, toneKnob, chargeKnob, fallKnob, shapeKnob,
                     decayKnob, driveKnob, numKnobs };

    static constexpr int numRoutes = 4;

    SirenEngine* const engine;
    std::array<std::unique_ptr<KnobComponent>, numKnobs> knobs;
    juce::OwnedArray<RouteCell> routeCells;
    juce::Rectangle<int> sweepArea;
    std::array<juce::Rectangle<int>, 3> captionAreas;

private:
    void makeKnob (KnobIndex which, const juce::String& title, double minimum, double maximum, double defaultValue,
                   const juce::String& suffix, std::function<void (double)> onChange);
    void writeChargeFall();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DrumlinPanel)
};
