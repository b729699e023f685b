/*
 * Renders the siren panel through SirenPanelRig and ImageProbe and checks pixels. Every display
 * mode must draw green traces while sounding and while silent, the compact display must be an
 * empty well when silent, sweep shapes must differ by voice route, the panel face must react to
 * the gate, and drawing must cope with non-finite or out-of-range engine values. The assigned
 * badge must fade on an injected clock. Other tests cover the NoteLadder arithmetic and note
 * names, the display mode menu's items and choice handling, a menu that must not answer a deleted
 * panel, and the siren icon being decoded once. Snapshots are saved under panels/siren, and pixel
 * coordinates assume the rig's fixed panel size.
 */
#include "panels/siren/SirenPanelRig.h"
#include "support/ImageProbe.h"
#include "support/PopupMenus.h"
#include "ui/DrawingHelpers.h"

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace
{
    using Rect = juce::Rectangle<int>;

    const juce::Colour background (0xff000000);
    // NaN and infinity are written into engine fields and histories to check that drawing survives
    // them.
    constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
    constexpr float infinity = std::numeric_limits<float>::infinity();

    // Pairs each display mode with the name used in trace messages and snapshot file names.
    const struct { int mode; const char* name; } modes[] {
        { SirenPanel::pitchOverTime, "pitch" }, { SirenPanel::scrollingWaveform, "scrolling" },
        { SirenPanel::splitView, "split" }, { SirenPanel::noteLadder, "ladder" }, { SirenPanel::classicView, "classic" },
    };

    // The bright green of the traces (glow blended in), not the dim grid or the dark wells.
    bool traceGreen (juce::Colour c)
    {
        // Green must be above 80 and more than 40 above red. For example, (30, 120, 60) passes,
        // while (100, 120, 60) fails because its green is only 20 above its red.
        return c.getGreen() > 80 && c.getGreen() > c.getRed() + 40;
    }

    // The voice sweeping over its 17.5 semitones while the gate is open, recorded by the panel's
    // own timer. The stored engine-two pitch and depth lie elsewhere and play no part.
    void playSweep (SirenPanelRig& rig, int route = 2)
    {
        // The stored engine pitch and modDepth are set away from the voice's values, so a view
        // drawn from them would not match the voice's own sweep.
        auto& e = rig.engine;
        e.voice.route = route;
        e.voice.depth = 17.5f;
        e.voice.rate = 1.23f;
        e.voice.pitch = 250.0f;
        e.voice.pulseWidth = 0.47f;
        e.voice.lastFrequency = 312.0f;
        e.pitch = 150.0f;
        e.modDepth = 24.0f;
        e.setGate (true);

        // Runs historySize plus 20 ticks, so the history fills completely and wraps. Each tick
        // records one point: p swings between 0 and 1, giving a frequency from 250 Hz up to 250 ×
        // 2^(17.5/12), about 687 Hz, and a level from 0.6 to 1.0.
        for (int i = 0; i < SirenPanel::historySize + 20; ++i)
        {
            const double p = 0.5 + 0.5 * std::sin (i * 0.09);
            e.currentFreq = (float) (250.0 * std::pow (2.0, 17.5 / 12.0 * p));
            e.level = (float) (0.6 + 0.4 * p);
            rig.panel->timerCallback();
        }
    }

    void silence (SirenPanelRig& rig)
    {
        // Closing the gate and zeroing the envelope together make the engine silent for the views.
        rig.engine.setGate (false);
        rig.engine.env = 0.0f;
    }

    juce::Image render (SirenPanel& panel)
    {
        return ImageProbe::snapshot (panel, background);
    }

    // For each column, counts consecutive pixels that pass the test, resetting to zero on a miss,
    // and keeps the longest run found in any column. A square sweep's vertical edges give long
    // runs.
    int longestVerticalRun (const juce::Image& image, Rect area, const ImageProbe::PixelTest& test)
    {
        int longest = 0;

        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            int run = 0;
            for (int y = area.getY(); y < area.getBottom(); ++y)
            {
                run = test (image.getPixelAt (x, y)) ? run + 1 : 0;
                longest = juce::jmax (longest, run);
            }
        }

        return longest;
    }

    // The inside of the display, clear of the legends, the mode button and the readout.
    Rect traceRegion (const SirenPanel& panel)
    {
        // Trims 16 from the top, 22 from the bottom, 8 from the right and 2 from the left of
        // sideArea.
        return panel.sideArea.withTrimmedTop (16).withTrimmedBottom (22).withTrimmedRight (8).withTrimmedLeft (2);
    }
}

