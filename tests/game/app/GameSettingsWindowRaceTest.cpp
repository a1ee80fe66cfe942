// The training race after the start-up settings window, through the game
// program itself on an 800 x 600 X server of the test's own: the game
// started without skipping the window, the window's Play pressed as a
// player presses it, and the race scene below the live start menu looked
// at as the screen shows it to the player. A desktop that takes the
// window's alpha (a compositor, a screenshot's picture) shows what lies
// beneath a frame that is not opaque, so the picture is judged as it shows
// over white: the slope must be shaded snow in many values, with no flat
// field, for each choice of the window that could change the frame (a
// window or the full screen, the texture levels).

#include "GameWindowTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <ostream>
#include <set>
#include <string>

using namespace GameWindowTesting;

namespace SettingsWindowRace
{

constexpr int ScreenWidth = 800;
constexpr int ScreenHeight = 600;

// The common options without skipping the settings window.
constexpr const char* ThroughTheSettingsWindow = "-edition demo -language en "
                                                 "-installation 00112233445566778899aabbccddeeff "
                                                 "-res data/ -loglevel 3";

struct Case
{
    const char* name;
    bool fullScreen;
    // The texture level of the options page (0 full to 3 low).
    int textureQuality;
};

std::ostream& operator<<(std::ostream& out, const Case& c)
{
    return out << c.name;
}

// The picture as it shows over a white ground: each colour weighed by its
// alpha.
std::uint32_t OverWhite(const std::uint8_t* p)
{
    std::uint32_t colour = 0;
    for (int c = 0; c < 3; ++c)
        colour = colour << 8 | static_cast<std::uint32_t>((p[c] * p[3] + 255 * (255 - p[3]) + 127) / 255);
    return colour;
}

class SettingsWindowRaceTest : public GameWindowTest, public ::testing::WithParamInterface<Case>
{
protected:
    void SetUp() override
    {
        GameWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        std::string error;
        ASSERT_TRUE(FmTest::StartOwnXServer("800x600x24", display, error)) << error;
        const char* shared = std::getenv("DISPLAY");
        sharedDisplay = shared ? shared : "";
        setenv("DISPLAY", display.c_str(), 1);

        // A configuration of an earlier start: the window opens on its main
        // page, with Play as its default button.
        const Case& c = GetParam();
        std::FILE* config = std::fopen((folder + "/SystemConfig.xml").c_str(), "w");
        ASSERT_NE(config, nullptr);
        std::fprintf(config,
                     "<systemconfig><attribute id=\"renderer\" selected=\"0\"/>"
                     "<attribute id=\"resolution\" selected=\"800 x 600\"/>"
                     "<attribute id=\"colordepth\" selected=\"32\"/>"
                     "<attribute id=\"fullscreen\" selected=\"%s\"/>"
                     "<attribute id=\"texturequality\" selected=\"%d\"/></systemconfig>\n",
                     c.fullScreen ? "on" : "off", c.textureQuality);
        std::fclose(config);
    }

    void TearDown() override
    {
        GameWindowTest::TearDown();
        if (!sharedDisplay.empty())
            setenv("DISPLAY", sharedDisplay.c_str(), 1);
    }

    // Presses Play, the settings window's default button (Return), once
    // its page is painted.
    void PressPlay()
    {
        const std::string window = WaitForWindow("Settings");
        ASSERT_FALSE(window.empty()) << "no settings window";
        FmTest::Image shown;
        ASSERT_TRUE(FmTest::WaitForStillPicture(std::strtoul(window.c_str(), nullptr, 10), shown,
                                                [](const FmTest::Image& image)
                                                { return !FmTest::IsOneColour(image); }))
            << "the settings window is not painted";
        ASSERT_TRUE(Shell("xdotool windowfocus --sync " + window + " key Return"));
    }

