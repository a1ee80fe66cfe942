// The room the edition's screens leave: the banners behind the menus lie
// beside every page, the pages the race places at the window's edge stay
// inside the window, and the texts the game fills in at run time keep room
// for all of their lines. In both languages.

#include "tools/demodata/gui/screens/CommonScreens.h"
#include "tools/demodata/gui/screens/MenuScreens.h"
#include "tools/demodata/gui/screens/RaceScreens.h"

#include "engine/gui/widget/GuiButton.h"
#include "engine/gui/widget/GuiImage.h"
#include "engine/gui/widget/GuiText.h"
#include "tests/tools/demodata/gui/ScreenTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Named apart, so that the screen tests compiled together keep their names.
namespace ScreenRoomTests
{
namespace
{

using DemoData::ScreenDefinition;

struct Box
{
    std::string name;
    float x0, y0, x1, y1;
};

Box BoxOf(const std::string& name, Fm3::GuiElement* element)
{
    float x = 0.0f;
    float y = 0.0f;
    element->GetAbsolutePosition(x, y);
    return {name, x, y, x + element->GetWidth(), y + element->GetHeight()};
}

// A pixel's worth of slack for the snapping of the positions.
constexpr float Slack = 0.002f;

bool Overlap(const Box& a, const Box& b)
{
    return a.x0 < b.x1 - Slack && b.x0 < a.x1 - Slack && a.y0 < b.y1 - Slack && b.y0 < a.y1 - Slack;
}

std::string Describe(const Box& box)
{
    return box.name + " (" + std::to_string(box.x0) + "," + std::to_string(box.y0) + "-" +
           std::to_string(box.x1) + "," + std::to_string(box.y1) + ")";
}

class ScreenRoom : public ScreenTesting::ScreenFixture, public testing::WithParamInterface<const char*>
{
protected:
    // Opens the banner HUD placed as given and adds the pictures it shows.
    void OpenBanner(const char* id, int horizontal, int vertical, std::vector<Box>& pictures)
    {
        Fm3::GuiHUD* hud = gui->CreateHud(Fm3::String(id), 0, horizontal, vertical, 0.0f);
        ASSERT_NE(hud, nullptr) << id;
        gui->Update(0.0);
        hud->UpdateLayout();
        Fm3::Array<Fm3::GuiElement*> images;
        hud->CollectElements(Fm3::GuiImage::ClassType(), images);
        for (int i = 0; i < images.GetQuantity(); ++i)
            pictures.push_back(BoxOf(id, images[i]));
    }

