/*
 * Checks how an AttachmentHolder owns its items, keeps the active ones in a list without gaps and
 * registers them with the world's step listeners. Each item writes its calls to a transcript owned
 * by the fixture, so a test compares whole call sequences, order included. Control reaches an item
 * by two paths: world.Step runs Advance through the step listeners, while holder->Update runs
 * Update over the active list. The raw pointers the tests keep are good only until the holder
 * goes.
 */
#include "game/physics/attachment/AttachmentHolder.h"
#include "game/physics/PhysicsTestSupport.h"
#include "game/physics/attachment/AttachmentItem.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Fm3;
using namespace PhysicsTesting;

namespace
{

// Writes "<name> <operation>" for Release and Update (with the time), and
// "<name> deleted" when it goes.
class RecordingItem : public AttachmentItem
{
public:
    RecordingItem(std::string itemName, Transcript& target, bool startActive = false)
        : name(std::move(itemName)), out(target)
    {
        // active belongs to the base class, so it cannot stand in the initialiser list. It has to
        // be set before the holder's Add sees the item.
        active = startActive;
    }
    ~RecordingItem() override { out.push_back(name + " deleted"); }
    void SetTime(double) override {}
    void Advance(double) override
    {
        out.push_back(name + " Advance");
        // Calling an empty std::function throws, so items without a hook skip it. The line is
        // written first, so that whatever the hook causes follows it in the transcript.
        if (onAdvance)
            onAdvance();
    }
    void Release() override { out.push_back(name + " Release"); }
    void Update(double time) override { out.push_back(name + " Update " + RecordingListener::Format(time)); }

    std::string name;
    Transcript& out;
    std::function<void()> onAdvance;
};

class AttachmentHolderTest : public ::testing::Test
{
protected:
    // Ownership passes to the holder; the returned pointer is only for looking at the item.
    RecordingItem* Add(const char* name, bool active = false)
    {
        auto* item = new RecordingItem(name, out, active);
        holder->Add(item);
        return item;
    }

    // Copies the active list and checks on the way that each item's activeIndex matches its place,
    // also after another item has moved into a gap.
    std::vector<AttachmentItem*> Active() const
    {
        std::vector<AttachmentItem*> items;
        for (int i = 0; i < holder->GetActiveCount(); ++i)
        {
            items.push_back(holder->GetActive(i));
            EXPECT_EQ(holder->GetActive(i)->activeIndex, i);
        }
        return items;
    }

    // Declared first and so destroyed last: the items still write to it when the holder deletes
    // them.
    Transcript out;
    PhysicsWorld world{Dt, 0.0f, GravityY, 0.0f};
    std::unique_ptr<AttachmentHolder> holder = std::make_unique<AttachmentHolder>(world);
};

TEST_F(AttachmentHolderTest, AddedItemsListenOnlyWhileActive)
{
    RecordingItem* idle = Add("idle");
    RecordingItem* busy = Add("busy", true);
    EXPECT_EQ(holder->GetItemCount(), 2);
    EXPECT_EQ(Active(), std::vector<AttachmentItem*>{busy});
    EXPECT_FALSE(world.GetStepListeners().Contains(idle));
    EXPECT_TRUE(world.GetStepListeners().Contains(busy));

    holder->Activate(idle);
    // The second call must not list the item twice, neither here nor among the step listeners.
    holder->Activate(idle);
    EXPECT_TRUE(idle->active);
    EXPECT_EQ(Active(), (std::vector<AttachmentItem*>{busy, idle}));
    EXPECT_EQ(world.GetStepListeners().GetQuantity(), 2);
    world.Step(false);
    EXPECT_EQ(out, (Transcript{"busy Advance", "idle Advance"}));
}

TEST_F(AttachmentHolderTest, DeactivatingTheOnlyActiveItemEmptiesTheListAndReleasesIt)
{
    RecordingItem* item = Add("flag", true);
    holder->Deactivate(item);
    EXPECT_EQ(holder->GetActiveCount(), 0);
    EXPECT_FALSE(item->active);
    EXPECT_FALSE(world.GetStepListeners().Contains(item));
    EXPECT_EQ(out, Transcript{"flag Release"});

    // Inactive: nothing happens, not even a release.
    holder->Deactivate(item);
    EXPECT_EQ(out, Transcript{"flag Release"});
    EXPECT_EQ(holder->GetItemCount(), 1);
}

TEST_F(AttachmentHolderTest, TheLastActiveItemTakesTheFreedPlaceAndUpdatesRunInListOrder)
{
    RecordingItem* a = Add("a", true);
    RecordingItem* b = Add("b", true);
    RecordingItem* c = Add("c", true);
    RecordingItem* d = Add("d");
    holder->Update(0.25);
    EXPECT_EQ(out, (Transcript{"a Update 0.25", "b Update 0.25", "c Update 0.25"}));

    out.clear();
    // From {a, b, c}, c at index 2 moves into index 0 and the list shrinks to {c, b}; the order of
    // activation is not kept.
    holder->Deactivate(a);
    EXPECT_EQ(Active(), (std::vector<AttachmentItem*>{c, b}));
    holder->Activate(d);
    EXPECT_EQ(Active(), (std::vector<AttachmentItem*>{c, b, d}));
    holder->Update(0.5);
    EXPECT_EQ(out, (Transcript{"a Release", "c Update 0.5", "b Update 0.5", "d Update 0.5"}));
}

TEST_F(AttachmentHolderTest, AnItemThatSettlesMayLeaveInsideItsAdvance)
{
    RecordingItem* a = Add("a", true);
    RecordingItem* b = Add("b", true);
    Add("c", true);
    // a settles and takes itself and b out, as a gate flag at rest does.
    a->onAdvance = [&]
    {
        holder->Deactivate(a);
        holder->Deactivate(b);
    };
    // b leaves before its turn and so gets no Advance in this step, while c behind it still gets
    // its own.
    world.Step(false);
    EXPECT_EQ(out, (Transcript{"a Advance", "a Release", "b Release", "c Advance"}));
    out.clear();
    world.Step(false);
    EXPECT_EQ(out, Transcript{"c Advance"});
    EXPECT_EQ(holder->GetActiveCount(), 1);
}

TEST_F(AttachmentHolderTest, TheHolderDeletesEveryItem)
{
    Add("a", true);
    Add("b");
    holder.reset();
    // The inactive item is deleted too, and the active one goes without a Release.
    EXPECT_EQ(out, (Transcript{"a deleted", "b deleted"}));
}

} // namespace
