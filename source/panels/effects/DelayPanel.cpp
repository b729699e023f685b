/*
 * Builds the tape-delay strip: five knobs, a sync switch, tap tempo, enable and band switches, a
 * preset screen and a meter. Each edit is written straight into the shared TapeDelay engine. The
 * TIME knob means two things. In free mode it holds milliseconds for the engine. In sync mode it
 * holds a division id, mirrored in the hidden division box, and applySyncedTime works the engine
 * time out from that id and the shared tempo. A 66 ms timer polls the engine and tempo to refresh
 * the sends, meter, BPM label and collapsed summary. Presets come from the built-in table, from
 * quick-loaded files or from dialogs; each writes the engine first and then shows its values on
 * the knobs.
 */
#include "panels/effects/DelayPanel.h"

#include "dsp/TapeDelay.h"
#include "panels/effects/DelayDivision.h"
#include "panels/effects/DelayFactoryPreset.h"
#include "panels/effects/DelayPresetFile.h"
#include "panels/effects/DelayTimeModeSwitch.h"
#include "panels/effects/StripHelpers.h"
#include "panels/effects/StripLayout.h"
#include "panels/effects/StripSwitches.h"
#include "panels/effects/TapeCharacterContent.h"
#include "processor/TempoState.h"
#include "ui/DrawingHelpers.h"
#include "ui/PresetFiles.h"
#include "ui/PresetMenu.h"
#include "ui/PresetPrompts.h"

#include <cmath>

namespace
{
    const juce::Colour cream (0xffe8dcc8);

    constexpr int defaultDivisionId = 12;   // "1/8 D"
    // This equals the default division at 120 BPM: 3/16 of a 2000 ms whole note is 375 ms.
    constexpr double defaultTimeMs = 375.0;
    // A gap of three seconds or more since the last tap starts a new tap sequence instead of
    // adding an interval.
    constexpr double tapResetMs = 3000.0;
    // Only the latest four intervals are averaged, so the tempo follows a change in tapping within
    // five taps.
    constexpr int maxTapIntervals = 4;

    juce::String millisecondsText (double value)
    {
        // A second or more shows in seconds with two decimals, so 1250 gives "1.25 s". Below that
        // the cast truncates, so 375.6 gives "375 ms".
        if (value >= 1000.0)
            return juce::String (value / 1000.0, 2) + " s";

        return juce::String ((int) value) + " ms";
    }

    juce::String divisionText (double value)
    {
        // In sync mode the knob's value is a division id. A non-finite value falls back to the
        // default id, and forId clamps any other value into the table.
        return DelayDivision::forId (std::isfinite (value) ? (int) value : defaultDivisionId).text;
    }
}

