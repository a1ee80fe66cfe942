/*
 * Checks how key events form their key code, how the event types are linked for run-time type
 * queries, and what a key event holds when built, copied or left blank. Key codes depend on the
 * running system, so a double replaces both scan code look-ups with simple sums that show which
 * one was used. The type and copy tests need no system.
 */
#include "engine/runtime/event/Event.h"
#include "engine/runtime/SystemDoubles.h"
#include "engine/runtime/event/KeyEvent.h"
#include "engine/runtime/event/MouseEvent.h"
#include "engine/runtime/event/NetworkEvent.h"
#include "engine/runtime/event/SessionEvent.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Fm3;

namespace
{

// A running system whose scan codes are 10 + the key id and 100 + the
// character, so that the two look-ups cannot be confused.
class ScanCodeSystem : public SystemDoubles::TestSystem
{
public:
    using TestSystem::TestSystem;
    // Device 1 has its own offset, so key id 19 gives 69 there but 29 on device 0.
    int GetScanCode(int device, int keyId) override { return device == 1 ? 50 + keyId : 10 + keyId; }
    // The mask keeps the result at 227 or less, below the 256 that marks the device part.
    int ScanCodeFromChar(char16_t character) override { return 100 + (character & 0x7F); }
};

} // namespace

TEST(Event, KeyCodeIsDeviceTimes256PlusTheScanCode)
{
    const MouseEvent pointer(0.5f, 0.5f);
    const KeyEvent letter(0, 56, u'a', 1, pointer);
    const KeyEvent arrow(0, 14, 0, 0, pointer);
    const KeyEvent button(1, 19, 0, 1, pointer);

    // No running system: no scan codes, only the device part.
    EXPECT_EQ(button.GetKeyCode(), 256);

    // The journal, application and command line are declared before the system and so are
    // destroyed after it.
    SystemDoubles::Journal journal;
    SystemDoubles::TestApplication application(&journal);
    CommandLine commandLine("game.exe -installation ABEiM0RVZneImaq7zN3u/w==");
    auto system = std::make_unique<ScanCodeSystem>(&journal);
    ASSERT_TRUE(system->Startup(new SystemDoubles::MemoryFileIO, commandLine,
                                new SystemDoubles::JournalTextTable(&journal), nullptr, &application));

    // These are the same const events as before Startup, so the code is looked up when asked for.
    // A key with a character goes by that character, 100 + 97 = 197, and its key id 56 plays no
    // part; the arrow has character 0 and goes by its key id, giving 24.
    EXPECT_EQ(letter.GetKeyCode(), 100 + 'a');
    EXPECT_EQ(arrow.GetKeyCode(), 10 + 14);
    EXPECT_EQ(button.GetKeyCode(), 256 + 50 + 19);
}

TEST(Event, TypesFormTheEventTree)
{
    // Types are compared by address, so the table refers to the Rtti objects themselves and holds
    // no copies.
    struct Case
    {
        const Rtti& type;
        const char* name;
        const Rtti* base;
    };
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
    // Going through a base reference shows that the type comes from the object, not from the
    // declared type of the variable.
    const Event& asEvent = session;
    EXPECT_EQ(asEvent.GetType(), &SessionEvent::ClassType());
    EXPECT_TRUE(asEvent.IsKindOf(NetworkEvent::ClassType()));
    EXPECT_FALSE(asEvent.IsKindOf(KeyEvent::ClassType()));
    EXPECT_EQ(session.result, 0);
    EXPECT_EQ(session.message, u"welcome");
}

TEST(Event, KeyEventKeepsThePointerItWasBuiltFrom)
{
    // Arbitrary addresses that the test only compares, so no real mode or state has to exist.
    auto* mode = reinterpret_cast<Mode*>(0x10);
    auto* state = reinterpret_cast<ModeState*>(0x20);
    MouseEvent pointer(0.25f, 0.75f);
    pointer.mpTargetMode = mode;
    pointer.mpTargetState = state;

    const KeyEvent key(1, 19, 0, 1, pointer);
    // The pointer's targets stay in the nested mouse event and do not become targets of the key
    // event.
    EXPECT_EQ(key.mpTargetMode, nullptr);
    EXPECT_EQ(key.mpTargetState, nullptr);
    EXPECT_EQ(key.pointer.x, 0.25f);
    EXPECT_EQ(key.pointer.y, 0.75f);
    EXPECT_EQ(key.pointer.mpTargetMode, mode);
    EXPECT_EQ(key.pointer.mpTargetState, state);
    EXPECT_EQ(key.pointer.GetType(), &MouseEvent::ClassType());

    KeyEvent targeted(0, 56, u'\u00e4', 1, pointer);
    // Set after construction, because the constructor takes no target for the key event itself;
    // the copy must carry it over.
    targeted.mpTargetState = state;
    const KeyEvent copy(targeted);
    EXPECT_EQ(copy.device, 0);
    EXPECT_EQ(copy.keyId, 56);
    EXPECT_EQ(copy.character, u'\u00e4');
    EXPECT_EQ(copy.state, 1);
    EXPECT_EQ(copy.mpTargetState, state);
    EXPECT_EQ(copy.pointer.x, 0.25f);

    const KeyEvent blank;
    EXPECT_EQ(blank.device, 0);
    EXPECT_EQ(blank.keyId, 0);
    EXPECT_EQ(blank.character, 0);
    EXPECT_EQ(blank.state, 0);
    EXPECT_EQ(blank.pointer.x, 0.0f);
    EXPECT_EQ(blank.pointer.y, 0.0f);
}
