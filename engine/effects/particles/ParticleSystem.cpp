/*
 * Runs a pool of particles and writes the live ones into the arrays of the mesh it controls. Each
 * update that has a frame time ages the particles, applies the forces, moves the particles against
 * the ground, lets the emitters fill dead slots and then rewrites the render arrays, in that
 * order. The live count is shared state: it falls as particles age out, rises by what each Emit
 * reports and returns to 0 when a new object is set. Emitters and forces sit in slots that may be
 * empty, and they keep clocks of their own.
 */
#include "engine/effects/particles/ParticleSystem.h"

#include "engine/effects/particles/LightMapQuery.h"
#include "engine/effects/particles/ParticleEmitter.h"
#include "engine/effects/particles/ParticleForce.h"
#include "engine/effects/particles/Particles.h"
#include "engine/effects/particles/VectorMath.h"
#include "engine/foundation/geometry/GroundHit.h"
#include "engine/foundation/geometry/GroundQuery.h"
#include "engine/foundation/log/Log.h"
#include "engine/foundation/math/CheckedConversion.h"
#include "engine/foundation/stream/Stream.h"
#include "engine/foundation/stream/StreamLink.h"
#include "engine/scene/bounds/BoundingVolume.h"
#include "engine/scene/buffers/FloatArray.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/Vector3fArray.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(ParticleSystem, "Fm3.ParticleSystem", Controller)
FM3_IMPLEMENT_FACTORY(ParticleSystem)

namespace
{

// The downward ray of the ground contact: from high above the particle's
// target point, far enough to reach any ground of a track.
constexpr float RayStartHeight = 10000.0f;
// Starting at 10000, the ray ends at height -10000.
constexpr float RayLength = 20000.0f;

// A coordinate for the log line; one that has no integer value shows as 0.
int LoggedCoordinate(double value)
{
    int result = 0;
    TruncateToInteger(value, result);
    return result;
}

} // namespace

ParticleSystem::ParticleSystem()
    : particles(1, 1), lastTime(0.0), frameTime(0.0), inverseFrameTime(0.0), liveCount(0), emitters(1, 1),
      forces(1, 1), colliders(1, 1), distributionMap(nullptr)
{
}

ParticleSystem::~ParticleSystem()
{
    // The emitters may outlive this system; they must not fill it afterwards.
    for (int i = 0; i < emitters.GetQuantity(); ++i)
    {
        ParticleEmitter* emitter = emitters[i].Get();
        if (emitter && emitter->GetSystem() == this)
            emitter->SetSystem(nullptr);
    }
}

// Null for an object of another kind as well as for no object; the type check must come before the
// cast.
Particles* ParticleSystem::GetMesh() const
{
    SceneObject* target = GetObject();
    return target && target->IsKindOf(Particles::ClassType()) ? static_cast<Particles*>(target) : nullptr;
}

// The pool takes its size from the mesh's capacity, so an object that is no particle mesh leaves
// it with no slots. A null target returns early and keeps the pool as it was.
void ParticleSystem::SetObject(SceneObject* target)
{
    Controller::SetObject(target);
    if (!target)
        return;
    Particles* particlesMesh = GetMesh();
    const int capacity = particlesMesh ? particlesMesh->GetCapacity() : 0;
    particles.SetQuantity(capacity);
    Particle* pool = particles.GetArray();
    for (int i = 0; i < particles.GetQuantity(); ++i)
        pool[i].alive = false;
    // Every slot is dead now, whatever lived before.
    liveCount = 0;
    // Full light is the starting value. UpdateRenderArrays overwrites an entry only when a
    // distribution map is set.
    if (particlesMesh && particlesMesh->GetLight())
    {
        FloatArray* light = particlesMesh->GetLight();
        float* values = light->GetData();
        for (int i = 0; i < light->GetQuantity(); ++i)
            values[i] = 1.0f;
    }
}