DelayPanel::DelayPanel (TapeDelay* tapeDelay, TempoState* tempoState, bool firstOpen)
    : delay (tapeDelay), tempo (tempoState)
{
    // Both pointers are used unchecked by every handler and by the timer, so they must outlive the
    // panel.
    jassert (delay != nullptr && tempo != nullptr);

    timeKnob = makeKnobComponent ("TIME", 1.0, 1000.0, defaultTimeMs, "ms");
    feedbackKnob = makeKnobComponent ("FEEDBACK", 0.0, 1.15, 0.31);
    wetKnob = makeKnobComponent ("WET", 0.0, 1.0, 1.0);
    toneKnob = makeKnobComponent ("TONE", 0.0, 1.0, 0.0);
    outputKnob = makeKnobComponent ("OUTPUT", 0.0, 1.0, 1.0);

    for (auto* knob : { timeKnob.get(), feedbackKnob.get(), wetKnob.get(), toneKnob.get(), outputKnob.get() })
        addStripKnob (*this, *knob);

    // Puts 500 ms at the centre of the knob's travel, so the lower half covers 1-500 ms and the
    // upper half the rest.
    timeKnob->slider.setSkewFactorFromMidPoint (500.0);
    feedbackKnob->setValueFormatter (KnobComponent::formatPercent);

    modeSwitch = std::make_unique<DelayTimeModeSwitch>();
    addAndMakeVisible (*modeSwitch);
    modeSwitch->onChange = [this] (bool on) { setSyncMode (on); };

    // TIME gets its own handler rather than setKnobAction, because what its value means depends on
    // sync mode.
    timeKnob->slider.onValueChange = [this] { timeKnobChanged(); };
    timeKnob->slider.setTooltip ("Echo time in milliseconds (1-1000 ms). Ignored while SYNC is engaged.");

    setKnobAction (*feedbackKnob, "Echo feedback. Past 100% = safe self-oscillation (sustained tape howl).",
                   [this] (double v) { delay->setFeedback ((float) v); });
    setKnobAction (*wetKnob, "Echo wet level - amount of delayed signal in the output.",
                   [this] (double v) { delay->mix.exchange (juce::jlimit (0.0f, 1.0f, (float) v)); });
    setKnobAction (*toneKnob, "Echo tone - darkens the repeats (high-frequency damping in the feedback path). "
                              "0 = bright, higher = darker.",
                   [this] (double v)
                   {
                       delay->damp.exchange (juce::jlimit (0.0f, 1.0f, (float) v));
                       // The damp value is stored before the filter is updated, so the update sees
                       // the new value.
                       delay->updateDampFilter();
                   });
    setKnobAction (*outputKnob, "Echo output level.",
                   [this] (double v) { delay->output.exchange (juce::jlimit (0.0f, 1.0f, (float) v)); });

    switches().setUp (*delay, "delay_on", "Enable/disable the tape delay effect", "delay");
    onButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffff9800));
    addAndMakeVisible (onButton);

    // A sound restored from a session keeps its echo as it was; only a first sound switches it on.
    if (firstOpen)
        delay->enabled.exchange (true);

    tapeCharacterButton.setTooltip ("Open the Tape Character window (wow, flutter, drive, head response and S+H).");
    tapeCharacterButton.setTriggeredOnMouseDown (true);
    tapeCharacterButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xffaaaaaa));
    tapeCharacterButton.onClick = [this] { showTapeCharacter(); };
    addAndMakeVisible (tapeCharacterButton);

    // The send switches are never shown: they carry the engine's send flags for the status bar.
    addChildComponent (send1Button);
    addChildComponent (send2Button);

    for (auto* band : { &lowButton, &midButton, &highButton })
        addAndMakeVisible (*band);

    tapButton.setComponentID ("delay_tap");
    tapButton.setTooltip ("Tap tempo - tap repeatedly to set the echo time by ear.");
    tapButton.setTriggeredOnMouseDown (true);
    tapButton.onClick = [this] { tapTempo(); };
    addAndMakeVisible (tapButton);

    bpmLabel.setFont (monospacedFont (11.0f, juce::Font::bold));
    bpmLabel.setColour (juce::Label::textColourId, cream);
    bpmLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (bpmLabel);

    // The box's item ids equal the division ids, so the selected id can be handed straight to
    // forId.
    for (int id = 1; id <= DelayDivision::numDivisions; ++id)
        divisionBox.addItem (DelayDivision::forId (id).text, id);

    // Without notification, divisionChanged does not run while the panel is still being built.
    divisionBox.setSelectedId (defaultDivisionId, juce::dontSendNotification);
    divisionBox.onChange = [this] { divisionChanged(); };
    addChildComponent (divisionBox);

    // The preset menu runs these; they never get an area of their own.
    saveButton.onClick = [this] { showSaveDialog(); };
    loadButton.onClick = [this] { showLoadDialog(); };
    initButton.onClick = [this] { resetToInit(); };
    addChildComponent (saveButton);
    addChildComponent (loadButton);
    addChildComponent (initButton);

    addChildComponent (presetScreen);
    addChildComponent (prevPresetButton);
    addChildComponent (nextPresetButton);

    addAndMakeVisible (outputMeter);

    // About fifteen ticks a second; each tick polls the engine and tempo and repaints only what
    // changed.
    startTimer (66);
}

DelayPanel::~DelayPanel()
{
    // The timer stops before the call-out closes, so no tick runs on a panel that is being
    // destroyed.
    stopTimer();
    closeTapeCharacter();
}

//==============================================================================
StripSwitches DelayPanel::switches()
{
    // Builds a fresh bundle of references to the switch buttons on every call; it owns none of
    // them.
    return { *this, onButton, send1Button, send2Button, lowButton, midButton, highButton };
}

