/*
 * Builds one performance pad per padTable row, lays them out in four titled groups, and passes
 * presses to the owner through onPad. Each Pad handles its own mouse input and lit flag: momentary
 * pads light on press and go dark on release, while latching ones toggle from the state the bank
 * reports through latchedState. A right-click on a slot pad opens an asynchronous save menu whose
 * choice reaches onSaveSlot and flashes the pad. In learn mode, clicks are swallowed so the learn
 * listener can arm the pad instead.
 */
#include "editor/PadBank.h"

#include "ui/DrawingHelpers.h"
#include "ui/LearnHighlight.h"

#include <cmath>
#include <utility>

namespace
{
    // Rows are cast to PadId by position, so the table's order sets each pad's id. The groups
    // table and resized also use fixed indices into this order.
    struct PadRow
    {
        const char* label;
        const char* keyText;
        juce::uint32 colour;
        bool latching;
        const char* componentId;
        const char* tooltip;
    };

    constexpr PadRow padTable[PadBank::numPads] {
        { "S1", "1", 0xffe0a437, false, "pad_s1", "Hold to play the siren stored in slot 1 (key 1). Right-click to save the current sound here." },
        { "S2", "2", 0xffe0a437, false, "pad_s2", "Hold to play the siren stored in slot 2 (key 2). Right-click to save the current sound here." },
        { "S3", "3", 0xffe0a437, false, "pad_s3", "Hold to play the siren stored in slot 3 (key 3). Right-click to save the current sound here." },
        { "S4", "4", 0xffe0a437, false, "pad_s4", "Hold to play the siren stored in slot 4 (key 4). Right-click to save the current sound here." },
        { "TRIGGER", "SPACE", 0xffcf4418, false, "pad_trigger", "Hold to play the siren (SPACE)" },
        { "HOLD", "H", 0xffcc2020, true, "pad_hold", "Latch the siren on / off (H)" },
        { "FAST", "W", 0xffe08830, false, "pad_fast", "Hold: fast manual wail (W)" },
        { "SLOW", "S", 0xffcc9020, false, "pad_slow", "Hold: slow manual wail (S)" },
        { "RISE", "R", 0xff5a9e5a, false, "pad_rise", "Hold: ride the pitch up an octave (R)" },
        { "DIVE", "D", 0xff3c7fb8, false, "pad_dive", "Hold: dive the pitch down an octave (D)" },
        { "SPIN", "E", 0xffcf6418, false, "pad_spin", "Hold: spin the echo feedback - the dub throw (E)" },
        { "INF", "I", 0xffcc2020, true, "pad_inf", "Freeze the echo loop - infinite repeats (I)" },
        { "CRASH", "C", 0xff3cb43c, false, "pad_crash", "Kick the spring tank (C)" },
        { "MUTE", "M", 0xffb43c30, true, "pad_mute", "Kill the dry siren - the sends stay live, so only the echo/reverb is heard (M)" },
    };

    struct Group { const char* title; int first, last; };
    // first and last are inclusive pad indices. A title spans from its first pad's left edge to
    // its last pad's right edge.
    constexpr Group groups[] { { "SLOTS", 0, 3 }, { "PLAY", 4, 5 }, { "SWEEP", 6, 9 }, { "ECHO / FX", 10, 13 } };

    // Each of red, green and blue moved a share of the way towards 255, truncated.
    juce::Colour towardsWhite (juce::Colour c, float keep)
    {
        // keep is the share of the distance to 255 that remains. For example, a channel of 100
        // with keep 0.5 gives 255 - 155 * 0.5 = 177.5, truncated to 177.
        auto channel = [keep] (juce::uint8 v) { return (juce::uint8) (255.0f - (255.0f - (float) v) * keep); };
        return juce::Colour (channel (c.getRed()), channel (c.getGreen()), channel (c.getBlue()), c.getAlpha());
    }

    juce::Colour withBrightnessScaled (juce::Colour c, float factor)
    {
        // Brightness is capped at 1, so factors above 1 cannot push it out of range.
        return c.withBrightness (juce::jmin (1.0f, c.getBrightness() * factor));
    }
}

//==============================================================================
PadBank::Pad::Pad (PadId padId, const juce::String& padLabel, const juce::String& padKeyText,
                   juce::Colour padColour, bool isLatching)
    : id (padId), label (padLabel), keyText (padKeyText), colour (padColour), latching (isLatching)
{
}

