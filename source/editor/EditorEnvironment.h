#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <optional>

/**
    What the editor asks of the desktop: the main display's user area, the state of a key and
    whether its window has keyboard focus. Tests replace the answers with a ScopedOverride, so
    fitting, keys and focus can be checked without a screen.
*/
class EditorEnvironment
{
public:
    using UserAreaSource = std::function<std::optional<juce::Rectangle<int>>()>;
    using KeySource = std::function<bool (int keyCode)>;
    using FocusSource = std::function<bool (const juce::Component& editor)>;

    /** The main display's user area; none without a display. */
    static std::optional<juce::Rectangle<int>> mainDisplayUserArea();

    /** True while the key is held (only keys sent to this process's own windows are seen). */
    static bool isKeyDown (int keyCode);

    /** True while the editor's window is the active one with the keyboard. */
    static bool windowHasFocus (const juce::Component& editor);

    /** Replaces the answers for its lifetime; an empty function keeps the real one. */
    class ScopedOverride
    {
    public:
        ScopedOverride (UserAreaSource userArea, KeySource keys = {}, FocusSource focus = {});
        ~ScopedOverride();

    private:
        UserAreaSource previousUserArea;
        KeySource previousKeys;
        FocusSource previousFocus;

        JUCE_DECLARE_NON_COPYABLE (ScopedOverride)
    };
};