// Every mode is rendered sounding and then silent, with minimum counts of green trace pixels, the
// mode button's marker, and a readout that dims when silent. The crops are collected into one
// saved sheet.
TEST_F (SirenPanelTest, EveryDisplayModeSoundingAndSilent)
{
    std::vector<juce::Image> sheet;

    for (const auto& m : modes)
    {
        SCOPED_TRACE (m.name);
        SirenPanelRig rig;
        rig.panel->displayMode = m.mode;
        playSweep (rig);

        const auto sounding = render (*rig.panel);
        ImageProbe::save (sounding, juce::String ("panels/siren/display-") + m.name + "-sounding");
        // The mode button's place is fixed by the panel layout and is the same in every mode.
        EXPECT_EQ (rig.panel->displayArea, Rect (1392, 51, 20, 13));
        EXPECT_GT (ImageProbe::count (sounding, traceRegion (*rig.panel), traceGreen), 150);

        silence (rig);
        // One timer tick after silencing lets the panel record the silent state before it paints.
        rig.panel->timerCallback();
        const auto silent = render (*rig.panel);
        ImageProbe::save (silent, juce::String ("panels/siren/display-") + m.name + "-silent");
        EXPECT_GT (ImageProbe::count (silent, traceRegion (*rig.panel), traceGreen), 100);

        // The mode button carries its green marker; the readout is dimmed while silent.
        EXPECT_TRUE (ImageProbe::near (silent.getPixelAt (1402, 57), juce::Colour (0xff33dd77), 40))
            << ImageProbe::hex (silent.getPixelAt (1402, 57));
        // Starts 98 left of x 1416 and 18 above y 208, giving 88 by 10 at (1318, 190).
        const Rect readout (1416 - 98, 208 - 18, 88, 10); // the text rows of the readout
        const auto brightest = [] (const juce::Image& image, Rect area)
        {
            int best = 0;
            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                    best = juce::jmax (best, (int) image.getPixelAt (x, y).getGreen());
            return best;
        };
        // The readout's brightest green must drop by more than 40 once the voice is silent.
        EXPECT_GT (brightest (sounding, readout), brightest (silent, readout) + 40);

        sheet.push_back (sounding.getClippedImage (rig.panel->sideArea.expanded (4)));
        sheet.push_back (silent.getClippedImage (rig.panel->sideArea.expanded (4)));
    }

    ImageProbe::save (ImageProbe::sheet (sheet, 2, 8, juce::Colour (0xff202020)), "panels/siren/display-modes-sheet", 2);
}

TEST_F (SirenPanelTest, SilentSplitDrawsOnlyItsTopBand)
{
    SirenPanelRig rig;
    silence (rig);
    // Everything below the top 30% of the display: top = y + 5 + 0.3 × (height − 10) + 2, starting
    // 2 px in from the left and ending 110 px short of the right edge.
    auto lowerPart = [&rig]
    {
        const auto v = rig.panel->sideArea.toFloat();
        const int top = (int) (v.getY() + 5.0f + 0.3f * (v.getHeight() - 10.0f) + 2.0f);
        return Rect (rig.panel->sideArea.getX() + 2, top, rig.panel->sideArea.getWidth() - 110,
                     rig.panel->sideArea.getBottom() - 4 - top);
    };

    rig.panel->displayMode = SirenPanel::splitView;
    EXPECT_EQ (ImageProbe::count (render (*rig.panel), lowerPart(), traceGreen), 0);

    rig.panel->displayMode = SirenPanel::scrollingWaveform; // the full wave view
    EXPECT_GT (ImageProbe::count (render (*rig.panel), lowerPart(), traceGreen), 50);
}

