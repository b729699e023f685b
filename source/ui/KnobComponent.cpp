/*
 * A rotary knob made of a slider, a title label and a value readout whose text follows the slider
 * through updateValueLabel, using the custom formatter when one is set and formatReadout
 * otherwise. Double-clicking the readout opens an editor that styleValueEditor styles. When that
 * editor closes, the EditWatcher member either restores the readout or hands the typed text to
 * applyEditedText, which parses it, clamps it to the slider's range and sets the slider. resized
 * places the title, dial and readout, and paint draws only the recessed plate behind the readout.
 * The watcher is attached in the constructor and detached in the destructor.
 */
#include "ui/KnobComponent.h"
#include "ui/DrawingHelpers.h"

#include <cmath>

KnobComponent::KnobComponent (const juce::String& title, double minimum, double maximum, double defaultValue,
                              const juce::String& suffixText)
    : suffix (suffixText)
{
    titleLabel.setText (title, juce::dontSendNotification);
    titleLabel.setJustificationType (juce::Justification::centred);
    titleLabel.setFont (uiFont (10.0f, juce::Font::bold));
    titleLabel.setColour (juce::Label::textColourId, juce::Colour (0xd9e8dcc8));

    valueLabel.setComponentID ("valueLabel");
    valueLabel.setJustificationType (juce::Justification::centred);
    valueLabel.setFont (monospacedFont (11.0f, juce::Font::bold));
    valueLabel.setColour (juce::Label::textColourId, juce::Colour (0xffe8dcc8));
    valueLabel.setColour (juce::Label::backgroundColourId, juce::Colour (0x00000000));
    // Editing starts on double-click only, and losing focus keeps the typed text rather than
    // discarding it.
    valueLabel.setEditable (false, true, false);

    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // An interval of 0 keeps the range continuous.
    slider.setRange (minimum, maximum, 0.0);
    slider.setValue (defaultValue, juce::dontSendNotification);
    // A double-click, or a click with Alt held, returns the dial to its default value.
    slider.setDoubleClickReturnValue (true, defaultValue, juce::ModifierKeys::altModifier);

    addAndMakeVisible (slider);
    addAndMakeVisible (titleLabel);
    addAndMakeVisible (valueLabel);

    // The readout is refreshed on every slider change; onTextChange lays the component out again
    // because the readout's width follows its text.
    slider.onValueChange = [this] { updateValueLabel(); };
    valueLabel.onEditorShow = [this] { styleValueEditor(); };
    valueLabel.onTextChange = [this] { resized(); repaint(); };
    valueLabel.addListener (&editWatcher);

    // The readout shows the default value before anything is displayed.
    updateValueLabel();
}

KnobComponent::~KnobComponent()
{
    valueLabel.removeListener (&editWatcher);
}

// There are four cases: 1234.5 gives "1.2k", 56.9 is truncated to "56", 3.14159 gives "3.14", and
// a non-finite value gives "--"; a suffix such as "dB" follows after a space, as in "56 dB".
juce::String KnobComponent::formatReadout (double v, const juce::String& suffix)
{
    juce::String text;

    if (! std::isfinite (v))
        text = "--";
    else if (std::abs (v) >= 1000.0)
        text = juce::String (v / 1000.0, 1) + "k";
    else if (std::abs (v) >= 10.0)
        text = juce::String ((int) v); // below 1000 here, so the truncation fits an int
    else
        text = juce::String (v, 2);

    return suffix.isNotEmpty() ? text + " " + suffix : text;
}

// Example: 0.45 gives "45%" and -0.125 gives "-13%", since lround rounds halves away from zero.
juce::String KnobComponent::formatPercent (double fraction)
{
    if (! std::isfinite (fraction))
        return "--";

    // A float setting read as double sits a hair off its decimal (0.45f is 0.4499999...), so only
    // rounding gives back the percent it was set to. The limit only keeps a stray value inside a long.
    return juce::String (std::lround (juce::jlimit (-1.0e7, 1.0e7, fraction * 100.0))) + "%";
}

void KnobComponent::updateValueLabel()
{
    const auto text = formatter ? formatter (slider.getValue()) : formatReadout (slider.getValue(), suffix);
    // The text is set without notification, so it does not fire onTextChange and the re-layout
    // that comes with it.
    valueLabel.setText (text, juce::dontSendNotification);
}

void KnobComponent::setLabelColours (juce::Colour titleColour, juce::Colour valueColour)
{
    titleLabel.setColour (juce::Label::textColourId, titleColour);
    valueLabel.setColour (juce::Label::textColourId, valueColour);
    repaint();
}

void KnobComponent::setValueFormatter (std::function<juce::String (double)> newFormatter)
{
    formatter = std::move (newFormatter);
    updateValueLabel();
}

void KnobComponent::setDotsStyle (juce::Colour thumbColour)
{
    slider.setComponentID ("dots");
    // A colour whose ARGB is 0, as a default-constructed Colour is, gets a fixed fallback colour
    // instead; both labels are then given the same text colour.
    slider.setColour (juce::Slider::thumbColourId, thumbColour.getARGB() == 0 ? juce::Colour (0xff74cc3e) : thumbColour);
    setLabelColours (juce::Colour (0xffe8dcc8), juce::Colour (0xffe8dcc8));
}

