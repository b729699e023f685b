/*
 * The spring-reverb strip: it builds six tank knobs, the band and send switches, a crash button,
 * preset controls and an output filter with a Q knob, and wires each control to the SpringReverb
 * it edits. Knob actions write straight into the engine, and refreshFromEngine reads the engine
 * back into the controls. filterKnobToSetting turns the filter knob's -1..1 position, the mode
 * buttons and STEP into a setting; applyFilterKnob writes that setting with snap and reset
 * requests; refreshFilterFromEngine maps the engine's cutoff back to a knob position. A 66 ms
 * timer updates the send lights and the meter and repaints only what changed.
 */
#include "panels/effects/ReverbPanel.h"

#include "dsp/SpringReverb.h"
#include "panels/effects/ReverbFactoryPreset.h"
#include "panels/effects/ReverbPresetFile.h"
#include "panels/effects/StripHelpers.h"
#include "panels/effects/StripLayout.h"
#include "panels/effects/StripSwitches.h"
#include "ui/DrawingHelpers.h"
#include "ui/PresetFiles.h"
#include "ui/PresetMenu.h"
#include "ui/PresetPrompts.h"

#include <cmath>

namespace
{
    const juce::Colour cream (0xffe8dcc8);
    const juce::Colour knobThumb (0xff74cc3e);

    // Row 1 of the built-in table is the sound a first open applies.
    constexpr int oneSpringRow = 1;
    constexpr float defaultResonance = 0.707f;

    // Filter positions in eighths of the knob's half travel, at most 8 (rounded half to even).
    int eighths (double v) noexcept
    {
        // Reach 0.5 gives 4; 0.0625 gives 0.5, which rounds to 0; 0.1875 gives 1.5, which rounds
        // to 2; reach 1 gives 8.
        return juce::jmin (8, (int) std::nearbyint ((float) v * 8.0f));
    }

    float pointHz (int index) noexcept
    {
        // An index outside 0..7 gives the nearer outer point.
        return ReverbOutputFilterSetting::points[(size_t) juce::jlimit (0, 7, index)];
    }
}

ReverbPanel::ReverbPanel (SpringReverb* springReverb, bool firstOpen)
    : reverb (springReverb)
{
    // Every method dereferences `reverb` without checking it.
    jassert (reverb != nullptr);

    addAndMakeVisible (outputMeter);

    // The preset menu runs these; they never get an area of their own.
    saveButton.onClick = [this] { showSaveDialog(); };
    loadButton.onClick = [this] { showLoadDialog(); };
    initButton.onClick = [this] { resetToInit(); };
    addChildComponent (saveButton);
    addChildComponent (loadButton);
    addChildComponent (initButton);

    // The screen opens the preset menu, and the arrows step through the built-in rows by -1 or +1.
    setUpPresetControls (presetScreen, prevPresetButton, nextPresetButton, "Browse and select a built-in reverb preset.",
                         [this] { showPresetMenu(); }, [this] (int delta) { stepPreset (delta); });
    addAndMakeVisible (presetScreen);
    addAndMakeVisible (prevPresetButton);
    addAndMakeVisible (nextPresetButton);

    startTimer (66);

    // switches() builds a new StripSwitches over the same buttons on each call; it is used again
    // in the timer, in refreshFromEngine and in resetToInit.
    switches().setUp (*reverb, "reverb_on", "Enable/disable the spring reverb effect", "reverb");
    addAndMakeVisible (onButton);

    // A sound restored from a session keeps its spring as it was; only a first sound switches it on.
    if (firstOpen)
        reverb->enabled.exchange (true);

    for (auto* band : { &lowButton, &midButton, &highButton })
        addAndMakeVisible (*band);

    // The BOING knob's default follows the engine's current dispersion: a non-finite value counts
    // as 0.62, and the result is held to the knob's 0..0.9 range.
    const auto dispersionNow = juce::jlimit (0.0, 0.9, finiteOr (reverb->dispersion.load(), 0.62));

    decayKnob = makeKnobComponent ("DECAY", 0.0, 1.0, 0.75);
    toneKnob = makeKnobComponent ("TONE", 0.0, 1.0, 0.7);
    mixKnob = makeKnobComponent ("MIX", 0.0, 1.0, 0.45);
    widthKnob = makeKnobComponent ("WIDTH", 0.0, 1.0, 0.9);
    boingKnob = makeKnobComponent ("BOING", 0.0, 0.9, dispersionNow);
    dwellKnob = makeKnobComponent ("DWELL", 0.0, 1.0, 0.35);

    for (auto* knob : { decayKnob.get(), toneKnob.get(), mixKnob.get(), widthKnob.get(), boingKnob.get(), dwellKnob.get() })
        addStripKnob (*this, *knob);

    // The readout shows v / 0.9, so the 0..0.9 travel reads 0.00..1.00; e.g. 0.45 reads 0.50.
    boingKnob->setValueFormatter ([] (double v) { return juce::String (v / 0.9, 2); });

    setKnobAction (*decayKnob, "Decay - how long the tank rings, from a short splash to a long wash.",
                   [this] (double v) { reverb->setRoomSize ((float) v); });
    // TONE is inverted into damping: a tone of 0.7 stores damping 0.3.
    setKnobAction (*toneKnob, "Tone - low is the dark, gooey valve tank; high is a brighter modern spring.",
                   [this] (double v) { reverb->setDamping ((float) (1.0 - v)); });
    setKnobAction (*mixKnob, "Mix - the wet return level from the spring tank.",
                   [this] (double v) { reverb->wetLevel.store ((float) v); });
    setKnobAction (*widthKnob, "Stereo width of the reverb tail - low = narrow/mono, high = wide.",
                   [this] (double v) { reverb->setWidth ((float) v); });
    setKnobAction (*boingKnob, "Spring dispersion - the metallic chirp / 'boing' of the Ostrand spring tank",
                   [this] (double v) { reverb->setDispersion ((float) v); });
    // Dwell is stored directly, so it is clamped to 0..1 here.
    setKnobAction (*dwellKnob, "Drive into the tank - clean through to filthy. The dub knob.",
                   [this] (double v) { reverb->tank.dwell.exchange (juce::jlimit (0.0f, 1.0f, (float) v)); });

    // The crash fires on the press itself, not on release.
    crashButton.setTriggeredOnMouseDown (true);
    crashButton.setTooltip ("Strike the tank - the dub reverb crash.");
    crashButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xffcf4418));
    crashButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xffcf6418));
    crashButton.onClick = [this] { reverb->crash (1.0f); };
    addAndMakeVisible (crashButton);

    buildOutputFilter (firstOpen);

    // A restored sound keeps its tank; the editor's refresh then shows it.
    if (firstOpen)
    {
        // The engine gets the row first and the knobs show it after; presetIndex records the row
        // for the menu and the arrows.
        quickPresetToEngine (oneSpringRow);
        quickPresetToKnobs (oneSpringRow);
        presetIndex = oneSpringRow;
    }
}

