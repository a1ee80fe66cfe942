/*
 * Checks how a container searches its tree, passes events down it and links its buttons for
 * directional navigation. The tests parse a small XML layout into a tree, run a layout pass where
 * positions matter, then call the root and look at what reached or changed the elements further
 * down. Recording elements count the events offered and keep the local position they saw, so
 * routing is judged from the receiving end. The navigation tests first check the scoring with
 * buttons placed by hand, then the stored neighbours across several containers.
 */
#include "ElementTestSupport.h"

#include "engine/gui/widget/GuiRadio.h"
#include "engine/scene/state/MaterialState.h"
#include "engine/runtime/event/KeyEvent.h"
#include "engine/runtime/event/MouseEvent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using namespace ElementTests;

TEST(GuiContainerTest, FindsElementsByNumberedAndAnyNamesAndByType)
{
    // Declared before the tree, so the tree is destroyed first, while the system still exists.
    WindowSystem window(1000, 1000);
    // Two elements share the name "ok": a plain one directly in the dialog and a button two
    // containers further down. The lookups below differ only in which of them the type filter lets
    // through.
    Tree tree(R"(<td id="dialog" width="1">
                   <el id="ok"/>
                   <tr id="row"><td id="row3" width="1"><button id="ok" width="0.1" height="0.1"/></td></tr>
                   <tr id="rowx"/>
                 </td>)");
    Fm3::GuiContainer& root = tree.Root();

    Fm3::GuiElement* plain = root.FindElementByName("ok");
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->IsKindOf(Fm3::GuiButton::ClassType()));
    // The plain element of the same name comes first but is no button.
    Fm3::GuiElement* button = root.FindElement("ok", Fm3::GuiButton::ClassType());
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->IsKindOf(Fm3::GuiButton::ClassType()));
    EXPECT_EQ(root.FindElement("ok", Fm3::GuiElement::ClassType()), plain);
    // Name and type must both fit: the name exists twice, but neither element is a radio button.
    EXPECT_EQ(root.FindElement("ok", Fm3::GuiRadio::ClassType()), nullptr);

    // A container answers for itself before its children; "row#" finds "row"
    // first, and "row3" below it, never "rowx".
    EXPECT_EQ(root.FindElementByName("row#"), tree.Find("row"));
    auto* row = tree.Find<Fm3::GuiContainer>("row");
    EXPECT_EQ(row->FindElement("row#", Fm3::GuiContainer::ClassType()), row);
    // Nested containers are reached through their own list, so index 0 is the cell even though the
    // search from the row stops at the row itself.
    Fm3::GuiElement* numbered = row->GetContainers()[0];
    EXPECT_EQ(numbered->GetName(), Fm3::String("row3"));
    EXPECT_TRUE(numbered->MatchesName("row#"));
    EXPECT_FALSE(tree.Find("rowx")->MatchesName("row#"));

    // "*" fits any name, so the root answers for itself. With a button type the root and the plain
    // element drop out and the search goes on down to the button.
    EXPECT_EQ(root.FindElementByName("*"), &root);
    EXPECT_EQ(root.FindElement("*", Fm3::GuiButton::ClassType()), button);
    EXPECT_EQ(root.FindElementByName("missing"), nullptr);

    // Containers themselves are never collected.
    Fm3::Array<Fm3::GuiElement*> all;
    // The type test accepts derived types, so the button counts as an element too. The dialog,
    // both rows and the cell are left out, which leaves 2.
    EXPECT_EQ(root.CollectElements(Fm3::GuiElement::ClassType(), all), 2);
    ASSERT_EQ(all.GetQuantity(), 2);
    EXPECT_EQ(all[0], plain);
    EXPECT_EQ(all[1], button);
    Fm3::Array<Fm3::GuiElement*> buttons;
    EXPECT_EQ(root.CollectElements(Fm3::GuiButton::ClassType(), buttons), 1);
}

