/*
 * Installs an Xlib error handler that swallows BadWindow from SendEvent and passes other errors to
 * the handler found at installation, or ignores them without one.
 */
#include "compat/sdl/X11ErrorFilter.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>

namespace Fm3
{

namespace
{

XErrorHandler previous = nullptr;

int Filter(Display* display, XErrorEvent* error)
{
    if (error->error_code == BadWindow && error->request_code == X_SendEvent)
        return 0;
    return previous ? previous(display, error) : 0;
}

} // namespace

void X11ErrorFilter::Install()
{
    static const bool installed = []
    {
        previous = XSetErrorHandler(Filter);
        return true;
    }();
    (void)installed;
}

} // namespace Fm3
