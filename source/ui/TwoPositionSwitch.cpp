/*
 * Each mouse press flips isSync, reports it through onChange, then repaints.
 */
#include "ui/TwoPositionSwitch.h"

TwoPositionSwitch::~TwoPositionSwitch()
{
    onChange = nullptr;
}

void TwoPositionSwitch::mouseDown (const juce::MouseEvent&)
{
    isSync = ! isSync;

    if (onChange)
        onChange (isSync);

    repaint();
}