void DelayPanel::repaintChanges()
{
    // Takes a snapshot of what the strip shows, and repaintStripChanges compares it with
    // shownLook. Only a visible difference repaints, and only the area from x = 110 up to 70 px
    // short of the right edge.
    const auto now = stripLookNow (expanded, switches().anySendOn(), readStripLevel (getMeterLevel),
                                   delay->delayMs.load(), delay->feedback.load(), delay->mix.load());
    repaintStripChanges (*this, now, shownLook, { 110, 0, getWidth() - 180, getHeight() });
}

void DelayPanel::resized()
{
    const int w = getWidth(), h = getHeight();

    // Too small to lay out. The controls keep their previous bounds until a usable size arrives.
    if (w < 20 || h < 20)
        return;

    // The preset screen and its arrows are set up on every layout pass.
    setUpPresetControls (presetScreen, prevPresetButton, nextPresetButton, "Save, load or reset delay presets",
                         [this] { showPresetMenu(); }, [this] (int delta) { stepFactoryPreset (delta); });

    const StripLayout layout (w, h, 70, 4);
    onButton.setBounds (layout.on);

    KnobComponent* knobs[] { timeKnob.get(), feedbackKnob.get(), wetKnob.get(), toneKnob.get(), outputKnob.get() };
    juce::Component* neverShown[] { &send1Button, &send2Button, &divisionBox, &saveButton, &loadButton, &initButton };
    juce::Component* expandedOnly[] { &presetScreen, &prevPresetButton, &nextPresetButton, &tapButton, &bpmLabel,
                                      &lowButton, &midButton, &highButton, &tapeCharacterButton, modeSwitch.get(),
                                      &outputMeter, knobs[0], knobs[1], knobs[2], knobs[3], knobs[4] };

    // Hidden helpers get empty bounds on every pass, whatever the strip's state.
    for (auto* c : neverShown)
        c->setBounds ({});

    // When collapsed, every expanded control is shrunk to nothing. The caption area is cleared so
    // paint draws no meter caption.
    if (! expanded)
    {
        for (auto* c : expandedOnly)
            c->setBounds ({});

        outputCaptionArea = {};
        return;
    }

    presetScreen.setBounds (layout.presetScreen);
    prevPresetButton.setBounds (layout.previous);
    nextPresetButton.setBounds (layout.next);

    const int y2 = layout.y2, r2 = layout.r2;
    const auto rowBox = StripLayout::box;

    tapButton.setBounds (rowBox (12, y2 + 1, 34, r2 - 2));
    bpmLabel.setBounds (rowBox (52, y2, 56, r2));

    // Centres the band buttons near the middle of the strip, but never lets them start left of 110
    // + 86. At w = 600, bx = 294 - 112 = 182, so the buttons start at 268, 308 and 348.
    const int bx = juce::jmax (110, (w - 12) / 2 - 112);
    lowButton.setBounds (rowBox (bx + 86, y2 + 1, 38, r2 - 2));
    midButton.setBounds (rowBox (bx + 126, y2 + 1, 38, r2 - 2));
    highButton.setBounds (rowBox (bx + 166, y2 + 1, 38, r2 - 2));

    const int tx = highButton.getRight() + 12;
    // The button is 120 wide unless that would come within 10 px of the right edge; then it
    // shrinks to fit, down to 80. At tx = 500 and w = 600, the width becomes 90.
    const int tw = tx + 120 > w - 10 ? juce::jmax (80, w - 10 - tx) : 120;
    tapeCharacterButton.setBounds (rowBox (tx, y2 + 1, tw, r2 - 2));

    const int area = layout.area;
    const int colW = area / 5;
    const int knobW = layout.knobWidth (colW);
    const int knobH = knobW + 32;
    // Knobs are spaced knobW + 48 apart when five of those fit; otherwise they take an even fifth
    // of the area each.
    const int step = 5 * (knobW + 48) > area ? colW : knobW + 48;
    const int total = 5 * step;

    outputCaptionArea = layout.outputCaption();
    outputMeter.setBounds (layout.meter (knobH));
    outputMeter.segmentHeight = 5.0f;

    for (int i = 0; i < 5; ++i)
    {
        auto* knob = knobs[i];
        knob->slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        // Each knob is centred in its step, and the whole row is centred in the area, offset 22 px
        // from the left.
        knob->setBounds (22 + (step - knobW) / 2 + (area - total) / 2 + i * step, layout.top, knobW, knobH);
    }

    // The switch is as tall as the knobs, but never shorter than 62 or taller than 86.
    modeSwitch->setBounds (32, layout.top, 29, juce::jmin (86, juce::jmax (62, knobH)));
}

