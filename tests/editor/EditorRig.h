#pragma once

#include "editor/EditorEnvironment.h"
#include "editor/KlaxmoorAudioProcessorEditor.h"
#include "processor/KlaxmoorAudioProcessor.h"
#include "support/ImageProbe.h"

#include <memory>
#include <optional>
#include <set>

/** A mouse event on a component, at a point in its own coordinates (its centre by default). */
inline juce::MouseEvent mouseEventOn (juce::Component& c, juce::ModifierKeys mods,
                                      std::optional<juce::Point<float>> where = std::nullopt)
{
    const auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto point = where.value_or (c.getLocalBounds().getCentre().toFloat());
    return juce::MouseEvent (source, point, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time::getCurrentTime(),
                             point, juce::Time::getCurrentTime(), 1, false);
}

/**
    A processor and its editor built headless, as a host would open the window, on a screen of a
    chosen size (the editor never asks the real desktop), with the keys a test holds down and the
    window's focus and the modifier keys as the test sets them. Ticks call the editor's timer directly.
*/
struct EditorRig
{
    explicit EditorRig (std::optional<juce::Rectangle<int>> userArea = juce::Rectangle<int> (0, 0, 2560, 1440))
        : screen ([userArea] { return userArea; },
                  [this] (int keyCode) { return keysDown.count (keyCode) > 0; },
                  [this] (const juce::Component&) { return windowFocused; },
                  [this] { return modifiers; })
    {
    }

    /** Holds or lets go of a key, then lets one timer tick poll the keyboard. */
    void key (int keyCode, bool down)
    {
        if (down)
            keysDown.insert (keyCode);
        else
            keysDown.erase (keyCode);

        tick();
    }

    KlaxmoorAudioProcessorEditor& open()
    {
        editor.reset (new KlaxmoorAudioProcessorEditor (processor));
        return *editor;
    }

    void close() { editor.reset(); }

    void tick (int times = 1)
    {
        for (int i = 0; i < times; ++i)
            editor->timerCallback();
    }

    /** A session saved by a processor the caller sets up first. */
    template <typename Setup>
    static juce::MemoryBlock sessionFrom (Setup&& setup)
    {
        KlaxmoorAudioProcessor source;
        setup (source);
        juce::MemoryBlock state;
        source.getStateInformation (state);
        return state;
    }

    juce::MemoryBlock saveState()
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        return state;
    }

    std::set<int> keysDown;
    bool windowFocused = true;
    juce::ModifierKeys modifiers;
    EditorEnvironment::ScopedOverride screen;
    KlaxmoorAudioProcessor processor;
    std::unique_ptr<KlaxmoorAudioProcessorEditor> editor;
};

/** An open editor over a processor prepared at 48 kHz, whose blocks run the audio path. */
struct PlayingEditorRig : EditorRig
{
    PlayingEditorRig()
    {
        processor.prepareToPlay (48000.0, 256);
        open();
    }

    /** One 256-sample block carrying the messages. */
    void block (std::initializer_list<juce::MidiMessage> messages = {})
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        for (const auto& m : messages)
            midi.addEvent (m, 0);
        processor.processBlock (buffer, midi);
    }
};
