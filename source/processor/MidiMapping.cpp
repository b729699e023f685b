/*
 * Labels mapping numbers as controller or note, and bounds channel and number to mapping-key
 * ranges.
 */
#include "processor/MidiMapping.h"

juce::String MidiMapping::labelFor (int number)
{
    return number < 128 ? "CC" + juce::String (number) : "N" + juce::String (number - 128);
}

bool MidiMapping::isStorable (int channel, int number) noexcept
{
    return channel >= -1 && channel <= 15 && number >= 0 && number <= 255;
}
