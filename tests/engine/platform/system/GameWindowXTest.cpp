/*
 * Repeats the key and ContinueGame checks against a real X server, where input and drawing arrive
 * asynchronously. Keys are sent with xdotool and pass through SDL and NullSystem to KeyRecorder,
 * while the picture is captured from the X server instead of being read back from the window's own
 * pixels. Since nothing arrives at a fixed time, the tests pump events until a condition holds and
 * compare afterwards. The window must have the keyboard focus first, which SetUp waits for.
 */
#include "RenderHarness.h"
#include "engine/platform/XwdDump.h"
#include "engine/platform/system/SolidBitmap.h"
#include "engine/runtime/SystemDoubles.h"

#include "compat/sdl/GameWindow.h"
#include "engine/platform/system/ContinueGame.h"
#include "engine/platform/system/NullSystem.h"
#include "engine/runtime/event/KeyEvent.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using namespace Fm3;
using namespace SystemDoubles;

namespace
{

// Stores each key event as "id character state" in decimal, so "56 97 1" is id 56, 'a', pressed.
// Other events are ignored.
class KeyRecorder : public TestApplication
{
public:
    using TestApplication::TestApplication;
    std::vector<std::string> keys;

    void OnEvent(Event* event) override
    {
        if (KeyEvent* key = dynamic_cast<KeyEvent*>(event))
            keys.push_back(std::to_string(key->keyId) + " " + std::to_string(static_cast<int>(key->character)) + " " +
                           std::to_string(key->state));
    }
};

unsigned long X11WindowOf(SDL_Window* window)
{
    SDL_SysWMinfo info;
    // SDL reads this version to learn which layout of the struct the caller was built with, so it
    // must be set before the call.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return 0;
    return static_cast<unsigned long>(info.info.x11.window);
}

constexpr const char* Options = "game -installation 00112233445566778899aabbccddeeff -game fm -edition demo";

// The game window on a private X server; keys come through XTest.
class GameWindowX : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        // The server has to be there before video starts, because SDL connects to it then. The
        // driver check matters since keys sent to the X server would not reach a window of another
        // driver.
        ASSERT_TRUE(FmTest::EnsureXServer(error)) << error;
        ASSERT_TRUE(GameWindow::StartVideo()) << SDL_GetError();
        ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
        DisplayMode mode;
        mode.width = 200;
        mode.height = 100;
        system.SetDisplaySettings(mode, RendererSettings());
        MemoryFileIO* files = new MemoryFileIO;
        files->files["gui/minimized.bmp"] = SolidBmp(40, 30, 10, 200, 30);
        JournalTextTable* texts = new JournalTextTable(&journal);
        texts->texts["windowtitle"] = u"Game";
        texts->texts["continue_game_text"] = u"The game is waiting for you.";
        texts->texts["continue_game_button"] = u"Continue";
        ASSERT_TRUE(system.Initialize(files, commandLine, texts, nullptr, &application));
        ASSERT_TRUE(system.CreateMainWindow());
        GameWindow::Show(system.GetWindow());
        // X delivers typed keys to the window with the focus. The change of focus is a request to
        // the server, so events are dispatched until SDL reports it, and the assertion afterwards
        // decides.
        SDL_RaiseWindow(system.GetWindow());
        SDL_SetWindowInputFocus(system.GetWindow());
        FmTest::WaitUntil(
            [&]
            {
                system.DispatchMessages();
                return SDL_GetKeyboardFocus() == system.GetWindow();
            });
        ASSERT_EQ(SDL_GetKeyboardFocus(), system.GetWindow());
    }
    void TearDown() override
    {
        // The screenshot test ends minimised, so the game is restored before its window is
        // destroyed. SDL_Quit lets the next SetUp start from scratch.
        system.SetMinimized(false);
        system.DestroyMainWindow();
        SDL_Quit();
    }

    // The window takes what the X server has sent so far.
    void Pump()
    {
        // Collects what has arrived, passes it to the application, then refreshes the polled state
        // that IsDeviceKeyDown reads.
        SDL_PumpEvents();
        system.DispatchMessages();
        system.PollInput();
    }
    // ... until the state the test waits for holds.
    bool PumpUntil(const std::function<bool()>& holds)
    {
        // The condition is tested after a pump, so it sees the latest events and key state.
        return FmTest::WaitUntil(
            [&]
            {
                Pump();
                return holds();
            });
    }

    // The system is declared last and so destroyed first, before the application and journal it
    // works with.
    Journal journal;
    KeyRecorder application{&journal};
    CommandLine commandLine{Options};
    NullSystem system;
};

} // namespace