TEST(GuiContainerTest, RoutesEventsInLocalCoordinatesUntilOneTakesThem)
{
    WindowSystem window(1000, 1000);
    // Rows stack from the top of the dialog without regard to the plain element: "top" is 0.2
    // high, so "row" starts at y 0.2. The right cell starts where the left one ends, at x 0.25.
    Tree tree(R"(<td id="dialog" width="1">
                   <el id="first" height="0.1"/>
                   <tr id="top" height="0.2"/>
                   <tr id="row"><td id="left" width="0.25"/><td id="right"><el id="deep" height="0.1"/></td></tr>
                 </td>)");
    // The layout pass places the rows and cells; the offsets expected below depend on it.
    tree.Root().Update(1.0f);
    tree.Root().SetPosition(0.1f, 0.05f);
    auto* first = tree.Find<RecordingElement>("first");
    auto* deep = tree.Find<RecordingElement>("deep");
    ASSERT_NE(deep, nullptr);

    // A mouse event reaches the element in its container's coordinates.
    Fm3::MouseEvent move(0.6f, 0.4f);
    // Nothing takes the event yet, so it is offered to both elements and the result is false.
    EXPECT_FALSE(tree.Root().HandleEvent(&move));
    EXPECT_EQ(first->offered, 1);
    // Only the dialog's position is taken off here: 0.6 - 0.1 = 0.5 and 0.4 - 0.05 = 0.35.
    EXPECT_NEAR(first->lastX, 0.5f, 1e-6f);
    EXPECT_NEAR(first->lastY, 0.35f, 1e-6f);
    EXPECT_EQ(deep->offered, 1);
    // Less the dialog (0.1, 0.05), the row (0, 0.2) and the right cell (0.25, 0).
    EXPECT_NEAR(deep->lastX, 0.25f, 1e-6f);
    // Each container on the way down subtracts its own offset: 0.4 - 0.05 - 0.2 = 0.15.
    EXPECT_NEAR(deep->lastY, 0.15f, 1e-6f);
    EXPECT_NEAR(move.x, 0.6f, 1e-6f) << "the caller's event is left alone";

    // A mouse button travels as a key event with its pointer made local.
    Fm3::KeyEvent click(1, 1, u'\0', 1, Fm3::MouseEvent(0.6f, 0.4f));
    deep->takes = true;
    // The answer of the deepest element has to come back up through the cell and the row to the
    // dialog.
    EXPECT_TRUE(tree.Root().HandleEvent(&click));
    EXPECT_TRUE(deep->hadPosition);
    EXPECT_NEAR(deep->lastX, 0.25f, 1e-6f);
    EXPECT_NEAR(deep->lastY, 0.15f, 1e-6f);
    EXPECT_NEAR(click.pointer.x, 0.6f, 1e-6f);

    // The first that takes an event ends the routing; elements come first.
    first->takes = true;
    Fm3::KeyEvent key(0, 17, u'\0', 1, Fm3::MouseEvent(0.0f, 0.0f));
    EXPECT_TRUE(tree.Root().HandleEvent(&key));
    // The first element saw the move, the click and this key, which makes 3. The deep one stays at
    // 2 because the key was taken before the nested containers were tried.
    EXPECT_EQ(first->offered, 3);
    EXPECT_EQ(deep->offered, 2);

    // Events of other kinds are not routed.
    Fm3::Event other;
    EXPECT_FALSE(tree.Root().HandleEvent(&other));
    EXPECT_EQ(first->offered, 3);
}

TEST(GuiContainerTest, PointerEventsLightTheFrameWhileOverIt)
{
    WindowSystem window(1000, 1000);
    Tree tree(R"(<td id="dialog" width="0.5"><tr id="row" height="0.1"/></td>)");
    tree.Root().Update(1.0f);
    auto* frame = tree.Root().GetFrame();
    ASSERT_NE(frame, nullptr);
    auto* material = static_cast<Fm3::MaterialState*>(frame->GetGlobalState(Fm3::GlobalState::Material));
    ASSERT_NE(material, nullptr);
    EXPECT_TRUE(frame->forceCull) << "frames start hidden";

    // Inside the frame: 0.2 is less than the width of 0.5, and 0.05 less than the row's height of
    // 0.1.
    Fm3::MouseEvent over(0.2f, 0.05f);
    tree.Root().HandleEvent(&over);
    // Green and blue tell the lit frame from the red one; red is at full in the unlit state as
    // well.
    EXPECT_EQ(material->emissive.g, 1.0f);
    EXPECT_EQ(material->emissive.b, 1.0f);
    // Only x moves out, 0.7 against a width of 0.5. The frame goes dark through this further mouse
    // event, so it needs one outside its area to notice that the pointer has left.
    Fm3::MouseEvent away(0.7f, 0.05f);
    tree.Root().HandleEvent(&away);
    EXPECT_EQ(material->emissive.r, 1.0f);
    EXPECT_EQ(material->emissive.g, 0.0f) << "a cell's frame is red again";

    tree.Root().SetFrameVisible(true);
    EXPECT_FALSE(frame->forceCull);
    // Showing the root's frame shows those of nested containers too.
    EXPECT_FALSE(tree.Find("row")->GetFrame()->forceCull);
}

// Buttons placed by hand in one container: the nearest in the direction wins,
// the off-axis distance weighing three times the on-axis distance.
struct PlacedButton
{
    const char* name;
    // The top left corner; the centre used for scoring lies 0.05 further right and down.
    float x;
    float y;
    bool disabled;
    bool hidden;
};

