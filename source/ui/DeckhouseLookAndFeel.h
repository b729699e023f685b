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

    /** The renderer of every window of the program: the framework's software renderer, filling
        shapes piece by piece where a window repaints many small areas at once. */
    std::unique_ptr<juce::LowLevelGraphicsContext> createGraphicsContext (const juce::Image& imageToRenderOn,
                                                                          juce::Point<int> origin,
                                                                          const juce::RectangleList<int>& initialClip) override;

    //==============================================================================
    // Buttons: one of five styles (alert, siren, header, preset screen, general), chosen by the
    // button's parents, component ID, caption and width.
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h,
                      bool ticked, bool isEnabled,
                      bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    //==============================================================================
    // Alert boxes.
    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2,
                                          const juce::String& button3, juce::MessageBoxIconType iconType,
                                          int numButtons, juce::Component* associatedComponent) override;
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;

    //==============================================================================
    // Pop-up menus, combo boxes and labels.
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area,
                            bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                            const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;

    //==============================================================================
    // Rotary knobs: a dark machined knob with a ring of 33 LED dots lit to the value.
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider&) override;

    //==============================================================================
    // Document-window title bars, tooltips and call-out boxes.
    void drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics&, int w, int h,
                                     int titleSpaceX, int titleSpaceW, const juce::Image* icon,
                                     bool drawTitleTextOnLeft) override;
    juce::Button* createDocumentWindowButton (int buttonType) override;
    void positionDocumentWindowButtons (juce::DocumentWindow&, int titleBarX, int titleBarY,
                                        int titleBarW, int titleBarH, juce::Button* minimiseButton,
                                        juce::Button* maximiseButton, juce::Button* closeButton,
                                        bool positionTitleBarButtonsOnLeft) override;
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;
    void drawCallOutBoxBackground (juce::CallOutBox&, juce::Graphics&, const juce::Path&, juce::Image&) override;

private:
    // Draws each character centred in its own width, with extra space between characters.
    void drawSpacedTextCentred (juce::Graphics&, const juce::String& text, float cx, float cy, float extraSpacing);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeckhouseLookAndFeel)
};

/** Called once by each editor while it is built: creates and installs the shared instance for the
    first editor, and returns it. Message thread. */
DeckhouseLookAndFeel* acquireSharedLookAndFeel();

/** Called once by each editor's destructor after it dropped its own look-and-feel; the last one
    uninstalls and deletes the instance. A release without a matching acquire does nothing. */
void releaseSharedLookAndFeel();
