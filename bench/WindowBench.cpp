#include "editor/KlaxmoorAudioProcessorEditor.h"
#include "panels/effects/DelayPanel.h"
#include "panels/siren/SirenPanel.h"
#include "processor/KlaxmoorAudioProcessor.h"

#include <benchmark/benchmark.h>
#include <ctime>

// What the open window costs: the editor on the desktop with its own timers running, as a player
// leaves it open, and the time of one full paint. Needs a display (scripts/with-display.sh).
namespace
{
    enum Scenario { idle = 0, expanded = 1, animating = 2, learning = 3, noWindow = 4 };

    void initialiseFramework()
    {
        static const auto* framework = new juce::ScopedJuceInitialiser_GUI();
        juce::ignoreUnused (framework);
    }

    double processCpuSeconds()
    {
        timespec t {};
        clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
        return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
    }

    /** The window as the standalone opens it: in a window on the desktop, at a scale, its own
        timers running, no audio. */
    struct OpenWindow
    {
        explicit OpenWindow (float scale)
        {
            processor.uiScale = scale;
            editor.reset (dynamic_cast<KlaxmoorAudioProcessorEditor*> (processor.createEditor()));
            window = std::make_unique<juce::DocumentWindow> ("Veltrane Siren", juce::Colours::black, 0);
            window->setUsingNativeTitleBar (false);
            window->setContentNonOwned (editor.get(), true);
            window->setVisible (true);
        }

        ~OpenWindow()
        {
            window.reset();
            editor.reset();
        }

        void expandStrips()
        {
            auto& strip = *editor->delayPanel;
            const juce::Point<float> zone ((float) strip.getWidth() - 18.0f, (float) (strip.getHeight() - 26) / 2.0f + 8.0f);
            const auto source = juce::Desktop::getInstance().getMainMouseSource();
            strip.mouseDown (juce::MouseEvent (source, zone, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &strip, &strip,
                                               juce::Time::getCurrentTime(), zone, juce::Time::getCurrentTime(), 1, false));
        }

        static void run (int milliseconds)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
        }

