#include "panels/effects/DelayPanel.h"

#include "dsp/TapeDelay.h"
#include "panels/effects/DelayDivision.h"
#include "panels/effects/DelayTimeModeSwitch.h"
#include "panels/effects/StripHelpers.h"
#include "panels/effects/StripLayout.h"
#include "processor/TempoState.h"
#include "ui/DrawingHelpers.h"
#include "ui/PresetScreen.h"

#include <cmath>

namespace
{
    const juce::Colour cream (0xffe8dcc8);
    const juce::Colour knobThumb (0xff74cc3e);

    constexpr int defaultDivisionId = 12;   // "1/8 D"
    constexpr double tapResetMs = 3000.0;
    constexpr int maxTapIntervals = 4;

    juce::String millisecondsText (double value)
    {
        if (value >= 1000.0)
            return juce::String (value / 1000.0, 2) + " s";

        return juce::String ((int) value) + " ms";
    }

    juce::String divisionText (double value)
    {
        return DelayDivision::forId (std::isfinite (value) ? (int) value : defaultDivisionId).text;
    }
}

DelayPanel::DelayPanel (TapeDelay* tapeDelay, TempoState* tempoState, bool firstOpen)
    : delay (tapeDelay), tempo (tempoState)
{
    jassert (delay != nullptr && tempo != nullptr);

    timeKnob = makeKnobComponent ("TIME", 1.0, 1000.0, 375.0, "ms");
    feedbackKnob = makeKnobComponent ("FEEDBACK", 0.0, 1.15, 0.31);
    wetKnob = makeKnobComponent ("WET", 0.0, 1.0, 1.0);
    toneKnob = makeKnobComponent ("TONE", 0.0, 1.0, 0.0);
    outputKnob = makeKnobComponent ("OUTPUT", 0.0, 1.0, 1.0);

    for (auto* knob : { timeKnob.get(), feedbackKnob.get(), wetKnob.get(), toneKnob.get(), outputKnob.get() })
    {
        knob->titleOnTop = true;
        knob->resized();
        knob->setDotsStyle (knobThumb);
        addAndMakeVisible (*knob);
    }

    timeKnob->slider.setSkewFactorFromMidPoint (500.0);
    feedbackKnob->setValueFormatter ([] (double v) { return juce::String ((int) (v * 100.0)) + "%"; });

    modeSwitch = std::make_unique<DelayTimeModeSwitch>();
    addAndMakeVisible (*modeSwitch);
    modeSwitch->onChange = [this] (bool on) { setSyncMode (on); };

    timeKnob->slider.onValueChange = [this] { timeKnobChanged(); };
    timeKnob->slider.setTooltip ("Echo time in milliseconds (1-1000 ms). Ignored while SYNC is engaged.");

    feedbackKnob->slider.onValueChange = [this]
    {
        delay->setFeedback ((float) feedbackKnob->slider.getValue());
        feedbackKnob->updateValueLabel();
    };
    feedbackKnob->slider.setTooltip ("Echo feedback. Past 100% = safe self-oscillation (sustained tape howl).");

    wetKnob->slider.onValueChange = [this]
    {
        delay->mix.exchange (juce::jlimit (0.0f, 1.0f, (float) wetKnob->slider.getValue()));
        wetKnob->updateValueLabel();
    };
    wetKnob->slider.setTooltip ("Echo wet level - amount of delayed signal in the output.");

    toneKnob->slider.onValueChange = [this]
    {
        delay->damp.exchange (juce::jlimit (0.0f, 1.0f, (float) toneKnob->slider.getValue()));
        delay->updateDampFilter();
        toneKnob->updateValueLabel();
    };
    toneKnob->slider.setTooltip ("Echo tone - darkens the repeats (high-frequency damping in the feedback path). "
                                 "0 = bright, higher = darker.");

    outputKnob->slider.onValueChange = [this]
    {
        delay->output.exchange (juce::jlimit (0.0f, 1.0f, (float) outputKnob->slider.getValue()));
        outputKnob->updateValueLabel();
    };
    outputKnob->slider.setTooltip ("Echo output level.");

    onButton.setComponentID ("delay_on");
    onButton.setTooltip ("Enable/disable the tape delay effect");
    onButton.setClickingTogglesState (true);
    onButton.setTriggeredOnMouseDown (true);
    onButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffff9800));
    onButton.setToggleState (true, juce::dontSendNotification);
    onButton.onClick = [this]
    {
        const bool on = onButton.getToggleState();
        delay->enabled.exchange (on);
        showEnabled (on);
    };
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

    struct Band { juce::TextButton& button; std::atomic<bool>& flag; const char* tooltip; bool on; };
    for (const auto& band : { Band { lowButton, delay->bandLow, "Send the LOW crossover band into the delay.", false },
                              Band { midButton, delay->bandMid, "Send the MID crossover band into the delay.", true },
                              Band { highButton, delay->bandTop, "Send the HIGH crossover band into the delay.", true } })
    {
        auto& button = band.button;
        auto& flag = band.flag;
        button.setTooltip (band.tooltip);
        button.setClickingTogglesState (true);
        button.setTriggeredOnMouseDown (true);
        button.setToggleState (band.on, juce::dontSendNotification);
        button.onClick = [this, &button, &flag]
        {
            flag.exchange (button.getToggleState());
            delay->setBands();
        };
        addAndMakeVisible (button);
    }

    tapButton.setComponentID ("delay_tap");
    tapButton.setTooltip ("Tap tempo - tap repeatedly to set the echo time by ear.");
    tapButton.setTriggeredOnMouseDown (true);
    tapButton.onClick = [this] { tapTempo(); };
    addAndMakeVisible (tapButton);

    bpmLabel.setFont (monospacedFont (11.0f, juce::Font::bold));
    bpmLabel.setColour (juce::Label::textColourId, cream);
    bpmLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (bpmLabel);

    for (int id = 1; id <= DelayDivision::numDivisions; ++id)
        divisionBox.addItem (DelayDivision::forId (id).text, id);

    divisionBox.setSelectedId (defaultDivisionId, juce::dontSendNotification);
    divisionBox.onChange = [this] { divisionChanged(); };
    addChildComponent (divisionBox);

    // The preset menu runs these; they never get an area of their own.
    addChildComponent (saveButton);
    addChildComponent (loadButton);
    addChildComponent (initButton);

    addChildComponent (presetScreen);
    addChildComponent (prevPresetButton);
    addChildComponent (nextPresetButton);

    addAndMakeVisible (outputMeter);

    startTimer (66);
}

