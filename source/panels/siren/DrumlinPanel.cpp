/*
 * Drives the siren engine's voice from nine knobs in three captioned groups and a column of four
 * sweep-route cells. Each knob's change handler writes one engine atomic, and each cell's press
 * writes its index to voice.route and relights the cells. syncFromEngine goes the other way: it
 * sets the knobs without notification, so nothing is written back. resized computes sweepArea and
 * captionAreas, and paint reads them to draw the group captions and rules.
 */
#include "panels/siren/DrumlinPanel.h"

#include "dsp/SirenEngine.h"
#include "ui/DrawingHelpers.h"

#include <cmath>

namespace
{
    const juce::Colour oscillatorColour { 0xff74cc3e };
    const juce::Colour contourColour { 0xffcc9020 };
    const juce::Colour voiceColour { 0xffcf6418 };
    const juce::Colour captionText { 0x8ce8dcc8 };

    constexpr int sweepColumnWidth = 58;   // 6 of gap and the 52-wide column
    constexpr int sweepHeight = 108;       // four 24-high rows and three 4-high gaps
    constexpr int captionHeight = 13;
    constexpr int groupGap = 16;

    // A knob's range keeps its values finite and in range; the check only guards what a typed or
    // restored value might still carry.
    void storeFinite (std::atomic<float>& field, double value) noexcept
    {
        if (std::isfinite (value))
            field.exchange ((float) value);
    }

    // Sets a knob from an engine value without notification; a value that is not finite leaves it.
    void showValue (KnobComponent& knob, float value)
    {
        // A value that is not finite leaves the slider where it is, but the readout is rewritten
        // in either case.
        if (std::isfinite (value))
            knob.slider.setValue ((double) value, juce::dontSendNotification);

        knob.updateValueLabel();
    }

    juce::Font captionFont()
    {
        // A 9-point bold caption face with widened letter spacing, shared by the SWEEP and group
        // captions.
        return juce::Font (uiFontName(), 9.0f, juce::Font::bold).withExtraKerningFactor (0.12f);
    }
}

