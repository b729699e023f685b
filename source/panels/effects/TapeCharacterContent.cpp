/*
 * Builds the tape-character call-out, two rows of four knobs under captions. Each knob is
 * described by one table row that holds its range and a pointer to the TapeDelay atomic it drives.
 * The constructor reads each atomic to place the knob, then binds a change action that clamps the
 * knob's value and writes it straight back to the same atomic.
 */
#include "panels/effects/TapeCharacterContent.h"

#include "dsp/TapeDelay.h"
#include "panels/effects/StripHelpers.h"
#include "ui/DrawingHelpers.h"

namespace
{
    const juce::Colour cream (0xffe8dcc8);

    struct KnobRow
    {
        const char* title;
        float minimum, maximum;
        std::atomic<float> TapeDelay::* field;
        bool exchanged;   // written by atomic exchange rather than a plain store
    };

    // Rows are indexed by the KnobIndex values, so their order must follow that enum. The S+H
    // fields are written with exchange and the rest with store.
    const std::array<KnobRow, TapeCharacterContent::numKnobs> knobRows { {
        { "WOW RATE", 0.0f, 3.0f, &TapeDelay::wowRate, false },
        { "WOW DEPTH", 0.0f, 2.0f, &TapeDelay::wowDepth, false },
        { "FLUTTER RATE", 0.0f, 15.0f, &TapeDelay::flutterRate, false },
        { "FLUTTER DEPTH", 0.0f, 0.5f, &TapeDelay::flutterDepth, false },
        { "DRIVE", 0.0f, 4.0f, &TapeDelay::saturation, false },
        { "HEAD LP", TapeDelay::minTapeLPFreq, TapeDelay::maxTapeLPFreq, &TapeDelay::tapeLPFreq, false },
        { "S+H RATE", 0.1f, 20.0f, &TapeDelay::sandHRate, true },
        { "S+H DEPTH", 0.0f, 500.0f, &TapeDelay::sandHDepth, true },
    } };

    void setUpCaption (juce::Label& label, juce::Font font, juce::Rectangle<int> bounds, juce::Component& parent)
    {
        label.setFont (font);
        label.setColour (juce::Label::textColourId, cream);
        label.setJustificationType (juce::Justification::centredLeft);
        label.setBounds (bounds);
        parent.addAndMakeVisible (label);
    }
}

TapeCharacterContent::TapeCharacterContent (TapeDelay& delay)
{
    setSize (contentWidth, contentHeight);

    setUpCaption (title, uiFont (13.0f, juce::Font::bold), { 0, 0, 600, 22 }, *this);
    setUpCaption (modulationCaption, monospacedFont (9.0f, juce::Font::bold), { 0, 26, 600, 14 }, *this);

    for (int i = 0; i < numKnobs; ++i)
    {
        // The second caption is added just before the first knob of the lower row, at y 126, above
        // that row's y 140.
        if (i == drive)
            setUpCaption (filterCaption, monospacedFont (9.0f, juce::Font::bold), { 0, 126, 600, 14 }, *this);

        const auto& row = knobRows[(size_t) i];
        auto& field = delay.*(row.field);

        // The opening value is also where a double-click returns, so it must lie in the range.
        const double opening = juce::jlimit ((double) row.minimum, (double) row.maximum,
                                             finiteOr (field.load(), row.minimum));
        auto& knob = knobs[(size_t) i];
        knob = makeKnobComponent (row.title, row.minimum, row.maximum, opening);
        // Four 148-wide columns per row fill 592 of the 600 pixels. For example, headLowPass
        // (index 5) lands at x 148, y 140.
        knob->setBounds (148 * (i % 4), i < drive ? 40 : 140, 148, 80);
        addStripKnob (*this, *knob);

        // Half the knob's travel lands on 5000 Hz, not on the arithmetic middle of the range.
        if (i == headLowPass)
            knob->slider.setSkewFactorFromMidPoint (5000.0);

        // row is copied into the action, while field refers into the engine. That reference is why
        // the engine must outlive the knobs.
        setKnobAction (*knob, "", [&delay, &field, row, index = i] (double value)
        {
            const float v = juce::jlimit (row.minimum, row.maximum, (float) value);

            if (row.exchanged)
                field.exchange (v);
            else
                field.store (v);

            // The filters are recomputed only after the new cutoff is stored, so they read the new
            // value.
            if (index == headLowPass)
                delay.updateTapeFilters();
        });
    }
}