    // The banners behind the menu pages, placed as the menus place them:
    // top and bottom in the middle of the window, the skier's at the bottom
    // left.
    std::vector<Box> OpenMenuBanners()
    {
        std::vector<Box> pictures;
        OpenBanner("ad_menuback_top", 1, 1, pictures);
        OpenBanner("ad_menuback_bottom", 1, 1, pictures);
        OpenBanner("ad_menuback_skier", 0, 2, pictures);
        return pictures;
    }
};

TEST_P(ScreenRoom, TheMenuBannersLieBesideEveryMenuPage)
{
    Start(GetParam(), true);
    for (const ScreenDefinition& definition : ScreenTesting::MenuAndCommonScreens())
    {
        // The page's own HUDs (the banner beside the track selection) and
        // the list items are no pages.
        if (definition.kind != DemoData::ScreenKind::Dialog)
            continue;
        const std::vector<Box> banners = OpenMenuBanners();
        ASSERT_EQ(banners.size(), 3u);
        Fm3::GuiContainer* screen = Open(definition);
        ASSERT_NE(screen, nullptr) << definition.id;
        gui->Update(0.0);
        screen->UpdateLayout();
        const Box page = BoxOf(definition.id, screen);
        for (const Box& banner : banners)
        {
            EXPECT_FALSE(Overlap(page, banner)) << Describe(banner) << " lies over " << Describe(page);
            EXPECT_TRUE(banner.x0 >= -Slack && banner.y0 >= -Slack && banner.x1 <= 1.0f + Slack &&
                        banner.y1 <= 1.0f + Slack)
                << Describe(banner) << " lies outside the window";
        }
        gui->CloseAllDialogs();
        gui->Update(0.0);
    }
}

// The ranking after an online run: placed at the bottom of the window, as
// the finished race places it, with the banners the race shows meanwhile.
TEST_P(ScreenRoom, TheRankingLiesInsideTheWindowBesideTheBanners)
{
    Start(GetParam(), true);
    // From the finish on: the finish line's banner at the bottom left and
    // the start menu's at the top.
    std::vector<Box> banners;
    OpenBanner("ad_finish_line", 0, 2, banners);
    OpenBanner("ad_startmenu_top", 1, 0, banners);
    Fm3::GuiDialog* ranking = gui->CreateDialog(Fm3::String("race_result"), false, Fm3::String(), 0);
    ASSERT_NE(ranking, nullptr);
    ranking->SetPlacement(1, 2, 0.01f);
    // The finished race names the filters by pictures: its own flag on
    // "national", their texts emptied.
    gui->SetTextOverride(Fm3::String("race_result_national"), std::u16string());
    gui->SetTextOverride(Fm3::String("race_result_international"), std::u16string());
    ranking->SetElementImage(Fm3::String("national"), Fm3::String("gui/flags/demo.png"));
    gui->Update(0.0);
    ranking->UpdateLayout();
    for (const char* filter : {"national", "international"})
    {
        auto* radio = dynamic_cast<Fm3::GuiButton*>(ranking->FindElement(Fm3::String(filter), Fm3::GuiButton::ClassType()));
        ASSERT_NE(radio, nullptr) << filter;
        EXPECT_TRUE(!radio->GetText().empty() || radio->GetIcon() != nullptr) << filter << " shows nothing";
    }
    gui->Update(0.0);
    const Box page = BoxOf("race_result", ranking);
    EXPECT_TRUE(page.y0 >= -Slack && page.y1 <= 1.0f + Slack) << Describe(page) << " runs out of the window";
    for (const Box& banner : banners)
        EXPECT_FALSE(Overlap(page, banner)) << Describe(banner) << " lies over " << Describe(page);
}

// The pause menu over a race: centred in the window, as the paused race
// opens it, clear of the name lines, the speed and the radar, which stay
// to be read behind it (at the bottom right and the top right), at both
// window sizes.
TEST_P(ScreenRoom, ThePauseMenuLeavesTheRaceHudToBeRead)
{
    Start(GetParam(), true);
    for (const WindowSize& size : WindowSizes)
    {
        SetWindow(size);
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        std::vector<Box> hud;
        for (const char* id : {"PlayerName", "PlayerNameStarting", "PlayerTime", "GhostName", "GhostNameStarting",
                               "PlayerSpeed"})
            OpenBanner(id, 2, 2, hud);
        OpenBanner("radar", 0, 0, hud);
        ASSERT_FALSE(hud.empty());
        Fm3::GuiDialog* menu = gui->CreateDialog(Fm3::String("race_paused"), false, Fm3::String(), 0);
        ASSERT_NE(menu, nullptr);
        gui->Update(0.0);
        menu->UpdateLayout();
        const Box panel = BoxOf("race_paused", menu);
        for (const Box& part : hud)
            EXPECT_FALSE(Overlap(panel, part)) << Describe(panel) << " covers " << Describe(part);
        gui->CloseAllDialogs();
        gui->Update(0.0);
    }
}

// The texts the game writes into a page after it was laid out: the longest
// the edition has for each, in the page's box, shows every line inside the
// text's own box.
TEST_P(ScreenRoom, TextsFilledInAtRunTimeShowEveryLineInTheirBox)
{
    Start(GetParam(), true);
    struct Case
    {
        const char* dialog;
        const char* element;
        std::vector<std::string> texts; // ids of the texts the game puts there
    } const cases[] = {
        {"startmenu_track", "info", {"track_info_gen", "track_info_valley", "track_info_ridge"}},
        {"startmenu_ghost",
         "parameter_help",
         {"getghost_help_mode1", "getghost_help_mode2", "getghost_help_mode3", "getghost_help_mode4",
          "getghost_help_mode5"}},
    };
    for (const Case& c : cases)
    {
        Fm3::GuiDialog* page = gui->CreateDialog(Fm3::String(c.dialog), false, Fm3::String(), 0);
        ASSERT_NE(page, nullptr) << c.dialog;
        gui->Update(0.0);
        page->UpdateLayout();
        auto* text = dynamic_cast<Fm3::GuiText*>(page->FindElement(Fm3::String(c.element), Fm3::GuiText::ClassType()));
        ASSERT_NE(text, nullptr) << c.dialog << ": " << c.element;
        const float line = text->BreakText(u"X");
        for (const std::string& id : c.texts)
        {
            std::u16string shown;
            ASSERT_TRUE(texts->GetText(shown, Fm3::String(id.c_str()))) << id;
            text->SetText(shown, false);
            const int lines = text->GetLineQuantity();
            EXPECT_EQ(lines, text->GetShownLineQuantity()) << c.dialog << ": " << id << " is cut";
            EXPECT_LE(line * static_cast<float>(lines), text->GetHeight() + Slack)
                << c.dialog << ": " << id << " needs " << lines << " lines, its box holds "
                << text->GetHeight() / line;
        }
        gui->CloseAllDialogs();
        gui->Update(0.0);
    }
}

// The labels of the key bindings end before their buttons begin, with a gap.
TEST_P(ScreenRoom, TheKeyLabelsEndBeforeTheirButtons)
{
    Start(GetParam(), true);
    Fm3::GuiDialog* page = gui->CreateDialog(Fm3::String("optionscontrol"), false, Fm3::String("dialog"), 0);
    ASSERT_NE(page, nullptr);
    gui->Update(0.0);
    page->UpdateLayout();
    Fm3::Array<Fm3::GuiElement*> labels;
    page->CollectElements(Fm3::GuiText::ClassType(), labels);
    int checked = 0;
    for (int i = 0; i < labels.GetQuantity(); ++i)
    {
        auto* label = static_cast<Fm3::GuiText*>(labels[i]);
        const std::string name = label->GetName().GetText();
        if (name.rfind("label_", 0) != 0)
            continue;
        auto* button = page->FindElement(Fm3::String(("key_" + name.substr(6)).c_str()), Fm3::GuiButton::ClassType());
        ASSERT_NE(button, nullptr) << name;
        float lx = 0.0f;
        float ly = 0.0f;
        label->GetAbsolutePosition(lx, ly);
        float bx = 0.0f;
        float by = 0.0f;
        button->GetAbsolutePosition(bx, by);
        const std::u16string& text = label->GetText();
        const float width =
            label->GetScale() * label->GetFont()->GetTextWidth(text, 0, static_cast<int>(text.size()));
        EXPECT_LE(lx + width + 0.02f, bx) << name << " \"" << SystemDoubles::Narrow(text) << "\" reaches its button";
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

// A caption too wide for its button is drawn smaller than the others, and
// one that only just fits runs into the button's round ends: each caption
// of the menus and boxes fits its button at the font's size, clear of its
// ends.
TEST_P(ScreenRoom, EveryCaptionOfTheMenusFitsItsButtonAtFullSize)
{
    Start(GetParam(), true);
    for (const WindowSize& size : WindowSizes)
    {
        SetWindow(size);
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        for (const ScreenDefinition& definition : ScreenTesting::MenuAndCommonScreens())
        {
            if (definition.kind == DemoData::ScreenKind::Element)
                continue;
            Fm3::GuiContainer* screen = Open(definition);
            ASSERT_NE(screen, nullptr) << definition.id;
            gui->Update(0.0);
            screen->UpdateLayout();
            EXPECT_EQ(ShrunkenLabels(screen), std::vector<std::string>()) << definition.id;
            EXPECT_EQ(CrampedCaptions(screen), std::vector<std::string>()) << definition.id;
            gui->CloseAllDialogs();
            gui->Update(0.0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, ScreenRoom, testing::Values("en", "de"));

} // namespace
} // namespace ScreenRoomTests
