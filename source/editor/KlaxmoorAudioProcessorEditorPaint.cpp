// What the editor draws beneath its panels (background texture, header rules, screws, logo, MIDI
// light) and the quick guide shown by the "?" button.
#include "editor/KlaxmoorAudioProcessorEditor.h"

#include "processor/KlaxmoorAudioProcessor.h"
#include "ui/DrawingHelpers.h"

#include <BinaryData.h>

namespace
{
    // Any fixed value works here, but changing it changes the whole scanline pattern, because
    // paint draws two random values per line from this seed in a fixed order.
    constexpr int scanlineSeed = 5358151;

    // Decoded once and kept for the process: every editor draws the same artwork.
    const juce::Image& headerLogo()
    {
        // The function-local static is built on the first call, and C++ makes that first
        // construction thread-safe. If the embedded bytes fail to decode, the image is invalid,
        // and paint checks for that before drawing it.
        static const juce::Image logo = juce::ImageFileFormat::loadFrom (BinaryData::HeaderLogo_png,
                                                                          (size_t) BinaryData::HeaderLogo_pngSize);
        return logo;
    }
}

void KlaxmoorAudioProcessorEditor::paint (juce::Graphics& g)
{
    // This fill runs before the scale transform, so it covers every real pixel of the editor,
    // including any area the scaled layout does not reach.
    g.fillAll (juce::Colour (0xff111111));

    // Everything after the transform is in layout units, where the scanlines span 1524 wide. The
    // ScopedSaveState removes the transform when paint returns.
    const float s = appliedScale;
    juce::Graphics::ScopedSaveState state (g);
    g.addTransform (juce::AffineTransform::scale (s));

    // This is the layout height in layout units. Without content, or with a zero-height content
    // component, it falls back to the editor's pixel height divided by the scale; for example, 900
    // px at scale 1.5 gives 600.
    int ch = content != nullptr ? content->getHeight() : 0;
    if (ch <= 0)
        ch = juce::roundToInt ((float) getHeight() / s);

    // Restarted from a fixed seed on every paint, so the texture never moves.
    juce::Random random (scanlineSeed);

    // A line is drawn on every second row. Its alpha is 0.006 to 0.022, which becomes 2 to 6 out
    // of 255 after rounding, and it is randomly white or black. The two random calls per line must
    // keep their order, or the texture shifts.
    for (int y = 0; y < ch; y += 2)
    {
        const float a = random.nextFloat() * 0.016f + 0.006f;
        const bool white = random.nextBool();
        const auto alpha = (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (a * 255.0f));
        g.setColour ((white ? juce::Colours::white : juce::Colours::black).withAlpha (alpha));
        g.fillRect (0, y, 1524, 1);
    }

    // These are three stacked one-unit rules at rows 34 to 36. They are inset by 8 on each side: 8
    // + 1508 = 1516, which is 8 short of 1524.
    g.setColour (juce::Colour (0x6bb43c30));
    g.fillRect (8, 34, 1508, 1);
    g.setColour (juce::Colour (0x6bcc9020));
    g.fillRect (8, 35, 1508, 1);
    g.setColour (juce::Colour (0x6b3c8c3c));
    g.fillRect (8, 36, 1508, 1);

    // The top screws sit at y 17 and the bottom ones 11 above the layout bottom, so they follow
    // ch. The last argument is each slot's rotation in radians.
    drawDecorKnob (g, 14.0f, 17.0f, 4.5f, 0.5f);
    drawDecorKnob (g, 1510.0f, 17.0f, 4.5f, 1.9f);
    drawDecorKnob (g, 14.0f, (float) ch - 11.0f, 4.5f, 2.7f);
    drawDecorKnob (g, 1510.0f, (float) ch - 11.0f, 4.5f, 1.1f);

    if (const auto& logo = headerLogo(); logo.isValid() && logo.getHeight() > 0)
    {
        // The logo is scaled to 13 units tall, keeping its aspect ratio, and centred in a 62-unit
        // slot starting at x 1440. For example, a 200x40 image gives w = 65 and box x = 1440 + (62
        // - 65) * 0.5 = 1438.5. The height check above keeps this division away from zero.
        const int w = juce::roundToInt ((float) logo.getWidth() * 13.0f / (float) logo.getHeight());
        const juce::Rectangle<float> box (1440.0f + (float) (62 - w) * 0.5f, 7.0f, (float) w, 13.0f);

        // Resampling the logo costs more than the small areas repainted around it; skipped when
        // none of them reaches it.
        drawWithinReach (g, box, [&]
        {
            g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            g.setOpacity (0.68f);
            g.drawImage (logo, box, juce::RectanglePlacement::centred);
            // Opacity is reset so that the MIDI label and light drawn next are not dimmed.
            g.setOpacity (1.0f);
        });
    }

    g.setFont (uiFont (8.0f, juce::Font::bold).withExtraKerningFactor (0.1f));
    g.setColour (juce::Colour (0xbf7a6b58));
    // The label's right edge ends at x 1138, just left of the light at 1139.
    g.drawText ("MIDI", 1110, 7, 28, 12, juce::Justification::centredRight, true);

    // The halo, the black rim and the light are all centred on (1145.5, 13.5), with diameters of
    // 13, 9 and 7. The halo is drawn only when lit, at alpha 89 of 255.
    const auto light = midiLedLit ? juce::Colour (0xff46d24a) : juce::Colour (0xff13220f);

    if (midiLedLit)
    {
        g.setColour (juce::Colour (0xff46d24a).withAlpha ((juce::uint8) 89));
        g.fillEllipse (1139.0f, 7.0f, 13.0f, 13.0f);
    }

    g.setColour (juce::Colours::black);
    g.fillEllipse (1141.0f, 9.0f, 9.0f, 9.0f);
    g.setColour (light);
    g.fillEllipse (1142.0f, 10.0f, 7.0f, 7.0f);
}

