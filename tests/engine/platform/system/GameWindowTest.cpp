/*
 * Drives the game window through SDL's event queue on the offscreen driver and checks what the
 * application receives. Dispatch stamps scripted events with the window's id, queues them and lets
 * NullSystem turn them into engine events, which RecordingApplication stores as Seen values for
 * comparison. Further tests cover the quit result of DispatchMessages, the bare GameWindow
 * functions, and the ContinueGame window that replaces the game while it is minimised. The pointer
 * test depends on order: buttons give key events only after PollInput has been called.
 */
#include "engine/platform/system/ScriptedSdlEvents.h"
#include "engine/platform/system/SolidBitmap.h"
#include "engine/runtime/SystemDoubles.h"

#include "compat/sdl/GameWindow.h"
#include "compat/sdl/MessagePump.h"
#include "engine/foundation/log/LogCategory.h"
#include "engine/platform/system/ContinueGame.h"
#include "engine/platform/system/NullSystem.h"
#include "engine/runtime/event/KeyEvent.h"
#include "engine/runtime/event/MouseEvent.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace Fm3;
using namespace SystemDoubles;

namespace
{

// An engine event as the application saw it: a key ("key" device, id,
// character, state) or a pointer move ("move" x, y).
struct Seen
{
    std::string what;
    // The expectations use 0 for the keyboard and 1 for the pointer.
    int device = 0;
    int keyId = 0;
    char16_t character = 0;
    // 1 for a press, 0 for a release.
    int state = 0;
    // Fractions of the window size, not pixels: x = 50 in the 200 wide window is 0.25. A key
    // carries the pointer position of its event here too.
    float x = 0.0f;
    float y = 0.0f;

    // Comparing floats exactly works because the scripted positions divide to 0.25, 0.5 and 1.0,
    // which binary floats hold without rounding.
    bool operator==(const Seen& other) const
    {
        return what == other.what && device == other.device && keyId == other.keyId &&
               character == other.character && state == other.state && x == other.x && y == other.y;
    }
};

// GoogleTest finds this by argument-dependent lookup and prints readable values when a comparison
// fails. The character goes out as a number, so 0 and non-ASCII values stay visible.
std::ostream& operator<<(std::ostream& out, const Seen& seen)
{
    return out << seen.what << "(" << seen.device << ", " << seen.keyId << ", " << static_cast<int>(seen.character)
               << ", " << seen.state << ", " << seen.x << ", " << seen.y << ")";
}

// The defaults describe a keyboard event with the pointer still at (0, 0), which is what the key
// tests expect.
Seen Key(int keyId, char16_t character, int state, int device = 0, float x = 0.0f, float y = 0.0f)
{
    return Seen{"key", device, keyId, character, state, x, y};
}

Seen Move(float x, float y)
{
    return Seen{"move", 0, 0, 0, 0, x, y};
}

class RecordingApplication : public TestApplication
{
public:
    using TestApplication::TestApplication;
    std::vector<Seen> seen;