void DelayPanel::mouseDown (const juce::MouseEvent& e)
{
    handleStripExpandPress (*this, e.getPosition(), expanded, onExpandToggled);
}

void DelayPanel::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();

    if (w < 8 || h < 8)
        return;

    drawStripChrome (g, *this, expanded, switches().anySendOn(), juce::Colour (0xffefa403));

    if (expanded)
    {
        // The caption is drawn only when the meter has a real size, so there is no caption during
        // an unfinished layout.
        if (outputMeter.getWidth() > 4 && outputMeter.getHeight() > 8)
            drawStripMeterCaption (g, outputCaptionArea, juce::Colour (0xccaaaaaa));

        if (lowButton.getWidth() > 0)
            drawStripInputFilterCaption (g, { lowButton.getX() - 86, lowButton.getY(), 80, lowButton.getHeight() });

        return;
    }

    // When collapsed, a one-line summary replaces the knobs, drawn in the same middle area that
    // repaintChanges watches.
    drawCollapsedStrip (g, *this, readStripLevel (getMeterLevel), summaryText(), { 110, 0, w - 180, h });
}

juce::String DelayPanel::summaryText() const
{
    const auto separator = summarySeparator();
    return "TIME " + juce::String (summaryNumber (delay->delayMs.load())) + "ms" + separator
         + "FB " + juce::String (summaryPercent (delay->feedback.load())) + "%" + separator
         + "WET " + juce::String (summaryPercent (delay->mix.load())) + "%";
}

void DelayPanel::timerCallback()
{
    // The send switches are refreshed from the engine each tick, because their flags can change
    // outside this panel.
    switches().showSends (*delay);
    feedStripMeter (outputMeter, readStripLevel (getMeterLevel));

    const auto text = tempoText();

    // Only a change in the shown text re-derives the synced time. Tempo moves smaller than the
    // label's 0.1 BPM step therefore leave the echo time as it is until a larger change arrives.
    if (text != bpmLabel.getText())
    {
        bpmLabel.setText (text, juce::dontSendNotification);

        if (syncOn && tempo->bpm.load() > 0.0)
            applySyncedTime();
    }

    repaintChanges();
}

//==============================================================================
void DelayPanel::refreshFromEngine()
{
    // The fallbacks for non-finite engine values match the constructor's knob defaults.
    showTimeKnob();
    showKnobValue (*feedbackKnob, finiteOr (delay->feedback.load(), 0.31));
    showKnobValue (*wetKnob, finiteOr (delay->mix.load(), 1.0));
    showKnobValue (*toneKnob, finiteOr (delay->damp.load(), 0.0));
    showKnobValue (*outputKnob, finiteOr (delay->output.load(), 1.0));

    switches().showEngine (*delay);
    repaintChanges();
}

//==============================================================================
juce::String DelayPanel::tempoText() const
{
    const double bpm = tempo->bpm.load();

    // A zero, negative or non-finite tempo shows as "-- BPM"; 120 shows as "120.0 BPM".
    if (bpm > 0.0 && std::isfinite (bpm))
        return juce::String (bpm, 1) + " BPM";

    return "-- BPM";
}

void DelayPanel::refreshTempoLabel()
{
    bpmLabel.setText (tempoText(), juce::dontSendNotification);

    if (syncOn && tempo->bpm.load() > 0.0)
        applySyncedTime();
}

void DelayPanel::tapTempo()
{
    tapTempo (juce::Time::getMillisecondCounterHiRes());
}