PadBank::Pad::~Pad()
{
    stopTimer();
}

void PadBank::Pad::flash (int milliseconds)
{
    // The pad lights and then goes dark after the given number of milliseconds. A second call
    // restarts the timer.
    lit = true;
    repaint();
    startTimer (milliseconds);
}

void PadBank::Pad::timerCallback()
{
    // Stopping the timer here makes each flash fire only once.
    stopTimer();
    lit = false;
    repaint();
}

void PadBank::Pad::mouseEnter (const juce::MouseEvent&) { repaint(); }
void PadBank::Pad::mouseExit (const juce::MouseEvent&) { repaint(); }

void PadBank::Pad::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
    {
        if (onRightClick)
            onRightClick (id);
        return;
    }

    // In learn mode a click only arms the pad (the learn listener, which hears the click after
    // this handler, does that): no slot is recalled, nothing sounds, no latch moves.
    if (isLearning && isLearning())
    {
        armingClick = true;
        return;
    }

    // A latching pad toggles away from the state isLatched reports, falling back to its own lit
    // flag; a momentary pad always lights. For example, if HOLD is latched, this sets lit to false
    // and sends onPress (id, false).
    lit = latching ? ! (isLatched ? isLatched() : lit) : true;
    repaint();

    if (onPress)
        onPress (id, lit);
}

void PadBank::Pad::mouseUp (const juce::MouseEvent& e)
{
    // The release of an arming click, even when learn mode ended while the button was down.
    if (std::exchange (armingClick, false))
        return;

    // A latching pad already toggled on its press, so its release is ignored, as is a right-button
    // release.
    if (e.mods.isRightButtonDown() || latching)
        return;

    lit = false;
    repaint();

    if (onPress)
        onPress (id, false);
}

void PadBank::Pad::paint (juce::Graphics& g)
{
    // The face is inset by 1.5 on every side. For example, a 60x60 pad has a 57x57 face centred at
    // (30, 30).
    const float w = (float) juce::jmax (0, getWidth() - 3);
    const float h = (float) juce::jmax (0, getHeight() - 3);
    const float cx = w / 2.0f + 1.5f, cy = h / 2.0f + 1.5f;
    const juce::Rectangle<float> face (1.5f, 1.5f, w, h);
    const bool hover = isMouseOver();

    const auto [top, bottom] = lit ? std::pair { 0xff1e1c1au, 0xff141210u }
                             : hover ? std::pair { 0xff221e18u, 0xff18140cu }
                                     : std::pair { 0xff1c1814u, 0xff120f0au };
    g.setGradientFill (juce::ColourGradient (juce::Colour (top), cx, 1.5f, juce::Colour (bottom), cx, h + 1.5f, false));
    g.fillRoundedRectangle (face, 4.0f);

    if (lit)
    {
        // Three halo layers extend 1.8, 3.6 and 5.4 beyond the face, each at alpha 26. Where they
        // overlap, the glow builds up nearest the face.
        for (int n = 3; n >= 1; --n)
        {
            const float grow = 1.8f * (float) n;
            g.setColour (colour.withAlpha ((juce::uint8) 26));
            g.fillRoundedRectangle (1.5f - grow, 1.5f - grow, juce::jmax (0.0f, w + 2.0f * grow),
                                    juce::jmax (0.0f, h + 2.0f * grow), grow + 4.0f);
        }

        // This is a radial fill reaching 0.6 * w from the centre. It runs from a whitened centre,
        // through 0.8 brightness at 55%, to 0.3 at the rim.
        juce::ColourGradient litFace (towardsWhite (colour, 0.5f), cx, cy,
                                      withBrightnessScaled (colour, 0.3f), cx + 0.6f * w, cy, true);
        litFace.addColour (0.55, withBrightnessScaled (colour, 0.8f));
        g.setGradientFill (litFace);
        g.fillRoundedRectangle (face, 4.0f);

        {
            // Clipping to the rounded face keeps the scanlines out of the corners. The saved state
            // drops the clip before the outline is drawn.
            juce::Graphics::ScopedSaveState state (g);
            juce::Path clip;
            clip.addRoundedRectangle (face, 4.0f);
            g.reduceClipRegion (clip);
            g.setColour (juce::Colour (0x18000000));

            for (float y = 2.5f; y < h + 1.5f; y += 2.0f)
                g.fillRect (1.5f, (float) (int) y, w, 1.0f);
        }

        g.setColour (towardsWhite (colour, 0.625f).withAlpha ((juce::uint8) 140));
        g.drawLine (3.5f, 2.7f, w - 0.5f, 2.7f, 1.2f);
    }
    else if (hover)
    {
        g.setColour (colour.withAlpha (0.25f));
        strokeRoundedRectangle (g, face, 4.0f, 1.0f);
    }

    g.setColour (juce::Colours::black);
    strokeRoundedRectangle (g, 2.0f, 2.0f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), 4.0f, 1.0f);

    // Pads under 56 tall use the smaller font. The label area leaves out the bottom 12 units,
    // where the key text sits.
    const auto labelFont = uiFont (getHeight() < 56 ? 11.5f : 13.0f, juce::Font::bold);
    g.setFont (labelFont);
    g.setColour (lit ? juce::Colour (0xff141008) : withBrightnessScaled (colour, 1.05f).withAlpha ((juce::uint8) 235));

    // The caption sits in the middle of the face, away from the learn pulse at its edge.
    const juce::Rectangle<int> labelArea (0, 0, getWidth(), juce::jmax (0, getHeight() - 12));
    drawWithinReach (g, textReach (labelFont, label, labelArea.toFloat(), juce::Justification::centred), [&]
    {
        g.drawText (label, labelArea.getX(), labelArea.getY(), labelArea.getWidth(), labelArea.getHeight(), juce::Justification::centred, true);
    });

    g.setFont (uiFont (8.5f));
    g.setColour (lit ? juce::Colour (0x99141008) : juce::Colour (0x8ce8dcc8));
    g.drawText (keyText, 0, 0, getWidth(), juce::jmax (0, getHeight() - 3), juce::Justification::centredBottom, true);

    if (isMidiLearnCandidate (*this))
    {
        const auto t = learnPulseMilliseconds();
        // The alpha swings between 0.05 and 0.4, with a period of about 1047 ms (2π / 0.006).
        const auto alpha = (float) ((std::sin (t * 0.006) * 0.35 + 0.45) * 0.5);
        g.setColour (juce::Colour (0xff00aaff).withAlpha (alpha));
        strokeRoundedRectangle (g, face, 4.0f, 2.0f);
    }
}

