/*
 * Checks the run-time type entries, the factories and the event storage behind race records. The
 * first test looks up four types by name, compares the Rtti object found and its base, and builds
 * an object through the factory where one is registered. The second creates race events, holds
 * them through base pointers, and checks their empty targets, the stores they live in and the
 * values handed to their constructors. The made-up skier address is only compared here, not
 * dereferenced.
 */
#include "game/physics/RecordStreamSupport.h"

#include "engine/foundation/object/Rtti.h"
#include "engine/runtime/event/Event.h"
#include "engine/runtime/event/EventBlocks.h"
#include "game/physics/record/PlayerData.h"
#include "game/physics/record/RaceCheckpointEvent.h"
#include "game/physics/record/RaceData.h"
#include "game/physics/record/RaceJumpEvent.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using namespace Fm3;

namespace
{
// Stands for the racer; the events only carry its address.
Avatar* const SomeSkier = reinterpret_cast<Avatar*>(static_cast<std::uintptr_t>(0x1000));
} // namespace

TEST(RecordTypesTest, TypesAreRegisteredOnceUnderTheirNames)
{
    struct Case
    {
        const char* name;
        const Rtti& type;
        const char* base;
        bool streamable;
    };
    // The two data types must have a factory and the two events must have none, so a factory added
    // for an event fails the test as much as one missing for a data type.
    const std::vector<Case> cases = {
        {"PlayerData", PlayerData::ClassType(), "Fm3.Object", true},
        {"RaceData", RaceData::ClassType(), "Fm3.Object", true},
        {"RaceCheckpointEvent", RaceCheckpointEvent::ClassType(), "Fm3.Event", false},
        {"RaceJumpEvent", RaceJumpEvent::ClassType(), "Fm3.Event", false},
    };
    RecordTesting::InstallRecordFactories();
    // A second run of the initialisers changes nothing.
    PlayerData::InitializeFactory();
    RaceData::InitializeFactory();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Compares addresses, not names: a different Rtti object registered under the same name
        // fails here.
        EXPECT_EQ(FindRtti(String(c.name)), &c.type);
        ASSERT_TRUE(c.type.GetBase());
        EXPECT_STREQ(c.type.GetBase()->GetName(), c.base);

        const FactoryFunction* factory = Object::GetFactoryRegistry()->Find(String(c.name));
        // Stops the test on a mismatch, because the streamable branch below dereferences the
        // factory.
        ASSERT_EQ(factory != nullptr, c.streamable);
        if (c.streamable)
        {
            Pointer<Object> made((*factory)());
            ASSERT_TRUE(made);
            EXPECT_EQ(made->GetType(), &c.type);
        }
    }
}

TEST(RecordTypesTest, EventsCarryTheirValuesAndNoTargets)
{
    // The race mode owns the events and deletes them as events.
    std::vector<std::unique_ptr<Event>> queue;
    queue.emplace_back(new RaceCheckpointEvent(2, SomeSkier));
    queue.emplace_back(new RaceJumpEvent(SomeSkier, false, 0.0));
    queue.emplace_back(new RaceJumpEvent(SomeSkier, true, 17.25));
    for (const auto& event : queue)
    {
        EXPECT_EQ(event->mpTargetMode, nullptr);
        EXPECT_EQ(event->mpTargetState, nullptr);
        EXPECT_TRUE(event->IsKindOf(Event::ClassType()));
    }
    // Posting them in a race takes no heap memory: they live in their kinds'
    // stores and go back there when deleted as events.
    EXPECT_TRUE(EventBlocks<RaceCheckpointEvent>::Holds(queue[0].get()));
    EXPECT_TRUE(EventBlocks<RaceJumpEvent>::Holds(queue[1].get()));
    EXPECT_TRUE(EventBlocks<RaceJumpEvent>::Holds(queue[2].get()));

    // The exact type is settled before the static_cast, which does no check of its own.
    ASSERT_EQ(queue[0]->GetType(), &RaceCheckpointEvent::ClassType());
    const auto& checkpoint = static_cast<const RaceCheckpointEvent&>(*queue[0]);
    EXPECT_EQ(checkpoint.mCheckpointIndex, 2);
    EXPECT_EQ(checkpoint.mpSkier, SomeSkier);

    ASSERT_EQ(queue[1]->GetType(), &RaceJumpEvent::ClassType());
    const auto& takeOff = static_cast<const RaceJumpEvent&>(*queue[1]);
    const auto& landing = static_cast<const RaceJumpEvent&>(*queue[2]);
    EXPECT_FALSE(takeOff.mLanded);
    EXPECT_EQ(takeOff.mAirDistance, 0.0);
    EXPECT_TRUE(landing.mLanded);
    // 17.25 has an exact binary form, so plain equality needs no tolerance.
    EXPECT_EQ(landing.mAirDistance, 17.25);
    EXPECT_EQ(landing.mpSkier, SomeSkier);
}
