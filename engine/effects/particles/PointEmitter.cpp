/*
 * Places new particles at one point and gives each a random direction within a cone. Emit takes
 * the number due from CountWithCarry, then fills one dead slot per particle: position and
 * direction first, the base class template next, the attachment last. Load, Save and GetStreamSize
 * must agree on the emitter's own fields, their order and their size.
 */
#include "engine/effects/particles/PointEmitter.h"

#include "engine/effects/particles/Particle.h"
#include "engine/effects/particles/VectorStream.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(PointEmitter, "Fm3.PointEmitter", ParticleEmitter)
FM3_IMPLEMENT_FACTORY(PointEmitter)

PointEmitter::PointEmitter() : direction(1.0, 0.0, 0.0), coneAngle(0.0)
{
}

PointEmitter::~PointEmitter() = default;

std::int32_t PointEmitter::Emit(double time)
{
    if (!AdvanceTime(time))
        return 0;
    const int n = CountWithCarry();
    int cursor = 0;
    std::int32_t created = 0;
    // Ends early when NextDeadSlot finds no slot, so the result is the number really created,
    // which can be below n.
    for (; created < n; ++created)
    {
        Particle* particle = NextDeadSlot(cursor);
        if (!particle)
            break;
        particle->position = position;
        particle->direction = RandomDirectionInCone(direction, coneAngle);
        FillFromTemplate(*particle);
        particle->attachment = attachment;
    }
    return created;
}

void PointEmitter::Load(Stream& stream, StreamLink* record)
{
    ParticleEmitter::Load(stream, record);
    if (stream.HasError())
        return;
    if (ReadVector3d(stream, position) && ReadVector3d(stream, direction))
        stream.ReadValue8(coneAngle);
}

void PointEmitter::Save(Stream& stream)
{
    ParticleEmitter::Save(stream);
    WriteVector3d(stream, position);
    WriteVector3d(stream, direction);
    stream.WriteValue8(coneAngle);
}

int PointEmitter::GetMemorySize() const
{
    return ParticleEmitter::GetMemorySize() + static_cast<int>(sizeof(PointEmitter) - sizeof(ParticleEmitter));
}

int PointEmitter::GetStreamSize(const StreamFormatVersion& version) const
{
    // Two vectors of three doubles and one double: 2 * 24 + 8 = 56.
    return ParticleEmitter::GetStreamSize(version) + 56;
}

} // namespace Fm3
