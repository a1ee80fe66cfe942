/*
 * Drives the menu's exit screen in a started game: which dialog it shows, which banner it picks
 * and how the run ends. The banner count goes into the configuration before the game starts;
 * together with the active profile's registered and mature marks it decides between the banner
 * dialog "ad_exit" and the plain "exit". A visit with a banner moves an index stored on the
 * profile, and that index names the banner's texts and pictures. The tests read the outcome from
 * the journal, the log and the system's exit address and quit count.
 */
#include "game/app/menu/MenuTestSupport.h"

#include "engine/foundation/core/TextUtils.h"
#include "engine/gui/widget/GuiAHref.h"
#include "engine/gui/widget/GuiText.h"
#include "game/app/menu/StateMenuExit.h"
#include "game/app/menu/StateMenuMain.h"

#include <tinyxml.h>

#include <memory>

using namespace MenuTesting;

namespace MenuExitTestParts
{

// The demo configuration with the edition's exit-banner count (null:
// without one, which cannot be read).
std::string ConfigWithExitBanners(const char* count)
{
    // With "3" the attribute exitbanner="0" becomes exitbanner="3"; with null it is cut out
    // altogether. If the demo's configuration lacks it in this spelling the text is returned
    // unchanged, as replace would throw on npos.
    std::string text = GameHarness::DemoAppConfig();
    const std::string from = "exitbanner=\"0\"";
    const std::size_t at = text.find(from);
    if (at != std::string::npos)
        text.replace(at, from.size(), count ? "exitbanner=\"" + std::string(count) + "\"" : std::string());
    return text;
}

} // namespace MenuExitTestParts

using namespace MenuExitTestParts;

class MenuExit : public MenuFixture
{
protected:
    // The game with the edition's texts and the exit-banner count; the
    // active profile registered and mature as given.
    void Start(const char* banners, bool registered = true, bool mature = true)
    {
        // The configuration is put in place before StartGame, while the two marks are set after
        // it, on the active profile of the game now running.
        start.fileIO->files["AppConfig.xml"] = ConfigWithExitBanners(banners);
        StartGame();
        LoadEditionTexts();
        ActivateMenu();
        ProfileConfig::SetRegistered(ActiveProfile(), registered ? 1 : 0);
        ProfileConfig::SetMature(ActiveProfile(), mature ? 1 : 0);
    }
    // The index stored on the profile, not the banner on screen; the tests compare the two
    // separately.
    int BannerIndex() { return ProfileConfig::GetExitBanner(ActiveProfile()); }
};

TEST_F(MenuExit, TheBannerAdvancesOnEveryVisitAndWrapsAtTheEditionsCount)
{
    Start("3");
    // The index of a new profile moves on before it is used, so the first visit shows banner 1.
    // With three banners, 2 is followed by 0.
    for (int expected : {1, 2, 0, 1})
    {
        SCOPED_TRACE(expected);
        ClearJournal();
        ShowState(StateMenuExit::ClassType());
        EXPECT_EQ(BannerIndex(), expected);
        const std::string banner = "ad_menu_exit" + std::to_string(expected);
        // The prefix has no blank at the end, so it collects the aliases of the dialog and its
        // parts. Comparing the full list also fails on an alias too many.
        EXPECT_EQ(Entries("gui alias ad_exit"),
                  (std::vector<std::string>{"gui alias ad_exit_ad_exitbanner " + banner,
                                            "gui alias ad_exit_ad_exitbanner_href " + banner + "_href",
                                            "gui alias ad_exit_message exit_message"}));
        // The banner button's four pictures are the banner's while the
        // screen is made, and only then.
        std::vector<std::string> pictures;
        for (const char* suffix : {"_n", "_mo", "_dwn", "_dwnmo"})
            pictures.push_back(std::string("gui replace ad_exitbanner") + suffix + " " + banner + suffix +
                               " 1 1 1 -1");
        // The dialog's line stands between the two groups: the pictures must be replaced before it
        // is made and given back after it.
        pictures.push_back("gui dialog ad_exit modal 0 tag '' link 4");
        for (const char* suffix : {"_n", "_mo", "_dwn", "_dwnmo"})
            pictures.push_back(std::string("gui unreplace ad_exitbanner") + suffix);
        std::vector<std::string> seen;
        for (const std::string& line : start.journal)
        {
            // The numbers are the lengths of the prefixes, final blank included. The lines are
            // kept in journal order, so the comparison below checks the sequence too.
            if (line.compare(0, 12, "gui replace ") == 0 || line.compare(0, 14, "gui unreplace ") == 0 ||
                line.compare(0, 11, "gui dialog ") == 0)
                seen.push_back(line);
        }
        EXPECT_EQ(seen, pictures);
        EXPECT_NE(StateElement("ad_exitbanner"), nullptr);
        // Leaves the screen, so that the next round is a visit of its own.
        ASSERT_TRUE(Command("back"));
        EXPECT_EQ(ActiveStateName(), "StateMenuMain");
    }
}

TEST_F(MenuExit, AStoredIndexOutOfRangeStillLeadsToABannerThereIs)
{
    Start("3");
    struct Case
    {
        int stored;
        int next;
    };
    // An edited profile file: below 0, or at the largest value.
    for (const Case& c : {Case{-5, 2}, Case{-1, 0}, Case{2147483647, 2}, Case{7, 2}})
    {
        SCOPED_TRACE(c.stored);
        ProfileConfig::SetExitBanner(ActiveProfile(), c.stored);
        ClearJournal();
        ShowState(StateMenuExit::ClassType());
        EXPECT_EQ(BannerIndex(), c.next);
        EXPECT_EQ(Count("gui alias ad_exit_ad_exitbanner ad_menu_exit" + std::to_string(c.next)), 1);
    }
}

