#pragma once

#include "dsp/SpringReverb.h"
#include "dsp/TapeDelay.h"

/**
    Passes an engine's own settings through its setters, with the updates its writers call after
    a store: what a session restore does, so everything derived from the settings follows them.
*/
namespace OwnSettings
{
    inline void apply (TapeDelay& d)
    {
        d.updateDelaySamples();
        d.setFeedback (d.feedback.load());
        d.updateHighPass();
        d.updateDampFilter();
        d.updateTapeFilters();
        d.setBands();
    }

    inline void apply (SpringReverb& r)
    {
        r.setRoomSize (r.roomSize.load());
        r.setDamping (r.damping.load());
        r.setWidth (r.width.load());
        r.setDispersion (r.dispersion.load());
        r.setBands();
    }
}
