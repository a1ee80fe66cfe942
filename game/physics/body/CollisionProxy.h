#pragma once

#include "engine/foundation/core/Array.h"

#include <cstdint>
#include <memory>

namespace Fm3
{

class CollisionShape;
class CustomCollider;

// What the world's body lists and hash grids hold: a rigid body, or a light
// proxy that only carries a box and a collider of its own.
class CollisionProxy
{
public:
    enum Kind
    {
        RigidBodyKind = 0,
        CustomColliderKind = 1
    };

    // A custom-collider proxy with an empty box at the origin; its owner sets
    // the box and the collider before PhysicsWorld::AddStaticProxy.
    explicit CollisionProxy(CustomCollider* customCollider);
    virtual ~CollisionProxy();

    CollisionProxy(const CollisionProxy&) = delete;
    CollisionProxy& operator=(const CollisionProxy&) = delete;

    // Whether other is in this proxy's no-collision list.
    bool ExcludesCollisionWith(const CollisionProxy* other) const;
    // Appends other to the no-collision list, creating it on first use.
    void AddNoCollision(CollisionProxy* other);
    const Array<CollisionProxy*>* GetNoCollisionList() const { return noCollision.get(); }
    // How many entries all proxies' no-collision lists have taken so far (in
    // any thread): while it stands, every list is as it was.
    static std::uint64_t GetNoCollisionChanges();

    int kind;
    // The current world box: min x, y, z, max x, y, z.
    float box[6];
    // The box of the last insertion into a grid; removal visits its cells.
    float insertedBox[6];

    // Kind 0: the body's shape (not owned). Kind 1: the collider (not owned).
    CollisionShape* shape;
    CustomCollider* collider;

protected:
    CollisionProxy(int proxyKind, CollisionShape* bodyShape);

private:
    std::unique_ptr<Array<CollisionProxy*>> noCollision;
};

} // namespace Fm3