// Routes 0, 1 and 3 must draw a column of more than 30 green pixels. Route 2, the triangle, must
// keep every vertical run under 12.
TEST_F (SirenPanelTest, TriangleSweepsSlopeAndSquareSweepsStep)
{
    // The silent sweep view: a square sweep has vertical edges, a triangle none.
    const struct { int route; bool square; } cases[] { { 0, true }, { 1, true }, { 2, false }, { 3, true } };

    for (const auto& c : cases)
    {
        SirenPanelRig rig;
        rig.panel->displayMode = SirenPanel::pitchOverTime;
        rig.engine.voice.route = c.route;
        rig.engine.voice.depth = 17.5f;
        silence (rig);

        const auto image = render (*rig.panel);
        ImageProbe::save (image.getClippedImage (rig.panel->sideArea), "panels/siren/sweep-route-" + juce::String (c.route), 2);
        const int run = longestVerticalRun (image, traceRegion (*rig.panel), traceGreen);

        if (c.square)
            EXPECT_GT (run, 30) << "route " << c.route;
        else
            EXPECT_LT (run, 12) << "route " << c.route;
    }
}

// The closed image is taken before the gate opens, so both images differ only by the gate.
TEST_F (SirenPanelTest, PanelFaceFollowsTheGate)
{
    SirenPanelRig rig;
    const auto closed = render (*rig.panel);
    rig.engine.setGate (true);
    const auto open = render (*rig.panel);
    ImageProbe::save (open, "panels/siren/expanded-gate-open");
    ImageProbe::save (closed, "panels/siren/expanded-gate-closed");

    // The tally stripe lights, and a green rim runs round the panel.
    EXPECT_GT (open.getPixelAt (3, 100).getRed(), closed.getPixelAt (3, 100).getRed() + 40);
    EXPECT_GT (open.getPixelAt (700, 1).getGreen(), closed.getPixelAt (700, 1).getGreen() + 10);

    // The siren-light icon sits left of the title, the title's second run in orange.
    const auto icon = open.getPixelAt (27, 21);
    EXPECT_GT (icon.getRed(), 180) << ImageProbe::hex (icon);
    const auto orange = [] (juce::Colour c) { return c.getRed() > 180 && c.getGreen() > 90 && c.getGreen() < 170 && c.getBlue() < 80; };
    EXPECT_GT (ImageProbe::count (open, { 50, 7, 120, 15 }, orange), 20);

    // Behind the send knobs a warm glow while the gate is open.
    const auto beside = rig.panel->delaySendKnob->getBounds().getCentre().translated (-30, 0);
    EXPECT_GT (open.getPixelAt (beside.x, beside.y).getRed(), closed.getPixelAt (beside.x, beside.y).getRed());
}