void DelayPanel::tapTempo (double nowMs)
{
    if (! std::isfinite (nowMs))
        return;

    auto& t = *tempo;
    // A lastTapMs of zero or less counts as no earlier tap, so the first tap only starts the
    // sequence.
    const double interval = nowMs - t.lastTapMs;

    // Taps at 1000, 1500 and 2000 ms give two intervals of 500 ms, an average of 500 and a tempo
    // of 120 BPM.
    if (t.lastTapMs > 0.0 && interval < tapResetMs)
    {
        // Two taps inside one tick of the clock say nothing about a tempo (and would divide by zero).
        if (interval <= 0.0)
            return;

        t.tapIntervals.add (interval);

        // Drops the oldest interval, so at most four are averaged.
        if (t.tapIntervals.size() > maxTapIntervals)
            t.tapIntervals.remove (0);

        double sum = 0.0;

        for (auto v : t.tapIntervals)
            sum += v;

        t.bpm.exchange (60000.0 / (sum / (double) t.tapIntervals.size()));
    }
    else
    {
        // A first tap, or one after a long pause, forgets the old intervals. The tempo keeps its
        // value until the next tap sets a new one.
        t.tapIntervals.clear();
    }

    t.lastTapMs = nowMs;
    bpmLabel.setText (tempoText(), juce::dontSendNotification);

    // In sync mode each tap moves the echo time at once, without waiting for the timer to notice
    // the label change.
    if (syncOn)
        applySyncedTime();
}

void DelayPanel::setSyncMode (bool on)
{
    // The switch's look is set here too, because a call from elsewhere does not pass through the
    // switch's own click.
    syncOn = on;
    modeSwitch->isSync = on;
    modeSwitch->repaint();

    auto& slider = timeKnob->slider;

    if (! on)
    {
        // The range first: the mid-point skew is worked out from the range the slider has.
        slider.setRange (1.0, 1000.0, 0.0);
        slider.setSkewFactorFromMidPoint (500.0);
        timeKnob->formatter = millisecondsText;
        timeKnob->textParser = nullptr;
        slider.setDoubleClickReturnValue (true, defaultTimeMs, juce::ModifierKeys::altModifier);
        // Leaving sync shows the time the engine has now, which is the last synced time rather
        // than the knob's old milliseconds.
        slider.setValue (finiteOr (delay->delayMs.load(), 375.0), juce::dontSendNotification);
        timeKnob->updateValueLabel();
        return;
    }

    // An empty or invalid selection in the box falls back to the default division.
    int id = divisionBox.getSelectedId();

    if (id < 1 || id > DelayDivision::numDivisions)
        id = defaultDivisionId;

    // The id is set before the range shrinks to 1..19. If it were not, the range change would
    // clamp a millisecond value such as 375 to the top id. The id is set again once the one-step
    // range is in place.
    slider.setSkewFactor (1.0);
    slider.setValue (id, juce::dontSendNotification);
    slider.setRange (1.0, (double) DelayDivision::numDivisions, 1.0);
    timeKnob->formatter = divisionText;
    // Typed names such as "1/8 d" become ids. Any other text, plain numbers included, is refused.
    timeKnob->textParser = [] (const juce::String& text) -> std::optional<double>
    {
        if (const auto division = DelayDivision::idForText (text))
            return (double) *division;

        return std::nullopt;
    };
    slider.setDoubleClickReturnValue (true, defaultDivisionId, juce::ModifierKeys::altModifier);
    slider.setValue (id, juce::dontSendNotification);

    // Writes the fallback id back, so the box and the knob agree.
    if (id != divisionBox.getSelectedId())
        divisionBox.setSelectedId (id, juce::dontSendNotification);

    timeKnob->updateValueLabel();
    // Entering sync moves the engine to the division's time at once when a tempo is known.
    applySyncedTime();
}

void DelayPanel::timeKnobChanged()
{
    const double value = timeKnob->slider.getValue();

    if (syncOn)
    {
        // The one-step range keeps the value whole; the clamp also guards the cast against a stray
        // out-of-range value.
        const int id = (int) juce::jlimit (1.0, (double) DelayDivision::numDivisions, value);

        if (id != divisionBox.getSelectedId())
            divisionBox.setSelectedId (id, juce::dontSendNotification);

        applySyncedTime();
    }
    else
    {
        // Free mode clamps to the engine's own limits and recomputes the delay in samples after
        // storing the time.
        delay->delayMs.exchange (juce::jlimit (TapeDelay::minDelayMs, TapeDelay::maxDelayMs, (float) value));
        delay->updateDelaySamples();
    }

    timeKnob->updateValueLabel();
}

void DelayPanel::divisionChanged()
{
    // Outside sync mode the box's choice only waits; setSyncMode reads it when sync is turned on.
    if (! syncOn)
        return;

    timeKnob->slider.setValue (divisionBox.getSelectedId(), juce::dontSendNotification);
    timeKnob->updateValueLabel();
    applySyncedTime();
}

