/*
 * Applies drag by lowering the speed of live particles in place, once per Apply and after the base
 * class has accepted the call. The reserved fields take no part in it, but they hold their places
 * in the stream.
 */
#include "engine/effects/particles/DragForce.h"

#include "engine/effects/particles/ParticleSystem.h"
#include "engine/effects/particles/VectorStream.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(DragForce, "Fm3.DragForce", ParticleForce)
FM3_IMPLEMENT_FACTORY(DragForce)

DragForce::DragForce() : coefficient(0.0), reservedValue(0.0), reservedVector(1.0, 0.0, 0.0), reservedLast(0.0)
{
}

DragForce::~DragForce() = default;

bool DragForce::Apply(ParticleSystem* system)
{
    if (!ParticleForce::Apply(system))
        return false;
    // Without a system there is nothing to slow, yet the call still counts as applied.
    if (!system)
        return true;
    const double dt = frameTime;
    Array<Particle>& pool = system->GetParticles();
    Particle* particles = pool.GetArray();
    const int count = pool.GetQuantity();
    for (int i = 0; i < count; ++i)
    {
        Particle& p = particles[i];
        if (!p.alive)
            continue;
        // Speed 10, coefficient 0.5, friction 1, dt 0.1 and mass 2 lose 0.25, which leaves 9.75.
        p.speed -= p.speed * coefficient * p.friction * dt / p.mass;
        // A long frame or a small mass can take away more than the whole speed; stopping at 0
        // keeps the particle from running backwards.
        if (p.speed < 0.0)
            p.speed = 0.0;
    }
    return true;
}

void DragForce::Load(Stream& stream, StreamLink* record)
{
    ParticleForce::Load(stream, record);
    if (stream.HasError())
        return;
    // The reserved value comes before the coefficient, unlike the member order; Save writes the
    // same sequence.
    if (stream.ReadValue8(reservedValue) && stream.ReadValue8(coefficient) && ReadVector3d(stream, reservedVector))
        stream.ReadValue8(reservedLast);
}

void DragForce::Save(Stream& stream)
{
    ParticleForce::Save(stream);
    stream.WriteValue8(reservedValue);
    stream.WriteValue8(coefficient);
    WriteVector3d(stream, reservedVector);
    stream.WriteValue8(reservedLast);
}

int DragForce::GetMemorySize() const
{
    return ParticleForce::GetMemorySize() + static_cast<int>(sizeof(DragForce) - sizeof(ParticleForce));
}

int DragForce::GetStreamSize(const StreamFormatVersion& version) const
{
    return ParticleForce::GetStreamSize(version) + 48;
}

} // namespace Fm3
