#pragma once

#include <array>

class SirenEngine;

/**
    One built-in siren program: the engine-one voice settings and the siren volume it loads.
    Programs touch neither the effects nor the sends.
*/
struct FactorySirenProgram
{
    const char* name;
    int route;         // voice sweep routing: 0 OFF, 1 SQ, 2 TRI, 3 BOTH
    float pitch;       // Hz
    float depth;       // semitones
    float rate;        // Hz
    float charge;      // ms
    float fall;        // ms
    float pulseWidth;  // 0..1
    float tone;        // Hz
    float volume;      // siren volume, clamped to 0..1 when applied

    static constexpr int numPrograms = 27;

    /** Every program drives the voice at this level; the rows carry no drive of their own. */
    static constexpr float programDrive = 4.0f;

    /** The 27 rows; host program p (1..27) is row p - 1. */
    static const std::array<FactorySirenProgram, numPrograms>& table() noexcept;

    /**
        Writes the row into the engine's voice (route, pitch, depth, rate, charge, fall, pulse
        width, tone, then the drive) and the engine's volume, one atomic store per field, so it is
        safe while the audio thread renders.
    */
    void applyTo (SirenEngine& engine) const noexcept;
};