void DelayPanel::applySyncedTime()
{
    const int id = juce::jlimit (1, DelayDivision::numDivisions, divisionBox.getSelectedId());
    const double bpm = tempo->bpm.load();

    // With no usable tempo, the engine keeps whatever time it had.
    if (! (bpm > 0.0) || ! std::isfinite (bpm))
        return;

    // Long divisions are capped at 1000 ms. At 60 BPM, 1/1 D would be 1000 * 4 * 1.5 = 6000 ms,
    // but the engine gets 1000.
    const double ms = juce::jlimit (1.0, 1000.0, DelayDivision::forId (id).millisecondsAt (bpm));
    delay->delayMs.exchange ((float) ms);
    delay->updateDelaySamples();

    timeKnob->slider.setValue (divisionBox.getSelectedId(), juce::dontSendNotification);
    timeKnob->updateValueLabel();
    // The label is refreshed here because tapping and tempo polling both end up here.
    bpmLabel.setText (tempoText(), juce::dontSendNotification);
}

//==============================================================================
void DelayPanel::showPresetMenu()
{
    PresetMenu::show (PresetFormat::delay, *this, presetScreen,
                      [this] (const juce::Array<juce::File>& files) { return presetMenu (files); },
                      [this] (int itemId, const juce::Array<juce::File>& files) { handlePresetMenu (itemId, files); });
}

juce::PopupMenu DelayPanel::presetMenu (const juce::Array<juce::File>& files) const
{
    return PresetMenu::build (PresetFormat::delay, PresetMenu::namesOf (DelayFactoryPreset::table()), -1, files);
}

void DelayPanel::handlePresetMenu (int itemId, const juce::Array<juce::File>& files)
{
    PresetMenu::Handlers handlers;
    // The menu's save, load and init items reuse the hidden buttons' handlers.
    handlers.save = saveButton.onClick;
    handlers.load = loadButton.onClick;
    handlers.init = initButton.onClick;
    handlers.factory = [this] (int row) { applyFactoryPreset (row); };
    handlers.loadFile = [this] (const juce::File& file) { quickLoadPresetFile (file); };
    PresetMenu::handle (PresetFormat::delay, itemId, files, handlers);
}

void DelayPanel::showPresetName (const juce::String& name)
{
    presetName = name;
    presetScreen.setButtonText (PresetFiles::screenText (name));
}

void DelayPanel::showMainKnobs (float feedback, float mix, float damp, float output)
{
    showKnobValue (*feedbackKnob, feedback);
    showKnobValue (*wetKnob, mix);
    showKnobValue (*toneKnob, damp);
    showKnobValue (*outputKnob, output);
}

void DelayPanel::showTimeKnob()
{
    // In sync mode the TIME knob stands for the division, which the engine does not store.
    if (syncOn)
        showKnobValue (*timeKnob, juce::jlimit (1, DelayDivision::numDivisions, divisionBox.getSelectedId()));
    else
        showKnobValue (*timeKnob, finiteOr (delay->delayMs.load(), 375.0));
}

void DelayPanel::showLoadedTime (float delayMs, int division)
{
    // The box would not report a division that is already selected, so the synced time is applied
    // here rather than through it: in sync mode a loaded preset always ends on its division.
    divisionBox.setSelectedId (division, juce::dontSendNotification);

    if (syncOn)
    {
        showTimeKnob();
        applySyncedTime();
    }
    else
    {
        showKnobValue (*timeKnob, delayMs);
    }
}

void DelayPanel::applyFactoryPreset (int row)
{
    // Rows outside the table are ignored, leaving the engine and the screen unchanged.
    if (row < 0 || row >= DelayFactoryPreset::numPresets)
        return;

    const auto& p = DelayFactoryPreset::table()[(size_t) row];
    DelayPresetFile::MainSettings settings;
    settings.delayMs = p.delayMs;
    settings.feedback = p.feedback;
    settings.mix = p.mix;
    settings.damp = p.damp;
    settings.output = p.output;
    DelayPresetFile::applyMain (*delay, settings);

    // In sync mode the row keeps the selected division: the echo stays on the time TIME names.
    if (syncOn)
        applySyncedTime();

    showTimeKnob();
    showMainKnobs (p.feedback, p.mix, p.damp, p.output);

    // Remembered so the arrows step on from this row.
    presetIndex = row;
    showPresetName (p.name);
}