// A profile or an edition without exit banners.
struct PlainExitCase
{
    const char* title;
    const char* banners;
    bool registered;
    bool mature;
};

// The fixture already derives from GoogleTest's Test through MenuExit, so only the parameter
// interface is added.
class MenuPlainExit : public MenuExit, public ::testing::WithParamInterface<PlainExitCase>
{
};

TEST_P(MenuPlainExit, ShowsThePlainExitAndKeepsTheBannerIndex)
{
    const PlainExitCase& c = GetParam();
    Start(c.banners, c.registered, c.mature);
    // Starting at 1 makes a wrong step visible: with three banners an advance would store 2, a
    // reset 0.
    ProfileConfig::SetExitBanner(ActiveProfile(), 1);
    for (int visit = 0; visit < 2; ++visit)
    {
        ShowState(StateMenuExit::ClassType());
        EXPECT_EQ(BannerIndex(), 1);
        EXPECT_EQ(StateElement("ad_exitbanner"), nullptr);
    }
    // The journal is not cleared between the visits, so both are counted.
    EXPECT_EQ(Count("gui dialog exit modal 0 tag '' link 4"), 2);
    EXPECT_EQ(Count("gui dialog ad_exit modal 0 tag '' link 4"), 0);
    EXPECT_TRUE(Entries("gui alias ad_exit").empty());
}

// The rows each miss one condition and meet the others. The null count removes the attribute
// instead of setting it to "0".
INSTANTIATE_TEST_SUITE_P(NoBanner, MenuPlainExit,
                         ::testing::Values(PlainExitCase{"not registered", "3", false, true},
                                           PlainExitCase{"not mature", "3", true, false},
                                           PlainExitCase{"no banners", "0", true, true},
                                           PlainExitCase{"no count", nullptr, true, true}));

// The plain way out: the run ends once, with no address to open and no error pending, unlike the
// banner's exit.
TEST_F(MenuExit, ExitEndsTheRun)
{
    Start("0");
    ShowState(StateMenuExit::ClassType());
    ASSERT_TRUE(Command("exit"));
    EXPECT_TRUE(start.Logged("System::Shutdown() MenuMode Exit"));
    EXPECT_EQ(start.system.quits, 1);
    EXPECT_TRUE(start.system.GetExitUrl().empty());
    EXPECT_EQ(start.system.GetPendingError().GetLength(), 0);
}

// The banner's link, the option "language" and the address opened.
struct ExitUrlCase
{
    const char* link;
    const char* language;
    const char* url;
};

class MenuExitUrl : public MenuExit, public ::testing::WithParamInterface<ExitUrlCase>
{
};

// The first visit after Start shows banner 1, so its link text is the one to override, before the
// screen is made. A language such as "en&x=1" must arrive as en%26x%3D1, a single value.
TEST_P(MenuExitUrl, CarriesTheLanguagePercentEncoded)
{
    const ExitUrlCase& c = GetParam();
    Start("3");
    start.game->GetParameters()->Set(Fm3::String("language"), Fm3::String(c.language));
    std::u16string link;
    Fm3::NarrowToWide(link, c.link);
    gui->SetTextOverride(Fm3::String("ad_menu_exit1_href"), link);
    ShowState(StateMenuExit::ClassType());
    ASSERT_TRUE(Command("ad_exitbanner"));
    EXPECT_EQ(GameHarness::Narrow(start.system.GetExitUrl()), c.url);
    EXPECT_TRUE(start.Logged("System::Shutdown() MenuMode Exit Banner"));
    EXPECT_TRUE(start.Logged(std::string("exit traffic: referring to ") + c.url));
    EXPECT_EQ(start.system.quits, 1);
}

// After a query too; the option can neither add nor change a parameter.
INSTANTIATE_TEST_SUITE_P(
    Links, MenuExitUrl,
    ::testing::Values(ExitUrlCase{"https://ads.example/banner", "en", "https://ads.example/banner&id_lang=en"},
                      ExitUrlCase{"https://ads.example/?b=1", "en&x=1", "https://ads.example/?b=1&id_lang=en%26x%3D1"},
                      ExitUrlCase{"https://ads.example/?b=1", "de #?",
                                  "https://ads.example/?b=1&id_lang=de%20%23%3F"}));

TEST_F(MenuExit, ABannerThatIsNoLinkTakesTheAddressOfTheProfilesBannerText)
{
    Start("3");
    start.game->GetParameters()->Set(Fm3::String("language"), Fm3::String("en"));
    ShowState(StateMenuExit::ClassType());
    ASSERT_EQ(BannerIndex(), 1);
    // Set after the screen was made, so the address has to be looked up when the command comes.
    gui->SetTextOverride(Fm3::String("ad_menu_exit1_href"), u"https://ads.example/one");
    TiXmlElement xml("p");
    xml.SetAttribute("id", "ad_exitbanner");
    // The element is loaded apart from the dialog, so the test owns it. The check below makes sure
    // that it is no link, since a link would not take the road meant here.
    std::unique_ptr<Fm3::GuiElement> plain(gui->LoadElement(&xml));
    ASSERT_NE(plain, nullptr);
    ASSERT_EQ(dynamic_cast<Fm3::GuiAHref*>(plain.get()), nullptr);
    EXPECT_TRUE(ActiveState()->OnCommand(plain.get()));
    EXPECT_EQ(GameHarness::Narrow(start.system.GetExitUrl()), "https://ads.example/one&id_lang=en");
    EXPECT_TRUE(start.Logged("System::Shutdown() MenuMode Exit Banner"));
}