DelayPanel::~DelayPanel()
{
    stopTimer();
}

//==============================================================================
void DelayPanel::configurePresetControls()
{
    presetScreen.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff020604));
    presetScreen.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff33dd77));
    presetScreen.setComponentID ("preset_screen");
    presetScreen.setTooltip ("Save, load or reset delay presets");
    presetScreen.setTriggeredOnMouseDown (true);
    presetScreen.onClick = [this] { showPresetMenu(); };
    presetScreen.setVisible (true);

    for (auto* arrow : { &prevPresetButton, &nextPresetButton })
    {
        arrow->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff0f0b05));
        arrow->setColour (juce::TextButton::textColourOffId, cream);
        arrow->setVisible (true);
    }

    prevPresetButton.setTooltip ("Previous preset");
    nextPresetButton.setTooltip ("Next preset");
    prevPresetButton.onClick = [this] { stepFactoryPreset (-1); };
    nextPresetButton.onClick = [this] { stepFactoryPreset (1); };
}

void DelayPanel::resized()
{
    const int w = getWidth(), h = getHeight();

    if (w < 20 || h < 20)
        return;

    configurePresetControls();

    const StripLayout layout (w, h, 70, 4);
    onButton.setBounds (layout.on);

    KnobComponent* knobs[] { timeKnob.get(), feedbackKnob.get(), wetKnob.get(), toneKnob.get(), outputKnob.get() };
    juce::Component* neverShown[] { &send1Button, &send2Button, &divisionBox, &saveButton, &loadButton, &initButton };
    juce::Component* expandedOnly[] { &presetScreen, &prevPresetButton, &nextPresetButton, &tapButton, &bpmLabel,
                                      &lowButton, &midButton, &highButton, &tapeCharacterButton, modeSwitch.get(),
                                      &outputMeter, knobs[0], knobs[1], knobs[2], knobs[3], knobs[4] };

    for (auto* c : neverShown)
        c->setBounds ({});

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

    const int bx = juce::jmax (110, (w - 12) / 2 - 112);
    lowButton.setBounds (rowBox (bx + 86, y2 + 1, 38, r2 - 2));
    midButton.setBounds (rowBox (bx + 126, y2 + 1, 38, r2 - 2));
    highButton.setBounds (rowBox (bx + 166, y2 + 1, 38, r2 - 2));

    const int tx = highButton.getRight() + 12;
    const int tw = tx + 120 > w - 10 ? juce::jmax (80, w - 10 - tx) : 120;
    tapeCharacterButton.setBounds (rowBox (tx, y2 + 1, tw, r2 - 2));

    const int area = layout.area;
    const int colW = area / 5;
    const int knobW = layout.knobWidth (colW);
    const int knobH = knobW + 32;
    const int step = 5 * (knobW + 48) > area ? colW : knobW + 48;
    const int total = 5 * step;

    outputCaptionArea = layout.outputCaption();
    outputMeter.setBounds (layout.meter (knobH));
    outputMeter.segmentHeight = 5.0f;

    for (int i = 0; i < 5; ++i)
    {
        auto* knob = knobs[i];
        knob->slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob->setBounds (22 + (step - knobW) / 2 + (area - total) / 2 + i * step, layout.top, knobW, knobH);
    }

    modeSwitch->setBounds (32, layout.top, 29, juce::jmin (86, juce::jmax (62, knobH)));
}

