#pragma once

#include <juce_core/juce_core.h>

/**
    A stored snapshot of the siren settings. The siren panel fills and recalls slots; the
    processor only keeps them in its SlotBank and carries them through the session.
*/
struct SirenSlot
{
    bool valid = false;        // the slot holds a stored sound
    float pitch = 150.0f;      // siren pitch, Hz
    float rate = 0.35f;        // siren modRate, Hz
    float depth = 24.0f;       // siren modDepth, semitones
    float tone = 0.3f;
    float porta = 0.08f;       // s
    float decayTime = 0.3f;    // s
    float delaySend = 0.5f;
    float reverbSend = 0.0f;
    float volume = 0.75f;
    float tremRate = 0.0f;
    float tremDepth = 0.0f;
    int modFlags = 1;
    int wave = 3;
    int lfoWave = 1;
    int mode = 2;
    bool subOn = false;
    bool lfo2On = true;
    float lfo2Rate = 5.0f;
    float lfo2Depth = 0.0f;
    bool lfoRetrig = true;
    float lfoStartPh = 0.0f;
    int engine = 0;            // engine model recorded with the slot
    float tvPitch = 250.0f;    // engine-one voice fields from here on
    float tvDepth = 17.5f;
    float tvRate = 1.23f;
    float tvCharge = 100.0f;
    float tvFall = 440.0f;
    float tvPW = 0.47f;
    float tvTone = 4000.0f;
    float tvDrive = 4.0f;
    int tvRoute = 2;

    /**
        Calls `visit (attributeName, field)` for every field, in the order of the session's "Slot"
        attributes; works for const and non-const slots.
    */
    template <typename Slot, typename Visitor>
    static void forEachField (Slot& slot, Visitor&& visit)
    {
        visit ("valid", slot.valid);
        visit ("pitch", slot.pitch);
        visit ("rate", slot.rate);
        visit ("depth", slot.depth);
        visit ("tone", slot.tone);
        visit ("porta", slot.porta);
        visit ("decayTime", slot.decayTime);
        visit ("delaySend", slot.delaySend);
        visit ("reverbSend", slot.reverbSend);
        visit ("volume", slot.volume);
        visit ("tremRate", slot.tremRate);
        visit ("tremDepth", slot.tremDepth);
        visit ("modFlags", slot.modFlags);
        visit ("wave", slot.wave);
        visit ("lfoWave", slot.lfoWave);
        visit ("mode", slot.mode);
        visit ("subOn", slot.subOn);
        visit ("lfo2On", slot.lfo2On);
        visit ("lfo2Rate", slot.lfo2Rate);
        visit ("lfo2Depth", slot.lfo2Depth);
        visit ("lfoRetrig", slot.lfoRetrig);
        visit ("lfoStartPh", slot.lfoStartPh);
        visit ("engine", slot.engine);
        visit ("tvPitch", slot.tvPitch);
        visit ("tvDepth", slot.tvDepth);
        visit ("tvRate", slot.tvRate);
        visit ("tvCharge", slot.tvCharge);
        visit ("tvFall", slot.tvFall);
        visit ("tvPW", slot.tvPW);
        visit ("tvTone", slot.tvTone);
        visit ("tvDrive", slot.tvDrive);
        visit ("tvRoute", slot.tvRoute);
    }

    /** Writes the 32 fields as attributes of `element`, after whatever it already holds. */
    void writeAttributes (juce::XmlElement& element) const;

    /**
        A slot read from the attributes of `element`: missing attributes and non-finite numbers take
        the defaults; nothing is clamped (recalling a slot clamps).
    */
    static SirenSlot fromAttributes (const juce::XmlElement& element);

    bool operator== (const SirenSlot& other) const;
    bool operator!= (const SirenSlot& other) const { return ! operator== (other); }
};
