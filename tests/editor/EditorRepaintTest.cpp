// What each tick of the open window repaints, in a real window on the test display. A transparent
// child over the whole editor records, pixel by pixel, the area each paint of the window covers.
// Every timer is stopped and ticked by hand, so a tick is exactly one call of each timer. After
// every case the pixels repainted so far, each taken from a full paint of the editor, must make
// up a full paint of the state as it is now: what changed and was not repainted shows there.
#include "editor/EditorRig.h"
#include "panels/effects/DelayPanel.h"
#include "panels/effects/ReverbPanel.h"
#include "panels/siren/SirenPanel.h"
#include "editor/MasterStrip.h"
#include "ui/LearnHighlight.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace
{
    void pump (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    /** Reads the clip of the framework's software renderer, which paints the window here: asking
        for it pixel by pixel took most of these tests' time. */
    struct SoftwareClip : juce::LowLevelGraphicsSoftwareRenderer
    {
        /** The clip in the painted component's coordinates; false where it is not a list of
            rectangles or the component is not only translated (then it is asked pixel by pixel). */
        static bool read (juce::Graphics& g, juce::RectangleList<int>& clip)
        {
            using Region = juce::RenderingHelpers::ClipRegions<juce::RenderingHelpers::SoftwareRendererSavedState>::RectangleListRegion;

            auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext());
            if (renderer == nullptr)
                return false;

            const auto& state = *(renderer->*(&SoftwareClip::stack));
            if (! state.transform.isOnlyTranslated)
                return false;

            clip.clear();
            if (state.clip == nullptr)
                return true;

            const auto* region = dynamic_cast<const Region*> (state.clip.get());
            if (region == nullptr)
                return false;

            clip = region->clip;
            clip.offsetAll (-state.transform.offset);
            return true;
        }
    };

    /** Sits over the whole editor, draws nothing and remembers every pixel a paint covered. */
    struct PaintRecorder : juce::Component
    {
        PaintRecorder()
        {
            setInterceptsMouseClicks (false, false);
            setAlwaysOnTop (true);
        }

        void paint (juce::Graphics& g) override
        {
            if (! recording)
                return;

            // The clip is a list of rectangles whose bounding box may hold much that is not
            // repainted: take the rectangles, or where they cannot be read, ask for every pixel.
            const auto bounds = g.getClipBounds().getIntersection (getLocalBounds());

            juce::RectangleList<int> clip;
            if (SoftwareClip::read (g, clip))
            {
                for (auto r : clip)
                {
                    r = r.getIntersection (bounds);
                    for (int y = r.getY(); y < r.getBottom(); ++y)
                        std::fill_n (mask.begin() + (std::ptrdiff_t) (y * getWidth() + r.getX()), r.getWidth(), (juce::uint8) 1);
                }
                return;
            }

            for (int y = bounds.getY(); y < bounds.getBottom(); ++y)
            {
                if (! g.clipRegionIntersects ({ bounds.getX(), y, bounds.getWidth(), 1 }))
                    continue;

                for (int x = bounds.getX(); x < bounds.getRight(); ++x)
                    if (g.clipRegionIntersects ({ x, y, 1, 1 }))
                        mask[(size_t) (y * getWidth() + x)] = 1;
            }
        }

        void resized() override { clear(); }

        void clear() { mask.assign ((size_t) (getWidth() * getHeight()), 0); }

        bool anything() const { return std::find (mask.begin(), mask.end(), 1) != mask.end(); }

        bool covers (juce::Rectangle<int> area) const
        {
            area = area.getIntersection (getLocalBounds());
            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                    if (mask[(size_t) (y * getWidth() + x)] == 0)
                        return false;
            return ! area.isEmpty();
        }

        /** The bounds of what was repainted outside `allowed`; empty when nothing was. */
        juce::Rectangle<int> outside (const juce::RectangleList<int>& allowed) const
        {
            juce::Rectangle<int> found;
            for (int y = 0; y < getHeight(); ++y)
                for (int x = 0; x < getWidth(); ++x)
                    if (mask[(size_t) (y * getWidth() + x)] != 0 && ! allowed.containsPoint ({ x, y }))
                        found = found.getUnion ({ x, y, 1, 1 });
            return found;
        }

        bool recording = true;
        std::vector<juce::uint8> mask;
    };

    /** The editor in its own window with every timer of the window stopped; `tick` calls each once. */
    struct WindowRig : private juce::ComponentListener
    {
        explicit WindowRig (float scale)
        {
            rig.processor.uiScale = scale;
            auto& editor = rig.open();

            // The editor sits inside the window, as in the program and in a host.
            window.setSize (editor.getWidth(), editor.getHeight());
            window.addAndMakeVisible (editor);
            window.addToDesktop (0);
            window.setVisible (true);
            editor.addAndMakeVisible (recorder);
            recorder.setBounds (editor.getLocalBounds());
            editor.addComponentListener (this);
            pump (300);

            // Private bases: a C-style cast reaches them, as the framework's own timer thread does.
            timers = { (juce::Timer*) &editor, (juce::Timer*) editor.sirenPanel.get(),
                       (juce::Timer*) editor.masterStrip.get(), (juce::Timer*) editor.delayPanel.get(),
                       (juce::Timer*) editor.reverbPanel.get(), (juce::Timer*) &editor.delayPanel->outputMeter,
                       (juce::Timer*) &editor.reverbPanel->outputMeter, (juce::Timer*) editor.sirenPanel->miniDelay.get() };

            for (auto* timer : timers)
                timer->stopTimer();

            if (auto* tooltips = editor.tooltipWindow.get())
                ((juce::Timer*) tooltips)->stopTimer();

            // The first ticks bring what was built in line with the processor; then the window is
            // left until it stops painting by itself (on a busy machine the server's first
            // exposures of a new window come late).
            tick (3);
            for (int i = 0; i < 50; ++i)
            {
                recorder.clear();
                flush();
                pump (100);
                flush();
                if (! recorder.anything())
                    break;
            }
            screen = fullPaint();
            recorder.clear();
        }

        ~WindowRig() override
        {
            rig.editor->removeComponentListener (this);
            window.removeChildComponent (rig.editor.get());
            window.removeFromDesktop();
            rig.close();
        }

        // A window that grows or shrinks is painted afresh; the recorder follows it at once.
        void componentMovedOrResized (juce::Component&, bool, bool wasResized) override
        {
            if (wasResized)
            {
                window.setSize (editor().getWidth(), editor().getHeight());
                recorder.setBounds (editor().getLocalBounds());
                screen = {};
            }
        }

        KlaxmoorAudioProcessorEditor& editor() { return *rig.editor; }

        void tick (int times = 1)
        {
            for (int i = 0; i < times; ++i)
                for (auto* timer : timers)
                    timer->timerCallback();
        }

        /** Lets the window paint what was asked for. */
        void flush()
        {
            for (int i = 0; i < 4; ++i)
            {
                pump (15);
                if (auto* peer = editor().getPeer())
                    peer->performAnyPendingRepaintsNow();
            }
        }

        juce::Image fullPaint()
        {
            recorder.recording = false;
            auto image = editor().createComponentSnapshot (editor().getLocalBounds(), true, 1.0f)
                             .convertedToFormat (juce::Image::ARGB);
            recorder.recording = true;
            return image;
        }

        /** Takes what was repainted from a full paint into the picture the window shows, and
            returns the bounds of the pixels where that picture differs from a full paint now. */
        juce::Rectangle<int> staleArea()
        {
            const auto now = fullPaint();

            if (! screen.isValid() || screen.getBounds() != now.getBounds())
                screen = now.createCopy();

            // One view of each picture for all its pixels, not one made for every pixel.
            const juce::Image::BitmapData fresh (now, juce::Image::BitmapData::readOnly);
            juce::Image::BitmapData shown (screen, juce::Image::BitmapData::readWrite);
            juce::Rectangle<int> stale;
            for (int y = 0; y < now.getHeight(); ++y)
            {
                for (int x = 0; x < now.getWidth(); ++x)
                {
                    if (recorder.mask[(size_t) (y * now.getWidth() + x)] != 0)
                        shown.setPixelColour (x, y, fresh.getPixelColour (x, y));
                    else if (shown.getPixelColour (x, y) != fresh.getPixelColour (x, y))
                        stale = stale.getUnion ({ x, y, 1, 1 });
                }
            }

            return stale;
        }

        /** Where a component's own area lies in the window. */
        juce::Rectangle<int> windowArea (juce::Component& c, juce::Rectangle<int> area)
        {
            return editor().getLocalArea (&c, area);
        }

        juce::Rectangle<int> windowArea (juce::Component& c) { return windowArea (c, c.getLocalBounds()); }

        juce::Component* findById (const juce::String& id)
        {
            std::function<juce::Component* (juce::Component&)> find = [&] (juce::Component& parent) -> juce::Component*
            {
                for (auto* child : parent.getChildren())
                {
                    if (child->getComponentID() == id && child->isVisible() && child->getWidth() > 0)
                        return child;
                    if (auto* found = find (*child))
                        return found;
                }
                return nullptr;
            };
            return find (editor());
        }

        /** The dial of a knob found by its component ID. */
        juce::Rectangle<int> dialArea (const juce::String& id)
        {
            auto* knob = dynamic_cast<KnobComponent*> (findById (id));
            return knob != nullptr ? windowArea (knob->slider) : juce::Rectangle<int> (0, 0, 1, 1);
        }

        void learn (bool on)
        {
            editor().learnButton->setToggleState (on, juce::dontSendNotification);
            editor().toggleMidiLearn();
        }

        /** The display, with a margin in the panel's own units for what it draws past its edge. */
        juce::Rectangle<int> displayArea (int margin = 0)
        {
            return windowArea (*editor().sirenPanel, editor().sirenPanel->sideArea.expanded (margin));
        }
        juce::Rectangle<int> meterArea() { return windowArea (*editor().masterStrip, editor().masterStrip->meterArea); }

        juce::Rectangle<int> levelBarArea (juce::Component& strip)
        {
            return windowArea (strip, { strip.getWidth() - 167, strip.getHeight() / 2 - 1, 106, 3 });
        }

        juce::Component window;
        EditorRig rig;
        PaintRecorder recorder;
        std::vector<juce::Timer*> timers;
        juce::Image screen;
    };

    void setHostParameter (KlaxmoorAudioProcessor& processor, const juce::String& id, float plainValue)
    {
        for (auto* p : processor.getParameters())
            if (auto* withId = dynamic_cast<juce::RangedAudioParameter*> (p); withId != nullptr && withId->paramID == id)
                withId->setValueNotifyingHost (withId->convertTo0to1 (plainValue));
    }

    /** The window's own session as it stands, with only these targets bound (to controllers on
        channel 1), as a host restores it from its undo or another project state. */
    juce::MemoryBlock sessionBinding (KlaxmoorAudioProcessor& current, std::vector<std::pair<juce::String, int>> bindings)
    {
        juce::MemoryBlock state;
        current.getStateInformation (state);

        return EditorRig::sessionFrom ([&] (KlaxmoorAudioProcessor& p)
        {
            p.setStateInformation (state.getData(), (int) state.getSize());
            p.learnRegistry.clearMappings();

            for (const auto& [target, controller] : bindings)
            {
                p.learnRegistry.arm (target);
                p.learnRegistry.handleMidiEvent (controller, 0, 100);
            }
        });
    }

    void restore (WindowRig& w, const juce::MemoryBlock& session)
    {
        w.rig.processor.setStateInformation (session.getData(), (int) session.getSize());
    }

    /** Replaces the window's bindings with these (controllers on channel 1) and changes nothing
        else, as a restored session replaces them. */
    void rebind (WindowRig& w, const std::vector<std::pair<juce::String, int>>& bindings)
    {
        MidiLearnRegistry learned;

        for (const auto& [target, controller] : bindings)
        {
            learned.arm (target);
            learned.handleMidiEvent (controller, 0, 100);
        }

        juce::XmlElement state ("state");
        learned.writeXml (state);
        w.rig.processor.learnRegistry.readXml (state);
    }

    struct Step
    {
        const char* name;
        std::function<void (WindowRig&)> change;
        std::function<std::vector<juce::Rectangle<int>> (WindowRig&)> mustCover;
        bool settles = true;   // later ticks repaint nothing (false while something keeps moving)
        int ticks = 1;         // ticks the change takes to show in full
    };

    std::vector<Step> steps()
    {
        using Areas = std::vector<juce::Rectangle<int>>;
        return {
            { "host moves DEPTH",
              [] (WindowRig& w) { setHostParameter (w.rig.processor, "dr1Depth", 30.0f); },
              [] (WindowRig& w) { return Areas { w.dialArea ("siren_mod_depth"), w.displayArea() }; } },

            { "pitch change while silent",
              [] (WindowRig& w)
              {
                  setHostParameter (w.rig.processor, "dr1Pitch", 620.0f);
                  w.rig.processor.sirenEngine.voice.lastFrequency.store (620.0f);
              },
              [] (WindowRig& w) { return Areas { w.dialArea ("siren_pitch"), w.displayArea() }; } },

            { "slot assigned",
              [] (WindowRig& w)
              {
                  // The badge's clock stands still, so a slow build's ticks never reach its fade.
                  w.editor().sirenPanel->clock = [] { return (juce::uint32) 1000000; };
                  w.editor().sirenPanel->assignSlot (2);
              },
              [] (WindowRig& w) { return Areas { w.windowArea (*w.editor().sirenPanel) }; } },

            { "badge fading",
              [] (WindowRig& w) { w.editor().sirenPanel->clock = [until = w.editor().sirenPanel->assignedBadgeUntilMs] { return until - 200; }; },
              [] (WindowRig& w)
              {
                  auto& panel = *w.editor().sirenPanel;
                  return Areas { w.windowArea (panel, { panel.getWidth() / 2 - 60, panel.getHeight() - 38, 120, 28 }) };
              } },

            { "badge ended",
              [] (WindowRig& w) { w.editor().sirenPanel->clock = [until = w.editor().sirenPanel->assignedBadgeUntilMs] { return until; }; },
              [] (WindowRig& w)
              {
                  auto& panel = *w.editor().sirenPanel;
                  return Areas { w.windowArea (panel, { panel.getWidth() / 2 - 60, panel.getHeight() - 38, 120, 28 }) };
              } },

            { "meter rises",
              [] (WindowRig& w) { w.rig.processor.mix.peakL = 1.0f; w.rig.processor.mix.peakR = 0.25f; },
              [] (WindowRig& w) { return Areas { w.meterArea() }; } },

            { "meter falls",
              [] (WindowRig& w) { w.rig.processor.mix.peakL = 0.0f; w.rig.processor.mix.peakR = 0.0f; },
              [] (WindowRig& w) { return Areas { w.meterArea() }; }, true, 40 },

            { "collapsed level bar lit",
              [] (WindowRig& w) { w.rig.processor.tapeDelay.meter.store (0.3f); },
              [] (WindowRig& w) { return Areas { w.levelBarArea (*w.editor().delayPanel) }; }, false },

            { "collapsed level bar pulses",
              [] (WindowRig&) { pump (40); },
              [] (WindowRig& w) { return Areas { w.levelBarArea (*w.editor().delayPanel) }; }, false },

            { "collapsed level bar dark",
              [] (WindowRig& w) { w.rig.processor.tapeDelay.meter.store (0.0f); },
              [] (WindowRig& w) { return Areas { w.levelBarArea (*w.editor().delayPanel) }; } },

            { "learn switched on",
              [] (WindowRig& w) { w.learn (true); },
              [] (WindowRig& w) { return Areas { w.editor().getLocalBounds() }; }, false },

            { "learn pulses",
              [] (WindowRig&) { pump (40); },
              [] (WindowRig& w)
              {
                  // The pulse outlines a pad's face and rings a knob's dial in its corners.
                  const auto pad = w.windowArea (*w.findById ("pad_fast"));
                  const auto dial = w.dialArea ("siren_rate");
                  return Areas { pad.withHeight (3), pad.withWidth (3), dial.withSize (3, 3),
                                 dial.withTrimmedLeft (dial.getWidth() - 3).withTrimmedTop (dial.getHeight() - 3) };
              }, false },

            { "learn armed",
              [] (WindowRig& w)
              {
                  auto* knob = dynamic_cast<KnobComponent*> (w.findById ("siren_mod_depth"));
                  w.editor().handleLearnClick (&knob->slider, false);
              },
              [] (WindowRig& w) { return Areas { w.dialArea ("siren_mod_depth").expanded (3) }; }, false },

            { "flash and toast",
              [] (WindowRig& w)
              {
                  w.editor().learnClock = [] { return (juce::uint32) 100000; };
                  w.editor().onMappingLearned ("dr1Depth", 7, 0);
              },
              [] (WindowRig& w)
              {
                  auto& e = w.editor();
                  return Areas { w.dialArea ("siren_mod_depth"), { e.getWidth() / 2 - 100, e.getHeight() - 72, 200, 34 } };
              }, false },

            { "flash ended, toast fading",
              [] (WindowRig& w) { w.editor().learnClock = [] { return (juce::uint32) 102000; }; },
              [] (WindowRig& w)
              {
                  auto& e = w.editor();
                  return Areas { w.dialArea ("siren_mod_depth"), { e.getWidth() / 2 - 100, e.getHeight() - 72, 200, 34 } };
              }, false },

            { "toast ended",
              [] (WindowRig& w) { w.editor().learnClock = [] { return (juce::uint32) 103000; }; },
              [] (WindowRig& w)
              {
                  auto& e = w.editor();
                  return Areas { { e.getWidth() / 2 - 100, e.getHeight() - 72, 200, 34 } };
              }, false },

            // The badges and the rings of the controls whose bindings a restore or an edit of
            // the map changes, before and after, on the controls' own areas.
            { "restore binds SPEED and FAST",
              [] (WindowRig& w) { restore (w, sessionBinding (w.rig.processor, { { "dr1Speed", 20 }, { "wailFast", 21 } })); },
              [] (WindowRig& w) { return Areas { w.windowArea (*w.findById ("siren_rate")), w.windowArea (*w.findById ("pad_fast")) }; },
              false },

            { "restore binds SPEED to a longer label",
              [] (WindowRig& w) { restore (w, sessionBinding (w.rig.processor, { { "dr1Speed", 120 }, { "wailFast", 21 } })); },
              [] (WindowRig& w) { return Areas { w.windowArea (*w.findById ("siren_rate")) }; }, false },

            { "restore unbinds them",
              [] (WindowRig& w) { restore (w, sessionBinding (w.rig.processor, {})); },
              [] (WindowRig& w) { return Areas { w.windowArea (*w.findById ("siren_rate")), w.windowArea (*w.findById ("pad_fast")) }; },
              false },

            { "restore binds FAST",
              [] (WindowRig& w) { restore (w, sessionBinding (w.rig.processor, { { "wailFast", 21 } })); },
              [] (WindowRig& w) { return Areas { w.windowArea (*w.findById ("pad_fast")) }; }, false },

            { "map cleared",
              [] (WindowRig& w) { w.rig.processor.learnRegistry.clearMappings(); },
              [] (WindowRig& w) { return Areas { w.windowArea (*w.findById ("pad_fast")) }; }, false },

            { "learn switched off",
              [] (WindowRig& w) { w.learn (false); },
              [] (WindowRig& w) { return Areas { w.editor().getLocalBounds() }; } },

            { "siren sounds",
              [] (WindowRig& w) { w.rig.processor.sirenEngine.gate.store (1); },
              [] (WindowRig& w) { return Areas { w.windowArea (*w.editor().sirenPanel) }; }, false },

            { "siren silent",
              [] (WindowRig& w) { w.rig.processor.sirenEngine.gate.store (0); },
              [] (WindowRig& w) { return Areas { w.windowArea (*w.editor().sirenPanel) }; } },

            { "strips expanded",
              [] (WindowRig& w)
              {
                  auto& strip = *w.editor().delayPanel;
                  strip.mouseDown (mouseEventOn (strip, {}, juce::Point<float> ((float) strip.getWidth() - 18.0f,
                                                                                (float) (strip.getHeight() - 26) / 2.0f + 8.0f)));
              },
              [] (WindowRig& w) { return Areas { w.windowArea (*w.editor().delayPanel), w.windowArea (*w.editor().reverbPanel) }; } },
        };
    }

    class EditorRepaint : public ::testing::TestWithParam<float> {};

    /** Why a test that counts what the window repaints cannot run here, or null. */
    const char* whyNotOnThisDisplay()
    {
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
            return "needs an X display (run under scripts/with-display.sh)";

        // Other windows coming and going over this one make the server expose it: paints the
        // editor never asked for. The test command runs these tests again on a display of its own.
        if (std::getenv ("VELTRANE_SHARED_DISPLAY") != nullptr)
            return "needs a display of its own (ctest runs it as editor.repaint-*)";

        return nullptr;
    }
}

