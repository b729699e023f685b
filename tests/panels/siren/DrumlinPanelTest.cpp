/*
 * Tests DrumlinPanel against a SirenEngine. The checks cover layout at two sizes, which engine
 * fields each knob writes, syncFromEngine showing engine values without writing them, route cells
 * selecting the sweep, knob identities, colours and skew, and pixels of the painted face.
 * VoiceFields snapshots ten engine fields into an array indexed by Field, and comparing snapshots
 * taken before and after an action shows exactly which fields changed. setSentinels fills those
 * fields with values no knob holds first. Each DrumlinRig builds a fresh engine and a panel bound
 * to it.
 */
#include "panels/siren/SirenPanelRig.h"
#include "support/ImageProbe.h"

#include <array>
#include <cmath>

namespace
{
    using Rect = juce::Rectangle<int>;

    // The ten engine fields the engine-one panel writes, in one comparable record.
    struct VoiceFields
    {
        // The order here must match the Field enum. The route is converted to float so the whole
        // record compares as one array.
        explicit VoiceFields (const SirenEngine& e)
            : values { e.voice.pitch.load(), e.voice.depth.load(), e.voice.rate.load(), e.voice.tone.load(),
                       e.voice.charge.load(), e.voice.fall.load(), e.voice.pulseWidth.load(), e.decay.load(),
                       e.voice.drive.load(), (float) e.voice.route.load() }
        {
        }

        std::array<float, 10> values;
    };

    enum Field { pitch, depth, rate, tone, charge, fall, pulseWidth, decay, drive, route };

    // Values no knob holds, so any write shows.
    void setSentinels (SirenEngine& e)
    {
        e.voice.pitch = 3.0f;
        e.voice.depth = 3.0f;
        e.voice.rate = 3.0f;
        e.voice.tone = 3.0f;
        e.voice.charge = 3.0f;
        e.voice.fall = 3.0f;
        e.voice.pulseWidth = 3.0f;
        e.decay = 30.0f;
        e.voice.drive = 30.0f;
        e.voice.route = 1;
    }

    struct DrumlinRig
    {
        // The default size is the one the expanded-panel layout test expects.
        explicit DrumlinRig (int w = 966, int h = 171)
        {
            panel.setSize (w, h);
        }

        // The engine is declared before the panel, so it is built first and destroyed after the
        // panel that holds its address.
        SirenEngine engine;
        DrumlinPanel panel { &engine };
    };
}

TEST_F (SirenPanelTest, DrumlinLayoutAt400By160)
{
    DrumlinRig rig (400, 160);
    auto& p = rig.panel;

    // The sweep area ends 10 pixels from the right edge (338 + 52 = 390 of 400).
    EXPECT_EQ (p.sweepArea, Rect (338, 39, 52, 108));

    // The cells are 20 high, 8 apart (a step of 28), and centred in the sweep area: 338 + (52 -
    // 38) / 2 = 345.
    const int cellY[] { 41, 69, 97, 125 };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (p.routeCells[i]->getBounds(), Rect (345, cellY[i], 38, 20)) << i;

    // Each caption spans its three 32-wide knobs (96 pixels), and groups start 112 apart, leaving
    // 16-pixel gaps; for example, the charge group starts at 11 + 112 = 123.
    EXPECT_EQ (p.captionAreas[0], Rect (11, 26, 96, 13));
    EXPECT_EQ (p.captionAreas[1], Rect (123, 26, 96, 13));
    EXPECT_EQ (p.captionAreas[2], Rect (235, 26, 96, 13));

    // Knobs 32 wide and 110 high in the group orders.
    const struct { DrumlinPanel::KnobIndex knob; int x; } knobs[] {
        { DrumlinPanel::frequencyKnob, 11 }, { DrumlinPanel::depthKnob, 43 }, { DrumlinPanel::speedKnob, 75 },
        { DrumlinPanel::chargeKnob, 123 }, { DrumlinPanel::fallKnob, 155 }, { DrumlinPanel::shapeKnob, 187 },
        { DrumlinPanel::toneKnob, 235 }, { DrumlinPanel::driveKnob, 267 }, { DrumlinPanel::decayKnob, 299 },
    };

    for (const auto& k : knobs)
        EXPECT_EQ (p.knobs[(size_t) k.knob]->getBounds(), Rect (k.x, 39, 32, 110)) << k.knob;
}

TEST_F (SirenPanelTest, DrumlinLayoutInTheExpandedSirenPanel)
{
    DrumlinRig rig;
    auto& p = rig.panel;

    for (const auto& knob : p.knobs)
    {
        EXPECT_EQ (knob->getWidth(), 95);
        EXPECT_EQ (knob->getHeight(), 110);
        EXPECT_EQ (knob->getY(), 45);
    }

    for (auto* cell : p.routeCells)
    {
        // All four cells share one column 38 wide.
        EXPECT_EQ (cell->getX(), 911);
        EXPECT_EQ (cell->getWidth(), 38);
        EXPECT_EQ (cell->getHeight(), 20);
    }

    // Narrower than 128 pixels: every knob is 1 wide.
    p.setSize (120, 171);
    for (const auto& knob : p.knobs)
        EXPECT_EQ (knob->getWidth(), 1);
}

