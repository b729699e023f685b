// Button drawing of DeckhouseLookAndFeel: faces, captions, toggle buttons and tick boxes.

#include "ui/DeckhouseLookAndFeel.h"
#include "ui/DrawingHelpers.h"
#include "ui/LearnHighlight.h"
#include "ui/Palette.h"

namespace
{
    using juce::Colour;

    // The header style has no face of its own and uses the general face with its own caption.
    enum class FaceStyle { alert, siren, general, presetScreen };
    enum class CaptionStyle { alert, siren, header, wideSend, general };

    // `chooseStyle` picks the face and the caption together, so a button's background and text
    // always follow the same decision.
    struct ButtonStyle
    {
        FaceStyle face;
        CaptionStyle caption;
    };

    // Buttons of 2 px or less, or over 4000 px in either direction, are skipped by both the
    // background and text drawers.
    bool drawableSize (float w, float h)
    {
        return w > 2.0f && h > 2.0f && w <= 4000.0f && h <= 4000.0f;
    }

    // The tests run in order and the first match wins, so an alert window parent beats any ID.
    // Example: "DELAY" at width 70 gets wideSend, but at width 60 falls through to general.
    ButtonStyle chooseStyle (const juce::Button& button)
    {
        const auto& id = button.getComponentID();
        const auto caption = button.getButtonText();
        const auto w = button.getWidth();

        // Every ancestor is searched, not just the direct parent.
        if (button.findParentComponentOfClass<juce::AlertWindow>() != nullptr)
            return { FaceStyle::alert, CaptionStyle::alert };
        if (id == "siren_trigger" || id == "siren_hold")
            return { FaceStyle::siren, CaptionStyle::siren };
        if (id == "header")
            return { FaceStyle::general, CaptionStyle::header };
        if (id == "preset_screen")
            return { FaceStyle::presetScreen, CaptionStyle::general };
        if ((caption == "DELAY" && w >= 66) || (caption == "REVERB" && w >= 74))
            return { FaceStyle::general, CaptionStyle::wideSend };

        return { FaceStyle::general, CaptionStyle::general };
    }

    // A colour the panel set on the button itself, visible and different from the table's.
    bool ownColour (const juce::Button& button, int colourId, const juce::LookAndFeel& lookAndFeel, Colour& result)
    {
        // Only a colour set on this button counts as its own.
        if (! button.isColourSpecified (colourId))
            return false;

        const auto colour = button.findColour (colourId);

        // A transparent colour, or one equal to the table's, is treated as not set, so the caption
        // accent is used instead.
        if (colour.isTransparent() || colour == lookAndFeel.findColour (colourId))
            return false;

        result = colour;
        return true;
    }

    // Captions match exactly or by prefix; every other caption gets the orange accent.
    Colour captionAccent (const juce::String& caption)
    {
        if (caption == "Bluetooth MIDI" || caption.startsWith ("Show advanced") || caption.startsWith ("Hide advanced"))
            return Colour (0xffaaaaaa);
        if (caption == "SETTINGS" || caption == "DELAY" || caption == "Test")
            return Colour (0xffe8dcc8);
        if (caption == "LOW" || caption == "MID" || caption == "HIGH" || caption == "TAP" || caption == "TAPE CHARACTER")
            return Colour (0xffaaaaaa);
        if (caption == "STEP")
            return Colour (0xff33dd77);

        return Palette::captionOrange;
    }

    Colour sirenAccent (const juce::String& componentId)
    {
        // "siren_hold" gets its own accent, and any other ID gets the red one.
        return Colour (componentId == "siren_hold" ? 0xffe08040 : 0xffff4040);
    }

    bool isHeldCaption (const juce::String& caption)
    {
        // These two captions light while pressed, even though they are not toggled.
        return caption == "MIDI LEARN" || caption == "CRASH";
    }

    juce::Rectangle<float> box (float x, float y, float w, float h)
    {
        // A negative size becomes zero, so a very small button yields an empty rectangle rather
        // than an inverted one.
        return { x, y, juce::jmax (0.0f, w), juce::jmax (0.0f, h) };
    }