// Uses the compact layout (rig built with false), where displayArea is empty and
// compactDisplayArea holds the view. Each case varies modulation, tremolo, destinations and LFO
// wave; a silent render must change no pixel of the well beyond the tolerance.
TEST_F (SirenPanelTest, CompactDisplay)
{
    const struct
    {
        const char* name;
        int mode;
        float modDepth, tremRate, tremDepth;
        int destinations, lfoWave;
    } cases[] {
        { "trace", SirenPanel::splitView, 24.0f, 0.0f, 0.0f, 1, 0 },
        { "level-trace", SirenPanel::pitchOverTime, 24.0f, 0.0f, 0.0f, 4, 1 },
        { "wave", SirenPanel::classicView, 24.0f, 0.0f, 0.0f, 1, 3 },
        { "tremolo", SirenPanel::splitView, 0.0f, 6.0f, 0.8f, 1, 0 },
        { "flat", SirenPanel::splitView, 0.0f, 0.0f, 0.0f, 1, 0 },
    };

    // A pixel counts as drawn when it differs from the well's colour by more than a tolerance of
    // 2.
    const auto drawn = ImageProbe::differsFrom (juce::Colour (0xff020604), 2);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SirenPanelRig rig (false);
        rig.panel->displayMode = c.mode;
        playSweep (rig);
        rig.engine.modDepth = c.modDepth;
        rig.engine.tremRate = c.tremRate;
        rig.engine.tremDepth = c.tremDepth;
        rig.engine.modDestFlags = c.destinations;
        rig.engine.lfoWave = c.lfoWave;

        const auto area = rig.panel->compactDisplayArea.reduced (3);
        const auto sounding = render (*rig.panel);
        ImageProbe::save (sounding, juce::String ("panels/siren/compact-") + c.name + "-sounding");
        EXPECT_TRUE (rig.panel->displayArea.isEmpty());
        EXPECT_GT (ImageProbe::count (sounding, area, drawn), 300);

        silence (rig);
        const auto silent = render (*rig.panel);
        ImageProbe::save (silent, juce::String ("panels/siren/compact-") + c.name + "-silent");
        EXPECT_EQ (ImageProbe::count (silent, area, drawn), 0) << "a silent compact display is an empty well";
    }
}

// Ten renders, two layouts by five modes, each over a sweep whose voice, modulation and history
// are then filled with NaN, infinities, huge numbers and out-of-range choices. Each render must
// still draw a minimum of trace pixels.
TEST_F (SirenPanelTest, DrawingSurvivesWhateverTheEngineHolds)
{
    for (bool expanded : { true, false })
    {
        for (const auto& m : modes)
        {
            SCOPED_TRACE (juce::String (m.name) + (expanded ? " expanded" : " compact"));
            SirenPanelRig rig (expanded);
            rig.panel->displayMode = m.mode;
            playSweep (rig);

            auto& e = rig.engine;
            e.voice.pitch = notANumber;
            e.voice.depth = 1.0e9f;
            e.voice.rate = infinity;
            e.voice.pulseWidth = notANumber;
            e.voice.route = -5;
            e.voice.lastFrequency = notANumber;
            e.modDepth = 30.0f;
            e.modRate = -infinity;
            e.tremRate = infinity;
            e.tremDepth = notANumber;
            e.lfoWave = 99;
            e.modDestFlags = -1;
            rig.panel->pitchHistory[100] = notANumber;
            rig.panel->levelHistory[255] = infinity;
            rig.panel->animPhase = 0.99f;

            const auto image = render (*rig.panel);
            EXPECT_EQ (e.lfoWave.load(), 99) << "drawing never rewrites the stored value";

            if (expanded)
                EXPECT_GT (ImageProbe::count (image, traceRegion (*rig.panel), traceGreen), 100);
            else
                EXPECT_GT (ImageProbe::count (image, rig.panel->compactDisplayArea.reduced (3), traceGreen), 20);
        }
    }
}

// A 7 by 7 panel must paint nothing at all, while an 8 by 8 panel paints something.
TEST_F (SirenPanelTest, TinyPanelsAndNarrowDisplays)
{
    SirenPanelRig rig;
    playSweep (rig);

    for (int size : { 7, 8 })
    {
        rig.panel->setSize (size, size);
        const auto image = ImageProbe::paint (size, size, background, [&] (juce::Graphics& g) { rig.panel->paint (g); });
        const int drawn = ImageProbe::count (image, image.getBounds(), ImageProbe::differsFrom (background, 0));
        EXPECT_EQ (drawn > 0, size == 8) << size;
    }

    // A display 20 wide keeps its well, mode button and readout but draws no view.
    rig.panel->setSize (SirenPanelRig::width, SirenPanelRig::expandedHeight);
    // The mode button stays 24 px in from sideArea's right edge: x 1134 for width 20 and 1154 for
    // width 40. Only the 40-wide display draws any trace between its top 20 and bottom 24 rows.
    for (int width : { 20, 40 })
    {
        rig.panel->sideArea = { 1138, 48, width, 160 };
        const auto image = ImageProbe::paint (SirenPanelRig::width, SirenPanelRig::expandedHeight, background,
                                              [&] (juce::Graphics& g) { rig.panel->paint (g); });
        EXPECT_EQ (rig.panel->displayArea, Rect (1138 + width - 24, 51, 20, 13));
        const Rect inside (1138, 48 + 20, width, 160 - 44);
        EXPECT_EQ (ImageProbe::count (image, inside, traceGreen) > 0, width == 40) << width;
    }
}

