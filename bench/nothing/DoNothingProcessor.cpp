/*
 * A stereo-output instrument with no input bus whose block processing only clears the buffer, so
 * the host's own cost is measured alone.
 */
#include "DoNothingProcessor.h"

DoNothingProcessor::DoNothingProcessor()
    : AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
}

bool DoNothingProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // Accepts only the layout the constructor declares: input disabled, stereo output.
    return layouts.getMainInputChannelSet().isDisabled()
        && layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

void DoNothingProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    buffer.clear();
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new DoNothingProcessor();
}