DrumlinPanel::DrumlinPanel (SirenEngine* sirenEngine)
    : engine (sirenEngine)
{
    // Every knob handler and route cell dereferences engine, so it must not be null.
    jassert (engine != nullptr);
    auto& voice = engine->voice;

    makeKnob (frequencyKnob, "FREQUENCY", 40.0, 2200.0, 250.0, "Hz", [&voice] (double v) { storeFinite (voice.pitch, v); });
    makeKnob (depthKnob, "DEPTH", 0.0, 44.0, 17.5, "st", [&voice] (double v) { storeFinite (voice.depth, v); });
    makeKnob (speedKnob, "SPEED", 0.03, 30.0, 1.23, "Hz", [&voice] (double v) { storeFinite (voice.rate, v); });
    makeKnob (toneKnob, "TONE", 500.0, 8000.0, 4000.0, "Hz", [&voice] (double v) { storeFinite (voice.tone, v); });
    // CHARGE and FALL share one writer that rewrites both fields from both sliders, so turning
    // either one stores the pair.
    makeKnob (chargeKnob, "CHARGE", 5.0, 12000.0, 100.0, "ms", [this] (double) { writeChargeFall(); });
    makeKnob (fallKnob, "FALL", 5.0, 12000.0, 440.0, "ms", [this] (double) { writeChargeFall(); });
    makeKnob (shapeKnob, "SHAPE", 0.08, 0.97, 0.47, {}, [&voice] (double v) { storeFinite (voice.pulseWidth, v); });
    makeKnob (decayKnob, "DECAY", 0.01, 5.0, 0.3, "s", [this] (double v)
    {
        // DECAY lives on the engine itself, not on its voice, and is clamped to the knob's own
        // range before it is stored.
        if (std::isfinite (v))
            engine->decay.exchange (juce::jlimit (0.01f, 5.0f, (float) v));
    });
    makeKnob (driveKnob, "DRIVE", 1.0, 8.0, 4.0, {}, [&voice] (double v) { storeFinite (voice.drive, v); });

    // Skewing puts the midpoint of travel at 400 Hz instead of the linear midpoint of 1120 Hz for
    // 40 to 2200, which gives the low frequencies more travel.
    knobs[frequencyKnob]->slider.setSkewFactorFromMidPoint (400.0);
    knobs[speedKnob]->slider.setSkewFactorFromMidPoint (2.0);
    knobs[chargeKnob]->slider.setSkewFactorFromMidPoint (300.0);
    knobs[fallKnob]->slider.setSkewFactorFromMidPoint (300.0);

    // Colours are kept as ARGB words and rebuilt per knob. The thumb colour marks the group:
    // oscillator, contour or voice.
    const struct { KnobIndex knob; juce::uint32 colour; const char* id; } looks[] {
        { frequencyKnob, oscillatorColour.getARGB(), "siren_pitch" },
        { depthKnob, oscillatorColour.getARGB(), "siren_mod_depth" },
        { speedKnob, oscillatorColour.getARGB(), "siren_rate" },
        { chargeKnob, contourColour.getARGB(), "siren_charge" },
        { fallKnob, contourColour.getARGB(), "siren_fall" },
        { shapeKnob, contourColour.getARGB(), "siren_shape" },
        { toneKnob, voiceColour.getARGB(), "siren_tone" },
        { driveKnob, voiceColour.getARGB(), "siren_drive" },
        { decayKnob, voiceColour.getARGB(), "siren_decay" },
    };

    for (const auto& look : looks)
    {
        knobs[(size_t) look.knob]->slider.setColour (juce::Slider::thumbColourId, juce::Colour (look.colour));
        knobs[(size_t) look.knob]->setComponentID (look.id);
    }

    // A cell's index is both the value written to voice.route and the glyph that RouteCell::paint
    // picks, so this order (OFF, SQ, TRI, BOTH) must match both.
    const struct { const char* label; const char* tooltip; } routes[numRoutes] {
        { "OFF", "Sweep off" },
        { "SQ", "Square sweep - hard up/down siren" },
        { "TRI", "Triangle sweep - smooth rise and fall" },
        { "BOTH", "Both - square and triangle combined" },
    };

    for (int i = 0; i < numRoutes; ++i)
    {
        auto* cell = routeCells.add (new RouteCell());
        cell->label = routes[i].label;
        cell->index = i;
        cell->setTooltip (routes[i].tooltip);
        cell->setComponentID ("siren_route");
        // i is captured by value, so each cell writes its own route. The relight follows the write
        // so that the highlight shows the stored value.
        cell->onClick = [this, i]
        {
            engine->voice.route.exchange (i);
            updateRouteCells();
        };
        addAndMakeVisible (cell);
    }

    // The first highlight comes from the engine's current route, not from a default.
    updateRouteCells();
}

DrumlinPanel::~DrumlinPanel()
{
    // The route cells are released first, then the knobs from last to first, all before the
    // members themselves are destroyed.
    routeCells.clear();

    for (auto it = knobs.rbegin(); it != knobs.rend(); ++it)
        it->reset();
}

void DrumlinPanel::makeKnob (KnobIndex which, const juce::String& title, double minimum, double maximum,
                             double defaultValue, const juce::String& suffix, std::function<void (double)> onChange)
{
    auto& knob = knobs[(size_t) which];
    knob = makeKnobComponent (title, minimum, maximum, defaultValue, suffix);
    // The style is set and the title is moved on top, then resized is called once so the knob's
    // inner layout reflects this before the panel sets real bounds.
    knob->setDotsStyle (juce::Colour());
    knob->titleOnTop = true;
    knob->resized();
    addAndMakeVisible (*knob);

    auto* k = knob.get();
    // The handler receives the new value before the readout is refreshed. k stays valid while the
    // knobs array holds it.
    k->slider.onValueChange = [k, handler = std::move (onChange)]
    {
        handler (k->slider.getValue());
        k->updateValueLabel();
    };
}

