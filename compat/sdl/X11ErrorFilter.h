#pragma once

namespace Fm3
{

// The errors of the X server that a window of ours may meet and live with.
// SDL wakes its own wait for events with an event it sends to the window it
// waits for, on a second connection of its own; when that window is
// destroyed while the event is still on its way (a busy server takes the
// other connection first), the server answers BadWindow, and Xlib's default
// handler would end the program for an event that had nothing left to wake.
// The filter drops that error (BadWindow on SendEvent) and hands every other
// one on to the handler that was there before it.
class X11ErrorFilter
{
public:
    // Before SDL's video starts: SDL keeps the handler it finds and puts it
    // back when its video ends, while the last errors of its connections may
    // still come in. Once per process; later calls change nothing.
    static void Install();
};

} // namespace Fm3
