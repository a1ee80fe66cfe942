// Our message box on the private X server of the rendering harness: what it
// shows, its buttons by key and by mouse, and the warning box the platform
// shows through it where SDL's own box fails.
#include "compat/sdl/X11MessageBox.h"
#include "compat/os/TerminationSignals.h"
#include "compat/sdl/GameWindow.h"
#include "compat/sdl/WindowServices.h"

#include "RenderHarness.h"

#include <SDL.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace Fm3;

namespace
{

// The ids differ from the indices 0 to 2 on purpose: Open and Show take the focus and escape
// buttons as indices, while the answer is an id. With focus 0 and escape 2, Enter answers 11 and
// Escape 13, so an index returned by mistake would show.
const std::vector<X11MessageBox::Button> ThreeButtons = {{11, "Retry"}, {12, "Ignore"}, {13, "Cancel"}};

// A second connection of the test's: the player's keys and clicks, sent to
// the box's window.
class Player
{
public:
    // Opened once the X server runs.
    void Open() { display = XOpenDisplay(nullptr); }
    ~Player()
    {
        if (display)
            XCloseDisplay(display);
    }
    bool IsOpen() const { return display != nullptr; }

    // Sends a made-up press straight to the window, so it arrives whether or not that window holds
    // the keyboard. The keysym is turned into the server's keycode, and Shift travels only as a
    // bit in the state; no release follows. XSync returns once the server has handled the request,
    // so keys sent one after another keep their order.
    void Key(unsigned long window, KeySym key, bool shift = false)
    {
        XEvent event{};
        event.xkey.type = KeyPress;
        event.xkey.display = display;
        event.xkey.window = window;
        event.xkey.root = DefaultRootWindow(display);
        event.xkey.keycode = XKeysymToKeycode(display, key);
        event.xkey.state = shift ? ShiftMask : 0;
        event.xkey.same_screen = True;
        XSendEvent(display, window, True, KeyPressMask, &event);
        XSync(display, False);
    }

    // The type is ButtonPress or ButtonRelease, and the mask has to match it, since the server
    // delivers the event only to clients that selected that kind. The position is relative to the
    // window; the real pointer does not move.
    void Button(unsigned long window, int type, int x, int y)
    {
        XEvent event{};
        event.xbutton.type = type;
        event.xbutton.display = display;
        event.xbutton.window = window;
        event.xbutton.root = DefaultRootWindow(display);
        event.xbutton.button = Button1;
        event.xbutton.x = x;
        event.xbutton.y = y;
        event.xbutton.same_screen = True;
        XSendEvent(display, window, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
        XSync(display, False);
    }

    // Asks the box to close the way a window manager does. With an empty event mask the server
    // hands the message to the client that created the window, whatever events it selected.
    void CloseBox(unsigned long window)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        // Format 32 makes the data an array of longs; the first one names the protocol meant.
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        XSendEvent(display, window, False, NoEventMask, &event);
        XSync(display, False);
    }

    std::string Title(unsigned long window)
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        std::string title;
        // The length limit counts units of 32 bits, so 256 reads up to 1024 bytes. A window
        // without the property leaves data null and the title empty.
        if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 256, False,
                               XInternAtom(display, "UTF8_STRING", False), &type, &format, &count, &after,
                               &data) == Success &&
            data)
        {
            // The count is in items of the property's format, which are single bytes for UTF-8
            // text.
            title.assign(reinterpret_cast<const char*>(data), count);
            XFree(data);
        }
        return title;
    }

    // The window (or its child) that holds the keyboard.
    unsigned long FocusWindow()
    {
        Window focus = 0;
        int revert = 0;
        // The answer may also be None or PointerRoot, which are no windows, so callers compare it
        // with the window they expect.
        XGetInputFocus(display, &focus, &revert);
        return focus;
    }

    // A top-level window of the title, 0 while there is none.
    unsigned long FindByTitle(const std::string& title)
    {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        unsigned long found = 0;
        // Only direct children of the root are listed: a window that a window manager has put into
        // a frame would not be found by its own title.
        if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
            return 0;
        for (unsigned int i = 0; i < count && found == 0; ++i)
        {
            char* name = nullptr;
            // This reads the older WM_NAME property, while Title reads _NET_WM_NAME, so a box must
            // set both to satisfy all the tests here.
            if (XFetchName(display, children[i], &name) && name)
            {
                if (title == name)
                    found = children[i];
                XFree(name);
            }
        }
        if (children)
            XFree(children);
        return found;
    }

