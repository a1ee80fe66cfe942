/*
 * Drives a check box built from dialog XML the way a user and a program would, and reads back its
 * checked state, its mark and the commands it sends. Pictures and texts are registered first,
 * Begin takes the XML, Open shows the dialog, and after that the widget is looked up by id. The
 * checked state is the button's down state, so IsDown and the mark's visibility have to agree
 * after each step. Further cases cover the mark's size in stretched or narrow cells and a mark
 * whose picture is missing.
 */
#include "tests/engine/gui/widget/ButtonTestSupport.h"

#include "engine/gui/widget/GuiCheckBox.h"
#include "engine/gui/widget/GuiImage.h"

#include <functional>

namespace ButtonTests
{
namespace
{

class CheckBoxTest : public ButtonFixture
{
protected:
    Fm3::GuiCheckBox* CheckBox(const char* id) { return Find<Fm3::GuiCheckBox>(id); }

    // False both for a hidden mark and for no mark at all, so a test that relies on a false answer
    // asserts first that the mark exists.
    static bool MarkShown(const Fm3::GuiCheckBox* box)
    {
        return box->GetCheckImage() && box->GetCheckImage()->IsVisible();
    }
};

TEST_F(CheckBoxTest, TogglesOnEachPressAndNotifiesOnTheRelease)
{
    AddStates("box", 1.0f);
    AddPicture("tick", 1.0f);
    // The key is the dialog's id, an underscore and the element's id. Neither this text nor the
    // element's inner text may turn into a caption.
    texts->texts["d_agree"] = u"Never shown";
    Begin(R"(<dialog id="d"><tr><checkbox id="agree" src="box" img="tick" width="0.1">inner text</checkbox>)"
          R"(</tr></dialog>)");
    ASSERT_NE(Open("d"), nullptr);
    Fm3::GuiCheckBox* box = CheckBox("agree");
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->GetCheckImage(), nullptr);
    EXPECT_TRUE(box->GetText().empty());
    EXPECT_EQ(box->GetLines().GetQuantity(), 0) << "no caption";
    EXPECT_EQ(box->GetIcon(), nullptr) << "the mark is no icon";
    EXPECT_STREQ(box->GetNode()->GetName().GetText(), "<checkbox id=\"agree\">");
    EXPECT_EQ(box->GetCheckImage()->GetNode()->GetParent(), box->GetNode());

    // The steps run in order on one box, so a row's state builds on the rows before it. The count
    // is a running total, as commands is not cleared: the second click unchecks the box and raises
    // it from 1 to 2.
    struct Step
    {
        const char* title;
        std::function<void()> act;
        bool checked;
        int notifications;
    } steps[] = {
        {"unchecked at first", [] {}, false, 0},
        {"pressed: checked at once", [&] { Mouse(box, true); }, true, 0},
        {"released: notified", [&] { Mouse(box, false); }, true, 1},
        {"clicked again", [&] { Click(box); }, false, 2},
        {"Enter with the focus", [&] { Stroke(KeyEnter); }, true, 3},
        {"space with the focus", [&] { Stroke(KeyCharacter, u' '); }, false, 4},
        {"checked by the program: no notification", [&] { box->SetChecked(true); }, true, 4},
        {"checked again", [&] { box->SetChecked(true); }, true, 4},
        {"cleared by the dialog", [&] { dialog->SetCheckBox(Fm3::String("agree"), false); }, false, 4},
        {"checked by the dialog", [&] { dialog->SetCheckBox(Fm3::String("agree"), true); }, true, 4},
        {"a click clears it", [&] { Click(box); }, false, 5},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.title);
        step.act();
        EXPECT_EQ(box->IsDown(), step.checked);
        EXPECT_EQ(MarkShown(box), step.checked);
        // Comparing with that many copies of the id checks count and sender together: after Enter
        // the list is "agree" three times.
        EXPECT_EQ(commands, std::vector<std::string>(static_cast<std::size_t>(step.notifications), "agree"));
    }
    // A text set later is not shown either.
    box->SetText(u"Late", false);
    EXPECT_EQ(box->GetLines().GetQuantity(), 0);
    EXPECT_STREQ(box->GetType()->GetName(), "Fm3.GuiCheckBox");
    EXPECT_EQ(box->GetType()->GetBase(), &Fm3::GuiButton::ClassType());
}

