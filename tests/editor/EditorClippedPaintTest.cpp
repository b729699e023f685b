// The window repaints small areas (the learn pulses around every control, a meter, a badge): the
// painters skip what lies outside them, and every pixel, of a whole paint as of a paint of small
// areas, must be what drawing everything in the same clip gives.
#include "editor/EditorRig.h"
#include "ui/KnobComponent.h"
#include "ui/LearnHighlight.h"
#include "support/ClippedPaint.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    struct EditorClippedPaint : ::testing::TestWithParam<float>
    {
        void SetUp() override { learnPulseClock = [] { return 98765.0; }; }
        void TearDown() override { learnPulseClock = nullptr; }

        static void learn (KlaxmoorAudioProcessorEditor& editor, bool on)
        {
            editor.learnButton->setToggleState (on, juce::dontSendNotification);
            editor.toggleMidiLearn();
        }

        static juce::Component* findById (juce::Component& parent, const juce::String& id)
        {
            for (auto* child : parent.getChildren())
            {
                if (child->getComponentID() == id && child->isVisible())
                    return child;
                if (auto* found = findById (*child, id))
                    return found;
            }
            return nullptr;
        }
    };
}

TEST_P (EditorClippedPaint, SmallAreasMatchTheWholeWindow)
{
    EditorRig rig;
    rig.processor.uiScale = GetParam();
    auto& editor = rig.open();
    rig.tick (3);

    struct Case { const char* name; std::function<void()> apply; };
    const Case cases[] {
        { "learn off", [] {} },
        { "learn on", [&] { learn (editor, true); } },
        { "learn armed", [&]
          {
              auto* knob = dynamic_cast<KnobComponent*> (findById (editor, "siren_mod_depth"));
              ASSERT_NE (knob, nullptr);
              editor.handleLearnClick (&knob->slider, false);
          } },
        { "delay strip expanded, learning", [&]
          {
              auto& strip = *editor.delayPanel;
              strip.mouseDown (mouseEventOn (strip, {}, juce::Point<float> ((float) strip.getWidth() - 18.0f,
                                                                            (float) (strip.getHeight() - 26) / 2.0f + 8.0f)));
              rig.tick();
              ASSERT_TRUE (strip.expanded);
          } },
    };

    for (const auto& c : cases)
    {
        c.apply();
        const auto paint = [&] (juce::Graphics& g) { editor.paintEntireComponent (g, true); };
        const int w = editor.getWidth(), h = editor.getHeight();

        juce::RectangleList<int> frames;
        ClippedPaint::addControlFrames (frames, editor, editor);

        std::vector<juce::RectangleList<int>> clips { juce::RectangleList<int> ({ w, h }), frames };

       #if ! defined (__SANITIZE_ADDRESS__)
        // Scattered specks over the whole window. The framework's edge table copies overlapping
        // memory when it cuts a large shape to so many rectangles a row, which the address
        // sanitizer stops on; no repaint of this window comes near that (the frames above are what
        // the learn pulse repaints), and the knob test keeps its specks in every build.
        clips.push_back (ClippedPaint::lattice ({ w, h }, 37, 23, 4, 3));
       #endif

        for (const auto& clip : clips)
            EXPECT_EQ (ClippedPaint::differencesFromDrawingEverything (w, h, clip, paint), 0)
                << c.name << " at " << GetParam() << ", clip " << clip.getNumRectangles() << " rectangles";
    }

    learn (editor, false);
}

INSTANTIATE_TEST_SUITE_P (Scales, EditorClippedPaint, ::testing::Values (0.75f, 1.0f, 1.5f),
                          [] (const auto& scale) { return "percent" + std::to_string ((int) (scale.param * 100.0f)); });
