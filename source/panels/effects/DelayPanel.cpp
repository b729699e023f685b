#include "panels/effects/DelayPanel.h"

#include "dsp/TapeDelay.h"
#include "processor/TempoState.h"

DelayPanel::DelayPanel (TapeDelay* tapeDelay, TempoState* tempoState, bool)
    : delay (tapeDelay), tempo (tempoState)
{
    setComponentID ("delay");
}

DelayPanel::~DelayPanel() = default;

void DelayPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff15120d));
}

void DelayPanel::refreshFromEngine() {}
void DelayPanel::refreshTempoLabel() {}
