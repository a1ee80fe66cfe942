/*
 * Tests radio buttons: pressing one keeps it down and releases the other one of its group. SetUp
 * opens a dialog with the groups "size" and "colour" and two radios without a group attribute. The
 * tests then send clicks, mouse moves and keys and look at three results: which radios are down,
 * which ids were notified in commands, and which state picture is shown. Presses and releases are
 * told apart, because a radio notifies on release, even when it was down before.
 */
#include "tests/engine/gui/widget/ButtonTestSupport.h"

#include "engine/gui/widget/GuiRadio.h"

namespace ButtonTests
{
namespace
{

class RadioTest : public ButtonFixture
{
protected:
    void SetUp() override
    {
        ButtonFixture::SetUp();
        AddStates("pic", 4.0f);
        // "first" and "second" name no group, yet they release each other like members of one,
        // while "red" is alone in its group and stays down once pressed.
        Begin(R"(<dialog id="d"><tr><layout direction="horizontal">)"
              R"(<radio id="small" group="size" src="pic" width="0.15"/>)"
              R"(<radio id="large" group="size" src="pic" width="0.15"/>)"
              R"(<radio id="red" group="colour" src="pic" width="0.15"/>)"
              R"(<radio id="first" src="pic" width="0.15"/><radio id="second" src="pic" width="0.15"/>)"
              R"(</layout></tr></dialog>)");
        ASSERT_NE(Open("d"), nullptr);
    }

    Fm3::GuiRadio* Radio(const char* id) { return Find<Fm3::GuiRadio>(id); }

    // The radios down, by name.
    std::vector<std::string> Down()
    {
        std::vector<std::string> down;
        // The fixed order of the ids is the order of the result, so the expected lists must name
        // the radios in this order and not in the order of the clicks.
        for (const char* id : {"small", "large", "red", "first", "second"})
        {
            if (Radio(id)->IsDown())
                down.push_back(id);
        }
        return down;
    }
};

TEST_F(RadioTest, PressedRadioStaysDownUntilAnotherOfItsGroupIsPressed)
{
    using Names = std::vector<std::string>;
    // The steps run on one dialog and build on each other: "red" stays in the later lists because
    // no other radio of its group is ever clicked.
    struct Step
    {
        const char* clicked;
        Names down;
        Names notified;
    } steps[] = {
        {"small", {"small"}, {"small"}},
        {"small", {"small"}, {"small"}},
        {"large", {"large"}, {"large"}},
        {"red", {"large", "red"}, {"red"}},
        {"first", {"large", "red", "first"}, {"first"}},
        {"second", {"large", "red", "second"}, {"second"}},
        {"small", {"small", "red", "second"}, {"small"}},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.clicked);
        // Each step is compared with its own notifications only.
        commands.clear();
        Click(Radio(step.clicked));
        EXPECT_EQ(Down(), step.down);
        EXPECT_EQ(commands, step.notified) << "a radio released by another is not notified";
    }
    EXPECT_EQ(dialog->FindSelectedRadio(Fm3::String("colour")), Radio("red"));
    EXPECT_EQ(dialog->FindSelectedRadio(Fm3::String("")), Radio("second"));
}

TEST_F(RadioTest, ReleasedOrPressedAgainItKeepsItsDownLook)
{
    Fm3::GuiRadio* small = Radio("small");
    Fm3::GuiRadio* large = Radio("large");
    Click(small);
    EXPECT_EQ(small->GetShownState(), 3) << "down, the mouse over it";
    // With the mouse gone the state falls from 3 to 2, which is still a down look.
    MoveTo(small, false);
    EXPECT_EQ(small->GetShownState(), 2);
    // Enter on the focused radio that is down already: still down, and the
    // release notifies again.
    commands.clear();
    // The click above gave the radio the focus, so the key reaches it without further setup.
    EXPECT_TRUE(Key(KeyEnter, true));
    EXPECT_TRUE(small->IsDown());
    EXPECT_TRUE(commands.empty()) << "a press that changes nothing notifies nothing";
    EXPECT_TRUE(Key(KeyEnter, false));
    EXPECT_EQ(commands, std::vector<std::string>{"small"});
    // Pressed by another of its group it goes up, with the up look.
    Click(large);
    EXPECT_FALSE(small->IsDown());
    // State 0 rather than a hover state, since the mouse is over the other radio now.
    EXPECT_EQ(small->GetShownState(), 0);
    EXPECT_EQ(large->GetShownState(), 3);
    // A release asked for by the dialog leaves it down.
    dialog->SelectButton(Fm3::String("large"), false);
    EXPECT_TRUE(large->IsDown());
    EXPECT_STREQ(large->GetType()->GetName(), "Fm3.GuiRadio");
    EXPECT_EQ(large->GetType()->GetBase(), &Fm3::GuiButton::ClassType());
    EXPECT_STREQ(large->GetGroup().GetText(), "size");
}

} // namespace
} // namespace ButtonTests
