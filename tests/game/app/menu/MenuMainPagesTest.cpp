#include "game/app/menu/MenuTestSupport.h"

#include "engine/gui/widget/GuiButton.h"
#include "engine/gui/widget/GuiText.h"
#include "engine/runtime/event/KeyEvent.h"
#include "game/app/menu/StateMenuCredits.h"
#include "game/app/menu/StateMenuHelp.h"
#include "game/app/menu/StateMenuMain.h"

#include <fstream>
#include <regex>
#include <sstream>

using namespace MenuTesting;

namespace MenuPagesTestParts
{

// The edition's "strings.xml" without the texts whose ids match.
std::string StringsWithout(const std::string& idPattern)
{
    std::ifstream in(ScreenTesting::EditionFolder() + "/strings.xml", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const std::regex empty("<text id=\"" + idPattern + "\"/>");
    const std::regex full("<text id=\"" + idPattern + "\">[^<]*(<br/>[^<]*)*</text>");
    return std::regex_replace(std::regex_replace(text.str(), empty, ""), full, "");
}

} // namespace MenuPagesTestParts

using namespace MenuPagesTestParts;

class MenuPages : public MenuFixture
{
protected:
    // The game with the edition's texts, the menu active.
    void Start()
    {
        StartGame();
        LoadEditionTexts();
        ActivateMenu();
    }