void DelayPanel::mouseDown (const juce::MouseEvent& e)
{
    if (! StripLayout::isInExpandZone (e.getPosition(), getWidth(), getHeight(), expanded))
        return;

    expanded = ! expanded;

    if (onExpandToggled)
        onExpandToggled();

    resized();
    repaint();
}

void DelayPanel::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();

    if (w < 8 || h < 8)
        return;

    PresetScreenInfo info;
    info.expanded = expanded;
    info.active = send1Button.getToggleState() || send2Button.getToggleState();
    info.colour = juce::Colour (0xffefa403);
    info.showBar = true;
    drawPresetScreen (g, *this, info);
    drawCollapseToggle (g, *this, info);

    if (expanded)
    {
        if (outputMeter.getWidth() > 4 && outputMeter.getHeight() > 8)
            drawStripMeterCaption (g, outputCaptionArea, juce::Colour (0xccaaaaaa));

        if (lowButton.getWidth() > 0)
            drawStripInputFilterCaption (g, { lowButton.getX() - 86, lowButton.getY(), 80, lowButton.getHeight() });

        return;
    }

    drawStripLevelBar (g, w, h, stripLevelSegments (readStripLevel (getMeterLevel)),
                       juce::Time::getMillisecondCounterHiRes());

    const auto separator = summarySeparator();
    const auto summary = "TIME " + juce::String (summaryNumber (delay->delayMs.load())) + "ms" + separator
                       + "FB " + juce::String (summaryNumber (delay->feedback.load() * 100.0f)) + "%" + separator
                       + "WET " + juce::String (summaryNumber (delay->mix.load() * 100.0f)) + "%";
    drawStripSummary (g, summary, { 110, 0, w - 180, h });
}

void DelayPanel::timerCallback()
{
    send1Button.setToggleState (delay->send1.load(), juce::dontSendNotification);
    send2Button.setToggleState (delay->send2.load(), juce::dontSendNotification);

    const float level = readStripLevel (getMeterLevel);
    outputMeter.levelLeft.exchange (level);
    outputMeter.levelRight.exchange (level);

    const auto text = tempoText();

    if (text != bpmLabel.getText())
    {
        bpmLabel.setText (text, juce::dontSendNotification);

        if (syncOn && tempo->bpm.load() > 0.0)
            applySyncedTime();
    }

    repaint();
}

void DelayPanel::showEnabled (bool on)
{
    setAlpha (on ? 1.0f : 0.4f);
}

