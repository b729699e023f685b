// Alert boxes, tooltips, call-out boxes and document-window title bars of DeckhouseLookAndFeel.

#include "ui/DeckhouseLookAndFeel.h"
#include "ui/DrawingHelpers.h"
#include "ui/Palette.h"

using juce::Colour;

namespace
{
    // Builds the single-run text that both tooltip functions lay out, so the size measured in
    // getTooltipBounds matches what drawTooltip draws: 12.5-pt cream text, wrapped at word
    // boundaries and justified centred-left.
    juce::AttributedString tooltipText (const juce::String& text)
    {
        juce::AttributedString s;
        s.setJustification (juce::Justification::centredLeft);
        s.setWordWrap (juce::AttributedString::byWord);
        s.append (text, uiFont (12.5f), Palette::cream);
        return s;
    }
}

juce::AlertWindow* DeckhouseLookAndFeel::createAlertWindow (const juce::String& title, const juce::String& message,
                                                            const juce::String& button1, const juce::String& button2,
                                                            const juce::String& button3, juce::MessageBoxIconType iconType,
                                                            int numButtons, juce::Component* associatedComponent)
{
    // The framework's plain layout, then 25 px of margin on every side; LookAndFeel_V4's own
    // override adds the same margin, so it is skipped to grow the window once, not twice.
    auto* alert = LookAndFeel_V2::createAlertWindow (title, message, button1, button2, button3,
                                                     iconType, numButtons, associatedComponent);

    // expanded (25) moves the top-left corner 25 up and 25 left and grows each dimension by 50, so
    // a 300 x 200 window at (100, 100) becomes 350 x 250 at (75, 75); the children keep their
    // coordinates relative to the window.
    alert->setBounds (alert->getBounds().expanded (25));

    // Only text buttons are shifted, 25 right and 40 down; children of other types keep the
    // position the framework gave them.
    for (auto* child : alert->getChildren())
    {
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
        {
            button->setBounds (button->getBounds() + juce::Point<int> (25, 40));
            button->setComponentID ("header");
        }
    }

    return alert;
}

void DeckhouseLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert,
                                         const juce::Rectangle<int>& textArea, juce::TextLayout& textLayout)
{
    // The whole window is filled as a rounded panel and then outlined with a 1.5-px stroke inset
    // by half its width (0.75), so the stroke's outer edge lies on the window's edge; jmax keeps
    // the outline's size non-negative for a window under 1.5 px.
    const auto w = (float) alert.getWidth(), h = (float) alert.getHeight();

    g.setColour (Palette::deepBlack);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 6.0f);

    g.setColour (Colour (0x8c888888));
    g.drawRoundedRectangle (0.75f, 0.75f, juce::jmax (0.0f, w - 1.5f), juce::jmax (0.0f, h - 1.5f), 6.0f, 1.5f);

    g.setColour (Palette::cream);
    textLayout.draw (g, textArea.toFloat());
}

// These fonts are what the framework asks for when it builds the alert: a 17-pt bold title, and
// 13.5-pt text for the message and the rest of the alert.
juce::Font DeckhouseLookAndFeel::getAlertWindowTitleFont()   { return uiFont (17.0f, juce::Font::bold); }
juce::Font DeckhouseLookAndFeel::getAlertWindowMessageFont() { return uiFont (13.5f); }
juce::Font DeckhouseLookAndFeel::getAlertWindowFont()        { return uiFont (13.5f); }