void DelayPanel::stepFactoryPreset (int delta)
{
    const int n = DelayFactoryPreset::numPresets;
    // The modulo wraps both ways. With no factory preset chosen (index -1, treated as 0), a step
    // of -1 gives ((0 - 1) % 12 + 12) % 12 = 11.
    applyFactoryPreset (((juce::jmax (presetIndex, 0) + delta) % n + n) % n);
}

void DelayPanel::resetToInit()
{
    delay->resetToDefaults();
    // Clears the name, so the screen no longer names a preset the engine has left.
    showPresetName ({});

    // The default division is restored without notification; the sync branch below applies it when
    // needed.
    divisionBox.setSelectedId (defaultDivisionId, juce::dontSendNotification);

    if (syncOn)
        applySyncedTime();

    showTimeKnob();
    // These are the same defaults the constructor gives the knobs.
    showMainKnobs (0.31f, 1.0f, 0.0f, 1.0f);

    // The band buttons follow the defaults at once rather than at the next refresh.
    delay->enabled.exchange (true);
    switches().showEngine (*delay);
}

void DelayPanel::quickLoadPresetFile (const juce::File& file)
{
    const auto element = PresetFiles::read (file, PresetFormat::delay);

    // An unreadable file, or one of another format, changes nothing.
    if (element == nullptr)
        return;

    // A quick load takes only the main settings and shows them directly, unlike a dialog load,
    // which applies everything and then re-reads the engine.
    const auto settings = DelayPresetFile::readMain (*element);
    DelayPresetFile::applyMain (*delay, settings);
    showLoadedTime (settings.delayMs, settings.division);
    showPresetName (PresetFiles::nameOf (file));
    showMainKnobs (settings.feedback, settings.mix, settings.damp, settings.output);
}

void DelayPanel::showLoadDialog()
{
    PresetPrompts::launchDialog (fileChooser, PresetFormat::delay, false, *this,
                                 [this] (const juce::File& file) { readPresetFile (file); });
}

void DelayPanel::readPresetFile (const juce::File& file)
{
    const auto element = PresetFiles::read (file, PresetFormat::delay);

    if (element == nullptr)
        return;

    const auto settings = DelayPresetFile::applyAll (*delay, *element);
    showLoadedTime (settings.delayMs, settings.division);
    // Runs after showLoadedTime, so in sync mode the TIME knob shows the file's division that
    // showLoadedTime selected.
    refreshFromEngine();
    showPresetName (PresetFiles::nameOf (file));
}

void DelayPanel::showSaveDialog()
{
    PresetPrompts::launchDialog (fileChooser, PresetFormat::delay, true, *this,
                                 [this] (const juce::File& file) { writePresetFile (file); });
}

void DelayPanel::writePresetFile (const juce::File& file)
{
    // An empty path writes nothing.
    if (file.getFullPathName().isEmpty())
        return;

    // The selected division is saved with the engine values, because the engine does not store it.
    const auto element = DelayPresetFile::fromEngine (*delay, divisionBox.getSelectedId());
    PresetPrompts::save (file, PresetFormat::delay, *element);
}

//==============================================================================
void DelayPanel::showTapeCharacter()
{
    // The call-out is a window of its own on the desktop; without a screen there is nowhere to show it.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return;

    // Only one call-out exists at a time; opening again replaces the old one.
    closeTapeCharacter();

    auto content = std::make_unique<TapeCharacterContent> (*delay);
    // The content is handed to the box. Only a pointer to the box is kept, so that
    // closeTapeCharacter can find it while it is open.
    tapeCharacterBox = &juce::CallOutBox::launchAsynchronously (std::move (content),
                                                                tapeCharacterButton.getScreenBounds(), nullptr);
}

void DelayPanel::closeTapeCharacter()
{
    // Ending its modal state hands the box and its content to the framework to delete; hiding it
    // takes it off the screen at once.
    if (auto* box = tapeCharacterBox.getComponent())
    {
        box->exitModalState (0);
        box->setVisible (false);
    }

    // The pointer is cleared even when no box was open, leaving nothing behind for the next open.
    tapeCharacterBox = nullptr;
}