// Idle ticks repaint nothing; each change is repainted where it shows by the next tick; and what
// was repainted always adds up to a full paint of the state reached.
TEST_P (EditorRepaint, EachTickRepaintsWhatChangedAndNothingElse)
{
    if (const auto* why = whyNotOnThisDisplay())
        GTEST_SKIP() << why;

    WindowRig w (GetParam());

    w.tick (2);
    w.flush();
    EXPECT_FALSE (w.recorder.anything()) << "idle ticks repainted " << w.recorder.outside ({}).toString();
    w.recorder.clear();

    for (const auto& step : steps())
    {
        SCOPED_TRACE (step.name);
        step.change (w);

        for (int i = 0; i < step.ticks; ++i)
        {
            w.tick();
            w.flush();
        }

        for (const auto& area : step.mustCover (w))
            EXPECT_TRUE (w.recorder.covers (area)) << area.toString() << " was not repainted";

        EXPECT_TRUE (w.staleArea().isEmpty()) << "changed but not repainted: " << w.staleArea().toString();
        w.recorder.clear();

        // Once a change has been shown, ticks go quiet again.
        if (! step.settles)
            continue;

        w.tick (2);
        w.flush();
        EXPECT_FALSE (w.recorder.anything()) << "ticks after the change repainted " << w.recorder.outside ({}).toString();
        EXPECT_TRUE (w.staleArea().isEmpty());
        w.recorder.clear();

        if (juce::String (step.name) == "siren silent")
            break;
    }

    // Sounding: the display animates and nothing else repaints but the meters.
    w.rig.processor.sirenEngine.gate.store (1);
    w.tick();
    w.flush();
    EXPECT_TRUE (w.staleArea().isEmpty());
    w.recorder.clear();

    juce::RectangleList<int> animating;
    animating.add (w.displayArea (12));
    animating.add (w.meterArea());

    for (int i = 0; i < 3; ++i)
    {
        w.tick();
        w.flush();
        EXPECT_TRUE (w.recorder.covers (w.displayArea()));
        EXPECT_TRUE (w.recorder.outside (animating).isEmpty()) << "sounding repainted " << w.recorder.outside (animating).toString();
        EXPECT_TRUE (w.staleArea().isEmpty()) << "changed but not repainted: " << w.staleArea().toString();
        w.recorder.clear();
    }

    w.rig.processor.sirenEngine.gate.store (0);
    w.tick();
    w.flush();
    EXPECT_TRUE (w.staleArea().isEmpty());
    w.recorder.clear();

    // The strips expanded: their controls and meters are shown, and idle ticks stay quiet.
    const auto expand = steps().back();
    expand.change (w);
    w.tick();
    w.flush();
    for (const auto& area : expand.mustCover (w))
        EXPECT_TRUE (w.recorder.covers (area)) << area.toString() << " was not repainted";
    EXPECT_TRUE (w.staleArea().isEmpty()) << "changed but not repainted: " << w.staleArea().toString();
    w.recorder.clear();

    // The strips' meters, just shown, let their markers fall first (and the window manager may
    // take its time with the larger window).
    for (int i = 0; i < 60; ++i)
    {
        pump (30);
        w.tick();
        w.flush();
        EXPECT_TRUE (w.staleArea().isEmpty()) << "changed but not repainted: " << w.staleArea().toString();
        const bool quiet = ! w.recorder.anything();
        w.recorder.clear();
        if (quiet)
            break;
    }

    w.tick (2);
    w.flush();
    EXPECT_FALSE (w.recorder.anything()) << "idle ticks with the strips expanded repainted " << w.recorder.outside ({}).toString();
}

