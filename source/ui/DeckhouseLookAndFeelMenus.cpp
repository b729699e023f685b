// Pop-up menu, combo-box and label drawing of DeckhouseLookAndFeel.

#include "ui/DeckhouseLookAndFeel.h"
#include "ui/DrawingHelpers.h"
#include "ui/Palette.h"

#include <cmath>

using juce::Colour;

// Vertical gradient fill, an outer one-pixel border and a tinted one-pixel line inside it. jmax
// keeps the inner rectangle from getting a negative size on a tiny menu.
void DeckhouseLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    const auto w = (float) width, h = (float) height;

    g.setGradientFill (juce::ColourGradient (Colour (0xff131313), 0.0f, 0.0f, Colour (0xff111111), 0.0f, h, false));
    g.fillRect (0.0f, 0.0f, w, h);

    g.setColour (Colour (0xe63a3028));
    g.drawRect (0, 0, width, height, 1);

    g.setColour (Colour (0x1affb41f));
    g.drawRect (1, 1, juce::jmax (0, width - 2), juce::jmax (0, height - 2), 1);
}

void DeckhouseLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                              bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                                              bool hasSubMenu, const juce::String& text,
                                              const juce::String& shortcutKeyText, const juce::Drawable*, const Colour*)
{
    // A separator is a one-pixel line at mid height, inset 10 pixels at each end, and nothing else
    // is drawn for it.
    if (isSeparator)
    {
        g.setColour (Colour (0xcc3a3028));
        g.fillRect (juce::Rectangle<float> ((float) area.getX() + 10.0f, (float) area.getY() + (float) area.getHeight() / 2.0f,
                                            (float) juce::jmax (0, area.getWidth() - 20), 1.0f));
        return;
    }

    // The item area is inset 4 pixels left and right and 1 pixel top and bottom, with sizes
    // clamped at zero.
    const juce::Rectangle<int> r (area.getX() + 4, area.getY() + 1,
                                  juce::jmax (0, area.getWidth() - 8), juce::jmax (0, area.getHeight() - 2));

    Colour textColour;

    // An inactive item only dims its text; it gets no highlight, because this branch is checked
    // first.
    if (! isActive)
    {
        textColour = Colour (0x997a6b58);
    }
    else if (isHighlighted)
    {
        // A highlighted item gets a translucent rounded fill and a 3-pixel amber bar along its
        // left edge.
        g.setColour (Colour (0x2effb41f));
        g.fillRoundedRectangle (r.toFloat(), 4.0f);
        g.setColour (Palette::amber);
        g.fillRect (r.getX(), r.getY(), 3, r.getHeight());
        textColour = Colour (0xffeadfcd);
    }
    else
    {
        textColour = Palette::cream;
    }

    g.setColour (textColour);
    g.setFont (getPopupMenuFont());

    if (isTicked)
    {
        const auto midY = (float) (r.getY() + r.getHeight() / 2);
        juce::Path tick;
        tick.startNewSubPath ((float) r.getX() + 12.0f, midY);
        tick.lineTo ((float) r.getX() + 16.0f, midY + 4.0f);
        tick.lineTo ((float) r.getX() + 23.0f, midY - 5.0f);

        g.setColour (Palette::amber);
        g.strokePath (tick, juce::PathStrokeType (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        // The text colour is restored after the amber tick, so the text and the chevron use it.
        g.setColour (textColour);
    }

    // Ticked and unticked items start their text at the same place, so they line up.
    const int v = juce::jmax (0, r.getWidth() - 24), m = juce::jmin (v, 20);
    // For an item 200 wide, r is 192, so v is 168, m is 20, and the text starts 32 pixels into r,
    // clear of the tick that ends at 23. A very narrow item shrinks m with v, down to zero.
    g.drawText (text, r.getX() + 12 + m, r.getY(), v - m, r.getHeight(), juce::Justification::centredLeft, true);

    if (hasSubMenu)
    {
        const int w2 = juce::jmax (0, area.getWidth() - 24);
        // The chevron is placed from the full item area, not r. For a 200-wide item, w2 is 176 and
        // the chevron spans 178 to 183 pixels from the item's left edge.
        const auto ax = (float) (area.getX() + 12 + w2 - juce::jmin (w2, 10));
        const auto ay = (float) (area.getY() + area.getHeight() / 2);

        juce::Path chevron;
        chevron.startNewSubPath (ax, ay - 4.0f);
        chevron.lineTo (ax + 5.0f, ay);
        chevron.lineTo (ax, ay + 4.0f);
        g.strokePath (chevron, juce::PathStrokeType (1.6f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    if (shortcutKeyText.isNotEmpty())
    {
        // The shortcut is drawn last, right-aligned, in a 12-point dim face, inset 16 pixels on
        // each side.
        g.setColour (Palette::dimText);
        g.setFont (getPopupMenuFont().withHeight (12.0f));
        g.drawText (shortcutKeyText, area.getX() + 16, area.getY(), juce::jmax (0, area.getWidth() - 32), area.getHeight(),
                    juce::Justification::centredRight, true);
    }
}

juce::Font DeckhouseLookAndFeel::getPopupMenuFont()
{
    return uiFont (14.0f);
}

void DeckhouseLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                                      int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        // A separator is 50 wide and half the standard height, or 10 high when no positive
        // standard height is given.
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight / 2 : 10;
        return;
    }

    const auto font = getPopupMenuFont();
    // Without a positive standard height, the item height is 1.3 times the font height. The width
    // is the text width rounded up, plus 72 for the margins, the tick and the chevron.
    idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight : juce::roundToInt (font.getHeight() * 1.3f);
    idealWidth = (int) std::ceil (font.getStringWidthFloat (text)) + 72;
}

void DeckhouseLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown,
                                         int, int, int, int, juce::ComboBox& box)
{
    // Combo boxes of 4 pixels or less, or above 4000, draw nothing.
    if (width <= 4 || height <= 4 || width > 4000 || height > 4000)
        return;

    const auto w = (float) width, h = (float) height;
    // Offsetting by half a pixel and shrinking by one keeps the rounded outline inside the bounds.
    const auto Wf = juce::jmax (0.0f, w - 1.0f), Hf = juce::jmax (0.0f, h - 1.0f);
    const Colour base (isButtonDown ? 0xff0f0f0f : 0xff121212);

    g.setGradientFill (juce::ColourGradient (base.brighter (0.06f), Wf / 2.0f + 0.5f, 0.5f,
                                             base.darker (0.06f), Wf / 2.0f + 0.5f, Hf + 0.5f, false));
    g.fillRoundedRectangle (0.5f, 0.5f, Wf, Hf, 4.0f);

    g.setColour (Colour (0x993a3028));
    g.drawRoundedRectangle (0.5f, 0.5f, Wf, Hf, 4.0f, 0.8f);

    juce::Path arrow;
    // A downward triangle 7 pixels wide and 6 high, 7 to 14 pixels from the right edge, centred
    // vertically.
    arrow.addTriangle (w - 14.0f, h / 2.0f - 3.0f, w - 7.0f, h / 2.0f - 3.0f, w - 10.5f, h / 2.0f + 3.0f);
    g.setColour (box.findColour (juce::ComboBox::arrowColourId));
    g.fillPath (arrow);
}

juce::Font DeckhouseLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return uiFont (11.0f, juce::Font::bold);
}

void DeckhouseLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    if (! label.isBeingEdited())
    {
        // A disabled label halves the alpha of its text and of its outline.
        const auto k = label.isEnabled() ? 1.0f : 0.5f;

        // Value readouts keep one look whatever their owners set.
        const bool valueStyle = label.getComponentID() == "valueLabel"
                             || dynamic_cast<juce::Slider*> (label.getParentComponent()) != nullptr;
        // A label counts as a value readout when its ID is "valueLabel" or its parent is a slider,
        // as with a slider's text box.
        const auto font = valueStyle ? monospacedFont (11.0f, juce::Font::bold) : getLabelFont (label);
        const auto colour = valueStyle ? Palette::cream : label.findColour (juce::Label::textColourId);

        g.setColour (colour.withMultipliedAlpha (k));
        g.setFont (font);

        const auto textArea = label.getBorderSize().subtractedFrom (label.getLocalBounds());
        // The line limit is the number of font heights that fit the text area, but at least one; a
        // 30-pixel area with an 11-point font allows two lines.
        g.drawFittedText (label.getText(), textArea, label.getJustificationType(),
                          juce::jmax (1, (int) ((float) textArea.getHeight() / font.getHeight())),
                          label.getMinimumHorizontalScale());

        g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (k));
    }
    else if (label.isEnabled())
    {
        g.setColour (label.findColour (juce::Label::outlineColourId));
    }

    g.drawRect (label.getLocalBounds());
}