// The clock is replaced, so time only moves when the test changes now. The badge lasts until its
// end time and fades over the last 350 ms.
TEST_F (SirenPanelTest, AssignedBadgeRunsOnItsClock)
{
    SirenPanelRig rig;
    juce::uint32 now = 100000;
    rig.panel->clock = [&now] { return now; };

    // A point of the badge's fill, above its text.
    const juce::Point<int> fill (SirenPanelRig::width / 2, SirenPanelRig::expandedHeight - 38 + 4);
    const auto pixel = [&] { return render (*rig.panel).getPixelAt (fill.x, fill.y); };
    const auto without = pixel();

    rig.panel->assignedBadgeSlot = 2;
    // Ends 1500 ms after now, so the fade starts at 1150 ms.
    rig.panel->assignedBadgeUntilMs = 100000 + 1500;

    const auto full = pixel();
    ImageProbe::save (render (*rig.panel), "panels/siren/assigned-badge");
    EXPECT_TRUE (ImageProbe::near (full, ImageProbe::over (without, juce::Colour (0xff0e1a0e).withAlpha (0.92f)), 3))
        << ImageProbe::hex (full) << ": drawn over the engine-one panel";

    now += 1150; // full strength until the last 350 ms
    EXPECT_EQ (pixel(), full);
    // 1325 ms in, halfway through the 350 ms fade, the overlay alpha is 0.46, half of 0.92.
    now += 175;  // halfway through the fade
    EXPECT_TRUE (ImageProbe::near (pixel(), ImageProbe::over (without, juce::Colour (0xff0e1a0e).withAlpha (0.46f)), 3));
    EXPECT_EQ (rig.panel->assignedBadgeSlot, 2);

    // At the end time the badge is gone, and painting clears the slot back to −1.
    now = 100000 + 1500;
    EXPECT_EQ (pixel(), without);
    EXPECT_EQ (rig.panel->assignedBadgeSlot, -1) << "the first paint after the time ends the badge";

    // Its text: the slot's name and ASSIGNED, in a badge at least 120 wide.
    now = 100000;
    rig.panel->assignedBadgeSlot = 2;
    const auto image = render (*rig.panel);
    const auto white = [] (juce::Colour c) { return c.getRed() > 200 && c.getGreen() > 200 && c.getBlue() > 200; };
    const auto text = ImageProbe::boundsOf (image.getClippedImage ({ 0, 178, SirenPanelRig::width, 28 }), white);
    // Slot 2 is labelled S3, and the white text must be as wide as "S3  ASSIGNED" in bold 13 to
    // within 3 px, centred within 2 px.
    const auto expectedWidth = defaultSansFont (13.0f, juce::Font::bold).getStringWidthFloat ("S3  ASSIGNED");
    EXPECT_NEAR (text.getWidth(), expectedWidth, 3.0f);
    EXPECT_NEAR (text.getCentreX(), SirenPanelRig::width / 2, 2);
}

