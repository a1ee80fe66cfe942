#include "compat/sdl/X11ErrorFilter.h"

#include "RenderHarness.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

using namespace Fm3;

namespace
{

// The handler before the filter: ends the process with a code that says
// which error reached it.
int Reached(Display*, XErrorEvent* error)
{
    if (error->request_code == X_SendEvent)
        _exit(4);
    _exit(error->error_code == BadWindow && error->request_code == X_MapWindow ? 3 : 5);
}

// An event sent to a window that is gone, then a request of another kind on
// it; ends the process through the handler the error reaches.
void SendToAWindowThatIsGone(bool filtered)
{
    XSetErrorHandler(Reached);
    if (filtered)
        X11ErrorFilter::Install();
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        _exit(1);
    const Window gone = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XDestroyWindow(display, gone);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.format = 32;
    event.xclient.window = gone;
    XSendEvent(display, gone, False, NoEventMask, &event);
    XSync(display, False);
    XMapWindow(display, gone);
    XSync(display, False);
    _exit(2);
}

} // namespace

// In a fresh process of its own each (the filter is installed once per
// process, and the handler is the process's).
TEST(X11ErrorFilterDeathTest, AnEventToAWindowThatIsGoneIsDroppedAndOtherErrorsGoOn)
{
    std::string error;
    ASSERT_TRUE(FmTest::EnsureXServer(error)) << error;
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Without the filter the event's error reaches the handler before it.
    EXPECT_EXIT(SendToAWindowThatIsGone(false), testing::ExitedWithCode(4), "");
    EXPECT_EXIT(SendToAWindowThatIsGone(true), testing::ExitedWithCode(3), "");
}
