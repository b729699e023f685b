#include "panels/siren/MiniDelayControls.h"

#include "dsp/TapeDelay.h"

MiniDelayControls::MiniDelayControls (TapeDelay* delayToControl, const juce::String& title)
    : delay (delayToControl)
{
    setName (title);
    onButton.setClickingTogglesState (true);
    infButton.setClickingTogglesState (true);
    addAndMakeVisible (onButton);
    addAndMakeVisible (infButton);
}

MiniDelayControls::~MiniDelayControls() = default;
