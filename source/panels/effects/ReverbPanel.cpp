#include "panels/effects/ReverbPanel.h"

#include "dsp/SpringReverb.h"

ReverbPanel::ReverbPanel (SpringReverb* springReverb, bool)
    : reverb (springReverb)
{
    setComponentID ("reverb");
}

ReverbPanel::~ReverbPanel() = default;

void ReverbPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff15120d));
}

void ReverbPanel::refreshFromEngine() {}