// The reach rectangle is the screw's bounding box grown by 0.5, so it also covers the one-unit
// outline. The gradient is radial, from a highlight up and left of the centre towards the lower
// right.
void KlaxmoorAudioProcessorEditor::drawDecorKnob (juce::Graphics& g, float x, float y, float r, float angle)
{
    // A screw head in a corner: the many small areas a window repaints seldom reach it.
    drawWithinReach (g, juce::Rectangle<float> (x - r, y - r, 2.0f * r, 2.0f * r).expanded (0.5f), [&]
    {
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3e3a32), x - 0.5f * r, y - 0.6f * r,
                                                 juce::Colour (0xff15120d), x + 0.6f * r, y + 0.8f * r, true));
        g.fillEllipse (x - r, y - r, 2.0f * r, 2.0f * r);
        g.setColour (juce::Colour (0xd9000000));
        g.drawEllipse (x - r, y - r, 2.0f * r, 2.0f * r, 1.0f);
        g.setColour (juce::Colour (0x1affffff));
        // The faint inner ring is inset 0.7 on every side of the outer outline.
        g.drawEllipse (x - r + 0.7f, y - r + 0.7f, 2.0f * r - 1.4f, 2.0f * r - 1.4f, 0.7f);

        // The slot is 1.24 * r long through the centre and is rotated about the centre by angle.
        juce::Line<float> slot (x - 0.62f * r, y, x + 0.62f * r, y);
        slot.applyTransform (juce::AffineTransform::rotation (angle, x, y));
        g.setColour (juce::Colour (0xd9000000));
        g.drawLine (slot, 1.2f);
    });
}

//==============================================================================
const juce::String KlaxmoorAudioProcessorEditor::HelpOverlay::title { "VELTRANE SIREN - QUICK GUIDE" };

// Each entry becomes one 20-unit row in drawHelpSection. The runs of spaces line up the
// descriptions only for the glyph widths of the font used there.
const juce::StringArray KlaxmoorAudioProcessorEditor::HelpOverlay::keysLines {
    "SPACE  hold-to-play (TRIGGER)",
    "H         latch on/off (HOLD)",
    "W / S   wail fast / slow",
    "R / D   ride pitch up / dive down",
    "E         spin the echo feedback",
    "I          freeze the echo (INF)",
    "C         crash the spring",
    "M        mute the dry siren (FX keep ringing)",
    "1 - 4    play siren slots S1-S4 (hold)",
};

