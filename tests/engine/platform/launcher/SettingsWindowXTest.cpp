#include "RenderHarness.h"
#include "engine/platform/XwdDump.h"
#include "engine/platform/launcher/LauncherDoubles.h"

#include "compat/os/TerminationSignals.h"
#include "compat/sdl/GameWindow.h"
#include "compat/sdl/ScreenModes.h"
#include "engine/platform/launcher/SettingsWindow.h"
#include "engine/platform/system/BenchmarkLauncher.h"
#include "engine/runtime/startup/CommandLine.h"
#include "engine/services/config/SystemConfig.h"
#include "engine/services/image/DevIL.h"

#include <IL/il.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Fm3;
using namespace LauncherDoubles;
using SystemDoubles::Journal;
using SystemDoubles::JournalTextTable;
using SystemDoubles::MemoryFileIO;

namespace
{

constexpr int PictureWidth = 160;
constexpr int PictureHeight = 224;

// The colours of the launcher picture's four quarters: flat blocks, which
// the JPEG coding keeps.
constexpr unsigned char Quarters[4][3] = {{200, 40, 40}, {40, 160, 60}, {50, 70, 190}, {230, 200, 60}};

// A JPEG of the four quarters, made with the image library.
std::string LauncherJpeg()
{
    std::vector<unsigned char> rgb(static_cast<std::size_t>(PictureWidth) * PictureHeight * 3);
    for (int y = 0; y < PictureHeight; ++y)
        for (int x = 0; x < PictureWidth; ++x)
        {
            const unsigned char* colour =
                Quarters[(y < PictureHeight / 2 ? 0 : 2) + (x < PictureWidth / 2 ? 0 : 1)];
            for (int c = 0; c < 3; ++c)
                rgb[(static_cast<std::size_t>(y) * PictureWidth + x) * 3 + c] = colour[c];
        }
    auto lock = DevIL::Lock();
    ILuint image = 0;
    ilGenImages(1, &image);
    ilBindImage(image);
    std::string jpeg;
    if (ilTexImage(PictureWidth, PictureHeight, 1, 3, IL_RGB, IL_UNSIGNED_BYTE, rgb.data()))
    {
        // The rows are given from the top.
        ilRegisterOrigin(IL_ORIGIN_UPPER_LEFT);
        ilSetInteger(IL_JPG_QUALITY, 99);
        const ILuint size = ilSaveL(IL_JPG, nullptr, 0);
        jpeg.resize(size);
        if (size == 0 || ilSaveL(IL_JPG, jpeg.data(), size) == 0)
            jpeg.clear();
    }
    ilDeleteImages(1, &image);
    return jpeg;
}

unsigned long IdOf(const std::string& windowId)
{
    return std::strtoul(windowId.c_str(), nullptr, 10);
}

constexpr FmTest::Rgba Face = {212, 208, 200, 255};
constexpr FmTest::Rgba Black = {0, 0, 0, 255};
constexpr FmTest::Rgba White = {255, 255, 255, 255};

// The window's picture once it shows what the player waits for; an empty
// image when it never does.
FmTest::Image PictureOnceIt(const std::string& windowId,
                            const std::function<bool(const FmTest::Image&)>& shows)
{
    FmTest::Image image;
    if (!FmTest::WaitForPicture(IdOf(windowId), image,
                                [&](const FmTest::Image& shown) {
                                    return shown.width == SettingsWindow::Width &&
                                           shown.height == SettingsWindow::Height && shows(shown);
                                }))
        image = FmTest::Image();
    return image;
}

class SettingsWindowX : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(FmTest::EnsureXServer(error)) << error;
        ASSERT_TRUE(GameWindow::StartVideo()) << SDL_GetError();
        ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
        ASSERT_TRUE(folder.entered);
    }
    void TearDown() override
    {
        ScreenModes::ClearFullscreenMode();
        SDL_Quit();
    }

    InTempDirectory folder;
};

} // namespace