void DrumlinPanel::writeChargeFall()
{
    // The sliders are read here, not the change value, because both knobs share this writer.
    storeFinite (engine->voice.charge, knobs[chargeKnob]->slider.getValue());
    storeFinite (engine->voice.fall, knobs[fallKnob]->slider.getValue());
}

void DrumlinPanel::syncFromEngine()
{
    const auto& voice = engine->voice;

    // These loads feed setValue without notification, so no change handler runs and nothing goes
    // back to the engine.
    showValue (*knobs[frequencyKnob], voice.pitch.load());
    showValue (*knobs[depthKnob], voice.depth.load());
    showValue (*knobs[speedKnob], voice.rate.load());
    showValue (*knobs[chargeKnob], voice.charge.load());
    showValue (*knobs[fallKnob], voice.fall.load());
    showValue (*knobs[shapeKnob], voice.pulseWidth.load());
    showValue (*knobs[toneKnob], voice.tone.load());
    showValue (*knobs[decayKnob], engine->decay.load());
    showValue (*knobs[driveKnob], voice.drive.load());

    updateRouteCells();
}

void DrumlinPanel::updateRouteCells()
{
    // The route is clamped to 0 to 3, so a stored 7 lights BOTH and a stored -1 lights OFF.
    const int route = juce::jlimit (0, numRoutes - 1, engine->voice.route.load());

    for (auto* cell : routeCells)
    {
        cell->selected = cell->index == route;
        cell->repaint();
    }
}

//==============================================================================
void DrumlinPanel::resized()
{
    // Worked case, 800 x 160: top 16, y 20, inner 780 x 136, with the sweep column at x 738, 52
    // wide, leaving 722 for the knobs.
    const int w = getWidth(), h = getHeight();
    const int top = juce::jmin (16, h);
    const int y = top + 4;
    const int innerWidth = juce::jmax (0, w - 20);
    const int innerHeight = juce::jmax (0, h - top - 8);

    juce::Rectangle<int> inner (10, y, innerWidth, innerHeight);
    auto column = inner.removeFromRight (juce::jmin (innerWidth, sweepColumnWidth));
    column.removeFromLeft (6);
    const int knobsWidth = inner.getWidth();

    // Knobs are at most 110 high, and the caption and knob block is centred vertically. With 136
    // of height, captionY is 20 + (136 - 123) / 2 = 26 and knobY is 39.
    const int knobHeight = juce::jlimit (1, 110, innerHeight - captionHeight);
    const int captionY = y + juce::jmax (0, (innerHeight - knobHeight - captionHeight) / 2);
    const int knobY = captionY + captionHeight;

    // The column is at most 108 high, exactly four 24-high rows and three 4-high gaps. Each
    // removal below is capped by what is left, so a short column squeezes the last cells to zero
    // height.
    sweepArea = { column.getX(), knobY, column.getWidth(),
                  juce::jlimit (0, sweepHeight, innerHeight - (knobY - y)) };

    auto cells = sweepArea.reduced (5, 0);
    for (auto* cell : routeCells)
    {
        cell->setBounds (cells.removeFromTop (juce::jmin (24, cells.getHeight())).reduced (2));
        cells.removeFromTop (juce::jmin (4, cells.getHeight()));
    }

    // Nine equal knob widths share the width left after the two group gaps. 722 gives (722 - 32) /
    // 9 = 76, and the leftover 6 pixels are split so x starts at 13.
    const int knobWidth = juce::jlimit (1, 122, (knobsWidth - 2 * groupGap) / 9);
    int x = 10 + (knobsWidth - 9 * knobWidth - 2 * groupGap) / 2;

    const KnobIndex groups[3][3] {
        { frequencyKnob, depthKnob, speedKnob },
        { chargeKnob, fallKnob, shapeKnob },
        { toneKnob, driveKnob, decayKnob },
    };

    for (size_t g = 0; g < 3; ++g)
    {
        // Each caption spans its three knobs. With width 76 the groups start at x 13, 257 and 501.
        captionAreas[g] = { x, captionY, 3 * knobWidth, captionHeight };

        for (int j = 0; j < 3; ++j)
            knobs[(size_t) groups[g][j]]->setBounds (x + j * knobWidth, knobY, knobWidth, knobHeight);

        x += 3 * knobWidth + groupGap;
    }
}

