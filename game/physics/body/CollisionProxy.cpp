/*
 * Keeps each proxy's list of the partners it must not collide with, and one count of additions
 * shared by all proxies. A list is one-sided: it bars a pair only as seen from its owner. Code
 * that caches exclusion results can compare the count to learn whether a list has grown since.
 */
#include "game/physics/body/CollisionProxy.h"

#include <atomic>

namespace Fm3
{

namespace
{

std::atomic<std::uint64_t> noCollisionChanges{0};

} // namespace

CollisionProxy::CollisionProxy(CustomCollider* customCollider)
    : kind(CustomColliderKind), box{0, 0, 0, 0, 0, 0}, insertedBox{0, 0, 0, 0, 0, 0}, shape(nullptr),
      collider(customCollider)
{
}

CollisionProxy::CollisionProxy(int proxyKind, CollisionShape* bodyShape)
    : kind(proxyKind), box{0, 0, 0, 0, 0, 0}, insertedBox{0, 0, 0, 0, 0, 0}, shape(bodyShape),
      collider(nullptr)
{
}

CollisionProxy::~CollisionProxy() = default;

bool CollisionProxy::ExcludesCollisionWith(const CollisionProxy* other) const
{
    if (!noCollision)
        return false;
    CollisionProxy* const* entries = noCollision->GetArray();
    const int n = noCollision->GetQuantity();
    for (int i = 0; i < n; ++i)
    {
        if (entries[i] == other)
            return true;
    }
    return false;
}

void CollisionProxy::AddNoCollision(CollisionProxy* other)
{
    if (!noCollision)
        noCollision = std::make_unique<Array<CollisionProxy*>>(4, 4);
    noCollision->Append(other);
    // Relaxed order loses no increment, but it does not publish the list's new entry to other
    // threads.
    noCollisionChanges.fetch_add(1, std::memory_order_relaxed);
}

std::uint64_t CollisionProxy::GetNoCollisionChanges()
{
    return noCollisionChanges.load(std::memory_order_relaxed);
}

} // namespace Fm3