struct NavigationCase
{
    const char* title;
    // The first entry is the button the search starts from. It must be there and stand at (0.4,
    // 0.4), because the search point passed below is fixed.
    std::vector<PlacedButton> buttons;
    // 0 is right, 1 up, 2 left and 3 down, with y growing downwards.
    int direction;
    const char* expected; // null: none
};

TEST(GuiContainerTest, NavigationFindsTheNearestButtonInTheDirection)
{
    // Buttons are 0.1 x 0.1; "from" has its centre at (0.45, 0.45).
    const NavigationCase cases[] = {
        {"the right-most button finds nothing to its right",
         {{"from", 0.4f, 0.4f, false, false}, {"left", 0.1f, 0.4f, false, false}}, 0, nullptr},
        {"on-axis beats nearer off-axis: 0.39 against 0.1 + 3 x 0.1",
         {{"from", 0.4f, 0.4f, false, false}, {"far", 0.79f, 0.4f, false, false},
          {"diagonal", 0.5f, 0.5f, false, false}}, 0, "far"},
        {"off-axis weighs three times, not more: 0.1 + 3 x 0.05 beats 0.26",
         {{"from", 0.4f, 0.4f, false, false}, {"far", 0.66f, 0.4f, false, false},
          {"diagonal", 0.5f, 0.45f, false, false}}, 0, "diagonal"},
        {"up takes the smaller y",
         {{"from", 0.4f, 0.4f, false, false}, {"below", 0.4f, 0.6f, false, false},
          {"above", 0.4f, 0.1f, false, false}}, 1, "above"},
        {"left",
         {{"from", 0.4f, 0.4f, false, false}, {"right", 0.6f, 0.4f, false, false},
          {"left", 0.2f, 0.5f, false, false}}, 2, "left"},
        {"down",
         {{"from", 0.4f, 0.4f, false, false}, {"above", 0.4f, 0.2f, false, false},
          {"below", 0.45f, 0.7f, false, false}}, 3, "below"},
        {"disabled and hidden buttons are passed over",
         {{"from", 0.4f, 0.4f, false, false}, {"off", 0.5f, 0.4f, true, false},
          {"hidden", 0.6f, 0.4f, false, true}, {"far", 0.8f, 0.4f, false, false}}, 0, "far"},
        {"of two buttons scoring the same the first found wins",
         {{"from", 0.4f, 0.4f, false, false}, {"first", 0.6f, 0.3f, false, false},
          {"second", 0.6f, 0.3f, false, false}}, 0, "first"},
        {"a button in line does not count for the perpendicular directions",
         {{"from", 0.4f, 0.4f, false, false}, {"same row", 0.7f, 0.4f, false, false}}, 1, nullptr},
    };
    for (const NavigationCase& c : cases)
    {
        SCOPED_TRACE(c.title);
        // Each case gets a new system and tree, so no button of an earlier case can be found.
        WindowSystem window(1000, 1000);
        Tree tree(R"(<td id="dialog" width="1"/>)");
        std::vector<Fm3::GuiButton*> buttons;
        for (const PlacedButton& b : c.buttons)
        {
            auto* button = new NamedButton(b.name, 0.1f, 0.1f);
            // The same order as in Build: the node is made before the element joins its container.
            button->RecreateNode(nullptr);
            tree.Root().AddChild(button);
            // No layout pass follows, so the position set by hand still holds when the search
            // runs.
            button->SetPosition(b.x, b.y);
            button->SetDisabled(b.disabled);
            button->SetVisible(!b.hidden);
            buttons.push_back(button);
        }
        Fm3::GuiButton* best = nullptr;
        // The score is passed in and lowered by each better candidate, so it starts far above any
        // score in these cases. Only a smaller score replaces the best: in the tie case both
        // buttons score 0.2 + 3 x 0.1 = 0.5 and the first one stays.
        float bestScore = 1000.0f;
        tree.Root().FindNearestButton(best, c.direction, buttons[0], 0.45f, 0.45f, bestScore);
        if (c.expected)
        {
            ASSERT_NE(best, nullptr);
            EXPECT_EQ(best->GetName(), Fm3::String(c.expected));
        }
        else
        {
            // A search without a match leaves both the button and the score as they were passed
            // in.
            EXPECT_EQ(best, nullptr);
            EXPECT_EQ(bestScore, 1000.0f);
        }
    }
}

