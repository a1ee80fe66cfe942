// The common and menu screens laid out as the game lays them out: every
// element the player presses or watches lies inside its screen and apart
// from the others.

#include "tools/demodata/gui/screens/CommonScreens.h"
#include "tools/demodata/gui/screens/MenuScreens.h"

#include "engine/gui/widget/GuiButton.h"
#include "engine/gui/widget/GuiImage.h"
#include "engine/gui/widget/GuiModel.h"
#include "tools/demodata/gui/pictures/PictureArt.h"
#include "engine/gui/widget/GuiSlider.h"
#include "tests/tools/demodata/gui/ScreenTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace
{

using DemoData::ScreenDefinition;

struct Placed
{
    std::string name;
    float x0, y0, x1, y1;
};

class ScreenGeometry : public ScreenTesting::ScreenFixture
{
protected:
    // The buttons (radios, check boxes, links and sliders among them) and
    // model views of the screen, where the layout put them.
    static std::vector<Placed> PlacedElements(Fm3::GuiContainer* screen)
    {
        std::vector<Placed> placed;
        for (const Fm3::Rtti* type : {&Fm3::GuiButton::ClassType(), &Fm3::GuiModel::ClassType()})
        {
            Fm3::Array<Fm3::GuiElement*> found;
            screen->CollectElements(*type, found);
            for (int i = 0; i < found.GetQuantity(); ++i)
            {
                float x = 0.0f;
                float y = 0.0f;
                found[i]->GetAbsolutePosition(x, y);
                placed.push_back({found[i]->GetName().GetText(), x, y, x + found[i]->GetWidth(),
                                  y + found[i]->GetHeight()});
            }
        }
        return placed;
    }

    void CheckScreens(const std::vector<ScreenDefinition>& definitions)
    {
        // A pixel's worth of slack for the snapping of the positions.
        constexpr float Slack = 0.002f;
        for (const ScreenDefinition& definition : definitions)
        {
            if (definition.kind == DemoData::ScreenKind::Element)
                continue;
            Fm3::GuiContainer* screen = Open(definition);
            ASSERT_NE(screen, nullptr) << definition.id;
            screen->UpdateLayout();
            float sx = 0.0f;
            float sy = 0.0f;
            screen->GetAbsolutePosition(sx, sy);
            const Placed bounds{definition.id, sx, sy, sx + screen->GetWidth(), sy + screen->GetHeight()};
            const std::vector<Placed> placed = PlacedElements(screen);
            for (std::size_t i = 0; i < placed.size(); ++i)
            {
                const Placed& a = placed[i];
                EXPECT_TRUE(a.x0 >= bounds.x0 - Slack && a.y0 >= bounds.y0 - Slack &&
                            a.x1 <= bounds.x1 + Slack && a.y1 <= bounds.y1 + Slack)
                    << definition.id << ": " << a.name << " (" << a.x0 << "," << a.y0 << "-" << a.x1 << ","
                    << a.y1 << ") lies outside its screen (" << bounds.x0 << "," << bounds.y0 << "-"
                    << bounds.x1 << "," << bounds.y1 << ")";
                EXPECT_TRUE(a.x0 >= -Slack && a.y0 >= -Slack && a.x1 <= 1.0f + Slack && a.y1 <= 1.0f + Slack)
                    << definition.id << ": " << a.name << " lies outside the window";
                for (std::size_t j = i + 1; j < placed.size(); ++j)
                {
                    const Placed& b = placed[j];
                    const bool apart = a.x1 <= b.x0 + Slack || b.x1 <= a.x0 + Slack || a.y1 <= b.y0 + Slack ||
                                       b.y1 <= a.y0 + Slack;
                    EXPECT_TRUE(apart) << definition.id << ": " << a.name << " and " << b.name << " overlap";
                }
            }
            gui->CloseAllDialogs();
            gui->Update(0.0);
        }
    }
};

TEST_F(ScreenGeometry, TheMenusButtonsAndModelViewsLieInTheirScreensApart)
{
    Start();
    CheckScreens(DemoData::MenuScreens::File().definitions);
}

TEST_F(ScreenGeometry, TheSharedBoxesButtonsLieInTheirBoxesApart)
{
    Start();
    CheckScreens(DemoData::CommonScreens::File().definitions);
}

// The boxes the states open over a page hide it: an opaque panel fills the
// whole box, so that the page's texts and buttons do not show through the
// box's (a white caption shows through even a twentieth of transparency).
TEST_F(ScreenGeometry, BoxesOverAPageLieOnAnOpaquePanel)
{
    Start();
    for (const char* id : {"profiledelete", "startmenu_cash_match", "monolog", "messagebox", "friend_add_list"})
    {
        SCOPED_TRACE(id);
        Fm3::GuiDialog* box = gui->CreateDialog(Fm3::String(id), true, Fm3::String("dialog"), 0);
        ASSERT_NE(box, nullptr);
        gui->Update(0.0);
        float bx = 0.0f;
        float by = 0.0f;
        box->GetAbsolutePosition(bx, by);
        Fm3::Array<Fm3::GuiElement*> pictures;
        box->CollectElements(Fm3::GuiImage::ClassType(), pictures);
        std::string panel;
        for (int i = 0; i < pictures.GetQuantity() && panel.empty(); ++i)
        {
            float px = 0.0f;
            float py = 0.0f;
            pictures[i]->GetAbsolutePosition(px, py);
            const float coveredWidth = std::min(px + pictures[i]->GetWidth(), bx + box->GetWidth()) - std::max(px, bx);
            const float coveredHeight =
                std::min(py + pictures[i]->GetHeight(), by + box->GetHeight()) - std::max(py, by);
            if (coveredWidth >= 0.98f * box->GetWidth() && coveredHeight >= 0.98f * box->GetHeight())
                panel = static_cast<Fm3::GuiImage*>(pictures[i])->GetSrc().GetText();
        }
        ASSERT_FALSE(panel.empty()) << "no picture fills the box";
        int width = 0;
        int height = 0;
        DemoData::PictureArt::SizeOf(panel, width, height);
        const std::vector<std::uint8_t> rgba = DemoData::PictureArt::Draw(panel, width, height);
        const std::size_t centre = (static_cast<std::size_t>(height / 2) * width + width / 2) * 4;
        EXPECT_EQ(rgba[centre + 3], 255) << panel << " lets the page show through";
        gui->CloseAllDialogs();
        gui->Update(0.0);
    }
}

// The boxes the states open over a page lie centred over it: each label
// and button of the page a box reaches into lies under it from side to
// side, so that no half of a row sticks out beside the box's message; most
// cover what they reach into whole, above and below too: the box asking
// for a new key and the note on a key serving one other action lie over
// whole rows of the key bindings, the players found over the whole friends
// page; the question before deleting a ghost is as wide as the ghost page.
TEST_F(ScreenGeometry, BoxesCoverTheRowsOfThePageTheyLieOver)
{
    constexpr float Slack = 0.002f;
    struct Case
    {
        const char* page;
        const char* box;
        const char16_t* message;
        bool wholeRows;
    } const cases[] = {
        {"optionscontrol", "monolog", u"Press the new key.<br/>Escape keeps the old one.", true},
        {"optionscontrol", "messagebox", u"This key also serves:<br/>Change camera", true},
        {"optionscontrol", "messagebox",
         u"This key also serves:<br/>Steer left<br/>Steer right<br/>Brake<br/>Jump", false},
        {"startmenu_friends", "friend_add_list", u"", true},
        {"startmenu_ghost", "race_ghost_delete", u"The run is lost.", false},
    };
    Start();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.page) + ", " + c.box + ": " + SystemDoubles::Narrow(c.message));
        Fm3::GuiDialog* page = gui->CreateDialog(Fm3::String(c.page), false, Fm3::String("dialog"), 0);
        ASSERT_NE(page, nullptr);
        gui->SetTextOverride(Fm3::String((std::string(c.box) + "_message").c_str()),
                             c.message);
        Fm3::GuiDialog* box = gui->CreateDialog(Fm3::String(c.box), true, Fm3::String(), 0);
        ASSERT_NE(box, nullptr);
        gui->Update(0.0);
        page->UpdateLayout();
        box->UpdateLayout();
        box->SetPlacement(1, 1, 0.0f);
        float bx = 0.0f;
        float by = 0.0f;
        box->GetAbsolutePosition(bx, by);
        Fm3::Array<Fm3::GuiElement*> shown;
        page->CollectElements(Fm3::GuiText::ClassType(), shown);
        int covered = 0;
        for (int i = 0; i < shown.GetQuantity(); ++i)
        {
            float x = 0.0f;
            float y = 0.0f;
            shown[i]->GetAbsolutePosition(x, y);
            const bool under = y < by + box->GetHeight() - Slack && by < y + shown[i]->GetHeight() - Slack &&
                               x < bx + box->GetWidth() - Slack && bx < x + shown[i]->GetWidth() - Slack;
            if (!under)
                continue;
            ++covered;
            EXPECT_TRUE(x >= bx - Slack && x + shown[i]->GetWidth() <= bx + box->GetWidth() + Slack)
                << shown[i]->GetName().GetText() << " (" << x << "-" << x + shown[i]->GetWidth()
                << ") sticks out beside the box (" << bx << "-" << bx + box->GetWidth() << ")";
            if (c.wholeRows)
                EXPECT_TRUE(y >= by - Slack && y + shown[i]->GetHeight() <= by + box->GetHeight() + Slack)
                    << shown[i]->GetName().GetText() << " (" << y << "-" << y + shown[i]->GetHeight()
                    << ") sticks out above or below the box (" << by << "-" << by + box->GetHeight() << ")";
        }
        EXPECT_GT(covered, 0);
        gui->CloseAllDialogs();
        gui->Update(0.0);
    }
}