TEST_F(SettingsWindowX, OpensOnTheMainPageAndReturnPlays)
{
    Journal journal;
    // An existing configuration: the main page.
    std::FILE* file = std::fopen("SystemConfig.xml", "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("<systemconfig><attribute id=\"renderer\" selected=\"0\"/></systemconfig>", file);
    std::fclose(file);
    LauncherApplication application(&journal, TenOptions());
    ASSERT_TRUE(application.LoadSystemConfig());
    ASSERT_FALSE(application.IsNewSystemConfig());

    MemoryFileIO files;
    files.files["textures/launcher.jpg"] = LauncherJpeg();
    ASSERT_FALSE(files.files["textures/launcher.jpg"].empty());
    JournalTextTable* texts = new JournalTextTable(&journal);
    std::unique_ptr<JournalTextTable> ownTexts(texts);
    texts->texts["startup_title"] = u"Frost Magic Settings";
    texts->texts["startup_button_ok"] = u"Play";
    texts->texts["startup_button_config"] = u"Settings";
    texts->texts["startup_button_help"] = u"Help";
    texts->texts["startup_button_exit"] = u"Quit";
    FakeWatchdog watchdog;
    BenchmarkLauncher benchmark(&watchdog);

    CommandLine commandLine("game -game fm -edition demo");
    SettingsWindow window(&commandLine);
    EXPECT_EQ(SettingsWindow::Current(), &window);
    EXPECT_EQ(window.GetClassName(), u"HalvorineLauncher-fm-demo");

    // The player's side: waits for the window, takes its picture, then
    // presses Return.
    std::string windowId;
    FmTest::Image image;
    bool pressed = false;
    std::thread player(
        [&]
        {
            windowId = WaitForWindow("Frost Magic Settings");
            if (windowId.empty())
                return;
            // Painted: the picture's first quarter and the default button's frame.
            image =
                PictureOnceIt(windowId,
                              [](const FmTest::Image& shown)
                              {
                                  return FmTest::PixelIs(shown, (290 - PictureWidth) / 2 + 20,
                                                         (SettingsWindow::Height - PictureHeight) / 2 + 20,
                                                         {200, 40, 40, 255}, 6) &&
                                         FmTest::PixelIs(shown, 290, 40, Black, 0);
                              });
            pressed =
                RunCommand("xdotool windowfocus --sync " + windowId) && RunCommand("xdotool key Return");
        });
    const int result = window.Run(nullptr, texts, &application, &files, &benchmark);
    player.join();

    ASSERT_FALSE(windowId.empty());
    EXPECT_TRUE(pressed);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(window.GetStatus(), SettingsWindow::Running);
    EXPECT_EQ(window.GetPages().GetPage(), SettingsPages::Main);
    EXPECT_TRUE(watchdog.started.empty());

    ASSERT_EQ(image.width, SettingsWindow::Width);
    ASSERT_EQ(image.height, SettingsWindow::Height);
    // The picture centred in the left 290 pixels: its quarters around
    // (145, 206); the dialog's face beside it and between the buttons.
    const int left = (290 - PictureWidth) / 2;
    const int top = (SettingsWindow::Height - PictureHeight) / 2;
    EXPECT_TRUE(FmTest::PixelIs(image, left + 20, top + 20, {200, 40, 40, 255}, 6));
    EXPECT_TRUE(FmTest::PixelIs(image, left + PictureWidth - 20, top + 20, {40, 160, 60, 255}, 6));
    EXPECT_TRUE(FmTest::PixelIs(image, left + 20, top + PictureHeight - 20, {50, 70, 190, 255}, 6));
    EXPECT_TRUE(
        FmTest::PixelIs(image, left + PictureWidth - 20, top + PictureHeight - 20, {230, 200, 60, 255}, 6));
    EXPECT_TRUE(FmTest::PixelIs(image, left - 5, top + 5, {212, 208, 200, 255}, 0));
    EXPECT_TRUE(FmTest::PixelIs(image, left + 5, top - 5, {212, 208, 200, 255}, 0));
    EXPECT_TRUE(FmTest::PixelIs(image, 390, 90, {212, 208, 200, 255}, 0));
    // The default "ok" button's black frame.
    EXPECT_TRUE(FmTest::PixelIs(image, 290, 40, {0, 0, 0, 255}, 0));
    EXPECT_TRUE(FmTest::MatchesReference(image, GlTarget::Window, "settings_window_main", 2));
}

