/*
 * Tests KnobComponent: the readout formatter, how the readout follows the slider or a custom
 * formatter, typed entries through the readout's editor, the editor's look, the setup of the
 * labels and slider, the layout with the title below or on top, and the plate painted behind the
 * readout. Most tests build knobs with makeKnobComponent under the shared look-and-feel fixture.
 * Typed entries go through typeIntoReadout, which opens the editor, sets the text and closes it by
 * Return, Escape or focus loss. It then pumps the message loop so that the asynchronous commit has
 * landed before anything is checked.
 */
#include "ui/DeckhouseLookAndFeel.h"
#include "ui/DrawingHelpers.h"
#include "ui/KnobComponent.h"
#include "support/ImageProbe.h"
#include "ui/SharedLookAndFeelTest.h"

#include <gtest/gtest.h>
#include <limits>

namespace
{
    using KnobTest = SharedLookAndFeelTest;

    // Counts change notifications, so a typed entry that reached the slider can be told apart from
    // one that was refused.
    struct ValueChangeCounter : juce::Slider::Listener
    {
        void sliderValueChanged (juce::Slider*) override { ++count; }
        int count = 0;
    };

    // The three ways the editor can close, each with its own commit behaviour, checked in
    // TypedEntries.
    enum class Close { returnKey, escapeKey, focusLost };

    // Opens the readout's editor as a double-click would, types, and closes it.
    void typeIntoReadout (KnobComponent& knob, const juce::String& text, Close close)
    {
        knob.valueLabel.showEditor();
        auto* editor = knob.valueLabel.getCurrentTextEditor();
        // An ASSERT in a void helper returns only from the helper; the calling test carries on
        // with its own checks.
        ASSERT_NE (editor, nullptr);
        // The false argument sets the text without sending a change message, as if the user had
        // typed it.
        editor->setText (text, false);

        if (close == Close::returnKey)
            editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        else if (close == Close::escapeKey)
            editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        else
            editor->focusLost (juce::Component::focusChangedDirectly);

        // The editor reports keys and focus loss through asynchronous messages.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

        // The editor must be gone by now; otherwise closing did not finish within the 20 ms
        // pumped.
        ASSERT_EQ (knob.valueLabel.getCurrentTextEditor(), nullptr);
    }
}