private:
    Display* display = nullptr;
};

// The box runs on the test's own thread, so nothing is drawn or answered unless the test calls
// Poll; each wait on it therefore polls inside its condition. The player has a connection of its
// own and reaches the box only through the server. Being declared first, it is also destroyed
// after the box.
class X11MessageBoxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        // The server has to run before the player connects, as XOpenDisplay with a null name goes
        // by the DISPLAY variable.
        ASSERT_TRUE(FmTest::EnsureXServer(error)) << error;
        player.Open();
        ASSERT_TRUE(player.IsOpen());
    }

    // Opens the box and waits until it is shown with the keyboard.
    void OpenShown(const std::vector<X11MessageBox::Button>& buttons, int focus, int escape)
    {
        ASSERT_TRUE(box.Open("Halvorine Smart Updater", "Error\nThe update server sent damaged data", buttons, focus,
                             escape))
            << box.LastError();
        // Polling inside the condition lets the box handle its own events until the focus has
        // moved to it. A failed ASSERT here leaves only this helper; the calling test goes on.
        ASSERT_TRUE(FmTest::WaitUntil(
            [&]
            {
                box.Poll(10);
                return player.FocusWindow() == box.GetWindow();
            }));
    }

    // The button chosen once the events sent are handled: waits for the
    // choice when one is expected, else gives the events a moment (a late
    // one could only make a missing choice pass, never a right one fail).
    int ChosenAfterEvents(int expected)
    {
        // A negative value means that no choice is expected. There is no event to wait for then,
        // so the box gets up to 30 polls, fewer if it makes a choice after all.
        if (expected >= 0)
            FmTest::WaitUntil([&] { return box.Poll(10); });
        else
            for (int i = 0; i < 30 && !box.Poll(10); ++i)
            {
            }
        return box.GetChosen();
    }

    // Presses in the middle of the button and releases there too, or 20 pixels left of and above
    // its top left corner, which is outside it.
    void ClickAt(int index, bool releaseInside = true)
    {
        int x = 0, y = 0, width = 0, height = 0;
        ASSERT_TRUE(box.GetButtonRect(index, x, y, width, height));
        player.Button(box.GetWindow(), ButtonPress, x + width / 2, y + height / 2);
        player.Button(box.GetWindow(), ButtonRelease, releaseInside ? x + width / 2 : x - 20,
                      releaseInside ? y + height / 2 : y - 20);
    }

    Player player;
    X11MessageBox box;
};

} // namespace

TEST_F(X11MessageBoxTest, ShowsItsTitleTheSignTheTextAndTheButtonsAndTakesTheKeyboard)
{
    OpenShown(ThreeButtons, 0, 2);
    EXPECT_EQ(player.Title(box.GetWindow()), "Halvorine Smart Updater");
    // The text given to OpenShown has one line break, which must give two lines.
    ASSERT_EQ(box.GetLines().size(), 2u);
    EXPECT_EQ(box.GetLines()[1], "The update server sent damaged data");

    FmTest::Image image;
    // The box has to be polled between the shots to draw itself; a picture of a single colour
    // counts as not drawn yet.
    ASSERT_TRUE(FmTest::WaitForPicture(box.GetWindow(), image,
                                       [&](const FmTest::Image& shot)
                                       {
                                           box.Poll(0);
                                           return !FmTest::IsOneColour(shot);
                                       }));
    EXPECT_GE(image.width, X11MessageBox::MinimumWidth);
    // The sign's yellow, ink in the text's place and on every button's label.
    EXPECT_TRUE(FmTest::PixelIs(image, 32, 38, {255, 204, 0, 255}, 0));
    // Counts the pixels of a rectangle that are dark in their first channel. It must lie within
    // the picture, which the checks against image.width and image.height cover for the buttons.
    auto inkIn = [&](int left, int top, int width, int height)
    {
        int ink = 0;
        for (int y = top; y < top + height; ++y)
            for (int x = left; x < left + width; ++x)
                ink += image.At(x, y)[0] < 100;
        return ink;
    };
    EXPECT_GT(inkIn(62, 16, 200, 40), 100);
    for (int i = 0; i < 3; ++i)
    {
        int x = 0, y = 0, width = 0, height = 0;
        ASSERT_TRUE(box.GetButtonRect(i, x, y, width, height));
        EXPECT_LE(x + width, image.width);
        EXPECT_LE(y + height, image.height);
        // The margins of 4 at the sides and 5 above and below keep dark pixels on the button's
        // edge from passing as a label.
        EXPECT_GT(inkIn(x + 4, y + 5, width - 8, height - 10), 10) << "button " << i;
    }
}