    struct LearnRing
    {
        juce::Rectangle<float> area;
        float corner, thickness, factor;
    };

    // Nothing is drawn unless the button is a learn candidate. Each ring's alpha is the pulse
    // level times its factor, clamped to 0..1; for example, level 1 with factors 0.8 and 0.35
    // gives alphas 0.8 and 0.35.
    void strokeLearnRings (juce::Graphics& g, const juce::Button& button, const LearnRing (&rings)[2])
    {
        if (! isMidiLearnCandidate (button))
            return;

        const auto level = learnPulseLevel();

        for (const auto& ring : rings)
        {
            g.setColour (Palette::learnBlue.withAlpha (juce::jlimit (0.0f, 1.0f, level * ring.factor)));
            strokeRoundedRectangle (g, ring.area, ring.corner, ring.thickness);
        }
    }

    // 1-px rows every other pixel, clipped to the insert.
    void fillScanRows (juce::Graphics& g, const juce::Path& clip, float x, float width, float firstY, float endY, Colour colour)
    {
        // The saved state restores the clip when the function returns, so the insert clip does not
        // leak to later drawing.
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (clip);
        g.setColour (colour);

        // Row positions are truncated to whole pixels. Example: firstY 5 and endY 24 fill rows 5,
        // 7, ..., 23.
        for (float y = firstY; y < endY; y += 2.0f)
            g.fillRect (x, (float) (int) y, width, 1.0f);
    }