// A button's caption that does not fit breaks inside its words, or runs
// out of the button: each fits one line, in either language.
class ScreenCaptions : public ScreenGeometry, public testing::WithParamInterface<const char*>
{
};

TEST_P(ScreenCaptions, EveryButtonsCaptionFitsOneLine)
{
    Start(GetParam());
    for (const ScreenDefinition& definition : ScreenTesting::MenuAndCommonScreens())
    {
        if (definition.kind == DemoData::ScreenKind::Element)
            continue;
        Fm3::GuiContainer* screen = Open(definition);
        ASSERT_NE(screen, nullptr) << definition.id;
        screen->UpdateLayout();
        Fm3::Array<Fm3::GuiElement*> buttons;
        screen->CollectElements(Fm3::GuiButton::ClassType(), buttons);
        for (int i = 0; i < buttons.GetQuantity(); ++i)
        {
            if (buttons[i]->IsKindOf(Fm3::GuiSlider::ClassType()))
                continue;
            auto* button = static_cast<Fm3::GuiText*>(buttons[i]);
            EXPECT_LE(button->GetLineQuantity(), 1) << definition.id << ": " << button->GetName().GetText()
                                                    << " reads \"" << SystemDoubles::Narrow(button->GetText())
                                                    << "\" in " << button->GetLineQuantity() << " lines";
        }
        gui->CloseAllDialogs();
        gui->Update(0.0);
    }
}