bool ParticleSystem::Update(double applicationTime)
{
    if (!Controller::Update(applicationTime) || !GetObject())
        return false;
    // A last time of 0 stands for "not started". A first update at 5.0 only sets the clock and
    // returns true with nothing moved; one at 5.5 then has a frame time of 0.5.
    if (lastTime == 0.0)
        lastTime = applicationTime;
    frameTime = applicationTime - lastTime;
    lastTime = applicationTime;
    // Must come before the division below.
    if (frameTime == 0.0)
        return true;
    inverseFrameTime = 1.0 / frameTime;

    Particle* pool = particles.GetArray();
    const int count = particles.GetQuantity();
    // Ageing comes first, so a slot that dies here is skipped by the movement and can be filled
    // again by the emitters in this same update. A particle dies when its age reaches its
    // lifetime, so a survivor's life fraction stays below 1.
    for (int i = 0; i < count; ++i)
    {
        Particle& p = pool[i];
        if (!p.alive || !(p.lifetime > 0.0))
            continue;
        p.age += frameTime;
        if (p.lifetime <= p.age)
        {
            p.alive = false;
            --liveCount;
        }
    }

    UpdateForces(applicationTime);
    Step(applicationTime);
    UpdateEmitters(applicationTime);
    UpdateRenderArrays(applicationTime);
    return true;
}

// Takes the first empty slot before growing the list. An emitter that another system still lists
// is bound to this one from now on, and the other system's update then passes it over. A null
// emitter binds nothing.
void ParticleSystem::AttachEmitter(ParticleEmitter* emitter)
{
    int slot = 0;
    while (slot < emitters.GetQuantity() && emitters[slot])
        ++slot;
    if (slot < emitters.GetQuantity())
        emitters[slot] = emitter;
    else
        emitters.Append(Pointer<ParticleEmitter>(emitter));
    if (emitter)
        emitter->SetSystem(this);
}

void ParticleSystem::AttachForce(ParticleForce* force)
{
    int slot = 0;
    while (slot < forces.GetQuantity() && forces[slot])
        ++slot;
    if (slot < forces.GetQuantity())
        forces[slot] = force;
    else
        forces.Append(Pointer<ParticleForce>(force));
}

void ParticleSystem::DetachEmitter(ParticleEmitter* emitter)
{
    if (!emitter)
        return;
    // Held until the loop ends: emptying the last slot that holds it must
    // not delete it while it is still looked at.
    Pointer<ParticleEmitter> keep(emitter);
    for (int i = 0; i < emitters.GetQuantity(); ++i)
    {
        // Slots are emptied, not removed, so the other emitters keep their slot numbers.
        if (emitters[i] == emitter)
            emitters[i] = nullptr;
    }
    // An emitter that has moved to another system keeps that binding.
    if (emitter->GetSystem() == this)
        emitter->SetSystem(nullptr);
}

void ParticleSystem::DetachForce(ParticleForce* force)
{
    if (!force)
        return;
    // A force holds no pointer back to the system, so emptying its slots is all there is to undo.
    for (int i = 0; i < forces.GetQuantity(); ++i)
    {
        if (forces[i] == force)
            forces[i] = nullptr;
    }
}

// Only the pointer is kept: the collider must outlive its use here, and it is neither saved nor
// loaded.
void ParticleSystem::AttachCollider(const GroundQuery* collider)
{
    colliders.Append(collider);
}

// Null turns the map off; the light entries then keep their last values.
void ParticleSystem::SetDistributionMap(const LightMapQuery* map)
{
    distributionMap = map;
}

// Null stands both for a slot number out of range and for an empty slot.
ParticleEmitter* ParticleSystem::GetEmitter(int slot) const
{
    return slot >= 0 && slot < emitters.GetQuantity() ? emitters[slot].Get() : nullptr;
}

ParticleForce* ParticleSystem::GetForce(int slot) const
{
    return slot >= 0 && slot < forces.GetQuantity() ? forces[slot].Get() : nullptr;
}

void ParticleSystem::UpdateForces(double time)
{
    for (int i = 0; i < forces.GetQuantity(); ++i)
    {
        // Held for the call: a force may be detached from inside it.
        Pointer<ParticleForce> force = forces[i];
        if (!force)
            continue;
        // The result is ignored on purpose: a force attached to two systems refuses the second
        // step at the same time, yet must still act on this system with the frame time it already
        // has.
        force->Update(time);
        force->Apply(this);
    }
}

