#pragma once

#include "engine/foundation/core/Array.h"

namespace Fm3
{

class AttachmentItem;
class PhysicsWorld;

// Keeps a skier's track-side objects and registers the active ones as step
// listeners of the skier's world. Owns the items.
class AttachmentHolder
{
public:
    explicit AttachmentHolder(PhysicsWorld& physicsWorld);
    // Deletes every item. The world may be gone by then, so nothing is
    // taken out of its listener set here.
    virtual ~AttachmentHolder();

    AttachmentHolder(const AttachmentHolder&) = delete;
    AttachmentHolder& operator=(const AttachmentHolder&) = delete;

    // Takes the item over; an active one joins the active list and the
    // world's listeners at once.
    void Add(AttachmentItem* item);
    // An inactive item joins the active list and the world's listeners.
    void Activate(AttachmentItem* item);
    // An active item leaves the active list (the last active item takes its
    // place), is released and leaves the world's listeners.
    void Deactivate(AttachmentItem* item);
    // Update of every active item, in list order.
    void Update(double time);

    PhysicsWorld& GetWorld() const { return *world; }
    int GetActiveCount() const { return active.GetQuantity(); }
    AttachmentItem* GetActive(int i) const { return active[i]; }
    int GetItemCount() const { return items.GetQuantity(); }
    AttachmentItem* GetItem(int i) const { return items[i]; }

private:
    void Enter(AttachmentItem* item);

    PhysicsWorld* world;
    Array<AttachmentItem*> active;
    Array<AttachmentItem*> items;
};

} // namespace Fm3