TEST_F (SirenPanelTest, NoteLadder)
{
    using Ladder = SirenPanel::NoteLadder;

    // nb is 250 Hz as a MIDI note: 69 + 12 × log2(250/440) ≈ 59.21. The top is 59.21 + 17.5 =
    // 76.71. The expected lo 58 and hi 78 match one note of margin below floor(nb) and above
    // ceil(top).
    const auto a = Ladder::forVoice (250.0f, 17.5f);
    EXPECT_NEAR (a.nb, 59.21, 0.005);
    EXPECT_EQ (a.lo, 58);
    EXPECT_EQ (a.hi, 78);
    EXPECT_EQ (a.span, 20);
    EXPECT_NEAR (a.nb + a.range, 76.71, 0.005);

    // These are the C and A notes that lie between 58 and 78.
    const std::vector<std::pair<int, juce::String>> expectedLabels { { 60, "C4" }, { 69, "A4" }, { 72, "C5" } };
    EXPECT_EQ (a.labels(), expectedLabels);

    // With depth 0 the range is still 1. 20 Hz gives nb ≈ 15.49 and a top of 16.49, so lo is 14,
    // hi is 18 and the span is 4.
    const auto low = Ladder::forVoice (20.0f, 0.0f);
    EXPECT_EQ (low.range, 1.0);
    EXPECT_NEAR (low.nb, 15.49, 0.005);
    EXPECT_EQ (low.lo, 14);
    EXPECT_EQ (low.hi, 18);
    EXPECT_EQ (low.span, 4);

    // Restored values that are not usable: the voice's defaults stand in, the depth is held to 44,
    // so the ladder never spans more than 48 notes.
    const struct { float pitch, depth; } wild[] {
        { notANumber, notANumber }, { infinity, -infinity }, { 250.0f, 1.0e9f }, { 3.0e38f, 44.0f },
        { -5.0f, -3.0f }, { 1.0e-30f, 1.0e30f },
    };

    // Whatever the input, nb must be finite, the range must stay within 1 to 44, the span must
    // stay at 48 or under and there must be at most nine labels.
    for (const auto& w : wild)
    {
        const auto ladder = Ladder::forVoice (w.pitch, w.depth);
        SCOPED_TRACE (juce::String (w.pitch) + " Hz, " + juce::String (w.depth) + " st");
        EXPECT_TRUE (std::isfinite (ladder.nb));
        EXPECT_GE (ladder.range, 1.0);
        EXPECT_LE (ladder.range, 44.0);
        EXPECT_LE (ladder.span, 48);
        EXPECT_LE (ladder.labels().size(), 9u);
    }

    // NaN pitch and depth give the same ladder as 250 Hz and 17.5 semitones.
    EXPECT_EQ (Ladder::forVoice (notANumber, notANumber).lo, a.lo);
    EXPECT_EQ (Ladder::forVoice (notANumber, notANumber).hi, a.hi);

    // Octave numbering puts note 60 in octave 4, so note 0 is C-1 and note 127 is G9.
    EXPECT_EQ (Ladder::noteName (60), "C4");
    EXPECT_EQ (Ladder::noteName (57), "A3");
    EXPECT_EQ (Ladder::noteName (0), "C-1");
    EXPECT_EQ (Ladder::noteName (127), "G9");
    EXPECT_EQ (Ladder::noteName (61), "C#4");
}

