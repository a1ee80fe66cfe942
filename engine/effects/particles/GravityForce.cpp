/*
 * Adds a constant pull to live particles by way of displacements. The distance a particle would
 * cover in the frame is added to the pull's share, and the sum is turned back into a direction and
 * a speed. Positions are not moved here.
 */
#include "engine/effects/particles/GravityForce.h"

#include "engine/effects/particles/ParticleSystem.h"
#include "engine/effects/particles/VectorMath.h"
#include "engine/effects/particles/VectorStream.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(GravityForce, "Fm3.GravityForce", ParticleForce)
FM3_IMPLEMENT_FACTORY(GravityForce)

GravityForce::GravityForce() : direction(0.0, -1.0, 0.0), strength(1.0)
{
}

GravityForce::~GravityForce() = default;

bool GravityForce::Apply(ParticleSystem* system)
{
    if (!ParticleForce::Apply(system))
        return false;
    const double dt = frameTime;
    // With no time passed there is no displacement to derive a velocity from, so the particles
    // stay as they are.
    if (dt == 0.0 || !system)
        return true;
    // The displacement of the frame: the particle's own motion plus the pull.
    const Vector3d pull = ParticleMath::Scale(direction, strength * dt * dt);
    Array<Particle>& pool = system->GetParticles();
    Particle* particles = pool.GetArray();
    const int count = pool.GetQuantity();
    for (int i = 0; i < count; ++i)
    {
        Particle& p = particles[i];
        if (!p.alive)
            continue;
        // Speed 2 along the pull, strength 10 and dt 0.1 give 0.2 + 0.1 = 0.3, which over 0.1 is
        // speed 3, that is 2 + 10 x 0.1.
        const Vector3d d = ParticleMath::Add(ParticleMath::Scale(ParticleMath::Scale(p.direction, p.speed), dt), pull);
        ParticleMath::SetVelocityFromDisplacement(d, dt, p.direction, p.speed);
    }
    return true;
}

void GravityForce::Load(Stream& stream, StreamLink* record)
{
    ParticleForce::Load(stream, record);
    if (stream.HasError())
        return;
    if (ReadVector3d(stream, direction))
        stream.ReadValue8(strength);
}

void GravityForce::Save(Stream& stream)
{
    ParticleForce::Save(stream);
    WriteVector3d(stream, direction);
    stream.WriteValue8(strength);
}

int GravityForce::GetMemorySize() const
{
    return ParticleForce::GetMemorySize() + static_cast<int>(sizeof(GravityForce) - sizeof(ParticleForce));
}

int GravityForce::GetStreamSize(const StreamFormatVersion& version) const
{
    // A vector of 24 bytes and an 8-byte strength.
    return ParticleForce::GetStreamSize(version) + 32;
}

} // namespace Fm3