namespace
{
    /** The window with learn on, its pulses standing still and the learn clock in the test's
        hand, so paints made at different moments compare pixel for pixel. */
    struct StillLearnWindow
    {
        explicit StillLearnWindow (float scale) : w (scale)
        {
            w.editor().learnClock = [this] { return now; };
            w.learn (true);
            settle();
        }

        void settle (int ticks = 1)
        {
            for (int i = 0; i < ticks; ++i)
            {
                w.tick();
                w.flush();
            }
        }

        /** What one tick repaints once the window is idle. A window that changed its size is
            painted afresh once more when the window manager gets round to it (here up to 1.4 s
            later): at the first measurement and after a change of size, that paint is waited for
            (3 s at most); then two ticks in a row that repaint the same are. */
        std::vector<juce::uint8> idleTick()
        {
            const auto start = juce::Time::getMillisecondCounter();
            const auto size = w.editor().getLocalBounds();
            bool repaintedAfresh = size == measuredSize;
            measuredSize = size;
            std::vector<juce::uint8> previous;

            for (int i = 0; i < 100; ++i)
            {
                w.recorder.clear();
                pump (50);
                settle();
                repaintedAfresh = repaintedAfresh || w.recorder.covers (w.editor().getLocalBounds());
                const bool waited = repaintedAfresh || juce::Time::getMillisecondCounter() - start > 3000;

                if (waited && w.recorder.mask == previous)
                    break;

                previous = waited ? w.recorder.mask : std::vector<juce::uint8>();
            }

            w.recorder.clear();
            return previous;
        }

