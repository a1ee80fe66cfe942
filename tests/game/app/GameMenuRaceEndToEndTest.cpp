// From the menu into a training race and back, through the game program
// itself in the window of the OpenGL system kind on the test's X server,
// clicked through as a player would: the main menu's "play", the play
// menu's "training", a track and a weather in the track selection and
// "race"; then the race's start menu's "menu" returns to the menu, and
// the race mode is freed a frame later.

#include "GameWindowTestSupport.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <csignal>
#include <string>

using namespace GameWindowTesting;

namespace MenuRaceEndToEnd
{

class MenuRaceTest : public GameWindowTest
{
protected:
    // Clicks the button of the dialog until the log holds the text.
    bool ClickUntil(const char* dialog, const char* button, const char* logged)
    {
        int x = 0;
        int y = 0;
        if (!Place(dialog, button, x, y))
            return false;
        return WaitForLog(Holds(logged), x, y);
    }
    // Clicks the button of the dialog a few times (a radio stays chosen).
    bool Choose(const char* dialog, const char* button)
    {
        int x = 0;
        int y = 0;
        if (!Place(dialog, button, x, y))
            return false;
        for (int i = 0; i < 3; ++i)
        {
            Shell("xdotool search --sync --name '^Ski Demo$' mousemove --window %1 " + std::to_string(x) +
                  " " + std::to_string(y) + " click 1 >/dev/null 2>&1");
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        return true;
    }
    // The text after the nth (from 1) occurrence of the mark; empty without.
    std::string After(const std::string& mark, int n)
    {
        const std::string& text = log.Read();
        std::size_t at = std::string::npos;
        for (int i = 0; i < n; ++i)
        {
            at = text.find(mark, at == std::string::npos ? 0 : at + mark.size());
            if (at == std::string::npos)
                return std::string();
        }
        return text.substr(at + mark.size());
    }
};

} // namespace MenuRaceEndToEnd

using namespace MenuRaceEndToEnd;

TEST_F(MenuRaceTest, ATrainingRaceChosenInTheMenuStartsOnItsTrackAndWeatherAndItsMenuReturns)
{
    StartGame("-initialmode menumode");
    ASSERT_TRUE(process);
    ASSERT_TRUE(WaitForLog(Holds("menu state StateMenuMain"))) << log.Read();
    ASSERT_TRUE(ClickUntil("mainmenu", "play", "menu state StateMenuPlay")) << log.Read();
    ASSERT_TRUE(ClickUntil("playmenu", "training", "menu state StateMenuTrackSelection")) << log.Read();
    // The page flips in first.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // The second track ("valley") in snowfall; the first track and clear
    // weather are the profile's defaults.
    ASSERT_TRUE(Choose("trackselection", "track1"));
    ASSERT_TRUE(Choose("trackselection", "weather1"));
    // "race": the race's scene set-up begins (the menu's loading has none).
    ASSERT_TRUE(ClickUntil("trackselection", "race", "Initializing curves")) << log.Read();
    const auto chosen = [this] { return After("menu state StateMenuTrackSelection", 1); };
    ASSERT_TRUE(WaitForLog([&](const std::string&)
                           { return chosen().find("reached load level 5") != std::string::npos; }))
        << log.Read();
    EXPECT_NE(chosen().find("loaded valley"), std::string::npos);
    // Snowfall shortens the view.
    EXPECT_NE(chosen().find("View Distance 200.000000"), std::string::npos);

    // The start menu's "menu": the menu mode starts over at its loading
    // state, and the race mode goes in the frame after.
    ASSERT_TRUE(ClickUntil("startmenu_track", "menu", "race mode freed")) << log.Read();
    const std::string back = After("menu state StateMenuLoading", 2);
    ASSERT_FALSE(back.empty()) << log.Read();
    EXPECT_NE(back.find("race mode freed"), std::string::npos);
    ASSERT_TRUE(
        WaitForLog([this](const std::string&) { return !After("menu state StateMenuMain", 2).empty(); }))
        << log.Read();

    // Ended as by closing the window: the choice is in the profiles.
    TiXmlDocument profiles;
    EndAsByClosingTheWindow(profiles);
    if (HasFatalFailure())
        return;
    const TiXmlElement* selected = TiXmlHandle(&profiles)
                                       .FirstChildElement("profiles")
                                       .FirstChildElement("profile")
                                       .FirstChildElement("selected")
                                       .ToElement();
    ASSERT_NE(selected, nullptr) << ReadFileText(folder + "/ProfileConfig.xml");
    EXPECT_STREQ(selected->Attribute("track"), "1");
    EXPECT_STREQ(selected->Attribute("weather"), "4");
}