juce::Rectangle<int> DeckhouseLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                             juce::Rectangle<int> parentArea)
{
    // The text is laid out at most 320 wide with a practically unbounded height, so the tip's size
    // comes only from its own line breaks.
    juce::TextLayout layout;
    layout.createLayout (tooltipText (tipText), 320.0f, 10000000.0f);

    // After layout the text's size is the union of its lines' bounds (0 without lines).
    const int w = (int) layout.getWidth() + 23;
    // The padding is one pixel more than drawTooltip's insets (11 + 11 across, 7 + 7 down), so the
    // truncated layout size plus that pixel is never smaller than the layout; drawTooltip then
    // wraps at w - 22 = floor (width) + 1 and gets the same line breaks.
    const int h = (int) layout.getHeight() + 15;

    // The tip goes on the side of the pointer that faces the parent area's centre: in a 1000-wide
    // area at x 0, a pointer at x 700 is right of the centre at 500, so the tip ends 12 px left of
    // the pointer; at x 300 it starts 18 px to its right. Vertically the offsets are 8 above or 10
    // below.
    const int centreX = parentArea.getX() + parentArea.getWidth() / 2;
    const int centreY = parentArea.getY() + parentArea.getHeight() / 2;
    const int x = centreX < screenPos.x ? screenPos.x - w - 12 : screenPos.x + 18;
    const int y = centreY < screenPos.y ? screenPos.y - h - 8 : screenPos.y + 10;

    // constrainedWithin moves the box back inside the parent area and shrinks it only when it is
    // larger than that area.
    return juce::Rectangle<int> (x, y, w, h).constrainedWithin (parentArea);
}

void DeckhouseLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const auto w = (float) width, h = (float) height;

    g.setColour (Palette::deepBlack);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 5.0f);

    g.setColour (Colour (0x80888888));
    g.drawRoundedRectangle (0.75f, 0.75f, juce::jmax (0.0f, w - 1.5f), juce::jmax (0.0f, h - 1.5f), 5.0f, 1.0f);

    // A thin accent stripe 2.5 wide runs down the left edge inside the border, 3.5 px clear of the
    // top and bottom; the text starts at x 11, clear of it.
    g.setColour (Colour (0xffef8c20));
    g.fillRoundedRectangle (2.5f, 3.5f, 2.5f, juce::jmax (0.0f, h - 7.0f), 1.0f);

    // The layout width is the tip width less 22, the padding getTooltipBounds added, so the text
    // wraps as it did when it was measured; jmax covers tips narrower than 22.
    const auto textWidth = juce::jmax (0.0f, w - 22.0f);
    juce::TextLayout layout;
    layout.createLayout (tooltipText (text), textWidth);
    layout.draw (g, { 11.0f, 7.0f, textWidth, juce::jmax (0.0f, h - 14.0f) });
}