//==============================================================================
void DelayPanel::refreshFromEngine()
{
    const auto setKnob = [] (KnobComponent& knob, double value)
    {
        knob.slider.setValue (value, juce::dontSendNotification);
        knob.updateValueLabel();
    };

    // In sync mode the TIME knob stands for the division, which the engine does not store.
    if (syncOn)
        setKnob (*timeKnob, juce::jlimit (1, DelayDivision::numDivisions, divisionBox.getSelectedId()));
    else
        setKnob (*timeKnob, finiteOr (delay->delayMs.load(), 375.0));

    setKnob (*feedbackKnob, finiteOr (delay->feedback.load(), 0.31));
    setKnob (*wetKnob, finiteOr (delay->mix.load(), 1.0));
    setKnob (*toneKnob, finiteOr (delay->damp.load(), 0.0));
    setKnob (*outputKnob, finiteOr (delay->output.load(), 1.0));

    send1Button.setToggleState (delay->send1.load(), juce::dontSendNotification);
    send2Button.setToggleState (delay->send2.load(), juce::dontSendNotification);
    lowButton.setToggleState (delay->bandLow.load(), juce::dontSendNotification);
    midButton.setToggleState (delay->bandMid.load(), juce::dontSendNotification);
    highButton.setToggleState (delay->bandTop.load(), juce::dontSendNotification);

    const bool on = delay->enabled.load();
    onButton.setToggleState (on, juce::dontSendNotification);
    showEnabled (on);
    repaint();
}

//==============================================================================
juce::String DelayPanel::tempoText() const
{
    const double bpm = tempo->bpm.load();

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
    const double interval = nowMs - t.lastTapMs;

    if (t.lastTapMs > 0.0 && interval < tapResetMs)
    {
        // Two taps inside one tick of the clock say nothing about a tempo (and would divide by zero).
        if (interval <= 0.0)
            return;

        t.tapIntervals.add (interval);

        if (t.tapIntervals.size() > maxTapIntervals)
            t.tapIntervals.remove (0);

        double sum = 0.0;

        for (auto v : t.tapIntervals)
            sum += v;

        t.bpm.exchange (60000.0 / (sum / (double) t.tapIntervals.size()));
    }
    else
    {
        t.tapIntervals.clear();
    }

    t.lastTapMs = nowMs;
    bpmLabel.setText (tempoText(), juce::dontSendNotification);

    if (syncOn)
        applySyncedTime();
}

void DelayPanel::setSyncMode (bool on)
{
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
        slider.setValue (finiteOr (delay->delayMs.load(), 375.0), juce::dontSendNotification);
        timeKnob->updateValueLabel();
        return;
    }

    int id = divisionBox.getSelectedId();

    if (id < 1 || id > DelayDivision::numDivisions)
        id = defaultDivisionId;

    slider.setSkewFactor (1.0);
    slider.setValue (id, juce::dontSendNotification);
    slider.setRange (1.0, (double) DelayDivision::numDivisions, 1.0);
    timeKnob->formatter = divisionText;
    slider.setValue (id, juce::dontSendNotification);

    if (id != divisionBox.getSelectedId())
        divisionBox.setSelectedId (id, juce::dontSendNotification);

    timeKnob->updateValueLabel();
    applySyncedTime();
}

void DelayPanel::timeKnobChanged()
{
    const double value = timeKnob->slider.getValue();

    if (syncOn)
    {
        const int id = (int) juce::jlimit (1.0, (double) DelayDivision::numDivisions, value);

        if (id != divisionBox.getSelectedId())
            divisionBox.setSelectedId (id, juce::dontSendNotification);

        applySyncedTime();
    }
    else
    {
        delay->delayMs.exchange (juce::jlimit (TapeDelay::minDelayMs, TapeDelay::maxDelayMs, (float) value));
        delay->updateDelaySamples();
    }

    timeKnob->updateValueLabel();
}

void DelayPanel::divisionChanged()
{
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

    if (! (bpm > 0.0) || ! std::isfinite (bpm))
        return;

    const double ms = juce::jlimit (1.0, 1000.0, DelayDivision::forId (id).millisecondsAt (bpm));
    delay->delayMs.exchange ((float) ms);
    delay->updateDelaySamples();

    timeKnob->slider.setValue (divisionBox.getSelectedId(), juce::dontSendNotification);
    timeKnob->updateValueLabel();
    bpmLabel.setText (tempoText(), juce::dontSendNotification);
}

//==============================================================================
// Kept for the preset menu and files and the tape-character call-out, which come with the presets.
void DelayPanel::showPresetMenu() {}
void DelayPanel::stepFactoryPreset (int) {}
void DelayPanel::showTapeCharacter() {}