ReverbPanel::~ReverbPanel() = default;

void ReverbPanel::buildOutputFilter (bool firstOpen)
{
    // The three mode buttons toggle on click but are added hidden, and resized gives them empty
    // bounds; MORPH starts selected.
    for (auto* mode : { &morphButton, &lowPassButton, &highPassButton })
    {
        mode->setClickingTogglesState (true);
        addChildComponent (*mode);
    }

    morphButton.setToggleState (true, juce::dontSendNotification);

    stepButton.setClickingTogglesState (true);
    stepButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff6ed080));
    stepButton.setColour (juce::TextButton::textColourOnId, juce::Colour (0xff0a140a));
    stepButton.setToggleState (true, juce::dontSendNotification);
    stepButton.setTooltip ("Stepped filter - jump between fixed filter points instead of a smooth sweep.");
    stepButton.onClick = [this] { stepToggled(); };
    addAndMakeVisible (stepButton);

    // The filter knob runs -1..1 with 0 at its centre, which is open in MORPH mode.
    filterKnob = makeKnobComponent ({}, -1.0, 1.0, 0.0);
    filterKnob->titleOnTop = true;
    filterKnob->setValueFormatter ([this] (double v) { return formatFilterSetting (v); });
    filterKnob->setDotsStyle (knobThumb);
    filterKnob->titleLabel.setVisible (false);
    filterKnob->valueLabel.setVisible (false);
    addAndMakeVisible (*filterKnob);
    filterKnob->slider.onValueChange = [this] { applyFilterKnob(); };
    filterKnob->slider.setTooltip ("Output filter frequency - sweeps the reverb tone filter (low-pass on the left, "
                                   "high-pass on the right in MORPH mode).");
    // With STEP and MORPH both on, this sets 0.125 steps on the knob.
    updateFilterStep();

    qKnob = makeKnobComponent ({}, 0.1, 10.0, defaultResonance);
    qKnob->titleOnTop = true;
    qKnob->setValueFormatter ([] (double v) { return juce::String (v, 2); });
    // The skew puts a Q of 1.5 at the knob's mid travel across the 0.1..10 range.
    qKnob->slider.setSkewFactorFromMidPoint (1.5);
    qKnob->slider.setTooltip ("Output filter Q: 0.1=flat, 0.707=Butterworth, 10=resonant");
    qKnob->setDotsStyle (knobThumb);
    qKnob->titleLabel.setVisible (false);
    qKnob->valueLabel.setVisible (false);
    addAndMakeVisible (*qKnob);
    qKnob->slider.onValueChange = [this]
    {
        const auto value = qKnob->slider.getValue();
        // The Q is clamped to the engine's range and stored as both the current value and the
        // target.
        const auto q = juce::jlimit (SpringReverb::minResonance, SpringReverb::maxResonance, (float) value);
        reverb->outFiltResonance.store (q);
        reverb->outFiltResonanceTarget.store (q);
        qReadout.setText (juce::String (value, 2), juce::dontSendNotification);
        qKnob->updateValueLabel();
    };

    if (firstOpen)
    {
        reverb->outFiltResonance.store (defaultResonance);
        reverb->outFiltResonanceTarget.store (defaultResonance);
    }

    qCaption.setFont (monospacedFont (10.0f, juce::Font::bold));
    qCaption.setColour (juce::Label::textColourId, cream);
    qCaption.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (qCaption);

    qReadout.setJustificationType (juce::Justification::centred);
    qReadout.setComponentID ("valueLabel");
    addAndMakeVisible (qReadout);

    filterReadout.setText ("OPEN", juce::dontSendNotification);
    filterReadout.setJustificationType (juce::Justification::centred);
    filterReadout.setComponentID ("valueLabel");
    addAndMakeVisible (filterReadout);

    filterCaption.setFont (uiFont (10.0f, juce::Font::bold));
    filterCaption.setColour (juce::Label::textColourId, juce::Colour (0xd9e8dcc8));
    filterCaption.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (filterCaption);

    if (firstOpen)
    {
        // A first open starts with the output filter off, which matches the "OPEN" readout set
        // above.
        reverb->outFiltEnabled.exchange (false);
        reverb->outFiltResonance.store (defaultResonance);
        reverb->outFiltResonanceTarget.store (defaultResonance);
    }
}