//==============================================================================
PadBank::PadBank()
{
    setComponentID ("pads");

    for (int i = 0; i < numPads; ++i)
    {
        const auto& row = padTable[i];
        auto* pad = new Pad ((PadId) i, row.label, row.keyText, juce::Colour (row.colour), row.latching);
        pad->setComponentID (row.componentId);
        pad->setTooltip (row.tooltip);
        pad->onPress = [this] (PadId padId, bool pressed)
        {
            if (onPad)
                onPad (padId, pressed);
        };
        pad->onRightClick = [this] (PadId padId) { showSaveMenu (padId); };
        // The bank's isLearning is read at click time, so it may be assigned after the constructor
        // runs.
        pad->isLearning = [this] { return isLearning && isLearning(); };
        pad->isLatched = [this, padId = (PadId) i] { return latchedState (padId); };
        pads.add (pad);
        addAndMakeVisible (pad);
    }
}

PadBank::~PadBank() = default;

void PadBank::setPadLit (int index, bool on)
{
    if (! juce::isPositiveAndBelow (index, pads.size()))
        return;

    auto* pad = pads[index];

    // The pad is repainted only when its state changes, and an index out of range is ignored.
    if (pad->lit != on)
    {
        pad->lit = on;
        pad->repaint();
    }
}

bool PadBank::isPadLit (int index) const
{
    return juce::isPositiveAndBelow (index, pads.size()) && pads[index]->lit;
}

bool PadBank::latchedState (PadId padId) const
{
    // Only latching pads with isLatched set defer to it; every other pad reports its lit flag.
    if (isLatched && juce::isPositiveAndBelow ((int) padId, pads.size()) && pads[(int) padId]->latching)
        return isLatched (padId);

    return isPadLit ((int) padId);
}

juce::PopupMenu PadBank::buildSaveMenu (PadId padId)
{
    juce::PopupMenu menu;

    // Only slot pads get item 1, and any other pad gets an empty menu.
    if (padId >= padS1 && padId <= padS4)
        menu.addItem (1, "Save current siren to S" + juce::String ((int) padId + 1));

    return menu;
}