// Moves each live particle by direction x speed x frame time and bends that displacement where it
// would end below a ground. Direction and speed are then worked out again from the bent
// displacement, so a bounce lasts into the next update.
void ParticleSystem::Step(double)
{
    using namespace ParticleMath;
    const double dt = frameTime;
    Particle* pool = particles.GetArray();
    const int count = particles.GetQuantity();
    const int colliderCount = colliders.GetQuantity();
    const GroundQuery* const* grounds = colliders.GetArray();
    const Vector3f down(0.0f, -1.0f, 0.0f);
    for (int i = 0; i < count; ++i)
    {
        Particle& p = pool[i];
        if (!p.alive)
            continue;
        // Kept before the move, because the render arrays take the motion from the difference of
        // the two positions.
        p.previousPosition = p.position;
        if (!IsFinite(p.position))
        {
            Log::Info("NaN (%d,%d,%d)", LoggedCoordinate(p.position.x), LoggedCoordinate(p.position.y),
                      LoggedCoordinate(p.position.z));
            // The particle stays where it is and keeps its slot; with a limited lifetime it still
            // ages out.
            continue;
        }
        Vector3d d = Scale(Scale(p.direction, p.speed), dt);
        const bool limited = p.lifetime > 0.0;
        bool hit = false;
        double contact = 0.0;
        // Ground contact is looked up only for particles with a limited life that move level or
        // downwards; others pass through without a query.
        if (limited && p.direction.y <= 0.0)
        {
            const double halfSize = 0.5 * p.Size(p.LifeFraction());
            const double target = p.position.y + d.y;
            for (int c = 0; c < colliderCount; ++c)
            {
                GroundHit ground;
                ground.parameter = 1.1f;
                ground.surface = 0;
                // The ray goes down at the place the particle is about to reach, not where it
                // stands now.
                const Vector3f origin(static_cast<float>(p.position.x + d.x), RayStartHeight,
                                      static_cast<float>(p.position.z + d.z));
                if (!grounds[c] || !grounds[c]->HeightAndNormal(ground, origin, down, RayLength, -1))
                    continue;
                hit = true;
                contact = ground.point.y + halfSize;
                // A particle that would end at or above the contact height keeps its displacement.
                if (!(contact > target))
                    continue;
                const Vector3d n(ground.normal.x, ground.normal.y, ground.normal.z);
                // Negative when the particle moves into the surface. With normal (0, 1, 0),
                // displacement (0, -1, 0) and restitution 0.5, l is -1.5 and the reflected
                // displacement is (0, 0.5, 0).
                const double l = Dot(n, d) * (1.0 + p.restitution);
                if (l < 0.0)
                {
                    // Reflected with the restitution, then turned towards the
                    // surface normal by the friction.
                    d = Subtract(d, Scale(n, l));
                    const double length = Length(d);
                    // Carrying on that example with friction 0.5: half of the displacement, 0.25,
                    // plus 0.5 x 0.5 x 0.5 = 0.125 along the normal gives (0, 0.375, 0). A
                    // displacement of almost no length is left as reflected.
                    if (length > 0.0001)
                        d = Add(Scale(d, 1.0 - p.friction), Scale(n, p.friction * p.restitution * length));
                }
            }
        }
        p.position = Add(p.position, d);
        // Dividing by the frame time turns the displacement back into a velocity, which is stored
        // as direction and speed.
        SetVelocityFromDisplacement(Scale(d, inverseFrameTime), 1.0, p.direction, p.speed);
        // Lifted after the velocity is set, so the correction adds no speed of its own.
        if (hit && p.position.y < contact)
            p.position.y = contact;
    }
}

// Runs after the movement, so new particles first move in the next update. Emit must report
// exactly the slots it filled, or the live count drifts from the pool.
void ParticleSystem::UpdateEmitters(double time)
{
    for (int i = 0; i < emitters.GetQuantity(); ++i)
    {
        // Held for this pass, since emptying the slot below may drop the last other reference.
        Pointer<ParticleEmitter> emitter = emitters[i];
        if (!emitter)
            continue;
        // An emitter bound to another system since fills that one.
        if (emitter->GetSystem() == this)
            liveCount += emitter->Emit(time);
        // An emitter with the flag set and no time limit also has 0 left, so it emits once and is
        // then dropped.
        if (emitter->removeWhenExpired && emitter->GetRemainingTime() <= 0.0)
        {
            if (emitter->GetSystem() == this)
                emitter->SetSystem(nullptr);
            emitters[i] = nullptr;
        }
    }
}