TEST_F(X11MessageBoxTest, TheKeysMoveTheFocusAndChooseAButton)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<KeySym, bool>> keys; // key, shift
        int chosen;
    };
    // The focus starts at index 0 in each case. Three Tabs go 0, 1, 2, 0, so Space answers 11;
    // Shift+Tab goes from 0 back to 2, so Enter answers 13; Right, Down, Left go 1, 2, 1 and
    // answer 12. The value -1 stands for no choice.
    const std::vector<Case> cases = {
        {"Enter chooses the button with the focus", {{XK_Return, false}}, 11},
        {"the keypad's Enter too", {{XK_KP_Enter, false}}, 11},
        {"Escape chooses the escape button", {{XK_Escape, false}}, 13},
        {"Tab moves on", {{XK_Tab, false}, {XK_Return, false}}, 12},
        {"Tab past the last comes round", {{XK_Tab, false}, {XK_Tab, false}, {XK_Tab, false}, {XK_space, false}}, 11},
        {"Shift+Tab goes back round", {{XK_Tab, true}, {XK_Return, false}}, 13},
        {"the arrows move both ways", {{XK_Right, false}, {XK_Down, false}, {XK_Left, false}, {XK_Return, false}}, 12},
        {"Up goes back", {{XK_Up, false}, {XK_Return, false}}, 13},
        {"other keys choose nothing", {{XK_a, false}, {XK_F1, false}}, -1},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        // Opened anew for each case, so that neither the focus nor the choice of the last one
        // carries over.
        OpenShown(ThreeButtons, 0, 2);
        for (const auto& [key, shift] : test.keys)
            player.Key(box.GetWindow(), key, shift);
        EXPECT_EQ(ChosenAfterEvents(test.chosen), test.chosen);
        box.Close();
    }
}

TEST_F(X11MessageBoxTest, AClickChoosesTheButtonItWasPressedAndReleasedOnAndTheCloseBoxTheEscapeButton)
{
    OpenShown(ThreeButtons, 0, 2);
    ClickAt(1);
    EXPECT_EQ(ChosenAfterEvents(12), 12);
    box.Close();

    // Released off the button: nothing, and the box stays.
    OpenShown(ThreeButtons, 0, 2);
    ClickAt(0, false);
    EXPECT_EQ(ChosenAfterEvents(-1), -1);
    EXPECT_EQ(box.GetFocus(), 0);
    // The same box is still open here, so this also shows that the press released elsewhere left
    // nothing behind that spoils the next click.
    ClickAt(2);
    EXPECT_EQ(ChosenAfterEvents(13), 13);
    box.Close();

    // Focus and escape are different buttons here: the close box must answer 11, the escape
    // button, and not 12, the one with the focus.
    OpenShown(ThreeButtons, 1, 0);
    player.CloseBox(box.GetWindow());
    EXPECT_EQ(ChosenAfterEvents(11), 11);
}

TEST_F(X11MessageBoxTest, AGivenOwnerThatIsGoneLeavesTheBoxOverTheScreen)
{
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    const Window gone = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(other, gone);
    // The destruction has to reach the server before the box opens, so that the id given as owner
    // names no window.
    XSync(other, False);
    XCloseDisplay(other);
    ASSERT_TRUE(box.Open("gone owner", "text", {{1, "OK"}}, 0, 0, gone)) << box.LastError();
    // Sent without waiting for the focus, since the event is addressed to the window itself.
    player.Key(box.GetWindow(), XK_Return);
    EXPECT_TRUE(FmTest::WaitUntil([&] { return box.Poll(10); }));
    EXPECT_EQ(box.GetChosen(), 1);
}