TEST_F (SirenPanelTest, DisplayModeMenu)
{
    SirenPanelRig rig;
    auto& p = *rig.panel;

    // Modes 0 to 2 tick items 1 to 3, while modes 4 and 5 tick items with the same number as the
    // mode.
    const struct { int mode; int tickedItem; } current[] { { 0, 1 }, { 1, 2 }, { 2, 3 }, { 5, 5 }, { 4, 4 } };

    for (const auto& c : current)
    {
        p.displayMode = c.mode;
        std::vector<int> ids;
        juce::StringArray texts;
        int ticked = -1;

        const auto menu = p.createDisplayModeMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            ids.push_back (item.isSeparator ? -1 : item.itemID);
            texts.add (item.text);
            EXPECT_TRUE (item.isSeparator || item.isEnabled);

            if (item.isTicked)
                ticked = item.itemID;
        }

        EXPECT_EQ (ids, (std::vector<int> { 1, 2, 3, 5, -1, 4 }));
        EXPECT_EQ (texts, (juce::StringArray { "Pitch over time", "Scrolling waveform", "Split: wave + pitch",
                                               "Note ladder", "", "Classic (original)" }));
        EXPECT_EQ (ticked, c.tickedItem) << "mode " << c.mode;
    }

    // Each item chosen sets the mode it ticks. Results 0, 6 and −1 leave the mode as it was.
    const struct { int result; int mode; } choices[] { { 1, 0 }, { 2, 1 }, { 3, 2 }, { 5, 5 }, { 4, 4 } };
    for (const auto& c : choices)
    {
        p.displayMode = 2;
        p.displayModeChosen (c.result);
        EXPECT_EQ (p.displayMode, c.mode) << "item " << c.result;
    }

    for (int dismissed : { 0, 6, -1 })
    {
        p.displayMode = 5;
        p.displayModeChosen (dismissed);
        EXPECT_EQ (p.displayMode, 5);
    }
}

TEST_F (SirenPanelTest, DisplayModeMenuOpensFromItsButtonAndAnswersOnlyALivePanel)
{
    // Popup menus need a real display, so the test is skipped without one.
    if (! displayAvailable())
        GTEST_SKIP() << "menus open windows; no display";

    // Pumps the message loop in 10 ms steps, up to 300 times (about 3 s), and returns whether the
    // condition holds.
    const auto pumpUntil = [] (const std::function<bool()>& done)
    {
        for (int i = 0; i < 300 && ! done(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        return done();
    };

    auto rig = std::make_unique<SirenPanelRig>();
    // The button's area is only set by painting, so a press before a render would miss it.
    render (*rig->panel); // paint places the mode button
    int answers = 0, lastAnswer = -1;
    rig->panel->displayMenuAnswered = [&] (int result)
    {
        ++answers;
        lastAnswer = result;
    };
    const auto press = [&] { rig->panel->mouseDown (mouseEventAt (*rig->panel, rig->panel->displayArea.getCentre().toFloat())); };

    // A live panel hears its dismissed menu.
    press();
    ASSERT_TRUE (pumpUntil ([&] { return openPopupMenus() > 0; })) << "the press opened the menu";
    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE (pumpUntil ([&] { return answers >= 1; }));
    // A dismissed menu answers 0.
    EXPECT_EQ (lastAnswer, 0);

    // The panel goes while its menu is open: whatever answered before counts, nothing after.
    press();
    ASSERT_TRUE (pumpUntil ([&] { return openPopupMenus() > 0; }));
    const int answersBeforeClosing = answers;
    // The panel is destroyed while its menu is still open. Dismissing the menu afterwards must not
    // call the answer callback.
    rig.reset();
    juce::PopupMenu::dismissAllActiveMenus();
    pumpUntil ([&] { return openPopupMenus() == 0; });
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_EQ (openPopupMenus(), 0);
    EXPECT_EQ (answers, answersBeforeClosing) << "the menu answered a deleted panel";
}

// The icon is 128 by 128 with alpha: a clear corner, an opaque centre and strong red below the
// centre. The second call must return the very same image object.
TEST (SirenIcon, DecodedOnceFromTheEmbeddedPicture)
{
    const auto& icon = getSirenIconImage();
    ASSERT_TRUE (icon.isValid());
    EXPECT_EQ (icon.getWidth(), 128);
    EXPECT_EQ (icon.getHeight(), 128);
    EXPECT_TRUE (icon.hasAlphaChannel());
    EXPECT_EQ (icon.getPixelAt (1, 1).getAlpha(), 0) << "round, on a clear ground";
    EXPECT_EQ (icon.getPixelAt (64, 64).getAlpha(), 255);
    EXPECT_GT (icon.getPixelAt (64, 90).getRed(), 150) << "a red light";
    EXPECT_EQ (&getSirenIconImage(), &icon);
}