// Packs the live particles to the front of the mesh's arrays: slot i of the pool lands at entry k,
// where k counts the live ones met so far. With slots 0 and 3 alive, entries 0 and 1 are written
// and the active quantity becomes 2.
void ParticleSystem::UpdateRenderArrays(double time)
{
    Particles* target = GetMesh();
    if (!target)
        return;
    target->SetTime(time);
    target->SetActiveQuantity(particles.GetQuantity());
    if (BoundingVolume* bound = target->GetModelBound())
        bound->SetCenter(target->world.GetTranslate());
    if (!target->HasParticleArrays())
    {
        // A mesh without its per-particle arrays draws nothing.
        target->SetActiveQuantity(0);
        return;
    }

    Vector3f* positions = target->GetPositions()->GetData();
    Vector3f* motion = target->GetMotion()->GetData();
    float* light = target->GetLight()->GetData();
    float* sizes = target->GetSizes()->GetData();
    float* alpha = target->GetAlpha()->GetData();
    std::int32_t* frames = target->GetFrames()->GetData();
    const int capacity = target->GetCapacity();
    const int frameCount = target->GetFrameCount();
    // Frame mode 0 cycles at ten frames per second; a time without an int
    // value, or a mesh without frames, leaves the entries alone.
    int tenths = 0;
    const bool cycling = frameCount >= 1 && TruncateToInteger(time * 10.0, tenths);
    // The frame follows the update time, not the particle's age, so particles in this mode show
    // the same frame. Time 1.75 gives 17 tenths, and with 4 frames that is frame 1.
    const int cycleFrame = cycling ? tenths % frameCount : 0;

    const Particle* pool = particles.GetArray();
    const int count = particles.GetQuantity();
    int k = 0;
    // The capacity check keeps the writes inside the mesh's arrays even if the pool holds more
    // slots.
    for (int i = 0; i < count && k < capacity; ++i)
    {
        const Particle& p = pool[i];
        if (!p.alive)
            continue;
        const Vector3f position(static_cast<float>(p.position.x), static_cast<float>(p.position.y),
                                static_cast<float>(p.position.z));
        positions[k] = position;
        motion[k] = Vector3f(static_cast<float>(p.position.x - p.previousPosition.x),
                             static_cast<float>(p.position.y - p.previousPosition.y),
                             static_cast<float>(p.position.z - p.previousPosition.z));
        if (distributionMap)
            light[k] = static_cast<float>(distributionMap->GetValue(position.x, position.z, false)) * 0.0039f;
        const double fraction = p.LifeFraction();
        sizes[k] = static_cast<float>(p.Size(fraction));
        alpha[k] = static_cast<float>(p.Alpha(fraction));
        switch (p.frameMode)
        {
        case -1:
            frames[k] = p.frame;
            break;
        case 0:
            if (cycling)
                frames[k] = cycleFrame;
            break;
        case 1:
        {
            int spread = 0;
            // Half the life over 8 frames gives frame 4. A particle with an unlimited life has
            // fraction 0 and stays on frame 0.
            if (TruncateToInteger(fraction * frameCount, spread))
                frames[k] = spread;
            break;
        }
        default:
            break;
        }
        ++k;
    }
    target->SetActiveQuantity(k);
}

// Save and GetStreamSize both count through here, so the stored count, the links written and the
// reported size agree.
int ParticleSystem::CountFilled(const Array<Pointer<ParticleEmitter>>& list) const
{
    int filled = 0;
    for (int i = 0; i < list.GetQuantity(); ++i)
        filled += list[i] ? 1 : 0;
    return filled;
}

int ParticleSystem::CountFilled(const Array<Pointer<ParticleForce>>& list) const
{
    int filled = 0;
    for (int i = 0; i < list.GetQuantity(); ++i)
        filled += list[i] ? 1 : 0;
    return filled;
}