    //==============================================================================
    void generalFace (juce::Graphics& g, juce::Button& button, const juce::LookAndFeel& lookAndFeel, bool highlighted, bool down)
    {
        const auto w = (float) button.getWidth(), h = (float) button.getHeight();
        // The insert is the face minus a 4 px border. Example: w 60 and h 24 give W8 52, H8 16, cx
        // 30 and cy 12.
        const auto W8 = juce::jmax (0.0f, w - 8.0f), H8 = juce::jmax (0.0f, h - 8.0f);
        const auto cx = W8 / 2.0f + 4.0f, cy = H8 / 2.0f + 4.0f;
        const auto caption = button.getButtonText();
        const bool toggled = button.getToggleState();

        Colour face, onFace;
        // The base colour is the button's own face colour, or else the caption accent.
        const bool hasOwnFace = ownColour (button, juce::TextButton::buttonColourId, lookAndFeel, face);
        auto base = hasOwnFace ? face : captionAccent (caption);

        // A toggled button with its own on-colour uses it. An untoggled button whose own face
        // colour is darker than 0.35 brightness is brightened, so the outline drawn from base
        // stays visible.
        if (toggled && ownColour (button, juce::TextButton::buttonOnColourId, lookAndFeel, onFace))
            base = onFace;
        else if (hasOwnFace && ! toggled && base.getBrightness() < 0.35f)
            base = base.brighter (1.8f);

        // `lit` drives the gradient, the bevel and which insert is drawn.
        const bool lit = toggled || (isHeldCaption (caption) && down);

        g.setGradientFill (juce::ColourGradient (Colour (lit ? 0xff1e1c1a : 0xff161412), w / 2.0f, 0.0f,
                                                 Colour (lit ? 0xff141210 : 0xff0e0c0a), w / 2.0f, h, false));
        g.fillRoundedRectangle (0.0f, 0.0f, w, h, 2.0f);

        const auto right = juce::jmax (2.0f, w - 2.0f), bottom = juce::jmax (2.0f, h - 2.0f);

        // Bevel lines: raised when unlit, pressed in when lit (no right-hand line then).
        struct Bevel { juce::uint32 top, left, bottom, right; };
        // A zero right colour means no right-hand line is drawn.
        const auto bevel = lit ? Bevel { 0xb2000000, 0x80000000, 0x0affffff, 0 }
                               : Bevel { 0x0dffffff, 0x08ffffff, 0xb2000000, 0x99000000 };

        g.setColour (Colour (bevel.top));
        g.drawHorizontalLine (1, 2.0f, right);
        g.setColour (Colour (bevel.left));
        g.drawVerticalLine (1, 2.0f, bottom);
        g.setColour (Colour (bevel.bottom));
        // The bottom line sits on the last pixel row, `h - 1`.
        g.drawHorizontalLine ((int) (h - 1.0f), 2.0f, right);

        if (bevel.right != 0)
        {
            g.setColour (Colour (bevel.right));
            g.drawVerticalLine ((int) (w - 1.0f), 2.0f, bottom);
        }

        g.setColour (Colour (0xcc000000));
        // The dark well reaches 1 px beyond the insert on every side.
        g.fillRoundedRectangle (3.0f, 3.0f, W8 + 2.0f, H8 + 2.0f, 2.5f);

        const juce::Rectangle<float> insert (4.0f, 4.0f, W8, H8);
        juce::Path insertPath;
        insertPath.addRoundedRectangle (insert, 1.5f);

        // What lies inside the insert is drawn only when a repainted area reaches it: the learn
        // pulse repaints a frame around the insert, thirty times a second.
        if (lit)
        {
            drawWithinArea (g, insert, [&]
            {
                // A radial glow runs from the brightened base at the centre to 28% brightness at
                // 0.65 of the insert width, with 80% brightness at the 0.55 stop.
                juce::ColourGradient glow (base.brighter (1.1f), cx, cy, base.withMultipliedBrightness (0.28f), cx + 0.65f * W8, cy, true);
                glow.addColour (0.55, base.withMultipliedBrightness (0.8f));
                g.setGradientFill (glow);
                g.fillPath (insertPath);

                fillScanRows (g, insertPath, 4.0f, W8, 5.0f, H8 + 4.0f, Colour (0x18000000));

                g.setGradientFill (juce::ColourGradient (Colour (0x14ffc864), cx, 4.0f, Colour (0x00000000), cx, cy, false));
                g.fillPath (insertPath);
            });

            // The halo extends 4 px past the button on every side and fades over 1.1 times the
            // height from the centre.
            g.setGradientFill (juce::ColourGradient (base.withAlpha ((juce::uint8) 0x29), w / 2.0f, h / 2.0f,
                                                     Colour (0x00000000), w / 2.0f, h / 2.0f + 1.1f * h, true));
            g.fillRoundedRectangle (-4.0f, -4.0f, w + 8.0f, h + 8.0f, 6.0f);
        }
        else
        {
            drawWithinArea (g, insert, [&]
            {
                g.setGradientFill (juce::ColourGradient (Colour (0xff221e18), cx, 4.0f, Colour (0xff181410), cx, H8 + 4.0f, false));
                g.fillPath (insertPath);
            });

            // Untoggled buttons with a plain orange accent, and DELAY, get no tinted outline
            // around the insert.
            const bool plainOrange = ! hasOwnFace && base == Palette::captionOrange;

            if (caption != "DELAY" && ! plainOrange)
            {
                g.setColour (base.withAlpha ((juce::uint8) 0x2e));
                g.strokePath (insertPath, juce::PathStrokeType (0.8f));
            }

            drawWithinArea (g, insert, [&] { fillScanRows (g, insertPath, 4.0f, W8, 5.0f, H8 + 4.0f, Colour (0x22000000)); });
        }

        // The hover wash is drawn only on an unlit button that is not pressed.
        if (highlighted && ! down && ! lit)
        {
            drawWithinArea (g, insert, [&]
            {
                g.setColour (Colour (0x0cffffff));
                g.fillPath (insertPath);
            });
        }

        g.setColour (Colour (0xff000000));
        strokeRoundedRectangle (g, box (0.5f, 0.5f, w - 1.0f, h - 1.0f), 2.0f, 1.0f);

        // Both rings lie inside the button's bounds.
        strokeLearnRings (g, button, { { box (1.0f, 1.0f, w - 2.0f, h - 2.0f), 2.0f, 2.0f, 0.8f },
                                       { box (2.5f, 2.5f, w - 5.0f, h - 5.0f), 2.0f, 1.5f, 0.35f } });
    }

