#pragma once

class KlaxmoorAudioProcessor;

/**
    Registers the processor's own MIDI-learn targets in its registry: the eleven continuous host
    parameters, the six trigger parameters, six voice and siren settings on exponential or linear
    curves, the echo freeze and the dry mute. Values are normalised to 0..1 both ways.
*/
void registerProcessorLearnTargets (KlaxmoorAudioProcessor& processor);