void DrumlinPanel::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();

    drawSectionWell (g, w, h);

    const auto font = captionFont();
    g.setFont (font);

    const auto& oscillatorRow = captionAreas[0];
    // SWEEP is written in the sweep column at the caption row's height, and only once both areas
    // have a size.
    if (! sweepArea.isEmpty() && ! oscillatorRow.isEmpty())
    {
        g.setColour (captionText);
        g.drawText ("SWEEP", sweepArea.getX(), oscillatorRow.getY(), sweepArea.getWidth(), captionHeight,
                    juce::Justification::centred, true);
    }

    const struct { const char* caption; juce::Colour colour; } groups[3] {
        { "OSCILLATOR", oscillatorColour }, { "CONTOUR", contourColour }, { "VOICE", voiceColour },
    };

    for (size_t i = 0; i < 3; ++i)
    {
        const auto& row = captionAreas[i];

        if (row.isEmpty())
            continue;

        const int textWidth = (int) font.getStringWidthFloat (groups[i].caption);
        // The rules stop 7 pixels clear of each side of the text and 8 pixels inside the row. For
        // a row at x 13, 228 wide, with 60-pixel text, the left rule spans x 21 to 90 and the
        // right rule x 164 to 233.
        const int halfGap = (textWidth + 14) / 2;
        const int ruleY = row.getY() + row.getHeight() / 2;
        const int centreX = row.getX() + row.getWidth() / 2;

        g.setColour (groups[i].colour.withAlpha ((juce::uint8) 0x4c));

        // A rule is drawn only when it would have positive length, so a narrow row shows just the
        // text.
        if (centreX - halfGap > row.getX() + 8)
            g.fillRect (row.getX() + 8, ruleY, centreX - halfGap - (row.getX() + 8), 1);

        if (row.getRight() - 8 > centreX + halfGap)
            g.fillRect (centreX + halfGap, ruleY, row.getRight() - 8 - (centreX + halfGap), 1);

        g.setColour (captionText);
        g.drawText (groups[i].caption, row, juce::Justification::centred, true);
    }
}

//==============================================================================
void DrumlinPanel::RouteCell::mouseDown (const juce::MouseEvent&)
{
    // Acting on the press rather than the release. A cell without a handler ignores it.
    if (onClick)
        onClick();
}