// The platform's warning box under SDL's X11 video: shown (ours, SDL's own
// fails on a plain server), and back once the player presses Enter.
TEST_F(X11MessageBoxTest, ThePlatformsWarningShowsOnThePlainServerAndEndsWithEnter)
{
    // SDL reads the hint when it starts its video, so it has to be set first.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    ASSERT_TRUE(GameWindow::StartVideo()) << SDL_GetError();
    ASSERT_TRUE(WindowServices::HasDisplay());
    std::atomic<int> shown{-1};
    // The call returns only once the box is answered, so it runs on a thread of its own while the
    // test plays the user. The start value -1 is neither of its two results.
    std::thread warning([&] { shown = WindowServices::ShowWarning(nullptr, "warning of the test", "Fehler: Ä Ö Ü") ? 1 : 0; });
    unsigned long window = 0;
    EXPECT_TRUE(FmTest::WaitUntil(
        [&]
        {
            window = player.FindByTitle("warning of the test");
            return window != 0 && player.FocusWindow() == window;
        }));
    if (window != 0)
        player.Key(window, XK_Return);
    // Joined before the result is read and before SDL_Quit takes the video away from under the
    // call.
    warning.join();
    EXPECT_EQ(shown, 1);
    SDL_Quit();
}

// A request to end the program (SIGTERM from a shutdown or the watchdog,
// Ctrl-C) ends the wait of every box within a second, as its close box
// would: the warning over nothing and over the game's window, and a box of
// several buttons, which answers with its escape button.
TEST_F(X11MessageBoxTest, ATerminationRequestEndsTheWaitOfEveryBox)
{
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    ASSERT_TRUE(GameWindow::StartVideo()) << SDL_GetError();
    SDL_Window* owner = SDL_CreateWindow("owner of the test", 0, 0, 400, 300, SDL_WINDOW_SHOWN);
    ASSERT_NE(owner, nullptr) << SDL_GetError();
    struct Case
    {
        const char* name;
        int signal;
        std::function<int()> show; // the answer of the box
        int answer;
    };
    const Case cases[] = {
        {"a warning over the screen, SIGTERM", SIGTERM,
         [] { return WindowServices::ShowWarning(nullptr, "box of the test", "Error") ? 1 : 0; }, 1},
        {"a warning over the window, SIGINT", SIGINT,
         [&] { return WindowServices::ShowWarning(owner, "box of the test", "could not load") ? 1 : 0; }, 1},
        {"three buttons, SIGTERM", SIGTERM,
         [] { return X11MessageBox::Show("box of the test", "Retry?", ThreeButtons, 0, 2); }, 13},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        // Installed before the signal is raised, as the default action of SIGTERM and SIGINT would
        // end the whole test process.
        InstallTerminationSignals();
        // No case answers -2, so this value means the box is still waiting.
        std::atomic<int> answer{-2};
        std::thread waiting([&] { answer = test.show(); });
        unsigned long window = 0;
        EXPECT_TRUE(FmTest::WaitUntil(
            [&]
            {
                window = player.FindByTitle("box of the test");
                return window != 0;
            }));
        // The box still waits for a button.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(answer, -2);
        const auto asked = std::chrono::steady_clock::now();
        // std::raise delivers the signal to the calling thread, not to the one waiting in the box,
        // so the box has to notice a request that arrived elsewhere.
        ASSERT_EQ(std::raise(test.signal), 0);
        const bool ended = FmTest::WaitUntil([&] { return answer != -2; });
        const auto took = std::chrono::steady_clock::now() - asked;
        // If the signal did not end the wait, Escape does, so that join returns and the failure is
        // reported instead of the test hanging.
        if (!ended && window != 0)
            player.Key(window, XK_Escape);
        waiting.join();
        EXPECT_TRUE(ended);
        EXPECT_LT(took, std::chrono::seconds(1));
        EXPECT_EQ(answer, test.answer);
        RemoveTerminationSignals();
        // All cases use the same title: the next one could otherwise find this box's window and
        // take it for its own.
        EXPECT_TRUE(FmTest::WaitUntil([&] { return player.FindByTitle("box of the test") == 0; }));
    }
    SDL_DestroyWindow(owner);
    SDL_Quit();
}