        KlaxmoorAudioProcessor processor;
        std::unique_ptr<KlaxmoorAudioProcessorEditor> editor;
        std::unique_ptr<juce::DocumentWindow> window;
    };

    /** The framework first: the desktop and the timer thread need its message loop. */
    bool haveDisplay()
    {
        initialiseFramework();
        return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
    }

    // Process CPU time per second of wall time (percent of one core) while the window runs.
    void windowCpu (benchmark::State& state)
    {
        if (! haveDisplay())
        {
            state.SkipWithError ("needs a display");
            return;
        }

        const auto scenario = (Scenario) state.range (0);
        OpenWindow window (1.0f);

        // The floor: the message loop of this program polls on its own, with the window hidden.
        if (scenario == noWindow)
            window.window->setVisible (false);

        if (scenario == expanded)
            window.expandStrips();

        if (scenario == animating)
            window.editor->sirenPanel->setAction ("siren_hold", true);

        if (scenario == learning)
        {
            window.editor->learnButton->setToggleState (true, juce::dontSendNotification);
            window.editor->toggleMidiLearn();
        }

        OpenWindow::run (1000);   // settle: the window shown and laid out

        for (auto _ : state)
        {
            const auto cpuStart = processCpuSeconds();
            const auto wallStart = juce::Time::getMillisecondCounterHiRes();
            OpenWindow::run (3000);
            const auto wallSeconds = (juce::Time::getMillisecondCounterHiRes() - wallStart) * 0.001;
            state.counters["cpu_percent"] = 100.0 * (processCpuSeconds() - cpuStart) / wallSeconds;
        }

        if (scenario == learning)
        {
            window.editor->learnButton->setToggleState (false, juce::dontSendNotification);
            window.editor->toggleMidiLearn();
        }

        if (scenario == animating)
            window.editor->sirenPanel->setAction ("siren_hold", false);
    }

    /** A desktop window of this program's own that paints as the framework's Linux window does
        (one paint of the area asked for since the last, clipped to those rectangles, into an
        image cleared there first) but only when told to, and shows nothing: a frame's cost
        measured alone, whatever else the machine or the display server is doing. */
    class PaintOnDemandPeer final : public juce::ComponentPeer
    {
    public:
        using juce::ComponentPeer::ComponentPeer;
        using juce::ComponentPeer::localToGlobal;
        using juce::ComponentPeer::globalToLocal;

        void paintNow()
        {
            const auto area = pending.getBounds();

            if (area.isEmpty())
                return;

            if (image.getWidth() < area.getWidth() || image.getHeight() < area.getHeight())
                image = juce::Image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);

            auto clip = pending;
            pending.clear();
            clip.offsetAll (-area.getX(), -area.getY());

            for (auto& r : clip)
                image.clear (r);

            auto context = getComponent().getLookAndFeel().createGraphicsContext (image, -area.getPosition(), clip);
            handlePaint (*context);
        }

        void forgetPending()                                             { pending.clear(); }

        void repaint (const juce::Rectangle<int>& r) override             { pending.add (r); }
        void performAnyPendingRepaintsNow() override                      {}
        void* getNativeHandle() const override                            { return nullptr; }
        void setVisible (bool) override                                   {}
        void setTitle (const juce::String&) override                      {}
        void setBounds (const juce::Rectangle<int>& r, bool) override     { bounds = r; handleMovedOrResized(); }
        juce::Rectangle<int> getBounds() const override                   { return bounds; }
        juce::Point<float> localToGlobal (juce::Point<float> p) override  { return p + bounds.getPosition().toFloat(); }
        juce::Point<float> globalToLocal (juce::Point<float> p) override  { return p - bounds.getPosition().toFloat(); }
        void setMinimised (bool) override                                 {}
        bool isMinimised() const override                                 { return false; }
        void setFullScreen (bool) override                                {}
        bool isFullScreen() const override                                { return false; }
        void setIcon (const juce::Image&) override                        {}
        bool contains (juce::Point<int> p, bool) const override           { return bounds.withZeroOrigin().contains (p); }
        OptionalBorderSize getFrameSizeIfPresent() const override         { return {}; }
        juce::BorderSize<int> getFrameSize() const override               { return {}; }
        bool setAlwaysOnTop (bool) override                               { return false; }
        void toFront (bool) override                                      {}
        void toBehind (juce::ComponentPeer*) override                     {}
        bool isFocused() const override                                   { return false; }
        void grabFocus() override                                         {}
        void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}
        void setAlpha (float) override                                    {}
        juce::StringArray getAvailableRenderingEngines() override         { return { "Software Renderer" }; }

    private:
        juce::Rectangle<int> bounds;
        juce::RectangleList<int> pending;
        juce::Image image;
    };

    /** The editor alone on the desktop in a paint-on-demand window. */
    struct PaintOnDemandWindow final : public juce::Component
    {
        explicit PaintOnDemandWindow (float scale)
        {
            processor.uiScale = scale;
            editor.reset (dynamic_cast<KlaxmoorAudioProcessorEditor*> (processor.createEditor()));
            addAndMakeVisible (*editor);
            setSize (editor->getWidth(), editor->getHeight());
            addToDesktop (0);
            setVisible (true);
        }

        ~PaintOnDemandWindow() override
        {
            removeFromDesktop();
            editor.reset();
        }

        juce::ComponentPeer* createNewPeer (int styleFlags, void*) override
        {
            return new PaintOnDemandPeer (*this, styleFlags);
        }

        PaintOnDemandPeer& peer() { return *static_cast<PaintOnDemandPeer*> (getPeer()); }

        KlaxmoorAudioProcessor processor;
        std::unique_ptr<KlaxmoorAudioProcessorEditor> editor;
    };

    // One tick of the editor's timer and the paint it asks for. Kept out of line, so that callgrind
    // can count the frames alone (--toggle-collect='*measuredFrame*').
    __attribute__ ((noinline)) void measuredFrame (PaintOnDemandWindow& window)
    {
        window.editor->timerCallback();
        window.peer().paintNow();
    }

    // A frame in learn mode: what the learn pulse costs (the window paints 30 a second while
    // learn mode is on).
    void learnFrame (benchmark::State& state)
    {
        if (! haveDisplay())
        {
            state.SkipWithError ("needs a display");
            return;
        }

        PaintOnDemandWindow window ((float) state.range (0) / 100.0f);
        window.editor->learnButton->setToggleState (true, juce::dontSendNotification);
        window.editor->toggleMidiLearn();
        OpenWindow::run (500);
        window.peer().paintNow();

        for (auto _ : state)
        {
            // Whatever the other timers asked for in between is not part of the frame.
            window.peer().forgetPending();
            measuredFrame (window);
        }

        window.editor->learnButton->setToggleState (false, juce::dontSendNotification);
        window.editor->toggleMidiLearn();
    }

    // One paint of the whole window, strips expanded, into an image of its size.
    void fullPaint (benchmark::State& state)
    {
        if (! haveDisplay())
        {
            state.SkipWithError ("needs a display");
            return;
        }

        OpenWindow window ((float) state.range (0) / 100.0f);
        window.expandStrips();
        OpenWindow::run (500);

        auto& editor = *window.editor;
        juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);

        for (auto _ : state)
        {
            juce::Graphics g (image);
            editor.paintEntireComponent (g, false);
        }

        state.counters["ms_per_paint"] = benchmark::Counter ((double) state.iterations() * 0.001,
                                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
}

BENCHMARK (windowCpu)
    ->Name ("Window/cpu")
    ->ArgNames ({ "scenario" })
    ->Args ({ idle })->Args ({ expanded })->Args ({ animating })->Args ({ learning })->Args ({ noWindow })
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK (learnFrame)
    ->Name ("Window/learn_frame")
    ->ArgNames ({ "percent" })
    ->Args ({ 100 })->Args ({ 150 })
    ->Iterations (60)
    ->Unit (benchmark::kMillisecond);

BENCHMARK (fullPaint)
    ->Name ("Window/full_paint")
    ->ArgNames ({ "percent" })
    ->Args ({ 100 })->Args ({ 150 })
    ->Unit (benchmark::kMillisecond);