    std::string Message()
    {
        auto* message = dynamic_cast<Fm3::GuiText*>(StateElement("message"));
        return message ? GameHarness::Narrow(message->GetText()) : std::string("<none>");
    }
    // The buttons that show the keyboard focus.
    std::string Focus()
    {
        std::string focused;
        for (const char* name : {"page0", "page1", "page2", "page3", "back"})
        {
            auto* button = dynamic_cast<Fm3::GuiButton*>(StateElement(name));
            if (button && button->HasFocus())
                focused += focused.empty() ? name : std::string(" ") + name;
        }
        return focused;
    }
    // The page buttons that are selected, by number.
    std::string SelectedPages()
    {
        std::string selected;
        for (const char* name : {"page0", "page1", "page2", "page3"})
        {
            auto* button = dynamic_cast<Fm3::GuiButton*>(StateElement(name));
            if (button && button->IsDown())
                selected += name[4];
        }
        return selected;
    }
    static Fm3::KeyEvent Key(int device, int state)
    {
        return Fm3::KeyEvent(device, 56, u'x', state, Fm3::MouseEvent(0.0f, 0.0f));
    }
};

TEST_F(MenuPages, EachHelpPageShowsItsTextsWithItsButtonSelectedAndTheNextOneFocused)
{
    // Page 2 lacks all of its texts.
    editionFiles->files["strings.xml"] = StringsWithout("help_page2_msg[0-9]");
    Start();
    ShowState(StateMenuHelp::ClassType());
    auto* help = dynamic_cast<StateMenuHelp*>(ActiveState());
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(Count("gui dialog help modal 0 tag '' link 4"), 1);
    const std::string page0 = "Steering: the cursor keys left and right turn the skier.<br/><br/>"
                              "Cursor up pushes off and speeds up, cursor down brakes.<br/><br/>"
                              "Space jumps; the right control key carves the turn.<br/><br/>"
                              "Every key can be changed under Options, Controls.<br/><br/>";
    EXPECT_EQ(help->page, 0);
    EXPECT_EQ(Message(), page0);
    EXPECT_EQ(SelectedPages(), "0");
    EXPECT_EQ(Focus(), "page1");

    struct Case
    {
        const char* command;
        int page;
        std::string message;
        const char* focus;
    };
    const Case cases[] = {
        {"page3", 3,
         "Under Options you choose the player, the skier's look, the volumes and the keys.<br/><br/>"
         "Several players can share this computer, each with a profile of their own.<br/><br/>",
         "back"},
        {"page2", 2, "", "page3"},
        {"page0", 0, page0, "page1"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.command);
        ASSERT_TRUE(Command(c.command));
        EXPECT_EQ(ActiveStateName(), "StateMenuHelp");
        EXPECT_EQ(help->page, c.page);
        EXPECT_EQ(Message(), c.message);
        EXPECT_EQ(SelectedPages(), std::to_string(c.page));
        EXPECT_EQ(Focus(), c.focus);
    }

    ASSERT_TRUE(Command("back"));
    EXPECT_EQ(ActiveStateName(), "StateMenuMain");
    // A new visit starts at page 0 again.
    ASSERT_TRUE(Command("help"));
    EXPECT_EQ(help->page, 0);
    EXPECT_EQ(SelectedPages(), "0");
}

TEST_F(MenuPages, TheCreditsScrollOnceAndAnyKeyOrBackEndsThem)
{
    Start();
    ShowState(StateMenuCredits::ClassType());
    EXPECT_EQ(Count("gui dialog credits modal 0 tag '' link 4"), 1);
    ASSERT_NE(StateDialog(), nullptr);

    // A key pressed, or a mouse button released, is no end.
    for (Fm3::KeyEvent event : {Key(0, 1), Key(1, 0), Key(1, 1)})
    {
        menu->OnEvent(&event);
        EXPECT_EQ(ActiveStateName(), "StateMenuCredits");
    }
    // A key released on the keyboard, or on another device, is.
    for (int device : {0, 2})
    {
        SCOPED_TRACE(device);
        ShowState(StateMenuCredits::ClassType());
        Fm3::KeyEvent release = Key(device, 0);
        menu->OnEvent(&release);
        EXPECT_EQ(ActiveStateName(), "StateMenuMain");
    }
    ShowState(StateMenuCredits::ClassType());
    ASSERT_TRUE(Command("back"));
    EXPECT_EQ(ActiveStateName(), "StateMenuMain");

    // Left alone, they return to the main menu once the scroll has run.
    ShowState(StateMenuCredits::ClassType());
    const double entered = start.game->GetTime();
    int frames = 0;
    while (ActiveStateName() == "StateMenuCredits" && frames < 100)
    {
        start.game->Update(0.5);
        ++frames;
    }
    EXPECT_EQ(ActiveStateName(), "StateMenuMain");
    EXPECT_GE(start.game->GetTime() - entered, 30.0);
    EXPECT_LE(start.game->GetTime() - entered, 31.5);
}

// The credits move up through an area of their own, a line at a time: they
// come in at its bottom and leave at its top, while the page, its title and
// "back" stay where they opened, clear of the banners.
TEST_F(MenuPages, TheCreditsScrollWithinTheirAreaAndThePageStaysPut)
{
    Start();
    ShowState(StateMenuCredits::ClassType());
    Fm3::GuiDialog* credits = StateDialog();
    ASSERT_NE(credits, nullptr);
    auto* text = static_cast<Fm3::GuiText*>(Find(credits, "text", Fm3::GuiText::ClassType()));
    Fm3::GuiElement* back = Find(credits, "back", Fm3::GuiButton::ClassType());
    ASSERT_NE(text, nullptr);
    ASSERT_NE(back, nullptr);
    const int area = text->GetMaxLines();
    ASSERT_GT(area, 2);
    const int own = text->GetLineQuantity();
    ASSERT_GT(own, area) << "the credits are longer than their area";
    auto where = [](Fm3::GuiElement* element) {
        float x = 0.0f, y = 0.0f;
        element->GetAbsolutePosition(x, y);
        return std::make_pair(x, y);
    };
    const auto page = where(credits), button = where(back), lines = where(text);
    const float height = text->GetHeight();

    std::vector<int> firstLines;
    while (ActiveStateName() == "StateMenuCredits" && firstLines.size() < 200)
    {
        firstLines.push_back(text->GetFirstLine());
        EXPECT_LE(text->GetLines().GetQuantity(), area);
        EXPECT_EQ(where(credits), page);
        EXPECT_EQ(where(back), button);
        EXPECT_EQ(where(text), lines);
        EXPECT_FLOAT_EQ(text->GetHeight(), height);
        start.game->Update(0.25);
    }
    EXPECT_EQ(ActiveStateName(), "StateMenuMain");
    ASSERT_FALSE(firstLines.empty());
    EXPECT_EQ(firstLines.front(), 0);
    EXPECT_TRUE(std::is_sorted(firstLines.begin(), firstLines.end()));
    // By the end every line of the credits has passed the area's top.
    EXPECT_GE(firstLines.back(), own - 1);
}