//==============================================================================
void ReverbPanel::resized()
{
    const int w = getWidth(), h = getHeight();

    // Under 20 px in either direction the layout is left as it was.
    if (w < 20 || h < 20)
        return;

    const StripLayout layout (w, h, 80, 6);
    onButton.setBounds (layout.on);

    KnobComponent* knobs[] { decayKnob.get(), toneKnob.get(), mixKnob.get(), widthKnob.get(), boingKnob.get(), dwellKnob.get() };
    juce::Component* neverShown[] { &send1Button, &send2Button, &saveButton, &loadButton, &initButton,
                                    &morphButton, &lowPassButton, &highPassButton };

    // These controls get empty bounds whether the strip is expanded or collapsed.
    for (auto* c : neverShown)
        c->setBounds ({});

    if (! expanded)
    {
        juce::Component* expandedOnly[] { &presetScreen, &prevPresetButton, &nextPresetButton, &lowButton, &midButton,
                                          &highButton, &crashButton, filterKnob.get(), qKnob.get(), &stepButton,
                                          &filterReadout, &filterCaption, &qCaption, &qReadout, &outputMeter,
                                          knobs[0], knobs[1], knobs[2], knobs[3], knobs[4], knobs[5] };

        for (auto* c : expandedOnly)
            c->setBounds ({});

        // Clearing these areas makes paint's size checks skip the meter caption and the divider.
        outputCaptionArea = dividerArea = {};
        return;
    }

    presetScreen.setBounds (layout.presetScreen);
    prevPresetButton.setBounds (layout.previous);
    nextPresetButton.setBounds (layout.next);

    const int area = layout.area;
    // `off` centres a 118 px group of band buttons; CRASH sits beyond it, starting at off + 136.
    const int off = (area - 118) / 2;
    const int by = layout.y2 + (layout.r2 - 18) / 2;
    lowButton.setBounds (off + 6, by, 38, 18);
    midButton.setBounds (off + 46, by, 38, 18);
    highButton.setBounds (off + 86, by, 38, 18);
    crashButton.setBounds (off + 136, by, 58, 18);

    // The width less 40 px is split into seven columns: six tank knobs and the output-filter
    // column.
    const int colW = (area - 40) / 7;
    const int knobW = layout.knobWidth (colW);
    const int knobH = knobW + 32;

    for (int i = 0; i < 6; ++i)
    {
        knobs[i]->slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knobs[i]->setBounds (6 + i * colW + (colW - knobW) / 2, layout.top, knobW, knobH);
    }

    // The filter column starts right after the six knob columns, and the divider is drawn 3 px to
    // its left.
    const int fx = 6 * colW + 6;
    layoutOutputFilter (fx, colW, layout.y2, layout.r2, layout.top, knobW);

    outputCaptionArea = layout.outputCaption();
    outputMeter.setBounds (layout.meter (knobH));
    outputMeter.segmentHeight = 5.0f;
    dividerArea = { fx - 3, layout.top, 1, knobH };
}