    void sirenFace (juce::Graphics& g, juce::Button& button, bool down)
    {
        const auto w = (float) button.getWidth(), h = (float) button.getHeight();
        // The siren face sits on half-pixel coordinates. Example: w 80 and h 40 give W1 79, H1 39,
        // W9 71, H9 31, cx 40 and cy 20.
        const auto W1 = juce::jmax (0.0f, w - 1.0f), H1 = juce::jmax (0.0f, h - 1.0f);
        const auto W9 = juce::jmax (0.0f, W1 - 8.0f), H9 = juce::jmax (0.0f, H1 - 8.0f);
        const auto cx = W9 / 2.0f + 4.5f, cy = H9 / 2.0f + 4.5f;
        const auto accent = sirenAccent (button.getComponentID());
        // Unlike the general face, a siren button lights while pressed whatever its caption.
        const bool lit = button.getToggleState() || down;

        juce::Graphics::ScopedSaveState state (g);
        // This clip stays in force until the function returns, so the outer learn ring, drawn 2.5
        // px outside the button, is limited to the button's bounds.
        g.reduceClipRegion (0, 0, button.getWidth(), button.getHeight());

        g.setGradientFill (juce::ColourGradient (Colour (0xff1e1c1a), W1 / 2.0f + 0.5f, 0.5f,
                                                 Colour (0xff141210), W1 / 2.0f + 0.5f, H1 + 0.5f, false));
        g.fillRoundedRectangle (0.5f, 0.5f, W1, H1, 2.0f);

        g.setColour (Colour (0xcc000000));
        g.fillRoundedRectangle (3.5f, 3.5f, W9 + 2.0f, H9 + 2.0f, 2.5f);

        const juce::Rectangle<float> insert (4.5f, 4.5f, W9, H9);

        // The insert and what lies on it are drawn only when a repainted area reaches them.
        drawWithinArea (g, insert, [&]
        {
            if (lit)
            {
                g.setColour (accent.withMultipliedBrightness (0.92f));
                g.fillRoundedRectangle (insert, 1.5f);

                g.setGradientFill (juce::ColourGradient (accent.brighter (0.4f).withAlpha ((juce::uint8) 0x5c), cx, cy,
                                                         accent.withAlpha ((juce::uint8) 0), cx + 0.62f * W9, cy, true));
                g.fillRoundedRectangle (insert, 1.5f);

                g.setGradientFill (juce::ColourGradient (Colour (0x20ffc864), cx, 4.5f, Colour (0x00000000), cx, cy, false));
                g.fillRoundedRectangle (insert, 1.5f);

                // Its outer edge lies on the insert's.
                g.setColour (Colour (0x50000000));
                strokeRoundedRectangle (g, box (5.0f, 5.0f, W9 - 1.0f, H9 - 1.0f), 1.5f, 1.0f);
            }
            else
            {
                g.setColour (Colour (0xff161412));
                g.fillRoundedRectangle (insert, 1.5f);

                g.setGradientFill (juce::ColourGradient (accent.withAlpha ((juce::uint8) 0x08), cx, cy,
                                                         Colour (0x00000000), cx, H9 + 4.5f, true));
                g.fillRoundedRectangle (insert, 1.5f);
            }
        });

        strokeLearnRings (g, button, { { box (0.5f, 0.5f, w - 1.0f, h - 1.0f), 5.0f, 2.0f, 0.5f },
                                       { box (-2.5f, -2.5f, w + 5.0f, h + 5.0f), 7.5f, 1.5f, 0.18f } });
    }

    bool isPrimaryAlertButton (const juce::Button& button)
    {
        const auto caption = button.getButtonText();
        // The match ignores case, so "ok" and "SAVE" count as primary.
        return caption.equalsIgnoreCase ("Save") || caption.equalsIgnoreCase ("OK");
    }