TEST (KnobReadout, FormatsByMagnitudeWithSuffix)
{
    // Thousands switch to k with one truncated decimal. Values up to 999.9 drop their fraction
    // ("999", "12", "-15"), while smaller magnitudes show two decimals, so 9.999 rounds to
    // "10.00". An empty suffix adds no space.
    const struct { double value; const char* suffix; const char* text; } cases[] {
        { 4500.0, "Hz", "4.5k Hz" },
        { 999.9, "Hz", "999 Hz" },
        { 1000.0, "Hz", "1.0k Hz" },
        { -2500.0, "", "-2.5k" },
        { 12.7, "", "12" },
        { -15.5, "", "-15" },
        { 375.0, "ms", "375 ms" },
        { 0.31, "", "0.31" },
        { 9.999, "", "10.00" },
        { 0.0, "st", "0.00 st" },
        { std::numeric_limits<double>::quiet_NaN(), "Hz", "-- Hz" },
        { std::numeric_limits<double>::infinity(), "", "--" },
        { -std::numeric_limits<double>::infinity(), "ms", "-- ms" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (KnobComponent::formatReadout (c.value, c.suffix), juce::String (c.text)) << c.value;
}

TEST_F (KnobTest, ReadoutFollowsTheSliderAndTheFormatter)
{
    auto knob = makeKnobComponent ("FREQ", 20.0, 20000.0, 4500.0, "Hz");
    EXPECT_EQ (knob->valueLabel.getText(), "4.5k Hz");
    EXPECT_EQ (knob->titleLabel.getText(), "FREQ");
    EXPECT_EQ (knob->slider.getValue(), 4500.0);

    // A synchronous notification updates the readout before the next check runs.
    knob->slider.setValue (999.9, juce::sendNotificationSync);
    EXPECT_EQ (knob->valueLabel.getText(), "999 Hz");

    // Setting a formatter refreshes the readout at once, without any change in value.
    knob->setValueFormatter ([] (double v) { return "x" + juce::String (v, 1); });
    EXPECT_EQ (knob->valueLabel.getText(), "x999.9") << "formatter text is used unchanged, no suffix";

    auto plain = makeKnobComponent ("MIX", 0.0, 1.0, 0.31);
    EXPECT_EQ (plain->valueLabel.getText(), "0.31");
    // With no suffix argument, the suffix stays empty and the readout has no trailing space.
    EXPECT_TRUE (plain->suffix.isEmpty());
}

TEST_F (KnobTest, TypedEntries)
{
    // Each row gives the range and start value, the text typed, how the editor closes, the value
    // expected afterwards, and whether a change notification is due.
    const struct { double minimum, maximum, start; const char* typed; Close close; double expected; bool notifies; const char* why; } cases[] {
        { 0.0, 1.0, 0.5, "0.25", Close::returnKey, 0.25, true, "a good number" },
        { 20.0, 20000.0, 4500.0, "2.5k", Close::returnKey, 20.0, true, "the leading number only, clamped" },
        { 0.0, 1.0, 0.5, "abc", Close::returnKey, 0.5, false, "unreadable text is refused" },
        { 0.0, 1.0, 0.5, "0", Close::returnKey, 0.0, true, "zero" },
        { 0.0, 1.0, 0.5, "0.0", Close::returnKey, 0.0, true, "zero with a point" },
        { 0.2, 1.0, 0.5, "", Close::returnKey, 0.2, true, "cleared text is zero, clamped" },
        { 0.0, 1.0, 0.5, "-3", Close::returnKey, 0.0, true, "below the range" },
        { 20.0, 2000.0, 100.0, "5000", Close::returnKey, 2000.0, true, "above the range" },
        { 0.0, 1.0, 0.5, "nan", Close::returnKey, 0.5, false, "NaN is refused" },
        { 0.0, 1.0, 0.5, "inf", Close::returnKey, 0.5, false, "infinity is refused" },
        { 0.0, 1.0, 0.5, "-1e400", Close::returnKey, 0.5, false, "overflow to infinity is refused" },
        { 20.0, 20000.0, 4500.0, "300", Close::escapeKey, 4500.0, false, "Escape cancels, never applies the readout" },
        { 0.0, 1.0, 0.5, "0.75", Close::focusLost, 0.75, true, "a lost focus keeps the typed text" },
        { 20.0, 2000.0, 100.0, "9000", Close::focusLost, 2000.0, true, "a lost focus clamps like Return" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        // A fresh knob for each row, so no row's value or listener carries over into the next.
        KnobComponent knob ("K", c.minimum, c.maximum, c.start, "Hz");
        knob.setSize (60, 90);
        const auto readoutBefore = knob.valueLabel.getText();

        ValueChangeCounter counter;
        knob.slider.addListener (&counter);
        typeIntoReadout (knob, c.typed, c.close);
        knob.slider.removeListener (&counter);

        EXPECT_EQ (knob.slider.getValue(), c.expected);
        EXPECT_EQ (knob.valueLabel.getText(), KnobComponent::formatReadout (c.expected, "Hz"));
        // A notification is due only when the entry is accepted and actually moves the value: for
        // example, cleared text becomes 0, is clamped to 0.2 and moves the value from 0.5, so it
        // notifies.
        EXPECT_EQ (counter.count > 0, c.notifies && c.expected != c.start);
        if (! c.notifies)
        {
            // Refused and cancelled entries must leave the readout text exactly as it was.
            EXPECT_EQ (knob.valueLabel.getText(), readoutBefore);
        }
    }
}

TEST_F (KnobTest, EditorShowsTheValueInFourDecimals)
{
    KnobComponent knob ("TIME", 1.0, 2000.0, 375.0, "ms");
    knob.valueLabel.showEditor();
    auto* editor = knob.valueLabel.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);

    // The editor shows the raw value with four decimals, not the readout format, and selects all 8
    // characters so that typing replaces them.
    EXPECT_EQ (editor->getText(), "375.0000");
    EXPECT_EQ (editor->getHighlightedRegion(), juce::Range<int> (0, 8));
    EXPECT_EQ (editor->findColour (juce::TextEditor::backgroundColourId).getARGB(), 0xff020604u);
    EXPECT_EQ (editor->findColour (juce::TextEditor::textColourId).getARGB(), 0xffff9800u);
    EXPECT_EQ (editor->findColour (juce::TextEditor::outlineColourId).getARGB(), 0xff3a2d14u);
    EXPECT_EQ (editor->getFont().getHeight(), 12.0f);

    editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    // Escape closes the editor and leaves the value at 375.
    EXPECT_EQ (knob.valueLabel.getCurrentTextEditor(), nullptr);
    EXPECT_EQ (knob.slider.getValue(), 375.0);
}

TEST_F (KnobTest, LabelsAndSliderAreSetUpForTheDottedStyle)
{
    auto knob = makeKnobComponent ("DEPTH", 0.0, 1.0, 0.5);
    EXPECT_EQ (knob->valueLabel.getComponentID(), "valueLabel");
    EXPECT_TRUE (knob->valueLabel.isEditableOnDoubleClick());
    EXPECT_FALSE (knob->valueLabel.isEditableOnSingleClick());
    // Losing focus keeps the typed text, which the focusLost rows of TypedEntries rely on.
    EXPECT_FALSE (knob->valueLabel.doesLossOfFocusDiscardChanges());
    EXPECT_EQ (knob->titleLabel.findColour (juce::Label::textColourId).getARGB(), 0xd9e8dcc8u);
    EXPECT_EQ (knob->titleLabel.getFont().getTypefaceName(), uiFontName());
    EXPECT_TRUE (knob->titleLabel.getFont().isBold());
    EXPECT_EQ (knob->valueLabel.getFont().getTypefaceName(), juce::Font::getDefaultMonospacedFontName());
    EXPECT_EQ (knob->slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (knob->slider.getTextBoxPosition(), juce::Slider::NoTextBox);
    // The double-click value is 0.5, which here is both the start value and the middle of the
    // range.
    EXPECT_EQ (knob->slider.getDoubleClickReturnValue(), 0.5);
    EXPECT_TRUE (knob->slider.isDoubleClickReturnEnabled());

    // A fully transparent colour leaves the thumb colour checked below and changes the title's
    // text to the same colour at full alpha. An opaque colour is used as the thumb colour just as
    // given.
    knob->setDotsStyle (juce::Colour (0x00000000));
    EXPECT_EQ (knob->slider.getComponentID(), "dots");
    EXPECT_EQ (knob->slider.findColour (juce::Slider::thumbColourId).getARGB(), 0xff74cc3eu);
    EXPECT_EQ (knob->titleLabel.findColour (juce::Label::textColourId).getARGB(), 0xffe8dcc8u);

    knob->setDotsStyle (juce::Colour (0xffcf6418));
    EXPECT_EQ (knob->slider.findColour (juce::Slider::thumbColourId).getARGB(), 0xffcf6418u);
}

TEST_F (KnobTest, LayoutWithTheTitleBelowOrOnTop)
{
    auto knob = makeKnobComponent ("GAIN", 0.0, 1.0, 0.5);
    knob->setSize (60, 90);
    // At 60 x 90 the title takes the bottom 13 rows, the 15-row readout sits just above it at 62
    // (62 + 15 = 77), and the dial is a 60 square at the top.
    EXPECT_EQ (knob->titleLabel.getBounds(), juce::Rectangle<int> (0, 77, 60, 13));
    EXPECT_EQ (knob->valueLabel.getY(), 62);
    EXPECT_EQ (knob->valueLabel.getHeight(), 15);
    EXPECT_EQ (knob->slider.getBounds(), juce::Rectangle<int> (0, 0, 60, 60));

    // The readout width is the width of the bold 11-point monospaced text rounded up, plus 18,
    // capped at the knob's width and centred.
    const auto textW = (int) std::ceil (monospacedFont (11.0f, juce::Font::bold).getStringWidthFloat ("0.50"));
    EXPECT_EQ (knob->valueLabel.getWidth(), juce::jmin (60, textW + 18));
    EXPECT_EQ (knob->valueLabel.getX(), (60 - knob->valueLabel.getWidth()) / 2);

    // titleOnTop only takes effect when resized runs again.
    knob->titleOnTop = true;
    knob->resized();
    EXPECT_EQ (knob->titleLabel.getBounds(), juce::Rectangle<int> (0, 0, 60, 13));
    EXPECT_EQ (knob->valueLabel.getY(), 75);
    // With the title on top the dial shrinks to 56, inset 2 on each side, and starts at 17, which
    // is 13 rows of title plus 4.
    EXPECT_EQ (knob->slider.getBounds(), juce::Rectangle<int> (2, 17, 56, 56));

    // The dial never grows past 72 however large the knob.
    knob->titleOnTop = false;
    knob->setSize (200, 200);
    EXPECT_EQ (knob->slider.getWidth(), 72);
}

TEST_F (KnobTest, TooSmallKeepsItsLayoutAndReadoutWidthFollowsOnlyOnRelayout)
{
    auto knob = makeKnobComponent ("RATE", 0.0, 20000.0, 1.0, "Hz");
    knob->setSize (80, 90);
    const auto layout = knob->slider.getBounds();
    const auto readoutWidth = knob->valueLabel.getWidth();

    // A width or height of 7 leaves the earlier layout in place instead of laying the knob out
    // again.
    knob->setSize (7, 90);
    EXPECT_EQ (knob->slider.getBounds(), layout);
    knob->setSize (80, 7);
    EXPECT_EQ (knob->slider.getBounds(), layout);

    knob->setSize (80, 90);
    knob->slider.setValue (12000.0, juce::sendNotificationSync); // "12.0k Hz": longer text
    EXPECT_EQ (knob->valueLabel.getWidth(), readoutWidth) << "updateValueLabel alone does not lay out";

    knob->resized();
    EXPECT_GT (knob->valueLabel.getWidth(), readoutWidth);

    // Typed, a value of a shorter text narrows the readout again to the width that text takes.
    typeIntoReadout (*knob, "1", Close::returnKey);
    // Typing "1" gives "1.00 Hz", the same text as the starting value of 1, so the readout returns
    // to its first width.
    EXPECT_EQ (knob->valueLabel.getText(), "1.00 Hz");
    EXPECT_EQ (knob->valueLabel.getWidth(), readoutWidth) << "a typed edit lays the knob out again";
}

TEST_F (KnobTest, PaintsThePlateBehindTheReadout)
{
    auto knob = makeKnobComponent ("TONE", 0.0, 1.0, 0.35);
    knob->setDotsStyle (juce::Colour (0xff74cc3e));
    knob->setSize (60, 90);
    const juce::Colour background (0xff1a1a1a);

    // The whole knob is rendered over the panel colour.
    const auto image = ImageProbe::snapshot (*knob, background);
    ImageProbe::save (image, "ui/knob/knob-60x90", 4);

    // The plate spans the readout minus 8 % on each side: its middle is darker than the panel.
    const auto readout = knob->valueLabel.getBounds();
    // Samples 2 pixels inside the plate's left edge, which lies 8 % of the readout width in from
    // the readout's left side.
    const auto plateLeft = image.getPixelAt (readout.getX() + (int) (0.08f * readout.getWidth()) + 2, readout.getCentreY());
    EXPECT_LT (plateLeft.getBrightness(), background.getBrightness()) << ImageProbe::hex (plateLeft);
    // One pixel into the readout is still outside the plate, so that pixel stays within 3 of the
    // panel colour.
    EXPECT_TRUE (ImageProbe::near (image.getPixelAt (readout.getX() + 1, readout.getCentreY()), background, 3));

    // Readout text in cream over the plate.
    EXPECT_GT (ImageProbe::count (image, readout, [] (juce::Colour c) { return c.getRed() > 150 && c.getGreen() > 130; }), 5);

    auto editing = makeKnobComponent ("TIME", 1.0, 2000.0, 375.0, "ms");
    editing->setDotsStyle (juce::Colour (0xffcf6418));
    editing->setSize (70, 90);
    // The editor is opened only so the editing state is saved as an image; hideEditor(true) then
    // discards the editor's contents, leaving the value unchanged.
    editing->valueLabel.showEditor();
    ImageProbe::save (ImageProbe::snapshot (*editing, background), "ui/knob/knob-editing", 4);
    editing->valueLabel.hideEditor (true);
}