void DeckhouseLookAndFeel::drawCallOutBoxBackground (juce::CallOutBox&, juce::Graphics& g, const juce::Path& path, juce::Image&)
{
    // The framework supplies the box's outline path; it is filled, then stroked 1.5 px with
    // mitered joins and butt caps. The cached background image is not used.
    g.setColour (Palette::deepBlack);
    g.fillPath (path);

    g.setColour (Colour (0x8c888888));
    g.strokePath (path, juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void DeckhouseLookAndFeel::drawDocumentWindowTitleBar (juce::DocumentWindow& window, juce::Graphics& g, int w, int h,
                                                       int titleSpaceX, int titleSpaceW, const juce::Image*,
                                                       bool drawTitleTextOnLeft)
{
    // A vertical gradient fills the bar, and the bottom pixel row then gets a one-pixel divider
    // line.
    g.setGradientFill (juce::ColourGradient (Colour (0xff151515), 0.0f, 0.0f, Colour (0xff111111), 0.0f, (float) h, false));
    g.fillRect (0, 0, w, h);

    g.setColour (Colour (0xb23a3028));
    g.fillRect (0, h - 1, w, 1);

    // The title is shown in upper case at 55% of the bar height, capped at 20: a 30-px bar gives
    // 16.5 and a 40-px bar gives 20.
    const auto title = window.getName().toUpperCase();
    g.setColour (Colour (0xf2e8dcc8));
    g.setFont (uiFont (juce::jmin (0.55f * (float) h, 20.0f), juce::Font::bold));

    // On the left, the title is clipped to the given title space and gets an ellipsis when it is
    // too long; otherwise it is letter-spaced by 2.2 and centred on the whole bar, ignoring the
    // title space.
    if (drawTitleTextOnLeft)
        g.drawText (title, titleSpaceX + 4, 0, juce::jmax (0, titleSpaceW), h, juce::Justification::centredLeft, true);
    else
        drawSpacedTextCentred (g, title, (float) w / 2.0f, (float) h / 2.0f, 2.2f);
}

void DeckhouseLookAndFeel::drawSpacedTextCentred (juce::Graphics& g, const juce::String& text, float cx, float cy, float extraSpacing)
{
    // Each character is measured and drawn in its own box, so the extra spacing goes between
    // characters and no kerning is applied; an empty string draws nothing.
    if (text.isEmpty())
        return;

    const auto font = g.getCurrentFont();
    juce::Array<float> widths;
    float total = 0.0f;

    for (auto ch : text)
    {
        widths.add (font.getStringWidthFloat (juce::String::charToString (ch)));
        total += widths.getLast() + extraSpacing;
    }

    // The total counts the spacing after every character, so one spacing is taken off before
    // centring: widths 10 and 12 with spacing 2 give a total of 26, a span of 24, and a start at
    // cx - 12.
    auto x = cx - (total - extraSpacing) / 2.0f;
    int i = 0;

    for (auto ch : text)
    {
        const auto width = widths[i++];
        // Each box is one font height tall, centred on cy, and exactly as wide as the character
        // measured, so centred justification puts the glyph where the measurement expects it.
        g.drawText (juce::String::charToString (ch), juce::Rectangle<float> (x, cy - font.getHeight() / 2.0f, width, font.getHeight()),
                    juce::Justification::centred, true);
        x += width + extraSpacing;
    }
}

juce::Button* DeckhouseLookAndFeel::createDocumentWindowButton (int buttonType)
{
    // The shapes are drawn in a unit square and scaled to the button while keeping their
    // proportions: a cross for close, a bar for minimise, and for any other type a square with a
    // bar along its top.
    juce::Path shape;

    if (buttonType == juce::DocumentWindow::closeButton)
    {
        shape.addLineSegment ({ 0.0f, 0.0f, 1.0f, 1.0f }, 0.16f);
        shape.addLineSegment ({ 1.0f, 0.0f, 0.0f, 1.0f }, 0.16f);
    }
    else if (buttonType == juce::DocumentWindow::minimiseButton)
    {
        shape.addLineSegment ({ 0.0f, 0.5f, 1.0f, 0.5f }, 0.16f);
    }
    else
    {
        shape.addLineSegment ({ 0.0f, 0.05f, 1.0f, 0.05f }, 0.096f);
        shape.addRectangle (0.0f, 0.0f, 1.0f, 1.0f);
    }

    // The caller receives a new allocation, coloured for three states: normal, mouse over and
    // pressed.
    auto* button = new juce::ShapeButton ({}, Palette::dimText, Palette::amber, Colour (0xffffc552));
    button->setShape (shape, false, true, false);
    return button;
}

void DeckhouseLookAndFeel::positionDocumentWindowButtons (juce::DocumentWindow&, int titleBarX, int titleBarY,
                                                          int titleBarW, int titleBarH, juce::Button*, juce::Button*,
                                                          juce::Button* closeButton, bool positionTitleBarButtonsOnLeft)
{
    // Only the close button is placed, and the minimise and maximise buttons are left where they
    // are; without a close button nothing happens.
    if (closeButton == nullptr)
        return;

    // The button is a square 12 px shorter than the bar, capped at 18 and never negative: a 26-px
    // bar gives 14, a 40-px bar gives 18, and a 10-px bar gives 0.
    const int s = juce::jmax (0, juce::jmin (titleBarH - 12, 18));
    // The button sits 12 px in from the chosen end of the bar and is centred vertically.
    const int x = positionTitleBarButtonsOnLeft ? titleBarX + 12 : titleBarX + titleBarW - s - 12;
    const int y = titleBarY + (titleBarH - s) / 2;
    closeButton->setBounds (x, y, s, s);
}
