#include "editor/PadBank.h"

PadBank::PadBank()
{
    setComponentID ("pads");
}

PadBank::~PadBank() = default;

void PadBank::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff15120d));
}

void PadBank::setPadLit (int index, bool on)
{
    if (index < 0 || index >= numPads || lit[(size_t) index] == on)
        return;

    lit[(size_t) index] = on;
    repaint();
}

bool PadBank::isPadLit (int index) const
{
    return index >= 0 && index < numPads && lit[(size_t) index];
}