void PadBank::showSaveMenu (PadId padId)
{
    if (padId < padS1 || padId > padS4)
        return;

    // The menu returns asynchronously, and if the bank is deleted before a choice is made, the
    // SafePointer makes the callback do nothing. Dismissing the menu gives a result of 0, which
    // saveMenuChosen ignores.
    juce::Component::SafePointer<PadBank> safeThis (this);
    buildSaveMenu (padId).showMenuAsync (juce::PopupMenu::Options().withTargetComponent (pads[(int) padId]),
                        [safeThis, padId] (int result)
                        {
                            if (auto* bank = safeThis.getComponent())
                                bank->saveMenuChosen (padId, result);
                        });
}

void PadBank::saveMenuChosen (PadId padId, int result)
{
    if (result != 1 || ! onSaveSlot || padId < padS1 || padId > padS4)
        return;

    onSaveSlot ((int) padId);

    pads[(int) padId]->flash (saveFlashMs);
}

void PadBank::resized()
{
    const int width = getWidth(), height = getHeight();
    juce::Rectangle<int> area (8, 6, juce::jmax (0, width - 16), juce::jmax (0, height - 12));
    // 166 is the fixed width: 13 gaps of 6, plus 16 extra at each of the 3 group starts, plus 40
    // extra for TRIGGER. The rest is shared by the 14 pads. For example, width 1200 gives (1184 -
    // 166) / 14 = 72.
    const int d = (area.getWidth() - 166) / 14;
    const int padY = 19;
    // Pads start at y 19, below the titles at y 6 to 17, and end at height - 6.
    const int padH = juce::jmax (0, juce::jmax (0, height - 12) - 13);

    int x = area.getX();
    int divider = 0;

    for (int i = 0; i < numPads; ++i)
    {
        const bool groupStart = i == 4 || i == 6 || i == 10;

        if (groupStart)
        {
            x += 6;
            // Each divider sits 11 units into its 22-unit group gap.
            groupDividerX[(size_t) divider++] = x + 5;
            x += 16;
        }
        else if (i > 0)
        {
            x += 6;
        }

        const int padWidth = i == padTrigger ? d + 40 : d;
        pads[i]->setBounds (x, padY, juce::jmax (0, padWidth), padH);
        x += padWidth;
    }

    // Titles are placed after all the pads, because their spans come from the pads' bounds.
    for (size_t gi = 0; gi < groupTitleAreas.size(); ++gi)
    {
        const auto first = pads[groups[gi].first]->getBounds();
        const auto last = pads[groups[gi].last]->getBounds();
        groupTitleAreas[gi] = { first.getX(), 6, last.getRight() - first.getX(), 11 };
    }
}

void PadBank::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0x1ae8dcc8));

    // A divider x of 0 means no x has been set for it, and that divider is skipped.
    for (int x : groupDividerX)
        if (x > 0)
            g.drawLine ((float) x, 10.0f, (float) x, (float) (getHeight() - 10), 1.0f);

    const auto titleFont = uiFont (8.5f, juce::Font::bold).withExtraKerningFactor (0.12f);
    g.setFont (titleFont);

    for (size_t gi = 0; gi < groupTitleAreas.size(); ++gi)
    {
        const auto area = groupTitleAreas[gi];

        if (area.getWidth() <= 0 || area.getHeight() <= 0)
            continue;

        const juce::String title (groups[gi].title);
        const int tw = (int) titleFont.getStringWidthFloat (title);
        const int midY = area.getY() + area.getHeight() / 2;
        const int cx = area.getX() + area.getWidth() / 2;
        // The rules stop half of (title width + 12) from the centre and start 4 in from the area's
        // edges. A side whose rule would have no length is skipped.
        const int half = (tw + 12) / 2;

        g.setColour (juce::Colour (0x24e8dcc8));

        if (cx - half - (area.getX() + 4) > 0)
            g.fillRect (area.getX() + 4, midY, cx - half - (area.getX() + 4), 1);

        if (area.getRight() - 4 - (cx + half) > 0)
            g.fillRect (cx + half, midY, area.getRight() - 4 - (cx + half), 1);

        g.setColour (juce::Colour (0x80e8dcc8));
        g.drawText (title, area, juce::Justification::centred, true);
    }
}