TEST(GuiContainerTest, ResolvedNavigationSearchesTheWholeDialogAcrossContainers)
{
    WindowSystem window(1000, 1000);
    Tree tree(R"(<td id="dialog" width="1">
                   <tr id="top" height="0.1">
                     <td width="0.3"><button id="a" width="0.1" height="0.1"/></td>
                     <td width="0.3"><button id="b" width="0.1" height="0.1"/></td>
                     <td width="0.4"><button id="c" width="0.1" height="0.1"/></td>
                   </tr>
                   <tr id="bottom" height="0.1">
                     <td width="0.7"/><td width="0.3"><button id="d" width="0.1" height="0.1"/></td>
                   </tr>
                 </td>)");
    // Neighbours are worked out from positions, so the layout pass must come first. It puts the
    // centres of a, b and c at x 0.05, 0.35 and 0.65 with y 0.05, and d at (0.75, 0.15).
    tree.Root().Update(1.0f);
    tree.Root().ResolveNavigation();
    auto* a = tree.Find<Fm3::GuiButton>("a");
    auto* b = tree.Find<Fm3::GuiButton>("b");
    auto* c = tree.Find<Fm3::GuiButton>("c");
    auto* d = tree.Find<Fm3::GuiButton>("d");

    EXPECT_EQ(a->GetNeighbour(0), b);
    EXPECT_EQ(b->GetNeighbour(0), c);
    // Being in another row does not rule d out: it lies 0.1 to the right and 0.1 lower, scoring
    // 0.1 + 3 x 0.1 = 0.4.
    EXPECT_EQ(c->GetNeighbour(0), d);
    EXPECT_EQ(d->GetNeighbour(0), nullptr) << "the right-most button";
    EXPECT_EQ(c->GetNeighbour(2), b);
    EXPECT_EQ(c->GetNeighbour(3), d);
    // Upwards the vertical distance is the on-axis one: c scores 0.1 + 3 x 0.1 = 0.4, b 0.1 + 3 x
    // 0.4 = 1.3.
    EXPECT_EQ(d->GetNeighbour(1), c);
    // From d (centre 0.75, 0.15) to the left: c (0.65, 0.05) scores
    // 0.1 + 3 x 0.1 = 0.4, b (0.35, 0.05) 0.4 + 0.3.
    EXPECT_EQ(d->GetNeighbour(2), c);
    // Nothing lies above the top row, and the buttons beside this one share its y.
    EXPECT_EQ(a->GetNeighbour(1), nullptr);
    EXPECT_EQ(a->GetNeighbour(2), nullptr);

    // A disabled button keeps no neighbours and is nobody's.
    b->SetDisabled(true);
    // Neighbours are stored in the buttons, so a change of state shows only after resolving again.
    tree.Root().ResolveNavigation();
    EXPECT_EQ(b->GetNeighbour(0), nullptr);
    // With b out, c at distance 0.6 beats d at 0.7 + 3 x 0.1 = 1.0.
    EXPECT_EQ(a->GetNeighbour(0), c);
    EXPECT_EQ(c->GetNeighbour(2), a);
}

TEST(GuiContainerTest, FocusAndRadioGroupsReachNestedContainers)
{
    WindowSystem window(1000, 1000);
    Tree tree(R"(<td id="dialog" width="1"><tr><td width="1"/></tr></td>)");
    // The row and cell have no names, so they are reached by index: the dialog's first container,
    // then that one's first.
    auto* inner = static_cast<Fm3::GuiContainer*>(
        static_cast<Fm3::GuiContainer*>(tree.Root().GetContainers()[0])->GetContainers()[0]);
    // The group "sizes" is spread over two levels, with one radio button in the dialog and one in
    // the inner cell, so the group calls on the root must go down the tree to cover it.
    auto* top = new NamedRadio("top", "sizes", 0.1f, 0.1f);
    auto* nested = new NamedRadio("nested", "sizes", 0.1f, 0.1f);
    auto* other = new NamedRadio("other", "colours", 0.1f, 0.1f);
    auto* button = new NamedButton("button", 0.1f, 0.1f);
    tree.Root().AddChild(top);
    tree.Root().AddChild(button);
    inner->AddChild(nested);
    inner->AddChild(other);

    // Membership alone is not enough: two radio buttons belong to the group, but neither is
    // selected yet.
    EXPECT_EQ(tree.Root().FindSelectedRadio("sizes"), nullptr);
    nested->SetSelected(true);
    other->SetSelected(true);
    EXPECT_EQ(tree.Root().FindSelectedRadio("sizes"), nested);
    EXPECT_EQ(tree.Root().FindSelectedRadio("colours"), other);
    EXPECT_EQ(tree.Root().FindSelectedRadio(""), nullptr);

    tree.Root().ClearRadioGroup("sizes");
    EXPECT_FALSE(nested->IsDown());
    EXPECT_TRUE(other->IsDown()) << "another group stays selected";

    button->SetFocus();
    nested->SetFocus();
    // One call on the root has to reach both a direct child and a button two containers down.
    tree.Root().ReleaseAllFocus();
    EXPECT_FALSE(button->HasFocus());
    EXPECT_FALSE(nested->HasFocus());
}

} // namespace