        struct StillPulses
        {
            StillPulses() { learnPulseClock = [] { return 54321.0; }; }
            ~StillPulses() { learnPulseClock = nullptr; }
        } stillPulses;

        WindowRig w;
        juce::uint32 now = 100000;
        juce::Rectangle<int> measuredSize;   // the window's size at the last idle measurement
    };

    /** The pixels of a window `width` wide repainted that an idle tick does not repaint, and
        their bounds. */
    struct Extra
    {
        int pixels = 0;
        juce::Rectangle<int> bounds;
        int repainted = 0, idle = 0;   // all the pixels repainted, and those an idle tick repaints

        std::string toString() const
        {
            return "repainted " + std::to_string (repainted) + " pixels where an idle tick repaints " + std::to_string (idle)
                 + ": " + std::to_string (pixels) + " more, within " + bounds.toString().toStdString();
        }
    };

    Extra repaintedBeyond (const std::vector<juce::uint8>& repainted, const std::vector<juce::uint8>& idle, int width)
    {
        Extra extra;
        extra.idle = (int) std::count (idle.begin(), idle.end(), 1);

        for (size_t i = 0; i < repainted.size(); ++i)
        {
            if (repainted[i] == 0)
                continue;

            ++extra.repainted;

            if (i >= idle.size() || idle[i] == 0)
            {
                ++extra.pixels;
                extra.bounds = extra.bounds.getUnion ({ (int) i % width, (int) i / width, 1, 1 });
            }
        }

        return extra;
    }

