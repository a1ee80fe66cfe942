/*
 * Keeps live particles inside a box by shifting them whole box sizes along each axis. UpdateForces
 * runs the base class forces, moves the box centre to the mesh and then wraps the positions, so
 * the wrap uses the centre of the current update. Only the box size is streamed.
 */
#include "engine/effects/particles/WrappingParticleSystem.h"

#include "engine/effects/particles/Particles.h"
#include "engine/effects/particles/VectorStream.h"
#include "engine/foundation/stream/Stream.h"

#include <cmath>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(WrappingParticleSystem, "Fm3.WrappingParticleSystem", ParticleSystem)
FM3_IMPLEMENT_FACTORY(WrappingParticleSystem)

namespace
{

// The coordinate moved by whole box sizes into [corner, corner + size).
double Wrap(double position, double corner, double size)
{
    // A zero, negative or NaN size turns wrapping off for this axis and avoids a division by zero.
    if (!(size > 0.0))
        return position;
    // Truncation rounds towards zero, so a position below the corner needs one box more. With
    // corner -5 and size 10, position 7 gives k = 1 and lands on -3; position -6 gives k = 0,
    // lowered to -1, and lands on 4.
    double k = std::trunc((position - corner) / size);
    if (position < corner)
        k -= 1.0;
    return position - k * size;
}

} // namespace

WrappingParticleSystem::WrappingParticleSystem() : WrappingParticleSystem(1.0, 1.0, 1.0)
{
}

WrappingParticleSystem::WrappingParticleSystem(double sizeX, double sizeY, double sizeZ)
    : centre(0.0, 0.0, 0.0), boxSize(sizeX, sizeY, sizeZ)
{
}

WrappingParticleSystem::~WrappingParticleSystem() = default;

void WrappingParticleSystem::UpdateForces(double time)
{
    ParticleSystem::UpdateForces(time);
    // Without a mesh the centre keeps its last value, at first the origin.
    if (Particles* target = GetMesh())
    {
        const Vector3f& translate = target->world.GetTranslate();
        centre = Vector3d(translate.x, translate.y, translate.z);
    }
    const Vector3d corner(centre.x - boxSize.x / 2.0, centre.y - boxSize.y / 2.0, centre.z - boxSize.z / 2.0);
    Particle* pool = particles.GetArray();
    const int count = particles.GetQuantity();
    for (int i = 0; i < count; ++i)
    {
        Particle& p = pool[i];
        if (!p.alive)
            continue;
        p.position.x = Wrap(p.position.x, corner.x, boxSize.x);
        p.position.y = Wrap(p.position.y, corner.y, boxSize.y);
        p.position.z = Wrap(p.position.z, corner.z, boxSize.z);
    }
}

void WrappingParticleSystem::Load(Stream& stream, StreamLink* record)
{
    ParticleSystem::Load(stream, record);
    if (stream.HasError())
        return;
    ReadVector3d(stream, boxSize);
}

void WrappingParticleSystem::Save(Stream& stream)
{
    ParticleSystem::Save(stream);
    WriteVector3d(stream, boxSize);
}

int WrappingParticleSystem::GetMemorySize() const
{
    return ParticleSystem::GetMemorySize() +
           static_cast<int>(sizeof(WrappingParticleSystem) - sizeof(ParticleSystem));
}

int WrappingParticleSystem::GetStreamSize(const StreamFormatVersion& version) const
{
    // The box size, three doubles of 8 bytes.
    return ParticleSystem::GetStreamSize(version) + 24;
}

} // namespace Fm3
