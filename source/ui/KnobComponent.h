#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <memory>
#include <optional>

/**
    The labelled rotary control of every panel: a rotary slider with a small title and a value
    readout that can be typed into (double-click). Members are public so panels can place, style and
    hook them; a panel that installs its own slider onValueChange calls updateValueLabel itself.
*/
class KnobComponent : public juce::Component
{
public:
    KnobComponent (const juce::String& title, double minimum, double maximum, double defaultValue,
                   const juce::String& suffix);
    ~KnobComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Rewrites the readout from the slider value, without notification and without re-layout. */
    void updateValueLabel();

    void setLabelColours (juce::Colour titleColour, juce::Colour valueColour);

    /** Replaces the readout text; the formatter's text is shown unchanged. */
    void setValueFormatter (std::function<juce::String (double)> newFormatter);

    /** The dotted knob style in a thumb colour (knob green when the colour is 0). */
    void setDotsStyle (juce::Colour thumbColour);

    /** Styles the readout's text editor while it is open and fills it with the value. */
    void styleValueEditor();

    /** Applies text typed into the readout: an unreadable or non-finite entry is refused and the
        readout restored; otherwise the value is clamped to the range and set with notification.
        With a text parser installed, the parser alone decides what the text means. */
    void applyEditedText (const juce::String& typedText);

    /** The readout text for a value: "4.5k", "12", "0.31", with the suffix after a space. */
    static juce::String formatReadout (double value, const juce::String& suffix);

    /** A fraction shown as a whole percent, rounded to the nearest: 0.45 reads "45%"; "--" when not a number. */
    static juce::String formatPercent (double fraction);

    juce::Label titleLabel;
    juce::Label valueLabel;
    bool titleOnTop = false;
    juce::Slider slider;
    juce::String suffix;
    std::function<juce::String (double)> formatter;

    /** Reads typed text for knobs whose readout is not a number (a note division); nothing read
        refuses the text. While set, the editor opens on the readout's own text. */
    std::function<std::optional<double> (const juce::String&)> textParser;

private:
    // Tells a cancelled edit (Escape) from a committed one, and hands over the typed text.
    struct EditWatcher : juce::TextEditor::Listener, juce::Label::Listener
    {
        explicit EditWatcher (KnobComponent& k) : knob (k) {}
        void textEditorEscapeKeyPressed (juce::TextEditor&) override { cancelled = true; }
        void labelTextChanged (juce::Label*) override {}
        void editorHidden (juce::Label*, juce::TextEditor&) override;

        KnobComponent& knob;
        bool cancelled = false;
    };

    EditWatcher editWatcher { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobComponent)
};

std::unique_ptr<KnobComponent> makeKnobComponent (const juce::String& title, double minimum, double maximum,
                                                  double defaultValue);
std::unique_ptr<KnobComponent> makeKnobComponent (const juce::String& title, double minimum, double maximum,
                                                  double defaultValue, const juce::String& suffix);