    /** Clicks the siren panel's expand zone, as the player collapses or expands it. */
    void toggleSirenPanel (WindowRig& w)
    {
        auto& panel = *w.editor().sirenPanel;
        const int top = panel.expanded ? 4 : (panel.getHeight() - 26) / 2;
        panel.mouseDown (mouseEventOn (panel, {}, juce::Point<float> ((float) panel.getWidth() - 18.0f, (float) top + 13.0f)));
    }

    /** The pixels where two paints of the window differ, and their bounds. */
    struct Difference
    {
        int pixels = 0;
        juce::Rectangle<int> bounds;
        int outside = 0;            // of them, outside the allowed areas
        juce::Rectangle<int> outsideBounds;
    };

    Difference differenceOf (const juce::Image& a, const juce::Image& b, const juce::RectangleList<int>& allowed = {})
    {
        Difference d;
        const juce::Image::BitmapData first (a, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData second (b, juce::Image::BitmapData::readOnly);
        const auto pixelOfSecond = [&second, &b] (int x, int y)
        {
            return b.getBounds().contains (x, y) ? second.getPixelColour (x, y) : juce::Colour();
        };

        for (int y = 0; y < a.getHeight(); ++y)
        {
            for (int x = 0; x < a.getWidth(); ++x)
            {
                if (first.getPixelColour (x, y) == pixelOfSecond (x, y))
                    continue;

                ++d.pixels;
                d.bounds = d.bounds.getUnion ({ x, y, 1, 1 });

                if (! allowed.containsPoint ({ x, y }))
                {
                    ++d.outside;
                    d.outsideBounds = d.outsideBounds.getUnion ({ x, y, 1, 1 });
                }
            }
        }
        return d;
    }

    /** A learn completed on a control the player cannot see: the toast names it in its row at the
        bottom of the window, and nothing else differs from `reference`. */
    void expectOnlyTheToastShows (WindowRig& w, const juce::Image& reference, const char* where)
    {
        const auto& editor = w.editor();
        const juce::Rectangle<int> toastRow (0, editor.getHeight() - 74, editor.getWidth(), 38);
        const auto d = differenceOf (w.fullPaint(), reference, toastRow);
        EXPECT_GT (d.pixels, 0) << "the toast shows";
        EXPECT_EQ (d.outside, 0) << "beside the toast, the learn shows" << where << " in " << d.outside
                                 << " pixels within " << d.outsideBounds.toString();
    }
}

// Badges belong to controls the player can see. Collapsing the siren panel leaves its engine
// knobs in an empty panel (each keeps an area of one pixel): their badges go with them, ticks do
// not repaint them there, and expanding the panel brings them back.
TEST_P (EditorRepaint, MappedKnobsOfTheCollapsedSirenPanelShowNoBadges)
{
    if (const auto* why = whyNotOnThisDisplay())
        GTEST_SKIP() << why;

    StillLearnWindow learning (GetParam());
    auto& w = learning.w;
    auto& now = learning.now;
    const auto settle = [&learning] (int ticks = 1) { learning.settle (ticks); };

    // The window in learn mode without bindings, collapsed and expanded.
    toggleSirenPanel (w);
    ASSERT_FALSE (w.editor().sirenPanel->expanded);
    settle();
    const auto collapsedUnbound = w.fullPaint();
    toggleSirenPanel (w);
    ASSERT_TRUE (w.editor().sirenPanel->expanded);
    settle();
    const auto expandedUnbound = w.fullPaint();
    EXPECT_TRUE (w.staleArea().isEmpty());
    w.recorder.clear();

    // FREQUENCY and TONE learned from controllers 7 and 100; the flash and toast then run out.
    for (const auto& [id, controller] : { std::pair<const char*, int> { "siren_pitch", 7 }, { "siren_tone", 100 } })
    {
        auto* knob = dynamic_cast<KnobComponent*> (w.findById (id));
        ASSERT_NE (knob, nullptr) << id;
        w.editor().handleLearnClick (&knob->slider, false);
        w.rig.processor.learnRegistry.handleMidiEvent (controller, 0, 100);
        settle();
    }
    now += 10000;
    settle (2);
    ASSERT_EQ (w.rig.processor.learnRegistry.mappingLabel ("dr1Pitch"), "CC7");
    ASSERT_EQ (w.rig.processor.learnRegistry.mappingLabel ("dr1Tone"), "CC100");
    EXPECT_TRUE (w.staleArea().isEmpty()) << "changed but not repainted: " << w.staleArea().toString();
    w.recorder.clear();

    // Each badge sits in its knob's top right corner, where a badge of the shortest label is
    // filled at least; nothing else differs from the window without bindings but the knobs.
    const auto checkBadgesShown = [&] (const char* when)
    {
        SCOPED_TRACE (when);
        const auto bound = w.fullPaint();
        juce::RectangleList<int> knobs;

        for (const auto* id : { "siren_pitch", "siren_tone" })
        {
            const auto knob = w.windowArea (*w.findById (id));
            knobs.add (knob.expanded (1));
            const juce::Rectangle<int> corner (knob.getRight() - 19, knob.getY() + 1, 18, 13);
            const int shown = ImageProbe::differingPixels (bound.getClippedImage (corner.reduced (1)),
                                                           expandedUnbound.getClippedImage (corner.reduced (1)));
            EXPECT_GE (shown, corner.reduced (1).getWidth() * corner.reduced (1).getHeight() * 3 / 4)
                << id << ": the badge at " << corner.toString() << " differs in only " << shown << " pixels";
        }

        const auto d = differenceOf (bound, expandedUnbound, knobs);
        EXPECT_EQ (d.outside, 0) << "bindings changed " << d.outside << " pixels beside the knobs, within "
                                 << d.outsideBounds.toString();
    };
    checkBadgesShown ("bound, expanded");

    // Collapsed: the window equals a full paint, and that paint equals the one without bindings.
    toggleSirenPanel (w);
    ASSERT_FALSE (w.editor().sirenPanel->expanded);
    settle();
    EXPECT_TRUE (w.staleArea().isEmpty()) << "collapsed: changed but not repainted: " << w.staleArea().toString();
    {
        const auto d = differenceOf (w.fullPaint(), collapsedUnbound);
        EXPECT_EQ (d.pixels, 0) << "collapsed, the bindings still show in " << d.pixels << " pixels within " << d.bounds.toString();
    }

    // A binding of a hidden knob that changes repaints nothing an idle tick does not.
    const auto idle = learning.idleTick();
    restore (w, sessionBinding (w.rig.processor, { { "dr1Pitch", 7 }, { "dr1Tone", 101 } }));
    settle();
    ASSERT_EQ (w.rig.processor.learnRegistry.mappingLabel ("dr1Tone"), "CC101");
    {
        const auto extra = repaintedBeyond (w.recorder.mask, idle, w.editor().getWidth());
        EXPECT_EQ (extra.pixels, 0) << "the hidden knob's new binding " << extra.toString();
    }
    EXPECT_TRUE (w.staleArea().isEmpty()) << "rebound while collapsed: changed but not repainted: " << w.staleArea().toString();
    {
        const auto d = differenceOf (w.fullPaint(), collapsedUnbound);
        EXPECT_EQ (d.pixels, 0) << "rebound while collapsed, the bindings show in " << d.pixels << " pixels within " << d.bounds.toString();
    }
    w.recorder.clear();

    // Expanded again: the badges return, with the new label.
    toggleSirenPanel (w);
    ASSERT_TRUE (w.editor().sirenPanel->expanded);
    settle();
    EXPECT_TRUE (w.staleArea().isEmpty()) << "expanded: changed but not repainted: " << w.staleArea().toString();
    checkBadgesShown ("bound, expanded again");
}

TEST_P (EditorRepaint, AnArmedKnobOfTheCollapsedSirenPanelShowsNoRing)
{
    if (const auto* why = whyNotOnThisDisplay())
        GTEST_SKIP() << why;

    StillLearnWindow learning (GetParam());
    auto& w = learning.w;
    const auto settle = [&learning] { learning.settle(); };
    toggleSirenPanel (w);
    ASSERT_FALSE (w.editor().sirenPanel->expanded);
    settle();
    const auto collapsedUnarmed = w.fullPaint();
    const auto idle = learning.idleTick();
    toggleSirenPanel (w);
    ASSERT_TRUE (w.editor().sirenPanel->expanded);
    settle();

    // FREQUENCY armed, then the panel collapsed: the knob keeps a sliver of an area in a panel of
    // none, and its ring must not stand over the logo.
    auto* knob = dynamic_cast<KnobComponent*> (w.findById ("siren_pitch"));
    ASSERT_NE (knob, nullptr);
    w.editor().handleLearnClick (&knob->slider, false);
    settle();
    toggleSirenPanel (w);
    ASSERT_FALSE (w.editor().sirenPanel->expanded);
    settle();
    EXPECT_TRUE (w.staleArea().isEmpty()) << "armed, collapsed: changed but not repainted: " << w.staleArea().toString();
    {
        const auto d = differenceOf (w.fullPaint(), collapsedUnarmed);
        EXPECT_EQ (d.pixels, 0) << "the hidden armed knob shows in " << d.pixels << " pixels within " << d.bounds.toString();
    }

    // Ticks do not repaint the ring where it would be.
    {
        const auto extra = repaintedBeyond (learning.idleTick(), idle, w.editor().getWidth());
        EXPECT_EQ (extra.pixels, 0) << "a tick with the hidden knob armed " << extra.toString();
    }

    // A controller completes the learn: the toast names it at the bottom of the window, and the
    // hidden knob does not flash.
    w.rig.processor.learnRegistry.handleMidiEvent (7, 0, 100);
    settle();
    ASSERT_EQ (w.rig.processor.learnRegistry.mappingLabel ("dr1Pitch"), "CC7");
    EXPECT_TRUE (w.staleArea().isEmpty()) << "learned, collapsed: changed but not repainted: " << w.staleArea().toString();
    expectOnlyTheToastShows (w, collapsedUnarmed, "");

    // While the flash lasts (its clock stands still), ticks do not repaint it where it would be;
    // the toast stands still until it fades.
    {
        const auto extra = repaintedBeyond (learning.idleTick(), idle, w.editor().getWidth());
        EXPECT_EQ (extra.pixels, 0) << "a tick with the hidden knob flashing " << extra.toString();
    }
}

// The open guide lies over every control of the window: a control under it shows no badge, ring
// or flash over the guide, and ticks repaint none there; the guide closed, the marks are back.
TEST_P (EditorRepaint, TheOpenGuideCoversTheLearnMarks)
{
    if (const auto* why = whyNotOnThisDisplay())
        GTEST_SKIP() << why;

    StillLearnWindow learning (GetParam());
    auto& w = learning.w;
    auto& now = learning.now;
    const auto settle = [&learning] (int ticks = 1) { learning.settle (ticks); };
    const auto percent = juce::String (juce::roundToInt (GetParam() * 100.0f));

    const auto toggleGuide = [&w, &settle] (bool open)
    {
        w.editor().helpButton->triggerClick();
        pump (20);
        settle();
        return w.editor().helpOverlay->isVisible() == open;
    };

    // The guide in learn mode with nothing bound or armed: what one tick repaints under it, and
    // what it shows. The guide lets the window through faintly, and a bound or armed control draws
    // no learn pulse there: its pictures are painted with the look told which controls are bound,
    // so that only what is drawn over the guide can differ.
    const auto closedAlone = w.fullPaint();
    ASSERT_TRUE (toggleGuide (true));
    const auto idle = learning.idleTick();
    const auto guideWithoutPulses = [&w] (std::set<juce::String> quiet)
    {
        const auto mapped = midiLearnIsMappedHook;
        midiLearnIsMappedHook = [mapped, quiet] (const juce::Component* c)
        {
            return quiet.count (KlaxmoorAudioProcessorEditor::findLearnTarget (c)) > 0 || (mapped && mapped (c));
        };
        const auto image = w.fullPaint();
        midiLearnIsMappedHook = mapped;
        return image;
    };
    const auto guideAlone = guideWithoutPulses ({ "dr1Pitch", "dr1Tone" });
    const auto guideAloneSpeedQuiet = guideWithoutPulses ({ "dr1Pitch", "dr1Tone", "dr1Speed" });
    ImageProbe::save (guideAlone, "editor/guide-alone-" + percent);
    ASSERT_TRUE (toggleGuide (false));

    // FREQUENCY learned from controller 7 (its flash and toast run out), TONE armed.
    for (const auto* id : { "siren_pitch", "siren_tone" })
    {
        auto* knob = dynamic_cast<KnobComponent*> (w.findById (id));
        ASSERT_NE (knob, nullptr) << id;
        w.editor().handleLearnClick (&knob->slider, false);
        settle();

        if (juce::String (id) == "siren_pitch")
        {
            w.rig.processor.learnRegistry.handleMidiEvent (7, 0, 100);
            now += 10000;
            settle (2);
        }
    }
    ASSERT_EQ (w.rig.processor.learnRegistry.mappingLabel ("dr1Pitch"), "CC7");
    ASSERT_EQ (w.rig.processor.learnRegistry.getLearnTarget(), "dr1Tone");
    EXPECT_TRUE (w.staleArea().isEmpty()) << "changed but not repainted: " << w.staleArea().toString();
    const auto marked = w.fullPaint();
    ImageProbe::save (marked, "editor/guide-closed-marks-" + percent);
    {
        const auto d = differenceOf (marked, closedAlone);
        EXPECT_GT (d.pixels, 0) << "the badge and the ring show with the guide closed";
    }
    w.recorder.clear();

    // The guide opened: it shows as it does alone.
    ASSERT_TRUE (toggleGuide (true));
    EXPECT_TRUE (w.staleArea().isEmpty()) << "guide opened: changed but not repainted: " << w.staleArea().toString();
    ImageProbe::save (w.screen, "editor/guide-over-marks-" + percent);
    {
        const auto d = differenceOf (w.fullPaint(), guideAlone);
        EXPECT_EQ (d.pixels, 0) << "over the guide, the badge and the ring show in " << d.pixels << " pixels within "
                                << d.bounds.toString();
    }

    // Ticks repaint no more than under the guide alone, also when the bindings change meanwhile.
    {
        const auto extra = repaintedBeyond (learning.idleTick(), idle, w.editor().getWidth());
        EXPECT_EQ (extra.pixels, 0) << "a tick under the guide, TONE armed, " << extra.toString();
    }

    // SPEED, bound, stops its pulse under the guide, and unbound, starts it again.
    struct Rebinding
    {
        const char* what;
        std::vector<std::pair<juce::String, int>> bindings;
        const juce::Image& guide;
    };

    for (const auto& step : { Rebinding { "TONE and SPEED bound", { { "dr1Pitch", 7 }, { "dr1Tone", 101 }, { "dr1Speed", 20 } }, guideAloneSpeedQuiet },
                              Rebinding { "TONE and SPEED unbound", { { "dr1Pitch", 7 } }, guideAlone } })
    {
        SCOPED_TRACE (step.what);
        rebind (w, step.bindings);
        settle();
        const auto extra = repaintedBeyond (w.recorder.mask, idle, w.editor().getWidth());
        EXPECT_EQ (extra.pixels, 0) << "a binding changed under the guide " << extra.toString();
        EXPECT_TRUE (w.staleArea().isEmpty()) << "changed but not repainted: " << w.staleArea().toString();
        const auto d = differenceOf (w.fullPaint(), step.guide);
        EXPECT_EQ (d.pixels, 0) << "over the guide, the bindings show in " << d.pixels << " pixels within " << d.bounds.toString();
        w.recorder.clear();
    }
    ASSERT_EQ (w.rig.processor.learnRegistry.getLearnTarget(), "dr1Tone");

    // The guide closed: the badge and the ring are back as they were.
    ASSERT_TRUE (toggleGuide (false));
    EXPECT_TRUE (w.staleArea().isEmpty()) << "guide closed: changed but not repainted: " << w.staleArea().toString();
    {
        const auto d = differenceOf (w.fullPaint(), marked);
        EXPECT_EQ (d.pixels, 0) << "the guide closed, the marks differ in " << d.pixels << " pixels within " << d.bounds.toString();
    }

    // Under the guide again, a controller completes TONE's learn: the toast names it at the bottom
    // of the window, over the guide, and the knob does not flash there, on paint or on ticks
    // (the flash's clock stands still while it lasts).
    ASSERT_TRUE (toggleGuide (true));
    w.rig.processor.learnRegistry.handleMidiEvent (100, 0, 100);
    settle();
    ASSERT_EQ (w.rig.processor.learnRegistry.mappingLabel ("dr1Tone"), "CC100");
    EXPECT_TRUE (w.staleArea().isEmpty()) << "learned under the guide: changed but not repainted: " << w.staleArea().toString();
    ImageProbe::save (w.screen, "editor/guide-learned-toast-" + percent);
    expectOnlyTheToastShows (w, guideAlone, " over the guide");
    {
        const auto extra = repaintedBeyond (learning.idleTick(), idle, w.editor().getWidth());
        EXPECT_EQ (extra.pixels, 0) << "a tick with TONE flashing under the guide " << extra.toString();
    }

    // The toast gone, the guide shows as it does alone; closed, the window shows TONE's badge
    // where its ring was, and nothing else has changed.
    now += 10000;
    settle (2);
    {
        const auto d = differenceOf (w.fullPaint(), guideAlone);
        EXPECT_EQ (d.pixels, 0) << "the toast gone, the guide differs in " << d.pixels << " pixels within " << d.bounds.toString();
    }
    ASSERT_TRUE (toggleGuide (false));
    EXPECT_TRUE (w.staleArea().isEmpty()) << "guide closed: changed but not repainted: " << w.staleArea().toString();
    {
        juce::RectangleList<int> tone;
        tone.add (w.windowArea (*w.findById ("siren_tone")).expanded (5));
        const auto d = differenceOf (w.fullPaint(), marked, tone);
        EXPECT_GT (d.pixels, 0) << "TONE's badge shows in place of its ring";
        EXPECT_EQ (d.outside, 0) << "beside TONE, the window changed in " << d.outside << " pixels within " << d.outsideBounds.toString();
    }
}

INSTANTIATE_TEST_SUITE_P (Scales, EditorRepaint, ::testing::Values (0.75f, 1.0f, 1.5f),
                          [] (const auto& scale) { return "percent" + std::to_string (juce::roundToInt (scale.param * 100.0f)); });