void ParticleSystem::Load(Stream& stream, StreamLink* record)
{
    Controller::Load(stream, record);
    if (stream.HasError())
        return;
    int emitterCount = 0;
    int forceCount = 0;
    if (!stream.ReadCount(emitterCount, 4) || !stream.ReadCount(forceCount, 4))
        return;
    // Two counts that would each fit may be too much together: with 12 bytes left, 2 emitters and
    // 2 forces need 16, and the stream fails.
    if (static_cast<std::int64_t>(emitterCount + forceCount) * 4 > stream.GetBytesLeft())
    {
        stream.Fail();
        return;
    }
    // The emitters' ids come first, then the forces'; Link asks for them in that order.
    for (int i = 0; i < emitterCount + forceCount; ++i)
    {
        std::uint32_t id = 0;
        if (!stream.ReadValue4(id))
            return;
        if (record)
            record->AddId(id);
    }
    // The lists take their new sizes only after the ids have been read, so a failed read leaves
    // them as they were.
    emitters.SetQuantity(emitterCount);
    forces.SetQuantity(forceCount);
}

void ParticleSystem::Link(Stream& stream, StreamLink* record)
{
    Controller::Link(stream, record);
    if (!record)
        return;
    // A link that names no emitter or force leaves its slot empty.
    for (int i = 0; i < emitters.GetQuantity(); ++i)
    {
        // An id is taken for each slot even when the object turns out to be of the wrong kind;
        // otherwise the slots after it would get the wrong objects.
        Object* target = stream.GetLinkedObject(record->GetNextId());
        if (target && target->IsKindOf(ParticleEmitter::ClassType()))
        {
            ParticleEmitter* emitter = static_cast<ParticleEmitter*>(target);
            emitters[i] = emitter;
            // Binds the emitter here, whatever system it held before.
            emitter->SetSystem(this);
        }
    }
    for (int i = 0; i < forces.GetQuantity(); ++i)
    {
        Object* target = stream.GetLinkedObject(record->GetNextId());
        if (target && target->IsKindOf(ParticleForce::ClassType()))
            forces[i] = static_cast<ParticleForce*>(target);
    }
}

bool ParticleSystem::Register(Stream& stream, Object* owner, const char* streamName)
{
    if (!Controller::Register(stream, owner, streamName))
        return false;
    for (int i = 0; i < emitters.GetQuantity(); ++i)
    {
        // An emitter registers its system in turn; the early return above ends that circle.
        if (emitters[i])
            emitters[i]->Register(stream, this, streamName);
    }
    for (int i = 0; i < forces.GetQuantity(); ++i)
    {
        if (forces[i])
            forces[i]->Register(stream, this, streamName);
    }
    return true;
}

// Empty slots are not written, so the list closes up: an emitter in slot 2 behind an empty slot 1
// comes back in slot 1.
void ParticleSystem::Save(Stream& stream)
{
    Controller::Save(stream);
    stream.WriteValue4(static_cast<std::int32_t>(CountFilled(emitters)));
    stream.WriteValue4(static_cast<std::int32_t>(CountFilled(forces)));
    for (int i = 0; i < emitters.GetQuantity(); ++i)
    {
        if (emitters[i])
            stream.WriteLink(emitters[i].Get());
    }
    for (int i = 0; i < forces.GetQuantity(); ++i)
    {
        if (forces[i])
            stream.WriteLink(forces[i].Get());
    }
}

int ParticleSystem::GetMemorySize() const
{
    // Counts the room the arrays hold, not just the slots in use. The emitters, forces and
    // colliders themselves are not included, only the pointers to them.
    return Controller::GetMemorySize() + static_cast<int>(sizeof(ParticleSystem) - sizeof(Controller)) +
           particles.GetMaxQuantity() * static_cast<int>(sizeof(Particle)) +
           (emitters.GetMaxQuantity() + forces.GetMaxQuantity() + colliders.GetMaxQuantity()) *
               static_cast<int>(sizeof(void*));
}

int ParticleSystem::GetStreamSize(const StreamFormatVersion& version) const
{
    // Two counts of 4 bytes, then 4 per link: two emitters and one force make 8 + 12 = 20.
    return Controller::GetStreamSize(version) + 8 + 4 * (CountFilled(emitters) + CountFilled(forces));
}

} // namespace Fm3
