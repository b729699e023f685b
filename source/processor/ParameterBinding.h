#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <functional>
#include <vector>

class KlaxmoorAudioProcessor;

/**
    Ties one continuous host parameter to the engine field it mirrors: a host change runs the
    setter, and the processor's timer reads the getter back to keep the host in step with edits
    made elsewhere (editor, programs, sessions, learned MIDI).

    Getters and setters work in the parameter's own units. Setters store single atomic fields or
    call the engines' own setters, so they are safe from the audio thread and host threads alike.
*/
struct ParameterBinding
{
    const char* paramID = nullptr;
    std::function<float()> getter;
    std::function<void (float)> setter;

    /**
        What the setter does, but only while the field still holds `expected` (as the getter reads
        it): the check and the write are one compare-and-set, so a value another thread writes in
        between stands. Returns whether it wrote.
    */
    std::function<bool (float expected, float value)> replace;

    /** What a saved session keeps where a held gesture may stand in the field; empty: the getter. */
    std::function<float()> saved;

    juce::RangedAudioParameter* param = nullptr;  // null when the tree lacks the ID
};

/** The eleven bindings in host order, with each `param` looked up in the processor's tree. */
std::vector<ParameterBinding> buildParameterBindings (KlaxmoorAudioProcessor& processor);