// The texts are drawn with their umlauts: a caption "Ü" shows the letter U
// of the caption "U" beside it, pixel for pixel, with its dots above it.
TEST_F(SettingsWindowX, UmlautsAreDrawnAsTheirLetters)
{
    Journal journal;
    std::FILE* file = std::fopen("SystemConfig.xml", "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("<systemconfig><attribute id=\"renderer\" selected=\"0\"/></systemconfig>", file);
    std::fclose(file);
    LauncherApplication application(&journal, TenOptions());
    ASSERT_TRUE(application.LoadSystemConfig());
    MemoryFileIO files;
    JournalTextTable texts(&journal);
    texts.texts["startup_title"] = u"Einstellungen";
    texts.texts["startup_button_ok"] = u"Spielen";
    // The two buttons below each other, neither the default one.
    texts.texts["startup_button_config"] = u"\u00dc";
    texts.texts["startup_button_help"] = u"U";
    texts.texts["startup_button_exit"] = u"Beenden";
    FakeWatchdog watchdog;
    BenchmarkLauncher benchmark(&watchdog);
    CommandLine commandLine("game -game fm -edition demo");
    SettingsWindow window(&commandLine);

    std::string windowId;
    FmTest::Image image;
    bool pressed = false;
    std::thread player(
        [&]
        {
            windowId = WaitForWindow("Einstellungen");
            if (windowId.empty())
                return;
            image = PictureOnceIt(windowId, [](const FmTest::Image& shown)
                                  { return FmTest::PixelIs(shown, 290, 40, Black, 0); });
            pressed =
                RunCommand("xdotool windowfocus --sync " + windowId) && RunCommand("xdotool key Escape");
        });
    window.Run(nullptr, &texts, &application, &files, &benchmark);
    player.join();
    ASSERT_FALSE(windowId.empty());
    EXPECT_TRUE(pressed);
    ASSERT_EQ(image.width, SettingsWindow::Width);

    // The buttons' insides: "Ü" at y 100, "U" at y 160, 60 rows apart.
    const auto dark = [&](int x, int y) { return image.At(x, y)[0] < 128; };
    int capTop = -1;
    for (int y = 163; y < 197 && capTop < 0; ++y)
        for (int x = 293; x < 487; ++x)
            if (dark(x, y))
                capTop = y - 160;
    ASSERT_GT(capTop, 3);
    int dots = 0;
    for (int y = 3; y < 37; ++y)
        for (int x = 293; x < 487; ++x)
        {
            if (y >= capTop)
                EXPECT_EQ(dark(x, 100 + y), dark(x, 160 + y)) << x << "," << y;
            else if (dark(x, 100 + y))
                ++dots;
        }
    EXPECT_GE(dots, 2);
}

TEST_F(SettingsWindowX, TheScreensModeIsListedAndTakenByAFullScreenWindow)
{
    FmFullscreen modes;
    ASSERT_FALSE(modes.GetModes().empty());
    // The private server's one screen.
    const DisplayMode& screen = modes.GetModes()[0];
    EXPECT_EQ(screen.width, 640);
    EXPECT_EQ(screen.height, 480);
    EXPECT_EQ(screen.colorDepth, 32);

    CommandLine commandLine("game");
    SettingsWindow window(&commandLine);
    EXPECT_EQ(window.GetClassName(), u"HalvorineLauncher--");
    ScreenMode chosen;
    EXPECT_FALSE(ScreenModes::GetFullscreenMode(chosen));
    ASSERT_TRUE(window.ApplyDisplayMode(DisplayMode{640, 480, 1, 32, screen.refreshRate}));
    ASSERT_TRUE(ScreenModes::GetFullscreenMode(chosen));
    EXPECT_EQ(chosen.width, 640);
    EXPECT_EQ(chosen.height, 480);
    EXPECT_EQ(chosen.refreshRate, screen.refreshRate);
    // A size the screen does not have.
    EXPECT_FALSE(window.ApplyDisplayMode(DisplayMode{1024, 768, 1, 32, 60}));

    SDL_Window* game = GameWindow::Create("game", 640, 480, true);
    ASSERT_NE(game, nullptr);
    SDL_DisplayMode taken;
    ASSERT_EQ(SDL_GetWindowDisplayMode(game, &taken), 0);
    EXPECT_EQ(taken.w, 640);
    EXPECT_EQ(taken.h, 480);
    EXPECT_EQ(taken.refresh_rate, screen.refreshRate);
    GameWindow::Destroy(game);
}

