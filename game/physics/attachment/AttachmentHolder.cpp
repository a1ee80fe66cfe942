/*
 * Keeps every item in one owning list and the active ones in a second, where each item stores its
 * own index so that it can leave without a search. The active list, the item's flag and the
 * world's listener set change together.
 */
#include "game/physics/attachment/AttachmentHolder.h"

#include "game/physics/attachment/AttachmentItem.h"
#include "game/physics/world/PhysicsWorld.h"

namespace Fm3
{

AttachmentHolder::AttachmentHolder(PhysicsWorld& physicsWorld) : world(&physicsWorld)
{
}

AttachmentHolder::~AttachmentHolder()
{
    for (int i = 0; i < items.GetQuantity(); ++i)
        delete items[i];
}

void AttachmentHolder::Enter(AttachmentItem* item)
{
    item->activeIndex = active.GetQuantity();
    item->active = true;
    active.Append(item);
    world->GetStepListeners().Insert(item);
}

void AttachmentHolder::Add(AttachmentItem* item)
{
    if (!item)
        return;
    items.Append(item);
    // The flag may be set before the item is added; Activate would return early for such an item,
    // so Enter is called directly.
    if (item->active)
        Enter(item);
}

void AttachmentHolder::Activate(AttachmentItem* item)
{
    if (!item || item->active)
        return;
    Enter(item);
}

void AttachmentHolder::Deactivate(AttachmentItem* item)
{
    if (!item || !item->active)
        return;
    const int index = item->activeIndex;
    const int last = active.GetQuantity() - 1;
    if (index >= 0 && index <= last)
    {
        // With four active items, removing index 1 moves item 3 there and shortens the list to
        // three. If the item is itself the last, the -1 below must come after this.
        AttachmentItem* moved = active[last];
        active.SetElement(index, moved);
        moved->activeIndex = index;
        active.SetQuantity(last);
    }
    item->activeIndex = -1;
    item->Release();
    world->GetStepListeners().Erase(item);
    item->active = false;
}

void AttachmentHolder::Update(double time)
{
    // An item may leave the list inside its update; the length is read
    // again each time.
    for (int i = 0; i < active.GetQuantity(); ++i)
        active[i]->Update(time);
}

} // namespace Fm3
