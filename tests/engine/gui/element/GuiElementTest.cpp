/*
 * Checks how a GUI element decides whether a name query means it and whether an input event falls
 * on it. Both tests walk a local table of cases against a NamedButton, built anew for every name
 * but shared by all the events. The event cases hold pointers to small factory functions, so each
 * event is created just before the element is asked about it and released at the end of that pass.
 */
#include "ElementTestSupport.h"

#include "engine/runtime/event/KeyEvent.h"
#include "engine/runtime/event/MouseEvent.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

using namespace ElementTests;

struct NameCase
{
    const char* name;
    const char* query;
    bool matches;
};

TEST(GuiElementTest, MatchesNamesWithNumberedAndAnyQueries)
{
    // A # stands for a run of digits that may be empty, so "row#" takes "row" as well as "row12".
    // A * matches everything as the whole query, but "st*" does not match "star".
    const NameCase cases[] = {
        {"row3", "row#", true},
        {"row12", "row#", true},
        {"row", "row#", true},
        {"rowx", "row#", false},
        {"xrow3", "row#", false},
        {"ro", "row#", false},
        {"item2_label", "item#_label", true},
        {"item_label", "item#_label", true},
        {"item2_text", "item#_label", false},
        {"item2_labels", "item#_label", false},
        // Compared over the length of the name's rest only: the query's
        // longer tail does not count.
        {"row3", "row#x", true},
        {"item2_lab", "item#_label", true},
        {"row3", "row3", true},
        {"row3", "row", false},
        {"row", "row3", false},
        {"anything", "*", true},
        {"", "*", true},
        {"", "", true},
        {"star", "st*", false},
    };
    for (const NameCase& c : cases)
    {
        NamedButton named(c.name, 0.1f, 0.1f);
        EXPECT_EQ(named.MatchesName(c.query), c.matches) << '"' << c.name << "\" by \"" << c.query << '"';
    }
}

struct HitCase
{
    const char* title;
    std::unique_ptr<Fm3::Event> (*make)();
    // Expected of both GetEventPosition and IsPointerEvent, which have to agree.
    bool hasPosition;
    // Without a position there is no point to hold against the rectangle, and the event counts as
    // a hit.
    bool hit;
};

std::unique_ptr<Fm3::Event> KeyOfKeyboard()
{
    // The pointer far outside: a keyboard key has no position.
    return std::make_unique<Fm3::KeyEvent>(0, 17, u'\0', 1, Fm3::MouseEvent(5.0f, 5.0f));
}

std::unique_ptr<Fm3::Event> MouseButtonInside()
{
    // The centre of the element: 0.25 + 0.5 / 2 across and 0.25 + 0.25 / 2 down.
    return std::make_unique<Fm3::KeyEvent>(1, 1, u'\0', 1, Fm3::MouseEvent(0.5f, 0.375f));
}

std::unique_ptr<Fm3::Event> MouseButtonOutside()
{
    // Here y is exactly the bottom edge, 0.25 + 0.25, and x is well inside, so the edge alone
    // decides.
    return std::make_unique<Fm3::KeyEvent>(1, 1, u'\0', 1, Fm3::MouseEvent(0.5f, 0.5f));
}

std::unique_ptr<Fm3::Event> MoveInside()
{
    // Exactly the element's position: the left and top edges belong to it.
    return std::make_unique<Fm3::MouseEvent>(0.25f, 0.25f);
}

std::unique_ptr<Fm3::Event> MoveOnRightEdge()
{
    // The right and bottom edges lie outside.
    return std::make_unique<Fm3::MouseEvent>(0.75f, 0.3f);
}

std::unique_ptr<Fm3::Event> MoveLeftOfIt()
{
    // Only x is out of range, by 0.01; y lies between 0.25 and 0.5.
    return std::make_unique<Fm3::MouseEvent>(0.24f, 0.3f);
}

std::unique_ptr<Fm3::Event> PlainEvent()
{
    return std::make_unique<Fm3::Event>();
}

TEST(GuiElementTest, HitTestTakesEventsWithoutPositionAndPointersInside)
{
    const HitCase cases[] = {
        {"keyboard key", KeyOfKeyboard, false, true},
        {"mouse button inside", MouseButtonInside, true, true},
        {"mouse button on the bottom edge", MouseButtonOutside, true, false},
        {"pointer on the top-left corner", MoveInside, true, true},
        {"pointer on the right edge", MoveOnRightEdge, true, false},
        {"pointer left of it", MoveLeftOfIt, true, false},
        {"event of another kind", PlainEvent, false, true},
    };
    // Placed below, it spans 0.25 to 0.75 across and 0.25 to 0.5 down. These are exact binary
    // fractions, so the edge cases do not hang on rounding.
    NamedButton element("b", 0.5f, 0.25f);
    element.SetPosition(0.25f, 0.25f);
    for (const HitCase& c : cases)
    {
        SCOPED_TRACE(c.title);
        std::unique_ptr<Fm3::Event> event = c.make();
        float px = 0.0f;
        float py = 0.0f;
        EXPECT_EQ(element.GetEventPosition(event.get(), px, py), c.hasPosition);
        EXPECT_EQ(element.IsPointerEvent(event.get()), c.hasPosition);
        EXPECT_EQ(element.HitTest(event.get()), c.hit);
    }
}

} // namespace