    // Copies the fields in order of arrival, so no record refers to the event after the call.
    // Events that are neither KeyEvent nor MouseEvent are dropped.
    void OnEvent(Event* event) override
    {
        if (KeyEvent* key = dynamic_cast<KeyEvent*>(event))
            seen.push_back(Key(key->keyId, key->character, key->state, key->device, key->pointer.x, key->pointer.y));
        else if (MouseEvent* move = dynamic_cast<MouseEvent*>(event))
            seen.push_back(Move(move->x, move->y));
    }
};

using FmTest::KeyEventOf;
using FmTest::TextOf;

SDL_Event ButtonOf(Uint32 type, Uint8 button, int x, int y)
{
    SDL_Event event;
    // SDL_Event is a union, so the whole of it is cleared before the button fields are set. The
    // window id stays 0 until Dispatch or the test fills it in.
    std::memset(&event, 0, sizeof event);
    event.type = type;
    event.button.button = button;
    // Kept in step with the type, as SDL does for real button events.
    event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.button.x = x;
    event.button.y = y;
    return event;
}

SDL_Event MotionOf(int x, int y)
{
    SDL_Event event;
    std::memset(&event, 0, sizeof event);
    event.type = SDL_MOUSEMOTION;
    event.motion.x = x;
    event.motion.y = y;
    return event;
}

// The values "fm" and "demo" come back in the class name of the ContinueGame window.
constexpr const char* Options = "game -installation 00112233445566778899aabbccddeeff -game fm -edition demo";

// The game window on SDL's offscreen driver (200 x 100), its system and
// the application that records the events; the test scripts SDL's queue.
class GameWindowTest : public ::testing::Test
{
protected:
    // The hint must be set before video starts, since SDL picks its driver then. The display
    // settings come before CreateMainWindow so that the window is 200 x 100, the size behind the
    // expected pointer fractions.
    void SetUp() override
    {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        ASSERT_TRUE(GameWindow::StartVideo()) << SDL_GetError();
        DisplayMode mode;
        mode.width = 200;
        mode.height = 100;
        system.SetDisplaySettings(mode, RendererSettings());
        MemoryFileIO* files = new MemoryFileIO;
        // A 40 x 30 picture in one colour (10, 200, 30), which the pixel checks look for later.
        files->files["gui/minimized.bmp"] = SolidBmp(40, 30, 10, 200, 30);
        JournalTextTable* texts = new JournalTextTable(&journal);
        texts->texts["windowtitle"] = u"Game";
        texts->texts["continue_game_text"] = u"The game is waiting for you.";
        texts->texts["continue_game_button"] = u"Continue";
        ASSERT_TRUE(system.Initialize(files, commandLine, texts, nullptr, &application));
        ASSERT_TRUE(system.CreateMainWindow());
        // Creating the window queues events of its own. Pumping collects them and the flush
        // discards them, so each test starts with an empty queue.
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override
    {
        system.DestroyMainWindow();
        // SDL stays up for the life of the test program: unloading its
        // drivers would leave their blocks to the leak check as unreachable.
    }

    // Queues the events and lets the system dispatch them.
    bool Dispatch(std::vector<SDL_Event> events)
    {
        for (SDL_Event& event : events)
        {
            // Written through the key member whatever the type: the key, text, mouse and window
            // events used here all keep windowID at the same offset in the union. The vector was
            // passed by value, so the case tables are not changed.
            event.key.windowID = SDL_GetWindowID(system.GetWindow());
            SDL_PushEvent(&event);
        }
        // Cleared on each call, so the record holds only what this script caused.
        application.seen.clear();
        return system.DispatchMessages();
    }

    // Order matters: the application takes the journal's address, and the system, declared last,
    // is destroyed first while the objects given to Initialize still exist.
    Journal journal;
    RecordingApplication application{&journal};
    CommandLine commandLine{Options};
    NullSystem system;
};

} // namespace

TEST_F(GameWindowTest, KeysBecomeEngineEvents)
{
    struct Case
    {
        const char* what;
        std::vector<SDL_Event> events;
        std::vector<Seen> expected;
    };
    // In "letter A" the key down alone gives nothing, the text "a" gives the press with 'a', and
    // the key up gives 'A' whatever the case typed. Shift and control have no character, so they
    // report id 56 with 0. Return's key down and its "\r" text together make a single press. The
    // two UTF-8 bytes C3 A9 become one event with U+00E9.
    const Case cases[] = {
        // The press comes from the typed character, the release from the key.
        {"letter A",
         {KeyEventOf(SDL_KEYDOWN, SDL_SCANCODE_A, SDLK_a), TextOf("a"), KeyEventOf(SDL_KEYUP, SDL_SCANCODE_A, SDLK_a)},
         {Key(56, u'a', 1), Key(56, u'A', 0)}},
        {"shifted letter",
         {KeyEventOf(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT),
          KeyEventOf(SDL_KEYDOWN, SDL_SCANCODE_B, SDLK_b, KMOD_LSHIFT), TextOf("B"),
          KeyEventOf(SDL_KEYUP, SDL_SCANCODE_B, SDLK_b, KMOD_LSHIFT),
          KeyEventOf(SDL_KEYUP, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT)},
         {Key(56, 0, 1), Key(56, u'B', 1), Key(56, u'B', 0), Key(56, 0, 0)}},
        {"control", {KeyEventOf(SDL_KEYDOWN, SDL_SCANCODE_LCTRL, SDLK_LCTRL), KeyEventOf(SDL_KEYUP, SDL_SCANCODE_LCTRL, SDLK_LCTRL)},
         {Key(56, 0, 1), Key(56, 0, 0)}},
        {"arrows",
         {KeyEventOf(SDL_KEYDOWN, SDL_SCANCODE_RIGHT, SDLK_RIGHT), KeyEventOf(SDL_KEYUP, SDL_SCANCODE_RIGHT, SDLK_RIGHT),
          KeyEventOf(SDL_KEYDOWN, SDL_SCANCODE_UP, SDLK_UP), KeyEventOf(SDL_KEYUP, SDL_SCANCODE_UP, SDLK_UP),
          KeyEventOf(SDL_KEYDOWN, SDL_SCANCODE_LEFT, SDLK_LEFT), KeyEventOf(SDL_KEYUP, SDL_SCANCODE_LEFT, SDLK_LEFT),
          KeyEventOf(SDL_KEYDOWN, SDL_SCANCODE_DOWN, SDLK_DOWN), KeyEventOf(SDL_KEYUP, SDL_SCANCODE_DOWN, SDLK_DOWN)},
         {Key(12, 0, 1), Key(12, 0, 0), Key(13, 0, 1), Key(13, 0, 0), Key(14, 0, 1), Key(14, 0, 0), Key(15, 0, 1),
          Key(15, 0, 0)}},
        {"escape and return",
         {KeyEventOf(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE), KeyEventOf(SDL_KEYDOWN, SDL_SCANCODE_RETURN, SDLK_RETURN),
          TextOf("\r")},
         {Key(16, 0, 1), Key(17, 13, 1)}},
        {"typed text beyond ASCII", {TextOf("\xc3\xa9")}, {Key(56, u'\u00e9', 1)}},
        // The desktop's menu keys give nothing.
        {"alt, alt+key and F10",
         {KeyEventOf(SDL_KEYDOWN, SDL_SCANCODE_LALT, SDLK_LALT), KeyEventOf(SDL_KEYDOWN, SDL_SCANCODE_X, SDLK_x, KMOD_LALT),
          KeyEventOf(SDL_KEYUP, SDL_SCANCODE_X, SDLK_x, KMOD_LALT), KeyEventOf(SDL_KEYUP, SDL_SCANCODE_LALT, SDLK_LALT),
          KeyEventOf(SDL_KEYDOWN, SDL_SCANCODE_F10, SDLK_F10), KeyEventOf(SDL_KEYUP, SDL_SCANCODE_F10, SDLK_F10)},
         {}},
    };
    for (const Case& c : cases)
    {
        EXPECT_TRUE(Dispatch(c.events)) << c.what;
        EXPECT_EQ(application.seen, c.expected) << c.what;
    }

    // Text typed while alt is held gives nothing either.
    SDL_SetModState(KMOD_LALT);
    // A text event has no modifier field, so alt can only be seen in SDL's global modifier state.
    // That state is reset right after, or it would affect later tests.
    EXPECT_TRUE(Dispatch({TextOf("x")}));
    SDL_SetModState(KMOD_NONE);
    EXPECT_TRUE(application.seen.empty());
}

TEST_F(GameWindowTest, PointerButtonsNeedThePointerBuffer)
{
    // In the 200 x 100 window the positions become (0.25, 0.25), then (0.5, 0.5) for both presses
    // and (1.0, 1.0) for the release.
    const std::vector<SDL_Event> script = {MotionOf(50, 25), ButtonOf(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 100, 50),
                                           ButtonOf(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 100, 50),
                                           ButtonOf(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 200, 100)};
    // Before the first poll there is no buffer at all: moves only.
    ASSERT_EQ(system.GetInputDeviceCount(), 0);
    EXPECT_TRUE(Dispatch(script));
    // Without a buffer the three button events give neither a key nor a move, so only the motion
    // is left.
    EXPECT_EQ(application.seen, (std::vector<Seen>{Move(0.25f, 0.25f)}));

    // The keyboard's and the pointer's buffers.
    ASSERT_EQ(system.PollInput(), 2);
    EXPECT_TRUE(Dispatch(script));
    // Each button event now gives a move first and then its key, so the application knows the
    // position before it sees the press. Left is id 19 and right is id 21, both on device 1.
    const std::vector<Seen> expected = {Move(0.25f, 0.25f),
                                        Move(0.5f, 0.5f),
                                        Key(19, 0, 1, 1, 0.5f, 0.5f),
                                        Move(0.5f, 0.5f),
                                        Key(21, 0, 1, 1, 0.5f, 0.5f),
                                        Move(1.0f, 1.0f),
                                        Key(19, 0, 0, 1, 1.0f, 1.0f)};
    EXPECT_EQ(application.seen, expected);
    EXPECT_FALSE(system.IsDeviceKeyDown(1, 0)); // left, released
    // The script never releases the right button, so it still counts as held.
    EXPECT_TRUE(system.IsDeviceKeyDown(1, 2));  // right
    EXPECT_FALSE(system.IsDeviceKeyDown(1, 1)); // middle
}

TEST_F(GameWindowTest, CloseRequestEndsTheLoop)
{
    SDL_Event close;
    std::memset(&close, 0, sizeof close);
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    // Close, then destroy, which posts the quit message.
    EXPECT_FALSE(Dispatch({close}));
    // The quit message is used up by the call that returned false, so the next call reports true
    // again.
    EXPECT_TRUE(system.DispatchMessages()); // nothing left

    EXPECT_TRUE(Dispatch({}));
    // Quit closes no window here; it shows only in the result of the next DispatchMessages.
    system.Quit();
    EXPECT_FALSE(system.DispatchMessages());
}

// Uses the window functions directly, without a system or an application.
TEST(GameWindow, WithoutADisplayTheWindowIsOffscreen)
{
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    SDL_Window* window = GameWindow::Create("title", 320, 200, false);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    EXPECT_FALSE(GameWindow::IsShown(window)); // hidden until shown
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window, &width, &height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 200);
    EXPECT_STREQ(SDL_GetWindowTitle(window), "title");
    EXPECT_EQ(SDL_GetWindowFlags(window) & SDL_WINDOW_RESIZABLE, 0u);
    GameWindow::Show(window);
    EXPECT_TRUE(GameWindow::IsShown(window));
    GameWindow::Destroy(window);
    // Shuts down all of SDL, so a test that runs afterwards has to start video again, as the
    // fixture's SetUp does.
    SDL_Quit();
}

