/*
 * Tests the event classes in two parts. The first checks the runtime type tree, by name, base and
 * lookup, and through a base reference to a live event. The second follows a MouseEvent into the
 * KeyEvent built from it and checks copies and defaults.
 */
#include "engine/foundation/Event.h"
#include "engine/foundation/KeyEvent.h"
#include "engine/foundation/MouseEvent.h"
#include "engine/foundation/NetworkEvent.h"
#include "engine/foundation/SessionEvent.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Fm3;

TEST(Event, TypesFormTheEventTree)
{
    struct Case
    {
        const Rtti& type;
        const char* name;
        const Rtti* base;
    };
    // Bases are compared by address, so each class must have exactly one type object. SessionEvent
    // sits a level deeper, below NetworkEvent.
    const Case cases[] = {
        {Event::ClassType(), "Fm3.Event", &RttiObject::ClassType()},
        {MouseEvent::ClassType(), "Fm3.MouseEvent", &Event::ClassType()},
        {KeyEvent::ClassType(), "Fm3.KeyEvent", &Event::ClassType()},
        {NetworkEvent::ClassType(), "Fm3.NetworkEvent", &Event::ClassType()},
        {SessionEvent::ClassType(), "Fm3.SessionEvent", &NetworkEvent::ClassType()},
    };
    for (const Case& c : cases)
    {
        EXPECT_STREQ(c.type.GetName(), c.name);
        EXPECT_EQ(c.type.GetBase(), c.base) << c.name;
        EXPECT_EQ(FindRtti(c.name), &c.type) << c.name;
    }

    SessionEvent session(nullptr, nullptr, nullptr, u"welcome");
    const Event& asEvent = session;
    EXPECT_EQ(asEvent.GetType(), &SessionEvent::ClassType());
    EXPECT_TRUE(asEvent.IsKindOf(NetworkEvent::ClassType()));
    EXPECT_FALSE(asEvent.IsKindOf(KeyEvent::ClassType()));
    EXPECT_EQ(session.result, 0);
    EXPECT_EQ(session.message, u"welcome");
}

TEST(Event, KeyEventKeepsThePointerItWasBuiltFrom)
{
    // Made-up addresses that are only stored and compared; dereferencing them would be undefined.
    auto* mode = reinterpret_cast<Mode*>(0x10);
    auto* state = reinterpret_cast<ModeState*>(0x20);
    MouseEvent pointer(0.25f, 0.75f);
    pointer.mpTargetMode = mode;
    pointer.mpTargetState = state;

    const KeyEvent key(1, 19, 0, 1, pointer);
    // The key event's own targets stay null although the mouse event has both set: they travel
    // only inside the embedded pointer.
    EXPECT_EQ(key.mpTargetMode, nullptr);
    EXPECT_EQ(key.mpTargetState, nullptr);
    EXPECT_EQ(key.pointer.x, 0.25f);
    EXPECT_EQ(key.pointer.y, 0.75f);
    EXPECT_EQ(key.pointer.mpTargetMode, mode);
    EXPECT_EQ(key.pointer.mpTargetState, state);
    EXPECT_EQ(key.pointer.GetType(), &MouseEvent::ClassType());

    // Four different kinds of value show the argument order: device 0, key 56, the character, then
    // state 1.
    KeyEvent targeted(0, 56, u'\u00e4', 1, pointer);
    targeted.mpTargetState = state;
    const KeyEvent copy(targeted);
    EXPECT_EQ(copy.device, 0);
    EXPECT_EQ(copy.keyId, 56);
    EXPECT_EQ(copy.character, u'\u00e4');
    EXPECT_EQ(copy.state, 1);
    EXPECT_EQ(copy.mpTargetState, state);
    EXPECT_EQ(copy.pointer.x, 0.25f);

    // A default event is zero throughout, including the position in its embedded pointer.
    const KeyEvent blank;
    EXPECT_EQ(blank.device, 0);
    EXPECT_EQ(blank.keyId, 0);
    EXPECT_EQ(blank.character, 0);
    EXPECT_EQ(blank.state, 0);
    EXPECT_EQ(blank.pointer.x, 0.0f);
    EXPECT_EQ(blank.pointer.y, 0.0f);
}
