#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Pop-up menus open on the desktop (the framework names their windows "menu"). */
inline int openPopupMenus()
{
    auto& desktop = juce::Desktop::getInstance();
    int count = 0;
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (desktop.getComponent (i)->getName() == "menu")
            ++count;
    return count;
}