const juce::StringArray KlaxmoorAudioProcessorEditor::HelpOverlay::midiLines {
    "C1 (36)   trigger, held",
    "D1 / E1    wail fast / slow",
    "F1 / G1    rise / dive",
    "A1            spring crash (velocity)",
    "B1            echo freeze, held",
    "C2 and up  trigger, held",
    "LEARN (top bar): click it, click any knob or",
    "pad, then move a control on your MIDI gear.",
    "Right-click a control in learn mode to unmap.",
};

const juce::StringArray KlaxmoorAudioProcessorEditor::HelpOverlay::tipsLines {
    "Right-click S1-S4 to store the current siren",
    "SPIN while a wail rings out = the dub throw",
    "DELAY / REVERB strips expand with [+]",
    "SYNC in DELAY follows your session tempo",
    "LEVEL (in MASTER) is the siren level - pull it",
    "down live and the echo tail keeps ringing",
    "Click anywhere to close this guide",
};

KlaxmoorAudioProcessorEditor::HelpOverlay::HelpOverlay()
{
    setComponentID ("help");
}

KlaxmoorAudioProcessorEditor::HelpOverlay::~HelpOverlay() = default;

void KlaxmoorAudioProcessorEditor::HelpOverlay::mouseDown (const juce::MouseEvent&)
{
    // The overlay is only hidden, not deleted, so showing it again needs just setVisible (true).
    setVisible (false);
}

void KlaxmoorAudioProcessorEditor::HelpOverlay::paint (juce::Graphics& g)
{
    // The overlay covers its parent with a nearly opaque dark fill, so the panels beneath barely
    // show.
    g.fillAll (juce::Colour (0xe0080604));

    g.setColour (juce::Colour (0xffe8dcc8));
    g.setFont (uiFont (18.0f, juce::Font::bold).withExtraKerningFactor (0.06f));

    // The jmax and jmin calls keep every rectangle non-negative when the overlay is smaller than
    // its 60/30 margins.
    juce::Rectangle<int> area (60, 30, juce::jmax (0, getWidth() - 120), juce::jmax (0, getHeight() - 60));
    const int aw = area.getWidth();
    g.drawText (title, area.removeFromTop (juce::jmin (34, area.getHeight())), juce::Justification::centredLeft, true);

    area.removeFromTop (6);
    // The left column is a third of the full width, the middle column half of what remains, and
    // the right column the rest. For example, an area 1080 wide gives three columns of 360.
    auto left = area.removeFromLeft (aw / 3);
    auto middle = area.removeFromLeft (area.getWidth() / 2);
    auto right = area;

    drawHelpSection (g, left, "KEYS", keysLines);
    drawHelpSection (g, middle, "MIDI", midiLines);
    drawHelpSection (g, right, "TIPS", tipsLines);
}

// The area is taken by reference and consumed from the top: 18 units for the heading, 20 per line,
// then a 12-unit gap. Nine lines therefore use 210 units. Rows that do not fit get zero height,
// and over-long lines are ellipsised.
void KlaxmoorAudioProcessorEditor::HelpOverlay::drawHelpSection (juce::Graphics& g, juce::Rectangle<int>& area,
                                                                 const juce::String& heading, const juce::StringArray& lines)
{
    g.setFont (uiFont (9.0f, juce::Font::bold).withExtraKerningFactor (0.1f));
    g.setColour (juce::Colour (0xffffb41f));
    g.drawText (heading, area.removeFromTop (18), juce::Justification::topLeft, true);

    g.setFont (uiFont (12.5f));
    g.setColour (juce::Colour (0xe6e8dcc8));

    for (const auto& line : lines)
        g.drawText (line, area.removeFromTop (20), juce::Justification::topLeft, true);

    area.removeFromTop (12);
}