    void alertFace (juce::Graphics& g, juce::Button& button, bool highlighted, bool down)
    {
        const auto W = juce::jmax (0.0f, (float) button.getWidth() - 4.0f), H = juce::jmax (0.0f, (float) button.getHeight() - 4.0f);
        // The corner radius is 32% of the height, capped at 7. Example: H 24 gives 7.68, which is
        // capped to 7.
        const auto r = juce::jmin (0.32f * H, 7.0f);

        g.setColour (Colour (0x40000000));
        // The shadow is the same shape, shifted 1.2 px down.
        g.fillRoundedRectangle (2.0f, 3.2f, W, H, r);

        if (isPrimaryAlertButton (button))
        {
            // The primary colour is darker when pressed and lighter when hovered.
            const Colour base (down ? 0xffcb800d : highlighted ? 0xffea9c24 : 0xffe8930f);
            g.setGradientFill (juce::ColourGradient (base.brighter (0.08f), W / 2.0f + 2.0f, 2.0f,
                                                     base.darker (0.24f), W / 2.0f + 2.0f, H + 2.0f, false));
            g.fillRoundedRectangle (2.0f, 2.0f, W, H, r);

            g.setColour (Colour (0x38ffffff));
            g.drawLine (5.0f, 3.3f, W - 1.0f, 3.3f, 0.9f);

            g.setColour (Colour (0x66000000));
            strokeRoundedRectangle (g, box (2.5f, 2.5f, W - 1.0f, H - 1.0f), r, 1.0f);
        }
        else
        {
            g.setColour (Colour (down ? 0x33000000 : highlighted ? 0x1affffff : 0x0bffffff));
            g.fillRoundedRectangle (2.0f, 2.0f, W, H, r);

            g.setColour (Palette::cream.withAlpha ((juce::uint8) (highlighted ? 0x99 : 0x57)));
            strokeRoundedRectangle (g, box (2.5f, 2.5f, W - 1.0f, H - 1.0f), r, 1.0f);
        }
    }

    void presetScreenFace (juce::Graphics& g, juce::Button& button, bool down)
    {
        const auto w = (float) button.getWidth(), h = (float) button.getHeight();
        // A margin of 11% of the height sits above and below the screen. Example: h 30 gives m 3.3
        // and a screen 23.4 px tall.
        const auto m = 0.11f * h;

        g.setColour (Palette::screenBlack);
        g.fillRoundedRectangle (box (0.0f, m, w, h - 2.0f * m), 3.0f);

        // The scan lines are drawn only when the inner width is positive.
        if (w - 1.0f > 1.0f)
        {
            g.setColour (Colour (0x12000000));
            for (float y = m + 1.5f; y < h - m; y += 2.0f)
                g.fillRect (1.0f, (float) (int) y, w - 2.0f, 1.0f);
        }

        const auto frame = box (0.5f, m + 0.5f, w - 1.0f, h - 2.0f * m - 1.0f);
        // The green frame is stronger while pressed.
        g.setColour (Colour (0xff00aa22).withAlpha ((juce::uint8) (down ? 0x66 : 0x38)));
        strokeRoundedRectangle (g, frame, 3.0f, 0.8f);
        g.setColour (Colour (0x0d00ff44));
        strokeRoundedRectangle (g, frame, 3.0f, 1.0f);
    }

    //==============================================================================
    juce::Font captionFont (float height, float kerning)
    {
        // Every caption is bold, with extra spacing between characters.
        return uiFont (height, juce::Font::bold).withExtraKerningFactor (kerning);
    }

