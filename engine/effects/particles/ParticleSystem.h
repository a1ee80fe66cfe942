#pragma once

#include "engine/effects/particles/Particle.h"
#include "engine/foundation/core/Array.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/animation/Controller.h"

#include <cstdint>

namespace Fm3
{

class GroundQuery;
class LightMapQuery;
class ParticleEmitter;
class ParticleForce;
class Particles;

// Simulates the particles of a Particles mesh as its controller: every
// update ages them, lets the forces change their velocities, moves them and
// bounces them off the ground of its colliders, lets the emitters fill dead
// slots and copies every live particle into the mesh's arrays. Visual only:
// it runs on the frame time of the scene update and nothing of it is
// recorded. Emitters and forces are held with references; colliders and the
// light map are not owned and must outlive the system.
class ParticleSystem : public Controller
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    ParticleSystem();
    ~ParticleSystem() override;

    // False, with nothing changed, while inactive, for a repeated time or
    // without a mesh. The first update only starts the clock.
    bool Update(double applicationTime) override;
    // A Particles mesh sizes the pool to its capacity, with every slot dead,
    // and sets all its lights to 1.
    void SetObject(SceneObject* target) override;

    // Into the first empty slot, else appended; binds the emitter to this system.
    virtual void AttachEmitter(ParticleEmitter* emitter);
    // Into the first empty slot, else appended.
    virtual void AttachForce(ParticleForce* force);
    // Empties every slot that holds it; the lists keep their length.
    virtual void DetachEmitter(ParticleEmitter* emitter);
    virtual void DetachForce(ParticleForce* force);
    // The ground the particles bounce off, asked in the order attached.
    virtual void AttachCollider(const GroundQuery* collider);
    // The source of the particles' light; null for none (every light 1).
    virtual void SetDistributionMap(const LightMapQuery* map);
    // Lets every emitter fill dead slots; drops those whose emission time
    // ran out and that ask to be removed.
    virtual void UpdateEmitters(double time);
    // Steps and applies every force in slot order.
    virtual void UpdateForces(double time);
    // Moves every live particle by its velocity over the frame time and
    // bounces it off the ground.
    virtual void Step(double time);
    // Copies every live particle into the mesh's arrays; only those are drawn.
    virtual void UpdateRenderArrays(double time);

    Array<Particle>& GetParticles() { return particles; }
    const Array<Particle>& GetParticles() const { return particles; }
    std::int32_t GetLiveCount() const { return liveCount; }
    double GetLastTime() const { return lastTime; }
    double GetFrameTime() const { return frameTime; }
    double GetInverseFrameTime() const { return inverseFrameTime; }
    // Slots, empty ones included.
    int GetEmitterSlotCount() const { return emitters.GetQuantity(); }
    ParticleEmitter* GetEmitter(int slot) const;
    int GetForceSlotCount() const { return forces.GetQuantity(); }
    ParticleForce* GetForce(int slot) const;
    int GetColliderCount() const { return colliders.GetQuantity(); }
    const LightMapQuery* GetDistributionMap() const { return distributionMap; }
    // The controlled object when it is a Particles mesh, else null.
    Particles* GetMesh() const;

    // Stream form after the Controller part: int32 counts of the filled
    // emitter and force slots, then a link per emitter and per force, in
    // slot order. The pool, the colliders, the map and the clocks are not
    // stored: a loaded system has an empty pool until it is attached.
    void Load(Stream& stream, StreamLink* record) override;
    void Link(Stream& stream, StreamLink* record) override;
    bool Register(Stream& stream, Object* owner, const char* streamName) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

protected:
    Array<Particle> particles;
    double lastTime;
    double frameTime;
    double inverseFrameTime;
    std::int32_t liveCount;
    Array<Pointer<ParticleEmitter>> emitters;
    Array<Pointer<ParticleForce>> forces;
    Array<const GroundQuery*> colliders;
    const LightMapQuery* distributionMap;

private:
    int CountFilled(const Array<Pointer<ParticleEmitter>>& list) const;
    int CountFilled(const Array<Pointer<ParticleForce>>& list) const;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::ParticleSystem)