TEST_F(GameWindowX, XTestKeysReachTheGameWindow)
{
    // Handles what is left from SetUp, so that only the keys sent below are recorded.
    Pump();
    application.keys.clear();
    // Right stays down at the end of this command; if it were released at once, polling could miss
    // it.
    ASSERT_TRUE(RunCommand("xdotool keydown a keyup a keydown Right"));
    // The right arrow is held: its polled state at code 205.
    EXPECT_TRUE(PumpUntil([&] { return system.IsDeviceKeyDown(0, 205); }));
    ASSERT_TRUE(RunCommand("xdotool keyup Right keydown Shift_L keyup Shift_L keydown F10 keyup F10"));
    // In order: 'a' pressed, 'A' released, the right arrow (id 12) down and up, shift down and up
    // with no character. F10 has no entry.
    const std::vector<std::string> expected = {"56 97 1", "56 65 0", "12 0 1", "12 0 0", "56 0 1", "56 0 0"};
    // Until the last key has come, the release of F10.
    EXPECT_TRUE(PumpUntil([&] { return application.keys.size() >= expected.size(); }));
    EXPECT_FALSE(system.IsDeviceKeyDown(0, 205));
    EXPECT_EQ(application.keys, expected);
}

TEST_F(GameWindowX, ScreenshotOfTheContinueGameWindow)
{
    system.SetMinimizedPicture("gui/minimized.bmp");
    system.SetMinimized(true);
    ContinueGame* stand = ContinueGame::Current();
    ASSERT_NE(stand, nullptr);
    // The screenshot needs the X server's id for the window, which differs from SDL's own window
    // id.
    const unsigned long id = X11WindowOf(stand->GetWidgets().GetWindow());
    ASSERT_NE(id, 0u);
    // Until the window shows its picture.
    FmTest::Image image;
    std::string error;
    // Captures again until the picture's colour shows in its middle, as the window may not be
    // drawn yet. The pixel is looked at only after a successful capture.
    EXPECT_TRUE(PumpUntil(
        [&]
        {
            return FmTest::ScreenshotWindow(id, image, error) &&
                   FmTest::PixelIs(image, 80, 100, {10, 200, 30, 255}, 0);
        }))
        << error;
    ASSERT_EQ(image.width, 320);
    ASSERT_EQ(image.height, 200);
    auto pixel = [&image](int x, int y)
    {
        const std::uint8_t* at = image.At(x, y);
        return std::to_string(at[0]) + "," + std::to_string(at[1]) + "," + std::to_string(at[2]);
    };
    // Dark pixels: the text is smoothed, so its edges are grey.
    auto inkIn = [&](int left, int top, int right, int bottom)
    {
        int ink = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
            {
                const std::uint8_t* at = image.At(x, y);
                ink += at[0] < 100 && at[1] < 100 && at[2] < 100;
            }
        return ink;
    };
    // The picture centred on (80, 100), the text in the right half, the
    // button's text at the bottom, the face elsewhere.
    EXPECT_EQ(pixel(80, 100), "10,200,30");
    // Outside the picture, which covers x 60 to 99 and y 85 to 114.
    EXPECT_EQ(pixel(20, 20), "212,208,200");
    EXPECT_GT(inkIn(160, 20, 320, 120), 100);
    // The button's rectangle, (90, 160) with 140 x 30, inset by 2 pixels: 90 + 140 - 2 = 228 and
    // 160 + 30 - 2 = 188.
    EXPECT_GT(inkIn(92, 162, 228, 188), 50);
    EXPECT_EQ(inkIn(0, 0, 40, 40), 0);
}