void ReverbPanel::layoutOutputFilter (int fx, int colW, int y2, int r2, int top, int knobW)
{
    const auto box = StripLayout::box;
    const int bottom = top + knobW + 32;

    filterCaption.setBounds (box (fx - 15, y2 + (r2 - 20) / 2, colW + 70, 20));

    const int sw = measureTextButtonWidth ("STEP") + 16;
    stepButton.setBounds (box (fx + (colW - sw) / 2, top - 3, sw, 20));
    stepButton.toFront (false);

    // The filter knob is square: at most colW - 4 and knobW - 7 on a side, and never under 20 px.
    const int fk = juce::jmax (20, juce::jmin (colW - 4, knobW - 7));
    filterKnob->setBounds (box (fx + (colW - fk) / 2, top + 22 + (knobW - 7 - fk) / 2, fk, fk));
    filterKnob->slider.setBounds (0, 0, fk, fk);

    filterReadout.setBounds (box (fx, bottom - 15, colW, 15));

    const int qx = fx + colW;
    // The 28 px Q knob straddles the filter column's right edge, with its caption above it and its
    // readout at the bottom of the row.
    qKnob->setBounds (qx - 12, bottom - 47, 28, 28);
    qKnob->slider.setBounds (0, 0, 28, 28);
    qCaption.setBounds (qx - 18, bottom - 67, 40, 20);
    qReadout.setBounds (qx - 18, bottom - 15, 40, 15);
}

void ReverbPanel::mouseDown (const juce::MouseEvent& e)
{
    handleStripExpandPress (*this, e.getPosition(), expanded, onExpandToggled);
}

void ReverbPanel::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();

    if (w < 4 || h < 4)
        return;

    // The chrome's send state comes from the switches on every paint.
    drawStripChrome (g, *this, expanded, switches().anySendOn(), juce::Colour (0xffffb41f));

    if (expanded)
    {
        // The meter caption is drawn only when the meter has a usable size.
        if (outputMeter.getWidth() > 4 && outputMeter.getHeight() > 8)
            drawStripMeterCaption (g, outputCaptionArea, juce::Colour (0xcc999999));

        if (dividerArea.getWidth() > 0 && dividerArea.getHeight() > 0)
        {
            const auto d = dividerArea.toFloat();
            // The divider is transparent at both ends and strongest at its middle.
            juce::ColourGradient fade (juce::Colour (0x00f0e6d0), d.getCentreX(), d.getY(),
                                       juce::Colour (0x00f0e6d0), d.getCentreX(), d.getBottom(), false);
            fade.addColour (0.5, juce::Colour (0x4cf0e6d0));
            g.setGradientFill (fade);
            g.fillRect (d);
        }

        // A readout gets its recessed plate only once it has been laid out with a width.
        for (auto* readout : { &filterReadout, &qReadout })
            if (readout->getWidth() > 0)
            {
                const auto bounds = readout->getBounds().toFloat();
                drawRecessedPlate (g, bounds, 0.08f * bounds.getWidth(), 1.5f);
            }

        if (lowButton.getWidth() > 0)
            drawStripInputFilterCaption (g, { lowButton.getX() - 92, lowButton.getY(), 88, lowButton.getHeight() });

        return;
    }

    // The collapsed line's area runs from x = 110 to 30 px short of the right edge, the same
    // rectangle that repaintChanges checks.
    drawCollapsedStrip (g, *this, readStripLevel (getMeterLevel), summaryText(), { 110, 0, w - 140, h });
}

juce::String ReverbPanel::summaryText() const
{
    const auto separator = summarySeparator();
    // The summary shows the engine's raw damping, not the TONE knob's inverted value.
    return "DECAY " + juce::String (summaryPercent (reverb->roomSize.load())) + "%" + separator
         + "DAMP " + juce::String (summaryPercent (reverb->damping.load())) + "%" + separator
         + "WET " + juce::String (summaryPercent (reverb->wetLevel.load())) + "%";
}

void ReverbPanel::timerCallback()
{
    // The send lights and the meter are updated before repaintChanges compares the face with the
    // look it last painted.
    switches().showSends (*reverb);
    feedStripMeter (outputMeter, readStripLevel (getMeterLevel));

    repaintChanges();
}

