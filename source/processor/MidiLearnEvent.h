#pragma once

/** One MIDI event queued by the audio thread for MIDI learn on the message thread. */
struct MidiLearnEvent
{
    int number = 0;   // controller 0..127, or 128 + note number for a note
    int channel = 0;  // 0..15
    int value = 0;    // controller value, note-on velocity, or 0 for a note-off
};