TEST_F(GameWindowTest, ContinueGameStandsInWhileMinimised)
{
    // A hidden game window only changes its state.
    system.SetMinimized(true);
    // With the game window still hidden, no ContinueGame window appears and IsMinimized reports
    // false. The window is therefore shown before the rounds below.
    EXPECT_EQ(ContinueGame::Current(), nullptr);
    EXPECT_FALSE(system.IsMinimized());

    GameWindow::Show(system.GetWindow());
    system.SetMinimizedPicture("gui/minimized.bmp");
    // SDL never gives a window the id 0, so the first round's comparison holds for any real
    // window.
    unsigned int previousWindow = 0;
    // The second round proves that restoring leaves nothing behind that would stop the game from
    // being minimised again.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        system.SetMinimized(true);
        EXPECT_TRUE(system.IsMinimized());
        ContinueGame* stand = ContinueGame::Current();
        ASSERT_NE(stand, nullptr);
        EXPECT_EQ(stand->GetClassName(), u"HalvorineContinueGame-fm-demo");
        EXPECT_TRUE(stand->HasPicture());
        int width = 0;
        int height = 0;
        stand->GetWidgets().GetClientSize(width, height);
        EXPECT_EQ(width, 320);
        EXPECT_EQ(height, 200);
        EXPECT_STREQ(SDL_GetWindowTitle(stand->GetWidgets().GetWindow()), "Game");
        // Minimising again keeps the one window.
        system.SetMinimized(true);
        EXPECT_EQ(ContinueGame::Current(), stand);
        // A new window each time the game is minimised.
        EXPECT_NE(stand->GetWidgets().GetWindowId(), previousWindow);
        previousWindow = stand->GetWidgets().GetWindowId();

        // The button: u = 320 / 32 = 10, at (160 - 70, 200 - 40), 140 x 30.
        int x = 0;
        int y = 0;
        int w = 0;
        int h = 0;
        ASSERT_TRUE(stand->GetWidgets().GetButtonRect(ContinueGame::ButtonId, x, y, w, h));
        EXPECT_EQ(x, 90);
        EXPECT_EQ(y, 160);
        EXPECT_EQ(w, 140);
        EXPECT_EQ(h, 30);

        // What it shows: the picture centred on (80, 100), the text in the
        // right half, the button's text.
        int pw = 0;
        int ph = 0;
        // Three bytes per pixel, row after row without padding: 320 * 200 * 3 = 192000 bytes.
        // Pixel (80, 100) starts at (100 * 320 + 80) * 3 = 96240.
        const std::vector<std::uint8_t> pixels = stand->GetWidgets().ReadPixels(pw, ph);
        ASSERT_EQ(pixels.size(), 320u * 200u * 3u);
        auto pixel = [&pixels](int px, int py)
        {
            const std::size_t at = (static_cast<std::size_t>(py) * 320 + px) * 3;
            return std::to_string(pixels[at]) + "," + std::to_string(pixels[at + 1]) + "," +
                   std::to_string(pixels[at + 2]);
        };
        // A 40 x 30 picture centred on (80, 100) covers x 60 to 99 and y 85 to 114. So (61, 86)
        // lies just inside its top left corner, and (58, 100) just left of it shows the window's
        // face.
        EXPECT_EQ(pixel(80, 100), "10,200,30");
        EXPECT_EQ(pixel(61, 86), "10,200,30");
        EXPECT_EQ(pixel(58, 100), "212,208,200");
        // Dark pixels: the text is smoothed, so its edges are grey.
        auto inkIn = [&](int left, int top, int right, int bottom)
        {
            // Counts pixels with all three channels below 100; right and bottom are exclusive.
            int ink = 0;
            for (int py = top; py < bottom; ++py)
                for (int px = left; px < right; ++px)
                {
                    const std::size_t at = (static_cast<std::size_t>(py) * 320 + px) * 3;
                    ink += pixels[at] < 100 && pixels[at + 1] < 100 && pixels[at + 2] < 100;
                }
            return ink;
        };
        EXPECT_GT(inkIn(160, 20, 320, 120), 100);
        // Inset by 2 pixels so that the button's dark edge is not counted as text.
        EXPECT_GT(inkIn(x + 2, y + 2, x + w - 2, y + h - 2), 50);
        EXPECT_EQ(inkIn(0, 0, 40, 40), 0);

        // A click on the button restores the game and closes the window.
        SDL_Event down = ButtonOf(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, x + w / 2, y + h / 2);
        SDL_Event up = ButtonOf(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, x + w / 2, y + h / 2);
        // Addressed to the ContinueGame window and pushed directly, because Dispatch would stamp
        // the game window's id on them.
        down.button.windowID = previousWindow;
        up.button.windowID = previousWindow;
        SDL_PushEvent(&down);
        SDL_PushEvent(&up);
        application.seen.clear();
        EXPECT_TRUE(system.DispatchMessages());
        EXPECT_FALSE(system.IsMinimized());
        EXPECT_EQ(ContinueGame::Current(), nullptr);
        // Asked through the saved id, since the window itself should be gone by now.
        EXPECT_EQ(SDL_GetWindowFromID(previousWindow), nullptr);
        // Its events are not the game's.
        EXPECT_TRUE(application.seen.empty());
    }
}
