/*
 * Emits particles into a box spanned by three axes around a centre. Each call advances the
 * emitter's time, turns the frame time into a count, and fills dead slots of the pool until the
 * count is reached or no slot is left. Position and direction are set here, and the remaining
 * setup is left to FillFromTemplate. Load and Save must keep the same field order.
 */
#include "engine/effects/particles/CubeEmitter.h"

#include "engine/effects/particles/EffectRandom.h"
#include "engine/effects/particles/Particle.h"
#include "engine/effects/particles/VectorMath.h"
#include "engine/effects/particles/VectorStream.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(CubeEmitter, "Fm3.CubeEmitter", ParticleEmitter)
FM3_IMPLEMENT_FACTORY(CubeEmitter)

CubeEmitter::CubeEmitter()
    : axisA(1.0, 0.0, 0.0), axisB(0.0, 1.0, 0.0), axisC(0.0, 0.0, 1.0), extents(1.0, 1.0, 1.0),
      direction(0.0, 1.0, 0.0), coneAngle(0.1)
{
}

CubeEmitter::~CubeEmitter() = default;

std::int32_t CubeEmitter::Emit(double time)
{
    if (!AdvanceTime(time))
        return 0;
    // A frame of 0.016 at rate 100 gives 1.6 and so one particle.
    const int n = CountOf(frameTime * rate);
    if (n <= 0)
        return 0;
    using namespace ParticleMath;
    int cursor = 0;
    std::int32_t created = 0;
    for (; created < n; ++created)
    {
        Particle* particle = NextDeadSlot(cursor);
        // A full pool ends the call early, and the return value is then smaller than n.
        if (!particle)
            break;
        // The first draw goes to axis C and the last to axis A. Reordering the draws changes the
        // effect that a given seed produces.
        const double r1 = EffectRandom::NextUnit();
        const double r2 = EffectRandom::NextUnit();
        const double r3 = EffectRandom::NextUnit();
        Vector3d position = center;
        // Shifts the draw so the box is centred: an extent of 4 and a draw of 0.25 give 1 - 2 =
        // -1, within -2 to 2. The axes are not normalized, so their length scales the box too.
        position = Add(position, Scale(axisA, r3 * extents.x - extents.x / 2.0));
        position = Add(position, Scale(axisB, r2 * extents.y - extents.y / 2.0));
        position = Add(position, Scale(axisC, r1 * extents.z - extents.z / 2.0));
        particle->position = position;
        particle->direction = RandomDirectionInCone(direction, coneAngle);
        FillFromTemplate(*particle);
    }
    return created;
}

void CubeEmitter::Load(Stream& stream, StreamLink* record)
{
    ParticleEmitter::Load(stream, record);
    if (stream.HasError())
        return;
    if (ReadVector3d(stream, center) && ReadVector3d(stream, axisA) && ReadVector3d(stream, axisB) &&
        ReadVector3d(stream, axisC) && ReadVector3d(stream, extents) && ReadVector3d(stream, direction))
        stream.ReadValue8(coneAngle);
}

void CubeEmitter::Save(Stream& stream)
{
    ParticleEmitter::Save(stream);
    WriteVector3d(stream, center);
    WriteVector3d(stream, axisA);
    WriteVector3d(stream, axisB);
    WriteVector3d(stream, axisC);
    WriteVector3d(stream, extents);
    WriteVector3d(stream, direction);
    stream.WriteValue8(coneAngle);
}

int CubeEmitter::GetMemorySize() const
{
    return ParticleEmitter::GetMemorySize() + static_cast<int>(sizeof(CubeEmitter) - sizeof(ParticleEmitter));
}

int CubeEmitter::GetStreamSize(const StreamFormatVersion& version) const
{
    // Six vectors of 24 bytes and one 8-byte angle.
    return ParticleEmitter::GetStreamSize(version) + 152;
}

} // namespace Fm3