StripSwitches ReverbPanel::switches()
{
    return { *this, onButton, send1Button, send2Button, lowButton, midButton, highButton };
}

void ReverbPanel::repaintChanges()
{
    // This gathers what the face depends on (expansion, sends, level and the three summary values)
    // so repaintStripChanges can compare it with shownLook.
    const auto now = stripLookNow (expanded, switches().anySendOn(), readStripLevel (getMeterLevel),
                                   reverb->roomSize.load(), reverb->damping.load(), reverb->wetLevel.load());
    repaintStripChanges (*this, now, shownLook, { 110, 0, getWidth() - 140, getHeight() });
}

//==============================================================================
void ReverbPanel::refreshFromEngine()
{
    auto& r = *reverb;
    // A non-finite engine value shows the same default the knob was built with; TONE shows 1 -
    // damping.
    showKnobValue (*decayKnob, finiteOr (r.roomSize.load(), 0.75));
    showKnobValue (*toneKnob, 1.0 - finiteOr (r.damping.load(), 0.3));
    showKnobValue (*mixKnob, finiteOr (r.wetLevel.load(), 0.45));
    showKnobValue (*widthKnob, finiteOr (r.width.load(), 0.9));
    showKnobValue (*boingKnob, finiteOr (r.dispersion.load(), 0.62));
    showKnobValue (*dwellKnob, finiteOr (r.tank.dwell.load(), 0.35));

    // Switches first, then the output filter, and the repaint check comes last so it sees both.
    switches().showEngine (r);
    refreshFilterFromEngine();
    repaintChanges();
}

//==============================================================================
void ReverbPanel::setFilterMode (bool lowPass, bool highPass)
{
    // MORPH is on only when neither pass mode is chosen.
    morphButton.setToggleState (! lowPass && ! highPass, juce::dontSendNotification);
    lowPassButton.setToggleState (lowPass, juce::dontSendNotification);
    highPassButton.setToggleState (highPass, juce::dontSendNotification);
}

ReverbOutputFilterSetting ReverbPanel::filterKnobToSetting (double knobValue) const
{
    ReverbOutputFilterSetting s;
    // A non-finite knob value counts as the centre, 0.
    const double x = std::isfinite (knobValue) ? juce::jlimit (-1.0, 1.0, knobValue) : 0.0;
    const bool smooth = ! filterStepped;

    // `reach`: how far from the open end, 0..1; the eighths of it decide open and the stepped point.
    const auto lowPassAt = [&s, smooth] (double reach)
    {
        // n = 0 leaves the filter off; stepped, n = 1 gives point 7 (8100 Hz) and n = 8 gives
        // point 0 (50 Hz), so more reach lowers a low-pass cutoff.
        const int n = eighths (reach);

        if (n <= 0)
            return;

        s.isOn = true;
        s.cutoffHz = smooth ? ReverbOutputFilterSetting::sweptCutoff (reach, false) : pointHz (8 - n);
    };

    const auto highPassAt = [&s, smooth] (double reach)
    {
        const int n = eighths (reach);
        // High-pass is marked even when the filter stays off, with the cutoff parked at the
        // engine's minimum; stepped, n = 1 gives point 0 and n = 8 gives point 7.
        s.highPass = true;

        if (n <= 0)
        {
            s.cutoffHz = SpringReverb::minCutoff;
            return;
        }

        s.isOn = true;
        s.cutoffHz = smooth ? ReverbOutputFilterSetting::sweptCutoff (reach, true) : pointHz (n - 1);
    };

    // In LP mode the whole travel is low-pass with reach (1 - x) / 2, so x = 1 is open and x = -1
    // is fully on; HP mirrors this. In MORPH, |x| < 0.03 is open, left is low-pass and right is
    // high-pass, each with reach |x|. E.g. MORPH and stepped at x = -0.5 gives reach 0.5, n = 4
    // and "2.2k LP"; smooth, the same x gives about 915 Hz.
    if (lowPassButton.getToggleState())
        lowPassAt (juce::jlimit (0.0, 1.0, (1.0 - x) * 0.5));
    else if (highPassButton.getToggleState())
        highPassAt (juce::jlimit (0.0, 1.0, (x + 1.0) * 0.5));
    else if (std::abs (x) < 0.03)
        return s;
    else if (x < 0.0)
        lowPassAt (-x);
    else
        highPassAt (x);

    return s;
}

juce::String ReverbPanel::formatFilterSetting (double knobValue) const
{
    return filterKnobToSetting (knobValue).text();
}

