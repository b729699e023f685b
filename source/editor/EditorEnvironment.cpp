#include "editor/EditorEnvironment.h"

namespace
{
    // Message thread only, like everything that asks.
    EditorEnvironment::UserAreaSource userAreaOverride;
    EditorEnvironment::KeySource keyOverride;
    EditorEnvironment::FocusSource focusOverride;
}

std::optional<juce::Rectangle<int>> EditorEnvironment::mainDisplayUserArea()
{
    if (userAreaOverride)
        return userAreaOverride();

    // Without an X display there is no primary display at all.
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return display->userArea;

    return std::nullopt;
}

bool EditorEnvironment::isKeyDown (int keyCode)
{
    if (keyOverride)
        return keyOverride (keyCode);

    return juce::KeyPress::isKeyCurrentlyDown (keyCode);
}

bool EditorEnvironment::windowHasFocus (const juce::Component& editor)
{
    if (focusOverride)
        return focusOverride (editor);

    if (auto* peer = editor.getPeer())
        return peer->isFocused() || editor.hasKeyboardFocus (true);

    return false;
}

EditorEnvironment::ScopedOverride::ScopedOverride (UserAreaSource userArea, KeySource keys, FocusSource focus)
    : previousUserArea (userAreaOverride), previousKeys (keyOverride), previousFocus (focusOverride)
{
    if (userArea) userAreaOverride = std::move (userArea);
    if (keys)     keyOverride = std::move (keys);
    if (focus)    focusOverride = std::move (focus);
}

EditorEnvironment::ScopedOverride::~ScopedOverride()
{
    userAreaOverride = std::move (previousUserArea);
    keyOverride = std::move (previousKeys);
    focusOverride = std::move (previousFocus);
}