// A slider draws its handle only: a text beside it or just above it says
// what it sets.
// A slider draws only its handle: the menus lay a groove under it, so that
// the player sees the range the handle moves in.
TEST_F(ScreenGeometry, EverySliderOfTheMenusRunsInAGroove)
{
    Start();
    for (const ScreenDefinition& definition : DemoData::MenuScreens::File().definitions)
    {
        if (definition.kind == DemoData::ScreenKind::Element)
            continue;
        Fm3::GuiContainer* screen = Open(definition);
        ASSERT_NE(screen, nullptr) << definition.id;
        screen->UpdateLayout();
        EXPECT_EQ(SlidersWithoutAGroove(screen), std::vector<std::string>()) << definition.id;
        gui->CloseAllDialogs();
        gui->Update(0.0);
    }
}

TEST_F(ScreenGeometry, EverySliderOfTheMenusHasALabel)
{
    Start();
    constexpr float Slack = 0.002f;
    for (const ScreenDefinition& definition : DemoData::MenuScreens::File().definitions)
    {
        if (definition.kind == DemoData::ScreenKind::Element)
            continue;
        Fm3::GuiContainer* screen = Open(definition);
        ASSERT_NE(screen, nullptr) << definition.id;
        screen->UpdateLayout();
        Fm3::Array<Fm3::GuiElement*> sliders;
        screen->CollectElements(Fm3::GuiSlider::ClassType(), sliders);
        Fm3::Array<Fm3::GuiElement*> texts;
        screen->CollectElements(Fm3::GuiText::ClassType(), texts);
        for (int i = 0; i < sliders.GetQuantity(); ++i)
        {
            float sx = 0.0f;
            float sy = 0.0f;
            sliders[i]->GetAbsolutePosition(sx, sy);
            const float sy1 = sy + sliders[i]->GetHeight();
            const float sx1 = sx + sliders[i]->GetWidth();
            bool labelled = false;
            for (int j = 0; j < texts.GetQuantity() && !labelled; ++j)
            {
                auto* text = static_cast<Fm3::GuiText*>(texts[j]);
                if (text->IsKindOf(Fm3::GuiButton::ClassType()) || text->GetText().empty())
                    continue;
                float tx = 0.0f;
                float ty = 0.0f;
                text->GetAbsolutePosition(tx, ty);
                const float tx1 = tx + text->GetWidth();
                const float ty1 = ty + text->GetHeight();
                const bool beside = tx1 <= sx + Slack && ty < sy1 && ty1 > sy;
                const bool above = ty1 <= sy + Slack && ty1 >= sy - 0.03f && tx < sx1 && tx1 > sx;
                labelled = beside || above;
            }
            EXPECT_TRUE(labelled) << definition.id << ": the slider " << sliders[i]->GetName().GetText()
                                  << " has no label";
        }
        gui->CloseAllDialogs();
        gui->Update(0.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, ScreenCaptions, testing::Values("en", "de"));

} // namespace
