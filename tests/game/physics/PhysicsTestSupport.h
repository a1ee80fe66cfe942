#pragma once

// Test support for the physics world: a box-like shape, body and proxy
// factories, recording listeners and joints, and the state digest that
// compares whole worlds step by step.

#include "engine/foundation/codec/Codecs.h"
#include "game/physics/body/RigidBody.h"
#include "game/physics/collision/CollisionShape.h"
#include "game/physics/joint/PhysicsJoint.h"
#include "game/physics/world/PhysicsWorld.h"
#include "game/physics/world/StepListener.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace PhysicsTesting
{

// The step the skier gives its world (0.0099999998) and its gravity.
inline constexpr float Dt = 0.01f;
inline constexpr float GravityY = -5.41f;

// A box of half extents (a, b, c) with the box's bounds; no mesh and no
// lookup grid, so its bodies never touch anything.
class TestBoxShape : public Fm3::CollisionShape
{
public:
    TestBoxShape(float a, float b, float c) : half{a, b, c}
    {
        boundingRadius = std::sqrt(a * a + b * b + c * c);
        unitInertia = Fm3::Matrix3f((b * b + c * c) / 3.0f, 0, 0, 0, (a * a + c * c) / 3.0f, 0, 0, 0,
                                    (a * a + b * b) / 3.0f);
    }

    bool Contains(const Fm3::Vector3f& p) const override
    {
        return std::fabs(p.x) < half[0] && std::fabs(p.y) < half[1] && std::fabs(p.z) < half[2];
    }
    void BuildMesh(Fm3::Array<Fm3::Vector3f>&, Fm3::Array<int>&) const override {}
    void ComputeBounds(const Fm3::Vector3f& centre, const Fm3::Matrix3f& r, float box[6]) const override
    {
        const float c[3] = {centre.x, centre.y, centre.z};
        for (int i = 0; i < 3; ++i)
        {
            const float extent =
                std::fabs(r(i, 0)) * half[0] + std::fabs(r(i, 1)) * half[1] + std::fabs(r(i, 2)) * half[2];
            box[i] = c[i] - extent;
            box[i + 3] = c[i] + extent;
        }
    }
    bool ComputeSurfaceContact(const Fm3::Vector3f& p, Fm3::SurfaceContact& out) const override
    {
        out.point = p;
        return out.hit;
    }

private:
    float half[3];
};

// A dynamic body of the given mass with the shape's inertia scaled by it.
inline Fm3::RigidBody* MakeBody(Fm3::CollisionShape& shape, float mass, const Fm3::Vector3f& position,
                                int group = 0, bool fixed = false,
                                const Fm3::Matrix3f& orientation = Fm3::Matrix3f::IDENTITY)
{
    return new Fm3::RigidBody(&shape, shape.unitInertia * mass, mass, position, orientation, fixed, group);
}

// Every rigid body's 72-byte state record, in all-bodies order.
inline std::string StateDigest(const Fm3::PhysicsWorld& world)
{
    std::string bytes;
    const Fm3::Array<Fm3::CollisionProxy*>& bodies = world.GetBodies();
    for (int i = 0; i < bodies.GetQuantity(); ++i)
    {
        if (bodies[i]->kind != Fm3::CollisionProxy::RigidBodyKind)
            continue;
        std::uint8_t record[Fm3::RigidBody::StateRecordSize];
        static_cast<const Fm3::RigidBody*>(bodies[i])->WriteState(record);
        bytes.append(reinterpret_cast<const char*>(record), sizeof record);
    }
    return bytes;
}

// A shared transcript of calls, one line each.
using Transcript = std::vector<std::string>;

// Writes "<name> SetTime <t>" and "<name> Advance <t>" (t with 17 digits); a
// hook may run inside Advance.
class RecordingListener : public Fm3::StepListener
{
public:
    RecordingListener(std::string listenerName, Transcript& target)
        : name(std::move(listenerName)), out(target)
    {
    }
    void SetTime(double time) override { out.push_back(name + " SetTime " + Format(time)); }
    void Advance(double time) override
    {
        out.push_back(name + " Advance " + Format(time));
        if (onAdvance)
            onAdvance();
    }
    static std::string Format(double time)
    {
        char text[40];
        std::snprintf(text, sizeof text, "%.17g", time);
        return text;
    }

    std::string name;
    Transcript& out;
    std::function<void()> onAdvance;
};

// Writes "<name> <operation>" for every call the world makes; Solve adds its
// iteration and count. Hooks may run inside Solve and BeginStep.
class RecordingJoint : public Fm3::PhysicsJoint
{
public:
    RecordingJoint(std::string jointName, Transcript& target, bool* deletedFlag = nullptr)
        : Fm3::PhysicsJoint(nullptr, nullptr), name(std::move(jointName)), out(target), deleted(deletedFlag)
    {
    }
    ~RecordingJoint() override
    {
        if (deleted)
            *deleted = true;
    }
    void BeginStep() override
    {
        out.push_back(name + " BeginStep");
        if (onBeginStep)
            onBeginStep();
    }
    void ApplyForces(Fm3::PhysicsWorld&) override
    {
        out.push_back(name + " ApplyForces");
        if (onApplyForces)
            onApplyForces();
    }
    void PrepareSolve(Fm3::PhysicsWorld&) override
    {
        out.push_back(name + " PrepareSolve");
        if (onPrepareSolve)
            onPrepareSolve();
    }
    void Solve(Fm3::PhysicsWorld&, int iteration, int count) override
    {
        out.push_back(name + " Solve " + std::to_string(iteration) + " " + std::to_string(count));
        if (onSolve)
            onSolve(iteration, count);
    }
    void EndStep() override { out.push_back(name + " EndStep"); }
    bool IsInactive() const override { return false; }
    bool IsActive() const override { return true; }

    std::string name;
    Transcript& out;
    bool* deleted;
    std::function<void()> onBeginStep;
    std::function<void()> onApplyForces;
    std::function<void()> onPrepareSolve;
    std::function<void(int, int)> onSolve;
};

} // namespace PhysicsTesting
