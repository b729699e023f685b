#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <array>

/**
    The switches both effect strips carry, ON, the two never-shown send lights and LOW, MID and
    HIGH, and how they follow an effect engine: one with the flags `enabled`, `send1`, `send2`,
    `bandLow`, `bandMid` and `bandTop` and the operation `setBands`. A strip makes one on the
    stack when it needs it; the engine outlives the strip.
*/
struct StripSwitches
{
    juce::Component& strip;
    juce::TextButton& on;
    juce::TextButton& send1;
    juce::TextButton& send2;
    juce::TextButton& low;
    juce::TextButton& mid;
    juce::TextButton& high;

    /** ON starts on and a click stores it in `enabled` and dims the strip when off; the bands
        start off, on, on and a click stores each in its flag and calls `setBands`. All act on
        mouse-down. `effect` ("delay", "reverb") completes the band tooltips. Writes no engine. */
    template <typename Engine>
    void setUp (Engine& engine, const char* onComponentId, const char* onTooltip, const juce::String& effect)
    {
        on.setComponentID (onComponentId);
        on.setTooltip (onTooltip);
        on.setClickingTogglesState (true);
        on.setTriggeredOnMouseDown (true);
        on.setToggleState (true, juce::dontSendNotification);
        on.onClick = [&engine, &button = on, &target = strip]
        {
            const bool isOn = button.getToggleState();
            engine.enabled.exchange (isOn);
            showEnabled (target, isOn);
        };

        const std::array<juce::TextButton*, 3> bands { &low, &mid, &high };
        const std::array<std::atomic<bool>*, 3> flags { &engine.bandLow, &engine.bandMid, &engine.bandTop };

        for (size_t i = 0; i < bands.size(); ++i)
        {
            auto& button = *bands[i];
            auto& flag = *flags[i];
            button.setTooltip ("Send the " + button.getButtonText() + " crossover band into the " + effect + ".");
            button.setClickingTogglesState (true);
            button.setTriggeredOnMouseDown (true);
            button.setToggleState (i > 0, juce::dontSendNotification);
            button.onClick = [&engine, &button, &flag]
            {
                flag.exchange (button.getToggleState());
                engine.setBands();
            };
        }
    }

    /** Every switch from the engine, without notification, and the strip's opacity from `enabled`. */
    template <typename Engine>
    void showEngine (const Engine& engine) const
    {
        showSends (engine);
        low.setToggleState (engine.bandLow.load(), juce::dontSendNotification);
        mid.setToggleState (engine.bandMid.load(), juce::dontSendNotification);
        high.setToggleState (engine.bandTop.load(), juce::dontSendNotification);

        const bool isOn = engine.enabled.load();
        on.setToggleState (isOn, juce::dontSendNotification);
        showEnabled (strip, isOn);
    }

    /** The send lights from the engine, without notification. */
    template <typename Engine>
    void showSends (const Engine& engine) const
    {
        send1.setToggleState (engine.send1.load(), juce::dontSendNotification);
        send2.setToggleState (engine.send2.load(), juce::dontSendNotification);
    }

    /** Whether a send light is on (the strip's status bar is lit then). */
    bool anySendOn() const { return send1.getToggleState() || send2.getToggleState(); }

    /** A strip whose effect is off is drawn at 40 % opacity and stays operable. */
    static void showEnabled (juce::Component& strip, bool isOn) { strip.setAlpha (isOn ? 1.0f : 0.4f); }
};
