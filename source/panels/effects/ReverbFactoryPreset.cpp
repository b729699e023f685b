/*
 * Holds the reverb strip's built-in tank settings as a single static table, built on the first
 * call and returned by reference each time; its rows are in menu order and each holds the values
 * for the six tank knobs.
 */
#include "panels/effects/ReverbFactoryPreset.h"

const std::array<ReverbFactoryPreset, ReverbFactoryPreset::numPresets>& ReverbFactoryPreset::table() noexcept
{
    static const std::array<ReverbFactoryPreset, numPresets> rows { {
        { "WATERHOUSE",       0.62f, 0.75f, 0.45f, 0.5f,  0.63f, 0.35f },
        { "ONE SPRING",       0.7f,  0.82f, 0.45f, 0.65f, 0.83f, 0.3f },
        { "BLACK ARK SPLASH", 0.45f, 0.45f, 0.5f,  0.5f,  0.5f,  0.45f },
        { "TIGHT TANK",       0.35f, 0.35f, 0.35f, 0.35f, 0.27f, 0.15f },
        { "CRASH READY",      0.8f,  0.7f,  0.55f, 0.6f,  0.72f, 0.75f },
    } };

    return rows;
}
