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

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using namespace Fm3;
using namespace SystemDoubles;

namespace
{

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
        SDL_RaiseWindow(system.GetWindow());
        SDL_SetWindowInputFocus(system.GetWindow());
        for (int i = 0; i < 200 && SDL_GetKeyboardFocus() != system.GetWindow(); ++i)
        {
            system.DispatchMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_EQ(SDL_GetKeyboardFocus(), system.GetWindow());
    }
    void TearDown() override
    {
        system.SetMinimized(false);
        system.DestroyMainWindow();
        SDL_Quit();
    }

    // Lets the window take what the X server sends for a while.
    void Settle()
    {
        for (int i = 0; i < 30; ++i)
        {
            SDL_PumpEvents();
            system.DispatchMessages();
            system.PollInput();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    Journal journal;
    KeyRecorder application{&journal};
    CommandLine commandLine{Options};
    NullSystem system;
};

} // namespace

TEST_F(GameWindowX, XTestKeysReachTheGameWindow)
{
    Settle();
    application.keys.clear();
    ASSERT_TRUE(RunCommand("xdotool keydown a keyup a keydown Right"));
    Settle();
    // The right arrow is held: its polled state at code 205.
    EXPECT_TRUE(system.IsDeviceKeyDown(0, 205));
    ASSERT_TRUE(RunCommand("xdotool keyup Right keydown Shift_L keyup Shift_L keydown F10 keyup F10"));
    Settle();
    EXPECT_FALSE(system.IsDeviceKeyDown(0, 205));
    const std::vector<std::string> expected = {"56 97 1", "56 65 0", "12 0 1", "12 0 0", "56 0 1", "56 0 0"};
    EXPECT_EQ(application.keys, expected);
}

TEST_F(GameWindowX, ScreenshotOfTheContinueGameWindow)
{
    system.SetMinimizedPicture("gui/minimized.bmp");
    system.SetMinimized(true);
    ContinueGame* stand = ContinueGame::Current();
    ASSERT_NE(stand, nullptr);
    Settle();
    const unsigned long id = X11WindowOf(stand->GetWidgets().GetWindow());
    ASSERT_NE(id, 0u);
    const char* base = std::getenv("FM_TEST_TMP");
    const std::string path = std::string(base && *base ? base : "/tmp") + "/continuegame.xwd";
    ASSERT_TRUE(RunCommand("mkdir -p \"$(dirname '" + path + "')\" && xwd -silent -id " + std::to_string(id) + " -out '" +
                    path + "'"));
    int width = 0;
    int height = 0;
    const std::vector<unsigned char> rgb = ReadXwd(path, width, height);
    std::remove(path.c_str());
    ASSERT_EQ(width, 320);
    ASSERT_EQ(height, 200);
    ASSERT_EQ(rgb.size(), 320u * 200u * 3u);
    auto pixel = [&rgb](int x, int y)
    {
        const std::size_t at = (static_cast<std::size_t>(y) * 320 + x) * 3;
        return std::to_string(rgb[at]) + "," + std::to_string(rgb[at + 1]) + "," + std::to_string(rgb[at + 2]);
    };
    // Dark pixels: the text is smoothed, so its edges are grey.
    auto inkIn = [&](int left, int top, int right, int bottom)
    {
        int ink = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
            {
                const std::size_t at = (static_cast<std::size_t>(y) * 320 + x) * 3;
                ink += rgb[at] < 100 && rgb[at + 1] < 100 && rgb[at + 2] < 100;
            }
        return ink;
    };
    // The picture centred on (80, 100), the text in the right half, the
    // button's text at the bottom, the face elsewhere.
    EXPECT_EQ(pixel(80, 100), "10,200,30");
    EXPECT_EQ(pixel(20, 20), "212,208,200");
    EXPECT_GT(inkIn(160, 20, 320, 120), 100);
    EXPECT_GT(inkIn(92, 162, 228, 188), 50);
    EXPECT_EQ(inkIn(0, 0, 40, 40), 0);
}