    void sirenCaption (juce::Graphics& g, juce::TextButton& button, bool down)
    {
        const auto w = (float) button.getWidth(), h = (float) button.getHeight();
        const auto caption = button.getButtonText();
        const auto accent = sirenAccent (button.getComponentID());

        // Example: h 30 gives 0.38 * 30 = 11.4, which is inside the 8..12 range.
        auto font = captionFont (juce::jlimit (8.0f, 12.0f, 0.38f * h), 0.06f);
        const auto width = font.getStringWidthFloat (caption);

        // A caption wider than the button minus 16 px is scaled down to fit, but never below 6.5.
        // Example: 60 px of text in 44 px at 12 px height gives 44 / 60 * 12 = 8.8.
        if (width > w - 16.0f && w - 16.0f > 0.0f)
            font = captionFont (juce::jmax ((w - 16.0f) / width * font.getHeight(), 6.5f), 0.06f);

        g.setFont (font);
        const juce::Rectangle<float> area (0.0f, 0.0f, w, h);

        // A lit siren button gets a plain black caption with no glow.
        if (button.getToggleState() || down)
        {
            g.setColour (Colour (0xff000000));
            drawWithinReach (g, textReach (font, caption, area, juce::Justification::centred), [&]
            {
                g.drawText (caption, area, juce::Justification::centred, false);
            });
            return;
        }

        // A soft glow: wider faint passes, then the sharp caption, all on the same glyph positions.
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (0, 0, button.getWidth(), button.getHeight());

        drawWithinReach (g, textReach (font, caption, area, juce::Justification::centred), [&]
        {
            g.setColour (accent.withAlpha ((juce::uint8) 0x33));
            // The passes use expanded but centred areas, so the glyphs land in the same place and
            // the repeated faint colour builds up opacity.
            for (int i = 0; i < 4; ++i)
                g.drawText (caption, area.expanded (2.0f), juce::Justification::centred, false);

            g.setColour (accent.withAlpha ((juce::uint8) 0x6b));
            for (int i = 0; i < 3; ++i)
                g.drawText (caption, area.expanded (1.0f), juce::Justification::centred, false);

            g.setColour (accent);
            g.drawText (caption, area, juce::Justification::centred, false);
        });
    }

    void generalCaption (juce::Graphics& g, juce::TextButton& button, const juce::LookAndFeel& lookAndFeel, bool down)
    {
        const auto w = (float) button.getWidth(), h = (float) button.getHeight();
        const auto caption = button.getButtonText();
        const bool lit = button.getToggleState() || (isHeldCaption (caption) && down);

        Colour colour;
        // Lit captions are near black; otherwise the button's own off colour is used, or else the
        // caption accent.
        if (lit)
            colour = Colour (0xeb000000);
        else if (! ownColour (button, juce::TextButton::textColourOffId, lookAndFeel, colour))
            colour = captionAccent (caption);

        const auto font = captionFont (juce::jlimit (9.0f, 13.0f, 0.4f * h), 0.06f);
        const juce::Rectangle<float> area (0.0f, 0.0f, w, h);
        g.setFont (font);
        // Unlit captions are drawn at alpha 0x94, about 58%.
        g.setColour (lit ? colour : colour.withAlpha ((juce::uint8) 0x94));
        drawWithinReach (g, textReach (font, caption, area, juce::Justification::centred), [&]
        {
            g.drawText (caption, area, juce::Justification::centred, false);
        });

        strokeLearnRings (g, button, { { box (0.5f, 0.5f, w - 1.0f, h - 1.0f), 3.0f, 2.0f, 0.45f },
                                       { box (-2.0f, -2.0f, w + 4.0f, h + 4.0f), 5.0f, 1.5f, 0.15f } });
    }
}

void DeckhouseLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                 bool highlighted, bool down)
{
    if (! drawableSize ((float) button.getWidth(), (float) button.getHeight()))
        return;

    // The switch covers all four face styles, and each draws the whole face.
    switch (chooseStyle (button).face)
    {
        case FaceStyle::alert:        alertFace (g, button, highlighted, down); break;
        case FaceStyle::siren:        sirenFace (g, button, down); break;
        case FaceStyle::presetScreen: presetScreenFace (g, button, down); break;
        case FaceStyle::general:      generalFace (g, button, *this, highlighted, down); break;
    }
}