TEST_F (SirenPanelTest, DrumlinKnobsWriteOnlyTheirFields)
{
    // CHARGE and FALL write both fields. The field not being turned takes the other knob's current
    // value: FALL stands at 440 and CHARGE at 100 in a fresh rig.
    const struct { DrumlinPanel::KnobIndex knob; double value; std::vector<std::pair<Field, float>> writes; } cases[] {
        { DrumlinPanel::frequencyKnob, 600.0, { { pitch, 600.0f } } },
        { DrumlinPanel::depthKnob, 12.0, { { depth, 12.0f } } },
        { DrumlinPanel::speedKnob, 4.0, { { rate, 4.0f } } },
        { DrumlinPanel::toneKnob, 2500.0, { { tone, 2500.0f } } },
        // CHARGE and FALL both write the pair, each from its own knob.
        { DrumlinPanel::chargeKnob, 800.0, { { charge, 800.0f }, { fall, 440.0f } } },
        { DrumlinPanel::fallKnob, 900.0, { { charge, 100.0f }, { fall, 900.0f } } },
        { DrumlinPanel::shapeKnob, 0.6, { { pulseWidth, 0.6f } } },
        { DrumlinPanel::decayKnob, 1.5, { { decay, 1.5f } } },
        { DrumlinPanel::driveKnob, 6.0, { { drive, 6.0f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.knob);
        // A fresh rig for each case keeps one case's writes out of the next.
        DrumlinRig rig;
        setSentinels (rig.engine);
        // Expected values start as the sentinels and take the case's writes, so any other changed
        // field fails.
        auto expected = VoiceFields (rig.engine).values;
        for (const auto& [field, value] : c.writes)
            expected[(size_t) field] = value;

        rig.panel.knobs[(size_t) c.knob]->slider.setValue (c.value, juce::sendNotificationSync);

        const auto written = VoiceFields (rig.engine).values;
        for (size_t i = 0; i < written.size(); ++i)
            EXPECT_NEAR (written[i], expected[i], 1.0e-4f) << "field " << i;

        // The readout must match the shared formatter for the value set and the knob's suffix.
        EXPECT_EQ (rig.panel.knobs[(size_t) c.knob]->valueLabel.getText(),
                   KnobComponent::formatReadout (c.value, rig.panel.knobs[(size_t) c.knob]->suffix));
    }
}

TEST_F (SirenPanelTest, DrumlinSyncShowsTheEngineWithoutWritingIt)
{
    DrumlinRig rig;
    auto& e = rig.engine;
    e.voice.pitch = 5000.0f;   // beyond the FREQUENCY knob
    e.voice.route = 7;
    e.voice.depth = 30.0f;
    e.voice.charge = 20000.0f;
    e.decay = 10.0f;
    e.voice.drive = 0.5f;
    const auto before = VoiceFields (e).values;

    rig.panel.syncFromEngine();

    // The engine stays untouched even where the shown value was clamped.
    EXPECT_EQ (VoiceFields (e).values, before);
    // 5000 Hz is shown as 2200, FREQUENCY's maximum, and the decay of 10 is shown as 5.
    EXPECT_EQ (rig.panel.knobs[DrumlinPanel::frequencyKnob]->slider.getValue(), 2200.0);
    EXPECT_EQ (rig.panel.knobs[DrumlinPanel::depthKnob]->slider.getValue(), 30.0);
    EXPECT_EQ (rig.panel.knobs[DrumlinPanel::depthKnob]->valueLabel.getText(), "30 st");
    EXPECT_EQ (rig.panel.knobs[DrumlinPanel::decayKnob]->slider.getValue(), 5.0);

    // Routes beyond the four cells light the nearest end: 7 lights cell 3 and -2 lights cell 0.
    const struct { int route; int lit; } routes[] { { 7, 3 }, { -2, 0 }, { 1, 1 }, { 2, 2 } };
    for (const auto& r : routes)
    {
        e.voice.route = r.route;
        rig.panel.syncFromEngine();
        EXPECT_EQ (e.voice.route.load(), r.route) << "not rewritten";

        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (rig.panel.routeCells[i]->selected, i == r.lit) << "route " << r.route << " cell " << i;
    }

    // A value that is not finite is not shown (the knob keeps its place) and not touched.
    e.voice.tone = std::numeric_limits<float>::quiet_NaN();
    rig.panel.syncFromEngine();
    // After the NaN sync, the tone slider still holds a finite value and the engine still holds
    // NaN.
    EXPECT_TRUE (std::isfinite (rig.panel.knobs[DrumlinPanel::toneKnob]->slider.getValue()));
    EXPECT_TRUE (std::isnan (e.voice.tone.load()));
}

TEST_F (SirenPanelTest, RouteCellsSelectTheSweepOnPress)
{
    DrumlinRig rig;
    auto& cells = rig.panel.routeCells;

    EXPECT_EQ (cells[0]->label, "OFF");
    EXPECT_EQ (cells[3]->label, "BOTH");
    EXPECT_EQ (cells[1]->getTooltip(), "Square sweep - hard up/down siren");
    EXPECT_EQ (cells[2]->getComponentID(), "siren_route");
    EXPECT_TRUE (cells[2]->selected) << "the voice starts on TRI";

    // Pressing cell 3 twice checks that a press on the selected cell keeps it selected; ending on
    // 0 selects OFF.
    for (int i : { 1, 3, 3, 0 })
    {
        // Only a press is sent, with no release, because the cell acts on mouse-down.
        cells[i]->mouseDown (mouseEventAt (*cells[i], { 5.0f, 5.0f }));
        EXPECT_EQ (rig.engine.voice.route.load(), i);

        for (int j = 0; j < 4; ++j)
            EXPECT_EQ (cells[j]->selected, j == i);
    }
}

TEST_F (SirenPanelTest, DrumlinKnobLooks)
{
    DrumlinRig rig;
    const struct { DrumlinPanel::KnobIndex knob; const char* id; juce::uint32 thumb; double midValue; } looks[] {
        { DrumlinPanel::frequencyKnob, "siren_pitch", 0xff74cc3e, 400.0 },
        { DrumlinPanel::depthKnob, "siren_mod_depth", 0xff74cc3e, 22.0 },
        { DrumlinPanel::speedKnob, "siren_rate", 0xff74cc3e, 2.0 },
        { DrumlinPanel::chargeKnob, "siren_charge", 0xffcc9020, 300.0 },
        { DrumlinPanel::fallKnob, "siren_fall", 0xffcc9020, 300.0 },
        { DrumlinPanel::shapeKnob, "siren_shape", 0xffcc9020, 0.525 },
        { DrumlinPanel::toneKnob, "siren_tone", 0xffcf6418, 4250.0 },
        { DrumlinPanel::driveKnob, "siren_drive", 0xffcf6418, 4.5 },
        { DrumlinPanel::decayKnob, "siren_decay", 0xffcf6418, 2.505 },
    };

    for (const auto& l : looks)
    {
        auto& knob = *rig.panel.knobs[(size_t) l.knob];
        EXPECT_EQ (knob.getComponentID(), l.id);
        EXPECT_EQ (knob.slider.getComponentID(), "dots");
        EXPECT_EQ (knob.slider.findColour (juce::Slider::thumbColourId).getARGB(), l.thumb) << l.id;
        EXPECT_TRUE (knob.titleOnTop);
        // A skewed range puts half travel at midValue, for example 400 Hz on FREQUENCY; the
        // tolerance scales with the value.
        EXPECT_NEAR (knob.slider.proportionOfLengthToValue (0.5), l.midValue, 1.0e-6 * l.midValue) << l.id;
    }
}

TEST_F (SirenPanelTest, DrumlinPanelPainting)
{
    DrumlinRig rig;
    // Route 3 selects the BOTH cell.
    rig.engine.voice.route = 3;
    rig.panel.syncFromEngine();

    const auto image = ImageProbe::snapshot (rig.panel, juce::Colour (0xff121212));
    ImageProbe::save (image, "panels/siren/drumlin-panel", 1);

    // The face starts 7 pixels down; above it the background shows.
    EXPECT_TRUE (ImageProbe::near (image.getPixelAt (200, 3), juce::Colour (0xff121212), 0));
    EXPECT_TRUE (ImageProbe::near (image.getPixelAt (450, 20), juce::Colour (0xff020604), 2));

    // The lit BOTH cell glows green; the others stay dark.
    const auto lit = rig.panel.routeCells[3]->getBounds();
    const auto dark = rig.panel.routeCells[1]->getBounds();
    // A pixel is greenish when green exceeds 120 and beats blue by 40. The lit cell needs more
    // than a third of its pixels greenish.
    const auto greenish = [] (juce::Colour c) { return c.getGreen() > 120 && c.getGreen() > c.getBlue() + 40; };
    EXPECT_GT (ImageProbe::count (image, lit, greenish), lit.getWidth() * lit.getHeight() / 3);
    // The dark cell is shrunk by 4 pixels on each side so only its interior is counted.
    EXPECT_EQ (ImageProbe::count (image, dark.reduced (4), greenish), 0);

    // Each group caption carries a rule in its colour on both sides.
    for (const auto& [row, colour] : { std::pair { rig.panel.captionAreas[0], juce::Colour (0xff74cc3e) },
                                       std::pair { rig.panel.captionAreas[2], juce::Colour (0xffcf6418) } })
    {
        // The rule is sampled at the caption's vertical middle (integer half height), 10 pixels in
        // from each end.
        const int ruleY = row.getY() + row.getHeight() / 2;
        // The expected pixel is the group colour at alpha 0x4c composited over the face colour.
        const auto expected = ImageProbe::over (juce::Colour (0xff020604), colour.withAlpha ((juce::uint8) 0x4c));
        EXPECT_TRUE (ImageProbe::near (image.getPixelAt (row.getX() + 10, ruleY), expected, 3));
        EXPECT_TRUE (ImageProbe::near (image.getPixelAt (row.getRight() - 10, ruleY), expected, 3));
    }
}
