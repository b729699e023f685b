/*
 * Builds the program's single look-and-feel: a colour table set in the constructor, a substitute
 * family for the user-interface typeface when the system lacks it, and an optional custom
 * renderer. `acquireSharedLookAndFeel` and `releaseSharedLookAndFeel` keep one reference-counted
 * instance under a spin lock. The first acquire creates the instance, makes it the framework
 * default and clears the typeface cache, and every later acquire returns the same pointer. The
 * last release uninstalls the default before deleting the instance. The substitute family is
 * looked up once per process and reused.
 */
#include "ui/DeckhouseLookAndFeel.h"
#include "ui/DrawingHelpers.h"
#include "ui/ScatteredClipRenderer.h"

#include <memory>

namespace
{
    // The holder owns the instance from the first acquire to the last release; the holder and the
    // user count change only while the spin lock is held.
    std::unique_ptr<DeckhouseLookAndFeel> sharedLookAndFeelHolder;
    int sharedLookAndFeelUsers = 0;
    juce::SpinLock sharedLookAndFeelLock;

    juce::String findUiTypefaceStandIn()
    {
        // Names are matched exactly against the installed family list.
        const auto installed = juce::Font::findAllTypefaceNames();

        // The user-interface face itself is returned when it is installed, which turns
        // substitution off in `getTypefaceForFont`.
        if (installed.contains (uiFontName()))
            return uiFontName();

        // Helvetica-metric sans faces first, so captions keep their widths and baselines.
        for (auto* candidate : { "Nimbus Sans", "Nimbus Sans L", "TeX Gyre Heros", "Liberation Sans", "Arimo", "FreeSans" })
            if (installed.contains (candidate))
                return candidate;

        // If no listed face is installed, the framework's default sans family is used.
        return juce::Font::getDefaultSansSerifFontName();
    }
}

DeckhouseLookAndFeel::DeckhouseLookAndFeel()
{
    using namespace juce;

    setColour (ResizableWindow::backgroundColourId, Colour (0xff111111));
    setColour (Label::textColourId, Colour (0xffe8dcc8));
    setColour (Label::backgroundColourId, Colour (0x00000000));
    setColour (ComboBox::backgroundColourId, Colour (0xff121212));
    setColour (ComboBox::outlineColourId, Colour (0xff3a3028));
    setColour (ComboBox::textColourId, Colour (0xffe8dcc8));
    setColour (ComboBox::arrowColourId, Colour (0xffffb41f));
    setColour (PopupMenu::backgroundColourId, Colour (0xff0a0a0a));
    setColour (PopupMenu::textColourId, Colour (0xffe8dcc8));
    setColour (PopupMenu::highlightedBackgroundColourId, Colour (0x4c8a8a8a));
    setColour (ScrollBar::thumbColourId, Colour (0xff3a3028));
    setColour (Slider::thumbColourId, Colour (0xffffb41f));
    setColour (Slider::trackColourId, Colour (0x66ffb41f));
    setColour (TextButton::buttonColourId, Colour (0xff121212));
    setColour (TextButton::buttonOnColourId, Colour (0x40ffb41f));
    setColour (TextButton::textColourOffId, Colour (0xffe8dcc8));
    setColour (TextButton::textColourOnId, Colour (0xffffb41f));
    setColour (ListBox::backgroundColourId, Colour (0xff111111));
    setColour (ListBox::outlineColourId, Colour (0xff3a3028));
    setColour (TableHeaderComponent::backgroundColourId, Colour (0xff121212));
    setColour (TableHeaderComponent::textColourId, Colour (0xffe8dcc8));
    setColour (TableHeaderComponent::outlineColourId, Colour (0xff3a3028));
    setColour (ScrollBar::backgroundColourId, Colour (0xff111111));
    setColour (AlertWindow::backgroundColourId, Colour (0xff0a0a0a));
    setColour (AlertWindow::textColourId, Colour (0xffe8dcc8));
    setColour (AlertWindow::outlineColourId, Colour (0x8c888888));
    setColour (TextEditor::backgroundColourId, Colour (0xff111111));
    setColour (TextEditor::textColourId, Colour (0xffffb41f));
    setColour (TextEditor::highlightColourId, Colour (0x4cffb41f));
    setColour (TextEditor::outlineColourId, Colour (0xff3a3028));
    setColour (TextEditor::focusedOutlineColourId, Colour (0xb2ffb41f));
}

const juce::String& DeckhouseLookAndFeel::uiTypefaceStandIn()
{
    // A function-local static is initialised on the first call and never re-evaluated, so a face
    // installed later in the process is not picked up.
    static const juce::String standIn = findUiTypefaceStandIn();
    return standIn;
}

juce::Typeface::Ptr DeckhouseLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    // Only fonts naming the user-interface face are redirected, and only when a different family
    // stands in; the copy keeps size and style.
    if (font.getTypefaceName() == uiFontName() && uiTypefaceStandIn() != uiFontName())
    {
        juce::Font standIn (font);
        standIn.setTypefaceName (uiTypefaceStandIn());
        return juce::Font::getDefaultTypefaceForFont (standIn);
    }

    return LookAndFeel_V4::getTypefaceForFont (font);
}

// The renderer is chosen at compile time by VELTRANE_SCATTERED_CLIP_RENDERER.
std::unique_ptr<juce::LowLevelGraphicsContext> DeckhouseLookAndFeel::createGraphicsContext (const juce::Image& imageToRenderOn,
                                                                                          juce::Point<int> origin,
                                                                                          const juce::RectangleList<int>& initialClip)
{
   #if VELTRANE_SCATTERED_CLIP_RENDERER
    return std::make_unique<ScatteredClipRenderer> (imageToRenderOn, origin, initialClip);
   #else
    return LookAndFeel_V4::createGraphicsContext (imageToRenderOn, origin, initialClip);
   #endif
}

DeckhouseLookAndFeel* acquireSharedLookAndFeel()
{
    const juce::SpinLock::ScopedLockType lock (sharedLookAndFeelLock);

    // Only the first user creates and installs the instance; later users just raise the count.
    if (++sharedLookAndFeelUsers == 1)
    {
        auto instance = std::make_unique<DeckhouseLookAndFeel>();
        juce::LookAndFeel::setDefaultLookAndFeel (instance.get());
        sharedLookAndFeelHolder = std::move (instance);

        // Faces resolved before the stand-in typeface was installed must not be reused.
        juce::Typeface::clearTypefaceCache();
    }

    return sharedLookAndFeelHolder.get();
}

void releaseSharedLookAndFeel()
{
    const juce::SpinLock::ScopedLockType lock (sharedLookAndFeelLock);

    // A release without an acquire must not take the instance away from the editors holding it.
    if (sharedLookAndFeelUsers == 0)
        return;

    if (--sharedLookAndFeelUsers != 0)
        return;

    // Moving the instance out empties the holder first, so the next acquire creates a fresh one.
    if (auto instance = std::move (sharedLookAndFeelHolder))
    {
        // No window may keep a deleted look-and-feel as its default.
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        // The instance is deleted only after the framework default stops pointing at it.
        instance.reset();
    }
}