// The highlight argument is ignored, because captions do not change on hover.
void DeckhouseLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool down)
{
    const auto w = (float) button.getWidth(), h = (float) button.getHeight();

    if (! drawableSize (w, h))
        return;

    const juce::Rectangle<float> area (0.0f, 0.0f, w, h);
    const auto caption = button.getButtonText();

    switch (chooseStyle (button).caption)
    {
        case CaptionStyle::alert:
            g.setFont (captionFont (juce::jlimit (12.0f, 15.0f, 0.4f * h), 0.02f));
            g.setColour (isPrimaryAlertButton (button) ? Colour (0xff1c1206) : Palette::cream.withAlpha ((juce::uint8) 0xeb));
            // An alert caption moves 1 px down while its button is pressed.
            g.drawText (caption, area.translated (0.0f, down ? 1.0f : 0.0f), juce::Justification::centred, false);
            break;

        case CaptionStyle::siren:
            sirenCaption (g, button, down);
            break;

        case CaptionStyle::header:
            g.setFont (captionFont (juce::jlimit (10.0f, 13.0f, 0.4f * h), 0.06f));
            g.setColour (button.getToggleState() ? Colour (0xff111111) : Colour (0xfff0e6d0).withAlpha ((juce::uint8) 0xd9));
            // Header and wideSend captions are drawn with ellipses when too long, unlike the other
            // styles.
            g.drawText (caption, area, juce::Justification::centred, true);
            break;

        case CaptionStyle::wideSend:
            g.setFont (captionFont (13.0f, 0.06f));
            g.setColour (button.getToggleState() ? Colour (0xff000000) : Palette::cream);
            g.drawText (caption, area, juce::Justification::centred, true);
            break;

        case CaptionStyle::general:
            generalCaption (g, button, *this, down);
            break;
    }
}

void DeckhouseLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const auto w = (float) button.getWidth(), h = (float) button.getHeight();

    // Toggle buttons need at least 3 px in each direction, one more than other buttons.
    if (w < 3.0f || h < 3.0f || w > 4000.0f || h > 4000.0f)
        return;

    const bool on = button.getToggleState();

    g.setColour (on ? Colour (0xff33dd77) : Palette::dimText);
    // An 8 px dot is centred vertically at x 4, and the text starts at x 16.
    g.fillEllipse (4.0f, (h - 8.0f) / 2.0f, 8.0f, 8.0f);

    g.setFont (defaultSansFont (12.0f));
    g.setColour (on ? Palette::cream : Palette::dimText);
    g.drawText (button.getButtonText(), juce::Rectangle<float> (16.0f, 0.0f, juce::jmax (1.0f, w - 18.0f), h),
                juce::Justification::centredLeft, true);
}

void DeckhouseLookAndFeel::drawTickBox (juce::Graphics& g, juce::Component&, float x, float y, float w, float h,
                                        bool ticked, bool isEnabled, bool highlighted, bool)
{
    // The box is inset 1 px from the area it is given.
    const auto b = box (x + 1.0f, y + 1.0f, w - 2.0f, h - 2.0f);

    g.setColour (Colour (0xff0d0d0d));
    g.fillRoundedRectangle (b, 3.0f);

    if (ticked)
    {
        g.setColour (Palette::amber);
        strokeRoundedRectangle (g, b, 3.0f, 1.5f);

        juce::Path tick;
        // The tick's three points are fractions of the box, so the tick scales with it.
        tick.startNewSubPath (b.getX() + 0.24f * b.getWidth(), b.getY() + 0.53f * b.getHeight());
        tick.lineTo (b.getX() + 0.43f * b.getWidth(), b.getY() + 0.72f * b.getHeight());
        tick.lineTo (b.getX() + 0.78f * b.getWidth(), b.getY() + 0.28f * b.getHeight());

        g.setColour (isEnabled ? Palette::amber : Palette::dimText);
        // The tick stroke is 12% of the box width, but at least 1.7 px.
        g.strokePath (tick, juce::PathStrokeType (juce::jmax (0.12f * b.getWidth(), 1.7f),
                                                  juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
    else
    {
        // The unticked rim is fully opaque while hovered and about 75% opaque otherwise.
        g.setColour (Palette::rimBrown.withAlpha ((juce::uint8) (highlighted ? 0xff : 0xbf)));
        strokeRoundedRectangle (g, b, 3.0f, 1.0f);
    }
}