TEST_F(CheckBoxTest, MarkTakesTheCheckBoxHeightWhichATallerCellLeavesAlone)
{
    AddStates("box", 1.0f);
    AddPicture("tick", 1.0f);
    texts->texts["d_tall"] = u"one<br/>two<br/>three<br/>four";
    // The cell stretches its elements to the tallest of them.
    Begin(R"(<dialog id="d"><tr><td width="0.5"><checkbox id="agree" src="box" img="tick" width="0.1"/>)"
          R"(<p id="tall"/><button id="plain" src="box" width="0.1"/></td></tr></dialog>)");
    ASSERT_NE(Open("d"), nullptr);
    Fm3::GuiCheckBox* box = CheckBox("agree");
    Fm3::GuiText* tall = Find<Fm3::GuiText>("tall");
    ASSERT_TRUE(box && tall);
    // Without a cell clearly higher than the 0.1 box the height checks below would pass with no
    // stretching at all.
    ASSERT_GT(tall->GetHeight(), 0.2f);
    EXPECT_NEAR(Find("plain")->GetHeight(), tall->GetHeight(), 1e-6f) << "a plain button is stretched";
    // 0.1 of the window's height wide, square as its picture.
    EXPECT_NEAR(box->GetHeight(), 0.1f, 1e-6f);
    EXPECT_NEAR(box->GetCheckImage()->GetHeight(), box->GetHeight(), 1e-6f);
}

// The mark covers the check box whatever the width of the cell it lies in:
// laid out in a narrow cell's width it would shrink to a sliver.
TEST_F(CheckBoxTest, MarkCoversTheCheckBoxInCellsOfEveryWidth)
{
    AddStates("box", 1.0f);
    AddPicture("tick", 1.0f);
    for (const char* cell : {"0.08", "0.5", "1"})
    {
        SCOPED_TRACE(cell);
        // Begin takes the same dialog id in each pass, so the box and its mark are looked up
        // afresh.
        Begin(std::string(R"(<dialog id="d" width="0.7"><tr><td width=")") + cell +
              R"("><checkbox id="agree" src="box" img="tick" width="0.04" height="0.04"/></td><td/></tr></dialog>)");
        ASSERT_NE(Open("d"), nullptr);
        Fm3::GuiCheckBox* box = CheckBox("agree");
        ASSERT_NE(box, nullptr);
        Fm3::GuiImage* mark = box->GetCheckImage();
        ASSERT_NE(mark, nullptr);
        EXPECT_NEAR(box->GetWidth(), 0.04f, 1e-6f);
        EXPECT_NEAR(mark->GetWidth(), box->GetWidth(), 1e-6f);
        EXPECT_NEAR(mark->GetHeight(), box->GetHeight(), 1e-6f);
        // Equal sizes would still allow a shifted mark; zero offsets rule that out.
        EXPECT_NEAR(mark->GetX(), 0.0f, 1e-6f);
        EXPECT_NEAR(mark->GetY(), 0.0f, 1e-6f);
    }
}

TEST_F(CheckBoxTest, MissingMarkIsReportedAndTheCheckBoxStillWorks)
{
    AddStates("box", 1.0f);
    // The name holds a printf directive and must reach the log as written, not as a format.
    Begin(R"(<dialog id="d"><tr><checkbox id="agree" src="box" img="t%sk" width="0.1"/></tr></dialog>)");
    ASSERT_NE(Open("d"), nullptr);
    Fm3::GuiCheckBox* box = CheckBox("agree");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(log.Has("GuiCheckBox(agree) img 't%sk' not found")) << log.All();
    EXPECT_EQ(box->GetCheckImage(), nullptr);
    EXPECT_NEAR(box->GetHeight(), 0.1f, 1e-6f);
    Click(box);
    EXPECT_TRUE(box->IsDown());
    EXPECT_EQ(commands, std::vector<std::string>{"agree"});
}

} // namespace
} // namespace ButtonTests
