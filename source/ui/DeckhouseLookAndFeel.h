#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The one look-and-feel of the program: a dark LookAndFeel_V4 with its own colour table, and the
    framework's default while any editor is open, so menus, alerts, tooltips and the standalone
    window are drawn by it too. Obtain it with acquireSharedLookAndFeel().
*/
class DeckhouseLookAndFeel : public juce::LookAndFeel_V4
{
public:
    DeckhouseLookAndFeel();
    ~DeckhouseLookAndFeel() override = default;

    /** Stands an installed sans of the same style in for the user-interface typeface when the
        system lacks it, so bold captions stay bold and sit where they should. */
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    /** The installed family drawn in place of the user-interface typeface (itself when installed). */
    static const juce::String& uiTypefaceStandIn();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeckhouseLookAndFeel)
};

/** Called once by each editor while it is built: creates and installs the shared instance for the
    first editor, and returns it. Message thread. */
DeckhouseLookAndFeel* acquireSharedLookAndFeel();

/** Called once by each editor's destructor after it dropped its own look-and-feel; the last one
    uninstalls and deletes the instance. A release without a matching acquire does nothing. */
void releaseSharedLookAndFeel();
