#pragma once

/**
    Hands the window system's events that already wait in the client's queue to the framework.

    On X11 the framework's event loop dispatches events only when the display connection becomes
    readable. A query to the server (asking for the mouse position, for one) reads every event that
    came before its answer into the client's queue, where they wait for the next event to arrive: a
    key press was seen to wait there until the key's auto-repeat began, 660 ms later, and a key let
    go waits for as long as no other event follows. Elsewhere this does nothing.
*/
class QueuedWindowEvents
{
public:
    /** Message thread only. The events' handlers run inside this call. */
    static void deliver();
};
