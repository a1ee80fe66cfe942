/*
 * Checks how a link finds its target and caption, how it is sized over its background picture, and
 * when its text changes colour. Each test registers texts and pictures first, then builds a dialog
 * from markup and opens it, since the links are looked up in the opened dialog. Colours are read
 * from the material on the text node, so the tests see what is drawn and not just what the link
 * stores.
 */
#include "tests/engine/gui/widget/ButtonTestSupport.h"

#include "engine/gui/widget/GuiAHref.h"
#include "engine/scene/state/MaterialState.h"

#include <functional>

namespace ButtonTests
{
namespace
{

class LinkTest : public ButtonFixture
{
protected:
    Fm3::GuiAHref* Link(const char* id) { return Find<Fm3::GuiAHref>(id); }

    // The colour the text is drawn in.
    static Fm3::ColorRGBA Drawn(const Fm3::GuiAHref* link)
    {
        // The cast is unchecked: it relies on the Material slot holding nothing but a
        // MaterialState. A null entry stays null and gives the all-zero colour below.
        auto* material =
            static_cast<Fm3::MaterialState*>(link->GetTextNode()->GetGlobalState(Fm3::GlobalState::Material));
        return material ? material->ambient : Fm3::ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f);
    }
};

TEST_F(LinkTest, TargetIsTheTextOfIdHrefElseTheTextOfTheId)
{
    // The target's key starts with the word "dialog", while the captions' keys start with this
    // dialog's id, "d". Only home has a target text; shop falls back to its caption, and bare,
    // with no text at all, to its id.
    texts->texts["dialog_home_href"] = u"www.home";
    texts->texts["d_home"] = u"Home";
    texts->texts["d_shop"] = u"Shop";
    AddPicture("textback", 8.0f);
    Begin(R"(<dialog id="d"><tr><a id="home" width="0.5"/></tr><tr><a id="shop" width="0.5"/></tr>)"
          R"(<tr><a id="bare" width="0.5"/></tr></dialog>)");
    ASSERT_NE(Open("d"), nullptr);
    struct Case
    {
        const char* id;
        const char* href;
        const char* caption;
    } cases[] = {
        {"home", "www.home", "Home"},
        {"shop", "Shop", "Shop"},
        {"bare", "bare", "bare"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.id);
        Fm3::GuiAHref* link = Link(c.id);
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(SystemDoubles::Narrow(link->GetHref()), c.href);
        EXPECT_EQ(TextTests::Lines(*link), std::vector<std::string>{c.caption});
    }
}

TEST_F(LinkTest, OneLineOverItsBackgroundInTheLinkColour)
{
    texts->texts["d_home"] = u"one two three four five six seven eight nine ten";
    AddPicture("textback", 8.0f);
    Begin(
        R"(<dialog id="d"><tr><a id="home" width="0.5"/></tr><tr><a id="other" src="none" width="0.5"/></tr>)"
        R"(</dialog>)",
        800, 600);
    ASSERT_NE(Open("d"), nullptr);
    Fm3::GuiAHref* link = Link("home");
    ASSERT_NE(link, nullptr);
    EXPECT_STREQ(link->GetNode()->GetName().GetText(), "<a id=\"home\">");
    EXPECT_EQ(link->GetStateNode(0), nullptr) << "a link has no state pictures";
    EXPECT_EQ(link->GetLines().GetQuantity(), 1);
    EXPECT_FALSE(link->IsShadowOn());
    EXPECT_TRUE(Same(Drawn(link), HoverColour)) << "the first link has the focus";
    // The first link is focused on opening, so the focus must go before the plain link colour can
    // be seen.
    dialog->ReleaseFocus();
    EXPECT_TRUE(Same(link->GetColor(), LinkColour));
    EXPECT_TRUE(Same(Drawn(link), LinkColour));
    // 0.5 of the window's height wide, high as its background.
    EXPECT_FLOAT_EQ(link->GetAspect(), 8.0f);
    // On the 800 by 600 window 0.5 of the height is 300 pixels, and 300 / 800 = 0.375. With aspect
    // 8 the height is 37.5 pixels, and 37.5 / 600 = 0.0625.
    EXPECT_NEAR(link->GetWidth(), 0.375f, 1e-6f);
    EXPECT_NEAR(link->GetHeight(), 0.0625f, 1e-6f);
    Fm3::Node* background = link->GetBackground();
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->GetParent(), link->GetNode());
    EXPECT_NEAR(background->local.GetScale().x, 0.375f, 1e-6f);
    // The vertical scale is the link's height times the picture's aspect: 0.0625 * 8 = 0.5.
    EXPECT_NEAR(background->local.GetScale().y, 0.5f, 1e-6f);
    // The missing picture of the second link is logged, and the link is still created.
    EXPECT_TRUE(log.Has("GuiAHref: SceneObject not found: none")) << log.All();
    EXPECT_NE(Link("other"), nullptr);
    EXPECT_STREQ(link->GetType()->GetName(), "Fm3.GuiAHref");
    EXPECT_EQ(link->GetType()->GetBase(), &Fm3::GuiButton::ClassType());
}

TEST_F(LinkTest, HoverColourWhileTheMouseIsOverItOrItHasTheFocus)
{
    AddPicture("textback", 8.0f);
    Begin(R"(<dialog id="d"><tr><layout direction="horizontal"><a id="home" width="0.3"/>)"
          R"(<a id="shop" width="0.3"/></layout></tr></dialog>)");
    ASSERT_NE(Open("d"), nullptr);
    Fm3::GuiAHref* home = Link("home");
    Fm3::GuiAHref* shop = Link("shop");
    ASSERT_TRUE(home && shop);
    // Without this home would start in the hover colour, and the first step expects neither link
    // to have it.
    home->BroadcastReleaseFokus();
    struct Step
    {
        const char* title;
        std::function<void()> act;
        bool homeHover;
        bool shopHover;
    } steps[] = {
        {"nothing", [] {}, false, false},
        {"mouse over home", [&] { MoveTo(home, true); }, true, false},
        {"mouse away", [&] { MoveTo(home, false); }, false, true},
        {"shop clicked: down, then up with the mouse over it", [&] { Click(shop); }, false, true},
        {"focus to home", [&] { home->NotifyObtainFokus(); }, true, false},
        {"pressed by Enter", [&] { Key(KeyEnter, true); }, true, false},
        {"released", [&] { Key(KeyEnter, false); }, true, false},
    };
    // The steps build on each other: each starts from the mouse, focus and key state the previous
    // one left, so their order matters.
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.title);
        step.act();
        EXPECT_TRUE(Same(Drawn(home), step.homeHover ? HoverColour : LinkColour));
        EXPECT_TRUE(Same(Drawn(shop), step.shopHover ? HoverColour : LinkColour));
    }
    // Only the click on shop and Enter on home notify; hovering and taking the focus add nothing.
    EXPECT_EQ(commands, (std::vector<std::string>{"shop", "home"}));
}

} // namespace
} // namespace ButtonTests
