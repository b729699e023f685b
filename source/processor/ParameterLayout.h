#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The host parameters the processor exposes. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