void DrumlinPanel::RouteCell::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    // The body is inset 1.5 pixels on each side, and its size never goes below zero on a tiny
    // cell.
    const float bw = juce::jmax (0.0f, w - 3.0f), bh = juce::jmax (0.0f, h - 3.0f);
    const juce::Rectangle<float> body (1.5f, 1.5f, bw, bh);
    constexpr float corner = 2.5f;

    if (selected)
    {
        g.setColour (accent.withAlpha ((juce::uint8) 0x1a));

        // Three translucent halos, largest first, stack their alpha so the glow thickens towards
        // the body.
        for (int n = 3; n >= 1; --n)
            g.fillRoundedRectangle (body.expanded (1.6f * (float) n), corner + 1.6f * (float) n);
    }

    const float midX = bw / 2.0f + 1.5f;
    g.setGradientFill (juce::ColourGradient (juce::Colour (selected ? 0xff1e1c1a : 0xff1c1814), midX, 1.5f,
                                             juce::Colour (selected ? 0xff141210 : 0xff120f0a), midX, bh + 1.5f, false));
    g.fillRoundedRectangle (body, corner);

    if (selected)
    {
        // A radial fill, centred on the body, that darkens towards a radius of 0.65 of the width,
        // with a middle stop at 0.55.
        juce::ColourGradient face (accent.brighter (1.1f), midX, bh / 2.0f + 1.5f,
                                   accent.withMultipliedBrightness (0.28f), midX + 0.65f * bw, bh / 2.0f + 1.5f, true);
        face.addColour (0.55, accent.withMultipliedBrightness (0.8f));
        g.setGradientFill (face);
        g.fillRoundedRectangle (body, corner);

        {
            // The scan lines are clipped to the rounded body. The saved state restores the clip
            // afterwards, so the outline and glyph draw unclipped.
            juce::Graphics::ScopedSaveState state (g);
            juce::Path clip;
            clip.addRoundedRectangle (body, corner);
            g.reduceClipRegion (clip);
            g.setColour (juce::Colour (0x18000000));

            // One dark line every 2 pixels. Truncating y to an integer keeps each line on whole
            // pixels.
            for (float y = 2.5f; y < bh + 1.5f; y += 2.0f)
                g.fillRect (1.5f, (float) (int) y, bw, 1.0f);
        }

        g.setColour (accent.brighter (0.6f).withAlpha ((juce::uint8) 0x8c));
        g.drawLine (3.5f, 2.7f, bw - 0.5f, 2.7f, 1.1f);
    }
    else if (isMouseOver())
    {
        g.setColour (accent.withAlpha ((juce::uint8) 0x38));
        strokeRoundedRectangle (g, body, corner, 0.8f);
    }

    g.setColour (juce::Colours::black);
    strokeRoundedRectangle (g, 2.0f, 2.0f, juce::jmax (0.0f, bw - 1.0f), juce::jmax (0.0f, bh - 1.0f), corner, 1.0f);

    // Dark on the lit face, translucent cream on the unlit one.
    const juce::Colour foreground (selected ? 0xff141008 : 0xbfe8dcc8);

    // Index 0 (OFF) shows its text label instead of a waveform glyph.
    if (index == 0)
    {
        g.setColour (foreground);
        g.setFont (juce::Font (uiFontName(), 10.0f, juce::Font::bold));
        g.drawText (label, 0, 0, getWidth(), getHeight(), juce::Justification::centred, true);
        return;
    }

    // The glyph fills the middle 52% of the width and 36% of the height. A 38 x 20 cell gives x
    // 9.12 to 28.88 and y 6.4 to 13.6.
    const float left = 0.24f * w, right = 0.76f * w, top = 0.32f * h, bottom = 0.68f * h;
    const float midGlyphX = (left + right) / 2.0f, midY = (top + bottom) / 2.0f;
    const float x1 = left + 0.25f * (right - left), x3 = left + 0.75f * (right - left);
    const juce::PathStrokeType stroke (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    // Down-left start, up, across half, down, across to the right. The final rise is added only
    // for SQ, so BOTH shows an open square step.
    juce::Path square;
    square.startNewSubPath (left, bottom);
    square.lineTo (left, top);
    square.lineTo (midGlyphX, top);
    square.lineTo (midGlyphX, bottom);
    square.lineTo (right, bottom);

    // One triangle cycle: from mid height up to a peak at a quarter, down to a trough at three
    // quarters, back to mid height.
    juce::Path triangle;
    triangle.startNewSubPath (left, midY);
    triangle.lineTo (x1, top);
    triangle.lineTo (x3, bottom);
    triangle.lineTo (right, midY);

    g.setColour (foreground);

    if (index == 1)
    {
        square.lineTo (right, top);
        g.strokePath (square, stroke);
    }
    else if (index == 2)
    {
        g.strokePath (triangle, stroke);
    }
    else
    {
        g.strokePath (square, stroke);
        g.setColour (juce::Colour (selected ? 0xff5a3608 : 0xffe0a437));
        g.strokePath (triangle, stroke);
    }
}
