#pragma once

// Test support for contacts: prepared box shapes, flat generated ground and
// contact listeners that record (and, like the skier's, apply) the normal
// impulses.

#include "game/physics/PhysicsTestSupport.h"
#include "game/physics/TerrainTestSupport.h"
#include "game/physics/body/ContactListener.h"
#include "game/physics/body/CustomCollider.h"
#include "game/physics/collision/BoxShape.h"
#include "game/physics/quadtree/TerrainQuadtree.h"

#include <memory>
#include <string>
#include <vector>

namespace ContactTesting
{

// Gives the shape its lookup grid as the rig's resources do: cells of a
// quarter of its box.
inline void Prepare(Fm3::CollisionShape& shape)
{
    float box[6];
    shape.ComputeBounds(Fm3::Vector3f::ZERO, Fm3::Matrix3f::IDENTITY, box);
    shape.BuildLookupGrid((box[3] - box[0]) * 0.25f, (box[4] - box[1]) * 0.25f, (box[5] - box[2]) * 0.25f);
}

inline std::unique_ptr<Fm3::BoxShape> PreparedBox(float a, float b, float c)
{
    auto shape = std::make_unique<Fm3::BoxShape>(a, b, c);
    Prepare(*shape);
    return shape;
}

// Level ground at the given height over x and z in [-10, 10], two triangles
// per square metre, built.
inline std::unique_ptr<Fm3::TerrainQuadtree> FlatGround(float height)
{
    auto tree = std::make_unique<Fm3::TerrainQuadtree>();
    tree->AddMesh(TerrainTesting::MakeHeightField(
        20, 20, 1.0f, [height](float, float) { return height; }, -10.0f, -10.0f));
    tree->Build();
    return tree;
}

// Records every call; applies the normal impulse to its body when asked, as
// the skier's listener does.
class ApplyingListener : public Fm3::ContactListener
{
public:
    explicit ApplyingListener(bool applyImpulse = true) : apply(applyImpulse) {}

    void OnContact(Fm3::RigidBody&, Fm3::RigidBody*, const Fm3::Vector3f&, const Fm3::Vector3f& impulse,
                   int) override
    {
        notified.push_back(impulse);
    }
    void ApplyContactForce(Fm3::RigidBody& self, Fm3::RigidBody*, int, const Fm3::Vector3f& impulse,
                           const Fm3::Vector3f& offset) override
    {
        delivered.push_back(impulse);
        if (apply)
            self.ApplyImpulse(offset, impulse);
    }

    bool apply;
    std::vector<Fm3::Vector3f> delivered;
    std::vector<Fm3::Vector3f> notified;
};

// A collider that writes "<name> <tag of the moving body>" per call.
class RecordingCollider : public Fm3::CustomCollider
{
public:
    RecordingCollider(std::string colliderName, std::vector<std::string>& target)
        : name(std::move(colliderName)), out(target)
    {
    }
    void Collide(Fm3::RigidBody& moving) override { out.push_back(name + " " + std::to_string(moving.tag)); }

    std::string name;
    std::vector<std::string>& out;
};

// A custom-collider proxy over the box (min, max).
inline Fm3::CollisionProxy* MakeColliderProxy(Fm3::CustomCollider& collider, const Fm3::Vector3f& low,
                                              const Fm3::Vector3f& high)
{
    auto* proxy = new Fm3::CollisionProxy(&collider);
    const float box[6] = {low.x, low.y, low.z, high.x, high.y, high.z};
    for (int i = 0; i < 6; ++i)
        proxy->box[i] = box[i];
    return proxy;
}

} // namespace ContactTesting