void ReverbPanel::applyFilterKnob()
{
    const auto s = filterKnobToSetting (filterKnob->slider.getValue());
    auto& r = *reverb;

    if (s.isOn)
    {
        // The new cutoff is in place before the requests that make the audio thread take it up.
        const float cutoff = juce::jlimit (SpringReverb::minCutoff, SpringReverb::maxCutoff, s.cutoffHz);

        // With STEP off a move only sets a new target, so the filter glides there; it starts afresh
        // (a snap and a reset) only when it comes on or changes type. A detent snaps every time.
        // The stored cutoff follows either way for sessions and preset files.
        r.outFiltCutoff.store (cutoff);
        r.outFiltCutoffTarget.store (cutoff);
        r.outFiltStepped.store (filterStepped);

        // exchange stores the new type and returns the old one in a single step, so a type change
        // is detected as it is written.
        const bool typeChanges = r.outFiltHighPass.exchange (s.highPass) != s.highPass;
        // This is read before outFiltEnabled is set true below; reading it after the store would
        // never see the filter coming on.
        const bool comesOn = ! r.outFiltEnabled.load();

        if (filterStepped || typeChanges || comesOn)
            r.outFiltSnap.store (true);

        if (typeChanges || comesOn)
            r.outFiltReset.store (true);

        r.outFiltEnabled.store (true);
    }
    else
    {
        // Turning the filter off leaves the stored cutoff and type as they were.
        r.outFiltEnabled.exchange (false);
    }

    filterKnob->updateValueLabel();
    filterReadout.setText (s.text(), juce::dontSendNotification);
}

void ReverbPanel::updateFilterStep()
{
    const bool lowOrHighPass = lowPassButton.getToggleState() || highPassButton.getToggleState();
    // In LP or HP mode a 0.25 step on -1..1 is one eighth of reach per detent; in MORPH each half
    // spans 0..1 of reach, so it needs 0.125.
    const double interval = stepButton.getToggleState() ? (lowOrHighPass ? 0.25 : 0.125) : 0.0;

    auto& slider = filterKnob->slider;
    const double v = slider.getValue();
    slider.setRange (-1.0, 1.0, interval);
    // The current position is written back under the new range without notification, so
    // applyFilterKnob does not run here.
    slider.setValue (v, juce::dontSendNotification);
}

double ReverbPanel::filterKnobPositionFor (int point, bool highPass) noexcept
{
    const int k = juce::jlimit (0, 7, point);
    // In LP mode point k sits at (k - 4) / 4, and the reach (1 - x) / 2 = (8 - k) / 8 gives n = 8
    // - k and back point k; in HP mode (k + 1) / 4 - 1 gives reach (k + 1) / 8 and n = k + 1,
    // again point k. E.g. HP point 0 is at -0.75.
    return highPass ? (k + 1) / 4.0 - 1.0 : (k - 4) / 4.0;
}

double ReverbPanel::filterKnobPositionForReach (double reach, bool highPass) const noexcept
{
    if (lowPassButton.getToggleState())
        return 1.0 - 2.0 * reach;

    if (highPassButton.getToggleState())
        return 2.0 * reach - 1.0;

    // In MORPH the reach is measured out from the centre, on the side of the filter type.
    return highPass ? reach : -reach;
}

void ReverbPanel::showSweptFilter (float cutoffHz, bool highPass)
{
    // Only the knob and the readout change here; the engine's filter is not written.
    const double reach = ReverbOutputFilterSetting::sweepReach (cutoffHz, highPass);
    filterKnob->slider.setValue (filterKnobPositionForReach (reach, highPass), juce::dontSendNotification);
    filterKnob->updateValueLabel();

    ReverbOutputFilterSetting s;
    s.cutoffHz = cutoffHz;
    s.highPass = highPass;
    s.isOn = true;
    filterReadout.setText (s.text(), juce::dontSendNotification);
}

void ReverbPanel::setFilterStepped (bool stepped)
{
    filterStepped = stepped;
    stepButton.setToggleState (stepped, juce::dontSendNotification);
    // The engine keeps the STEP state along with the strip.
    reverb->outFiltStepped.store (stepped);
    updateFilterStep();
}

void ReverbPanel::stepToggled()
{
    // The knob is re-read under the new mapping, so the same position can give a different cutoff
    // once STEP flips.
    setFilterStepped (stepButton.getToggleState());
    applyFilterKnob();
}