TEST_F(SettingsWindowX, ANewConfigurationIsSetByPointerAndKeys)
{
    Journal journal;
    LauncherApplication application(&journal, TenOptions());
    ASSERT_TRUE(application.LoadSystemConfig());
    ASSERT_TRUE(application.IsNewSystemConfig());
    MemoryFileIO files; // no picture: the left part stays empty
    JournalTextTable texts(&journal);
    texts.texts["startup_title"] = u"Frost Magic Settings";
    texts.texts["startup_resolution"] = u"Screen resolution";
    texts.texts["startup_scenery"] = u"Scenery";
    texts.texts["startup_performance"] = u"Speed";
    texts.texts["startup_quality"] = u"Looks";
    texts.texts["startup_button_manual"] = u"Set it myself";
    texts.texts["startup_button_config"] = u"Continue";
    texts.texts["startup_button_reset"] = u"Back";
    texts.texts["startup_manualhelp"] = u"Choose each setting.<br/>They take effect at the next start.";
    FakeWatchdog watchdog;
    BenchmarkLauncher benchmark(&watchdog);
    CommandLine commandLine("game -game fm -edition demo");
    SettingsWindow window(&commandLine);

    std::string windowId;
    FmTest::Image quick;
    FmTest::Image options;
    bool done = false;
    std::thread player(
        [&]
        {
            windowId = WaitForWindow("Frost Magic Settings");
            if (windowId.empty())
                return;
            // The quick settings painted: the empty left part, the default
            // button's frame.
            quick = PictureOnceIt(windowId,
                                  [](const FmTest::Image& shown) {
                                      return FmTest::PixelIs(shown, 145, 206, Face, 0) &&
                                             FmTest::PixelIs(shown, 290, 260, Black, 0);
                                  });
            if (quick.rgba.empty())
                return;
            // The window takes its input in the order the X server sends it,
            // so the steps need no pause between them. Every event goes
            // through the server's input (XTEST) to where the pointer or the
            // focus is, none to the window by its id, which is gone once the
            // last Escape is seen.
            const std::string move = "xdotool mousemove --window " + windowId + " ";
            const auto clickAt = [&](const char* where)
            { return RunCommand(move + where) && RunCommand("xdotool click 1"); };
            // The slider's thumb dragged past the right end of the screen,
            // the manual check box, the resolution's list and its first
            // entry, then Continue.
            done = RunCommand(move + "300 142") && RunCommand("xdotool mousedown 1") &&
                   RunCommand(move + "400 142") && RunCommand(move + "900 142") &&
                   RunCommand("xdotool mouseup 1") && clickAt("296 224") && clickAt("390 75") &&
                   clickAt("390 93") && clickAt("390 260");
            // The options page, with the resolution chosen: the refresh
            // rate's field (the X server reports no rate: the usual one).
            options = PictureOnceIt(windowId, [](const FmTest::Image& shown)
                                    { return FmTest::PixelIs(shown, 180, 238, White, 0); });
            // Back to the quick settings, the main page, and out.
            done = done && !options.rgba.empty() && RunCommand("xdotool windowfocus --sync " + windowId) &&
                   RunCommand("xdotool key Escape Escape Escape");
        });
    const int result = window.Run(nullptr, &texts, &application, &files, &benchmark);
    player.join();

    ASSERT_FALSE(windowId.empty());
    EXPECT_TRUE(done);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(window.GetPages().GetSliderPosition(), 2);
    EXPECT_TRUE(watchdog.started.empty());
    SystemConfig* config = application.GetSystemConfig();
    ASSERT_NE(config, nullptr);
    EXPECT_STREQ(config->GetSelectedOptionString(String("resolution")).GetText(), "640 x 480");

    ASSERT_EQ(quick.width, SettingsWindow::Width);
    // No picture on the left; the slider's thumb in the middle.
    EXPECT_TRUE(FmTest::PixelIs(quick, 145, 206, {212, 208, 200, 255}, 0));
    EXPECT_TRUE(FmTest::MatchesReference(quick, GlTarget::Window, "settings_window_quick", 2));
    ASSERT_EQ(options.width, SettingsWindow::Width);
    EXPECT_TRUE(FmTest::MatchesReference(options, GlTarget::Window, "settings_window_options", 2));
}

// SIGTERM (or SIGINT) while the window is open ends it as its close box
// does: the start goes no further and the run ends cleanly.
TEST_F(SettingsWindowX, ATerminationSignalClosesTheWindowAsQuit)
{
    Journal journal;
    LauncherApplication application(&journal, TenOptions());
    ASSERT_TRUE(application.LoadSystemConfig());
    MemoryFileIO files;
    JournalTextTable texts(&journal);
    texts.texts["startup_title"] = u"Frost Magic Terminated";
    FakeWatchdog watchdog;
    BenchmarkLauncher benchmark(&watchdog);
    CommandLine commandLine("game -game fm -edition demo");
    SettingsWindow window(&commandLine);

    InstallTerminationSignals();
    std::string windowId;
    std::thread player(
        [&]
        {
            windowId = WaitForWindow("Frost Magic Terminated");
            ::kill(::getpid(), SIGTERM);
        });
    const int result = window.Run(nullptr, &texts, &application, &files, &benchmark);
    player.join();
    const bool requested = IsTerminationRequested();
    RemoveTerminationSignals();

    ASSERT_FALSE(windowId.empty());
    EXPECT_TRUE(requested);
    EXPECT_EQ(result, Launcher::Quit);
}