void KnobComponent::styleValueEditor()
{
    auto* editor = valueLabel.getCurrentTextEditor();

    if (editor == nullptr)
        return;

    // The cancel flag is cleared for each new edit, and the watcher also listens to this editor
    // until editorHidden removes it.
    editWatcher.cancelled = false;
    editor->addListener (&editWatcher);

    editor->setFont (monospacedFont (12.0f));
    editor->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff020604));
    editor->setColour (juce::TextEditor::textColourId, juce::Colour (0xffff9800));
    editor->setColour (juce::TextEditor::outlineColourId, juce::Colour (0xff3a2d14));
    // With a parser, the editor starts from the readout as shown, the form the parser reads;
    // without one it gets the raw value to 4 decimals, such as "0.4500". The text is all selected,
    // so typing replaces it.
    editor->setText (textParser ? valueLabel.getText() : juce::String (slider.getValue(), 4), false);
    editor->selectAll();
}

void KnobComponent::EditWatcher::editorHidden (juce::Label*, juce::TextEditor& editor)
{
    editor.removeListener (this);

    // std::exchange reads and clears the flag in one step, so a cancel never carries over to the
    // next edit; a cancel restores the readout, and any other close applies the text.
    if (std::exchange (cancelled, false))
        knob.updateValueLabel();
    else
        knob.applyEditedText (editor.getText());
}

void KnobComponent::applyEditedText (const juce::String& typedText)
{
    // With a parser, a missing or non-finite result leaves the slider unchanged; either way the
    // readout is rewritten, which also replaces any text the parser rejected.
    if (textParser)
    {
        const auto parsed = textParser (typedText);

        if (parsed.has_value() && std::isfinite (*parsed))
            slider.setValue (juce::jlimit (slider.getMinimum(), slider.getMaximum(), *parsed), juce::sendNotificationSync);

        updateValueLabel();
        return;
    }

    const auto v = typedText.getDoubleValue();
    // A zero from text that is not all zeros and points means nothing could be read; "nan" and
    // "inf" read as numbers but are no more usable.
    const bool unreadable = (v == 0.0 && ! typedText.containsOnly ("0.")) || ! std::isfinite (v);

    if (unreadable)
    {
        updateValueLabel();
        return;
    }

    slider.setValue (juce::jlimit (slider.getMinimum(), slider.getMaximum(), v), juce::sendNotificationSync);
    updateValueLabel();
}

void KnobComponent::paint (juce::Graphics& g)
{
    // Only the readout plate is painted here; the slider and the labels draw themselves. The
    // plate's horizontal inset is 8% of the readout width, 4 px on a 50-px readout.
    if (valueLabel.isVisible() && valueLabel.getWidth() >= 1)
    {
        const auto bounds = valueLabel.getBounds().toFloat();
        drawRecessedPlate (g, bounds, 0.08f * bounds.getWidth(), 1.5f);
    }
}

void KnobComponent::resized()
{
    const int w = getWidth(), h = getHeight();

    // A component under 8 px in either direction keeps its previous layout.
    if (w < 8 || h < 8)
        return;

    // Example with w 60, h 90 and the title below: the title is 13 high at y 77, and the dial and
    // readout share the top 77 px.
    const int titleH = juce::jmin (h, 13);
    const int rest = h - titleH;
    titleLabel.setBounds (0, titleOnTop ? 0 : rest, w, titleH);

    int top = 0, height = rest;

    // A title on top takes its 13 px plus a gap of up to 4 from the top.
    if (titleOnTop)
    {
        const int gap = juce::jmin (rest, 4);
        top = titleH + gap;
        height = rest - gap;
    }

    const auto text = valueLabel.getText();
    // The readout is 50 wide (never more than the component) when its text is empty, 20 when the
    // text measures under 2 px, and otherwise the text width plus 18: "0.45" measuring 30 gets 48.
    int readoutW = juce::jmin (w, 50);

    if (text.isNotEmpty())
    {
        const auto textW = (int) std::ceil (monospacedFont (11.0f, juce::Font::bold).getStringWidthFloat (text));
        readoutW = textW < 2 ? 20 : juce::jmin (w, textW + 18);
    }

    const int valueH = juce::jmin (height, 15);
    // The readout is centred and placed at the bottom of its area, and it stays 15 tall even when
    // less room is left.
    valueLabel.setBounds ((w - readoutW) / 2, top + height - valueH, readoutW, 15);

    // The dial gets the remaining height less a gap of up to 2, as a square of 8 to 72 px: in the
    // example, 77 - 15 - 2 = 60, so the dial is 60 px at (0, 0).
    const int dialRoom = height - valueH - juce::jmin (height - valueH, 2);
    const int size = juce::jlimit (8, 72, juce::jmin (dialRoom, w));
    slider.setBounds ((w - size) / 2, top + (dialRoom - size) / 2, size, size);
}

std::unique_ptr<KnobComponent> makeKnobComponent (const juce::String& title, double minimum, double maximum,
                                                  double defaultValue)
{
    // This overload passes an empty suffix, so the readout shows the number alone.
    return makeKnobComponent (title, minimum, maximum, defaultValue, {});
}

std::unique_ptr<KnobComponent> makeKnobComponent (const juce::String& title, double minimum, double maximum,
                                                  double defaultValue, const juce::String& suffix)
{
    return std::make_unique<KnobComponent> (title, minimum, maximum, defaultValue, suffix);
}