void ReverbPanel::refreshFilterFromEngine()
{
    auto& r = *reverb;

    // The Q shown is clamped to the engine's range, and a non-finite value shows 0.707.
    const double q = juce::jlimit ((double) SpringReverb::minResonance, (double) SpringReverb::maxResonance,
                                   finiteOr (r.outFiltResonance.load(), defaultResonance));
    showKnobValue (*qKnob, q);
    qReadout.setText (juce::String (q, 2), juce::dontSendNotification);

    if (! r.outFiltEnabled.load())
    {
        // A filter that is off always shows MORPH with the knob centred.
        morphMode = true;
        setFilterMode (false, false);
        showKnobValue (*filterKnob, 0.0);
        filterReadout.setText ("OPEN", juce::dontSendNotification);
        return;
    }

    const bool highPass = r.outFiltHighPass.load();
    // A filter that is on shows LP or HP mode, never MORPH, which is the mode the positions from
    // filterKnobPositionFor map back through.
    setFilterMode (! highPass, highPass);
    morphMode = false;

    const float cutoff = r.outFiltCutoff.load();
    const bool inSweep = ReverbOutputFilterSetting::isInSweep (cutoff);

    // With detents, a point goes to its own detent (those positions lie on the detents of every
    // mode), so writing the knob back keeps the filter where it was, refresh after refresh; so does
    // a cutoff beyond the outer points, which takes the nearest one.
    if (filterStepped && (ReverbOutputFilterSetting::isPoint (cutoff) || ! inSweep))
    {
        // A cutoff outside the sweep takes its nearest detent, so 20000 Hz becomes point 7 (8100
        // Hz) once applyFilterKnob writes it.
        const int point = ReverbOutputFilterSetting::nearestPoint (cutoff);
        filterKnob->slider.setValue (filterKnobPositionFor (point, highPass), juce::dontSendNotification);
        applyFilterKnob();
        return;
    }

    // Without detents, or for a cutoff between the points that only the smooth sweep reaches, the
    // strip shows STEP off with the knob where the sweep gives that cutoff and leaves the filter as
    // it is; a cutoff beyond the sweep's span is brought to its nearer end.
    setFilterStepped (false);

    if (inSweep)
    {
        showSweptFilter (cutoff, highPass);
        return;
    }

    // sweepReach clamps a cutoff outside the sweep to the nearer end, and applyFilterKnob writes
    // that end's cutoff to the engine.
    filterKnob->slider.setValue (filterKnobPositionForReach (ReverbOutputFilterSetting::sweepReach (cutoff, highPass), highPass),
                                 juce::dontSendNotification);
    applyFilterKnob();
}

//==============================================================================
void ReverbPanel::quickPresetToEngine (int row)
{
    // A row outside the table changes nothing.
    if (row < 0 || row >= ReverbFactoryPreset::numPresets)
        return;

    const auto& p = ReverbFactoryPreset::table()[(size_t) row];
    auto& r = *reverb;
    r.setRoomSize (p.decay);
    // The preset's tone is stored as damping, 1 - tone.
    r.setDamping (1.0f - p.tone);
    r.wetLevel.store (p.mix);
    r.setWidth (p.width);
    r.setDispersion (p.boing);
    r.tank.dwell.exchange (juce::jlimit (0.0f, 1.0f, p.dwell));
}

void ReverbPanel::quickPresetToKnobs (int row)
{
    if (row < 0 || row >= ReverbFactoryPreset::numPresets)
        return;

    const auto& p = ReverbFactoryPreset::table()[(size_t) row];
    const std::pair<KnobComponent*, float> settings[] { { decayKnob.get(), p.decay }, { toneKnob.get(), p.tone },
                                                        { mixKnob.get(), p.mix }, { widthKnob.get(), p.width },
                                                        { boingKnob.get(), p.boing }, { dwellKnob.get(), p.dwell } };

    for (const auto& [knob, value] : settings)
        showKnobValue (*knob, value);
}

void ReverbPanel::chooseBuiltIn (int row)
{
    if (row < 0 || row >= ReverbFactoryPreset::numPresets)
        return;

    presetIndex = row;
    quickPresetToEngine (row);
    quickPresetToKnobs (row);
    showPresetName (ReverbFactoryPreset::table()[(size_t) row].name);
}

void ReverbPanel::stepPreset (int delta)
{
    const int n = ReverbFactoryPreset::numPresets;
    // The index wraps both ways, and an unset index (-1) counts as 0: from row 0, -1 gives 4; from
    // unset, +1 gives row 1.
    chooseBuiltIn (((juce::jmax (presetIndex, 0) + delta) % n + n) % n);
}

void ReverbPanel::showPresetName (const juce::String& name)
{
    presetName = name;
    presetScreen.setButtonText (PresetFiles::screenText (name));
}

