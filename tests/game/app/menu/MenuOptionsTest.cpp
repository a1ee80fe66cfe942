/*
 * Tests the options menu: what it opens on entry, what a page change does to the banners, and
 * where its entries lead. The checks read the harness's journal of gui calls, the name of the
 * active state and the saved ProfileConfig.xml. The fixture clears the journal just before it
 * enters the state, so the tests see the calls from that entry onwards.
 */
#include "game/app/menu/MenuTestSupport.h"

#include "engine/gui/widget/GuiText.h"
#include "game/app/menu/StateMenuOptions.h"

#include <cstring>
#include <fstream>
#include <sstream>

using namespace MenuTesting;

namespace MenuOptionsTestParts
{

class MenuOptions : public MenuFixture
{
protected:
    void SetUp() override
    {
        UseTexts();
        StartGame();
        ClearJournal();
        EnterState(StateMenuOptions::ClassType());
        ASSERT_NE(StateDialog(), nullptr);
    }
};

// Returns the whole file as text, or an empty string when it cannot be opened, so a file not yet
// saved counts as one without the nickname.
std::string ReadFile(const char* name)
{
    std::ifstream in(name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace MenuOptionsTestParts

using namespace MenuOptionsTestParts;

TEST_F(MenuOptions, TheMenuOpensWithItsPlayerEntryNamedAsTheSkiersVolume)
{
    const std::vector<std::string> opened = Entries("gui ");
    // Guards the index size() - 2 below, which would wrap round with fewer than two entries.
    ASSERT_GE(opened.size(), 2u);
    EXPECT_EQ(opened[opened.size() - 2], "gui alias optionsmenu_player optionssound_avatar");
    EXPECT_EQ(opened.back(), "gui dialog optionsmenu modal 0 tag '' link 4");
    auto* player = static_cast<Fm3::GuiText*>(Find(StateDialog(), "player", Fm3::GuiText::ClassType()));
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(GameHarness::Narrow(player->GetText()), "Skier");
}

TEST_F(MenuOptions, TheMenuOpensTheBannersAfreshAndItsPagesCloseTheTopAndBottomOnes)
{
    // The closes come before the opens, so a banner left from before is replaced.
    const std::vector<std::string> banners = {
        "gui close ad_menuback_top 0",        "gui close ad_menuback_bottom 0",
        "gui close ad_menuback_skier 0",      "gui hud ad_menuback_top 0 1 1 0",
        "gui hud ad_menuback_bottom 0 1 1 0", "gui hud ad_menuback_skier 0 0 2 0"};
    std::vector<std::string> seen = Entries("gui ");
    std::vector<std::string> enter;
    for (const std::string& entry : seen)
    {
        // Dialog calls are left out; 10 is the length of "gui dialog".
        if (entry.find("ad_menuback") != std::string::npos && entry.compare(0, 10, "gui dialog") != 0)
            enter.push_back(entry);
    }
    // The activation opened them first.
    ASSERT_GE(enter.size(), banners.size());
    EXPECT_EQ(std::vector<std::string>(enter.end() - static_cast<long>(banners.size()), enter.end()),
              banners);

    ClearJournal();
    ASSERT_TRUE(Press(StateDialog(), "sound"));
    EXPECT_EQ(Entries("gui close ad_"),
              (std::vector<std::string>{"gui close ad_menuback_top 0", "gui close ad_menuback_bottom 0"}));
    EXPECT_EQ(menu->mpTopBanner, nullptr);
    EXPECT_EQ(menu->mpBottomBanner, nullptr);
    EXPECT_NE(menu->mpSkierBanner, nullptr);
}

TEST_F(MenuOptions, EachEntryLeadsToItsPageAndBackSavesTheProfiles)
{
    struct Case
    {
        const char* command;
        const char* target;
    };
    const Case cases[] = {
        {"profiles", "StateMenuOptionsProfiles"},
        {"player", "StateMenuOptionsPlayer"},
        {"sound", "StateMenuOptionsSound"},
        {"control", "StateMenuOptionsControl"},
        {"back", "StateMenuMain"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.command);
        // The case before left another page active, so each round returns to the options menu
        // first.
        menu->SetState(&StateMenuOptions::ClassType());
        GuiFrame();
        // The command doubles as the nickname, so the file shows which round was saved: after
        // "sound" it must not hold that name, after "back" it must hold "back".
        ProfileConfig::SetNickname(ActiveProfile(),
                                   std::u16string(c.command, c.command + std::strlen(c.command)));
        ASSERT_TRUE(Press(StateDialog(), c.command));
        EXPECT_EQ(ActiveStateName(), c.target);
        const bool saved =
            ReadFile("ProfileConfig.xml").find(std::string("nickname=\"") + c.command) != std::string::npos;
        EXPECT_EQ(saved, std::string(c.command) == "back");
    }
}
