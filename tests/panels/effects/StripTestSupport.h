#pragma once

#include "ui/KnobComponent.h"
#include "ui/SharedLookAndFeelTest.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <initializer_list>
#include <memory>
#include <vector>

/** Driving the effect strips as a user would, without a window. */
namespace StripTestSupport
{
    /** A left-button press and release at a point of the component, delivered to it directly. */
    void pressAt (juce::Component& component, juce::Point<int> position);

    /** A press in the middle of a button: buttons that act on mouse-down act at once. */
    void click (juce::Button& button);

    /** Turns a knob as a drag would: the value is set with notification. */
    void turnKnob (KnobComponent& knob, double value);

    /** The direct children that were given an area. */
    std::vector<juce::Component*> childrenWithArea (juce::Component& parent);

    /** A child and where the layout must put it. */
    struct ExpectedBounds
    {
        const char* what;
        juce::Component& component;
        juce::Rectangle<int> bounds;
    };

    void expectBounds (std::initializer_list<ExpectedBounds> cases);

    /** The strip drawn as the screen shows it, its own opacity included. */
    juce::Image render (juce::Component& strip);

    /** Lit segments of a collapsed strip's twelve-segment level bar, read at each segment's centre. */
    int litLevelBarSegments (const juce::Image& image);

    /** The brightest red, green or blue value anywhere in the image. */
    int brightestChannel (const juce::Image& image);

    /**
        Presses around the 24 x 26 expand toggle at the strip's right edge, collapsed (toggle centred
        vertically) and expanded (6 pixels from the top): only presses inside it flip `expanded`,
        report through `onExpandToggled` and lay the strip out again.
    */
    template <typename Strip>
    void checkExpandZone (Strip& strip, int width, int collapsedHeight, int expandedHeight)
    {
        int toggles = 0;
        strip.onExpandToggled = [&toggles] { ++toggles; };

        for (const bool startExpanded : { false, true })
        {
            SCOPED_TRACE (startExpanded ? "expanded" : "collapsed");
            strip.expanded = startExpanded;
            strip.setBounds (0, 0, width, startExpanded ? expandedHeight : collapsedHeight);
            strip.resized();
            const int zoneTop = startExpanded ? 6 : (strip.getHeight() - 26) / 2;
            toggles = 0;

            for (const auto p : { juce::Point<int> (width - 5, zoneTop + 5), juce::Point<int> (width - 31, zoneTop + 5),
                                  juce::Point<int> (width - 10, zoneTop + 26), juce::Point<int> (width - 10, zoneTop - 1) })
                pressAt (strip, p);

            EXPECT_EQ (strip.expanded, startExpanded);
            EXPECT_EQ (toggles, 0);

            pressAt (strip, { width - 10, zoneTop + 5 });
            EXPECT_EQ (strip.expanded, ! startExpanded);
            EXPECT_EQ (toggles, 1);
            EXPECT_EQ (childrenWithArea (strip).size() > 1, ! startExpanded) << "laid out again";
        }

        strip.onExpandToggled = nullptr;
    }

    /** A strip under test, drawn with the shared look-and-feel, at its width in the editor at 100 %;
        its meter getter reads `level`. */
    template <typename Strip>
    struct StripFixture : SharedLookAndFeelTest
    {
        static constexpr int expandedHeight = 170, collapsedHeight = 40;

        void TearDown() override
        {
            panel.reset();
            SharedLookAndFeelTest::TearDown();
        }

        void show (std::unique_ptr<Strip> strip, int width)
        {
            panel = std::move (strip);
            stripWidth = width;
            panel->getMeterLevel = [this] { return level; };
            expand (true);
        }

        void expand (bool shouldExpand)
        {
            panel->expanded = shouldExpand;
            panel->setBounds (0, 0, stripWidth, shouldExpand ? expandedHeight : collapsedHeight);
            panel->resized();
        }

        std::unique_ptr<Strip> panel;
        int stripWidth = 0;
        float level = 0.0f;
    };
}