void ReverbPanel::resetToInit()
{
    auto& r = *reverb;
    ReverbPresetFile::TankSettings defaults;
    // The current dwell, clamped and with a non-finite value taken as the default, replaces the
    // default, so applyTank writes it back unchanged and the DWELL knob needs no update.
    defaults.dwell = juce::jlimit (0.0f, 1.0f, (float) finiteOr (r.tank.dwell.load(), defaults.dwell));   // DWELL stays
    ReverbPresetFile::applyTank (r, defaults);

    r.send1.exchange (false);
    r.send2.exchange (false);
    // INIT bands: low off, mid and top on, with setBands after each change.
    r.bandLow.exchange (false);
    r.setBands();
    r.bandMid.exchange (true);
    r.setBands();
    r.bandTop.exchange (true);
    r.setBands();

    showKnobValue (*decayKnob, defaults.room);
    showKnobValue (*toneKnob, 1.0 - defaults.damp);
    showKnobValue (*mixKnob, defaults.wet);
    showKnobValue (*widthKnob, defaults.width);
    showKnobValue (*boingKnob, defaults.dispersion);

    // The band buttons and send lights follow the defaults at once rather than at the next refresh.
    r.enabled.exchange (true);
    switches().showEngine (r);
}

//==============================================================================
void ReverbPanel::showPresetMenu()
{
    PresetMenu::show (PresetFormat::reverb, *this, presetScreen,
                      [this] (const juce::Array<juce::File>& files) { return presetMenu (files); },
                      [this] (int itemId, const juce::Array<juce::File>& files) { handlePresetMenu (itemId, files); });
}

juce::PopupMenu ReverbPanel::presetMenu (const juce::Array<juce::File>& files) const
{
    // presetIndex tells the menu which built-in row is current.
    return PresetMenu::build (PresetFormat::reverb, PresetMenu::namesOf (ReverbFactoryPreset::table()), presetIndex, files);
}

void ReverbPanel::handlePresetMenu (int itemId, const juce::Array<juce::File>& files)
{
    PresetMenu::Handlers handlers;
    handlers.save = saveButton.onClick;
    handlers.load = loadButton.onClick;
    // INIT from the menu also clears the preset name; the INIT button's own action leaves the name
    // as it is.
    handlers.init = [this]
    {
        initButton.onClick();
        showPresetName ({});
    };
    handlers.factory = [this] (int row) { chooseBuiltIn (row); };
    handlers.loadFile = [this] (const juce::File& file) { quickLoadPresetFile (file); };
    PresetMenu::handle (PresetFormat::reverb, itemId, files, handlers);
}

void ReverbPanel::quickLoadPresetFile (const juce::File& file)
{
    // When the file cannot be read as a reverb preset, nothing changes.
    const auto element = PresetFiles::read (file, PresetFormat::reverb);

    if (element == nullptr)
        return;

    // Quick load applies only what readTank returns; bands, sends and the output filter stay as
    // they are.
    const auto t = ReverbPresetFile::readTank (*element);
    ReverbPresetFile::applyTank (*reverb, t);

    showKnobValue (*dwellKnob, t.dwell);
    showKnobValue (*decayKnob, t.room);
    showKnobValue (*boingKnob, t.dispersion);
    showPresetName (PresetFiles::nameOf (file));
    showKnobValue (*toneKnob, 1.0 - t.damp);
    showKnobValue (*mixKnob, t.wet);
    showKnobValue (*widthKnob, t.width);
}

void ReverbPanel::showLoadDialog()
{
    PresetPrompts::launchDialog (fileChooser, PresetFormat::reverb, false, *this,
                                 [this] (const juce::File& file) { readPresetFile (file); });
}

void ReverbPanel::readPresetFile (const juce::File& file)
{
    const auto element = PresetFiles::read (file, PresetFormat::reverb);

    if (element == nullptr)
        return;

    // After the full apply, refreshFromEngine re-reads every control, the output filter included.
    ReverbPresetFile::applyAll (*reverb, *element);
    refreshFromEngine();
    showPresetName (PresetFiles::nameOf (file));
}

void ReverbPanel::showSaveDialog()
{
    PresetPrompts::launchDialog (fileChooser, PresetFormat::reverb, true, *this,
                                 [this] (const juce::File& file) { writePresetFile (file); });
}

void ReverbPanel::writePresetFile (const juce::File& file)
{
    // A file with an empty path writes nothing.
    if (file.getFullPathName().isEmpty())
        return;

    PresetPrompts::save (file, PresetFormat::reverb, *ReverbPresetFile::fromEngine (*reverb));
}
