/*
 * Emits particles along a line segment whose ends may move between calls. The particles of one
 * call are spread over the path from the previous ends to the current ones, so a fast-moving line
 * leaves an even trail and not separate clumps. The previous ends are the state carried from call
 * to call.
 */
#include "engine/effects/particles/LineEmitter.h"

#include "engine/effects/particles/EffectRandom.h"
#include "engine/effects/particles/Particle.h"
#include "engine/effects/particles/VectorMath.h"
#include "engine/effects/particles/VectorStream.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(LineEmitter, "Fm3.LineEmitter", ParticleEmitter)
FM3_IMPLEMENT_FACTORY(LineEmitter)

LineEmitter::LineEmitter() : direction(0.0, 0.0, 1.0), spreadAngle(0.0)
{
}

LineEmitter::~LineEmitter() = default;

std::int32_t LineEmitter::Emit(double time)
{
    if (!AdvanceTime(time))
        return 0;
    const int n = CountWithCarry();
    // Returning here leaves the previous ends alone, so the next call that emits covers the whole
    // motion since.
    if (n <= 0)
        return 0;
    using namespace ParticleMath;
    const Vector3d moveA = Subtract(endA, previousA);
    const Vector3d moveB = Subtract(endB, previousB);
    int cursor = 0;
    std::int32_t created = 0;
    for (int k = 0; k < n; ++k)
    {
        Particle* particle = NextDeadSlot(cursor);
        if (!particle)
            break;
        // With n = 4 the fractions are 0, 0.25, 0.5 and 0.75. The current ends are left out
        // because the next emitting call starts there.
        const double along = static_cast<double>(k) / n;
        const Vector3d a = Add(previousA, Scale(moveA, along));
        const Vector3d b = Add(previousB, Scale(moveB, along));
        const double r = EffectRandom::NextUnit();
        // A draw of 0 lands on the first end, 1 on the second.
        particle->position = Add(a, Scale(Subtract(b, a), r));
        particle->direction = direction;
        FillFromTemplate(*particle);
        ++created;
    }
    // Moves on even when the pool ran full, so the particles that found no slot are not made up
    // later.
    previousA = endA;
    previousB = endB;
    return created;
}

void LineEmitter::Load(Stream& stream, StreamLink* record)
{
    ParticleEmitter::Load(stream, record);
    if (stream.HasError())
        return;
    if (ReadVector3d(stream, endA) && ReadVector3d(stream, endB) && ReadVector3d(stream, direction))
        stream.ReadValue8(spreadAngle);
}

void LineEmitter::Save(Stream& stream)
{
    ParticleEmitter::Save(stream);
    WriteVector3d(stream, endA);
    WriteVector3d(stream, endB);
    WriteVector3d(stream, direction);
    stream.WriteValue8(spreadAngle);
}

int LineEmitter::GetMemorySize() const
{
    return ParticleEmitter::GetMemorySize() + static_cast<int>(sizeof(LineEmitter) - sizeof(ParticleEmitter));
}

int LineEmitter::GetStreamSize(const StreamFormatVersion& version) const
{
    // Three vectors of 24 bytes and one 8-byte angle.
    return ParticleEmitter::GetStreamSize(version) + 80;
}

} // namespace Fm3