    // The game's window (alone on the test's X server, as large as its
    // screen; found by the game's process, since the full screen's window
    // has no title) as the X server shows it, with the alpha a desktop takes
    // from it (a window of depth 32 has its own); empty when it cannot be
    // taken.
    FmTest::Image ShownPicture()
    {
        FmTest::Image image;
        const std::string window = FirstLineOf("xdotool search --onlyvisible --pid " +
                                               std::to_string(process->GetId()) + " | head -n 1");
        std::string error;
        if (window.empty() ||
            !FmTest::ScreenshotWindow(std::strtoul(window.c_str(), nullptr, 10), image, error))
            return FmTest::Image();
        return image;
    }

    std::string display;
    std::string sharedDisplay;
};

} // namespace SettingsWindowRace

using namespace SettingsWindowRace;

TEST_P(SettingsWindowRaceTest, TheRaceAfterPlayShowsShadedSnowOnTheWholeScreen)
{
    // The rows below the live start menu's panel: below its race button.
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    ASSERT_TRUE(Bounds("startmenu_track", "race", left, top, right, bottom));
    const int below = (bottom + 10) * ScreenHeight / WindowHeight;
    ASSERT_LT(below, ScreenHeight - 40);

    StartGame(RaceAtOnce, ThroughTheSettingsWindow);
    ASSERT_TRUE(process);
    PressPlay();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(WaitForLog(Holds("reached load level 5"))) << log.Read();

    // The live start menu shows once its pictures are loaded (seconds on a
    // loaded machine), the loading screen's snow before it: the picture is
    // judged once the race button's colours (whatever their alpha) show in
    // its blue at its place in two pictures running (the skis of the
    // menu's preview turn: the screen never holds still).
    const int x0 = left * ScreenWidth / WindowWidth;
    const int x1 = right * ScreenWidth / WindowWidth;
    const int y0 = top * ScreenHeight / WindowHeight;
    const int y1 = bottom * ScreenHeight / WindowHeight;
    const auto menuShows = [&](const FmTest::Image& shown)
    {
        if (shown.width != ScreenWidth || shown.height != ScreenHeight)
            return false;
        int blue = 0;
        for (int y = y0; y < y1; ++y)
        {
            for (int x = x0; x < x1; ++x)
            {
                const std::uint8_t* p = shown.At(x, y);
                blue += p[2] > p[0] + 60 && p[2] > p[1] + 40 ? 1 : 0;
            }
        }
        return blue > (x1 - x0) * (y1 - y0) / 2;
    };
    FmTest::Image image;
    FmTest::Image before;
    bool shown = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(MenuSeconds);
    while (!shown && std::chrono::steady_clock::now() < end)
    {
        before = image;
        image = ShownPicture();
        shown = menuShows(image) && menuShows(before);
        if (!shown)
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    // Kept for a look, whatever the checks say.
    std::string error;
    const std::string kept = folder + "/screen.png";
    FmTest::WritePng(kept, image, error);
    SCOPED_TRACE("the screen: " + kept);
    ASSERT_TRUE(shown) << "no start menu";

    // Below the menu the slope: shaded snow in many values, no flat field
    // anywhere on the screen.
    std::map<std::uint32_t, int> colours;
    std::set<int> snow;
    for (int y = 0; y < image.height; ++y)
    {
        for (int x = 0; x < image.width; ++x)
        {
            const std::uint32_t colour = OverWhite(image.At(x, y));
            ++colours[colour];
            const int r = colour >> 16 & 255;
            const int g = colour >> 8 & 255;
            const int b = colour & 255;
            const int low = std::min({r, g, b});
            const int high = std::max({r, g, b});
            if (y > below && low > 120 && high - low < 60)
                snow.insert(r + g + b);
        }
    }
    int most = 0;
    for (const auto& colour : colours)
        most = std::max(most, colour.second);
    EXPECT_GT(snow.size(), 20u) << "the snow below the menu is flat";
    EXPECT_LT(most, ScreenWidth * ScreenHeight / 3) << "one colour covers a third of the screen";
}

INSTANTIATE_TEST_SUITE_P(Choices, SettingsWindowRaceTest,
                         ::testing::Values(Case{"Window", false, 2}, Case{"FullScreenFullTextures", true, 0},
                                           Case{"FullScreenLowTextures", true, 3}),
                         [](const ::testing::TestParamInfo<Case>& info)
                         { return std::string(info.param.name); });
