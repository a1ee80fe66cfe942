/*
 * Supplies what the emitters share: a clock that turns absolute times into frame times, the search
 * for dead pool slots, the drawing of particle properties from the template ranges, and the
 * streaming. An emission first calls AdvanceTime, then works out a count from the frame time, then
 * takes slots with NextDeadSlot and fills them with FillFromTemplate. The frame time, the
 * remaining time and the carry persist between calls, so these steps must run in that order. The
 * bound system is a plain pointer, which the system clears when it lets the emitter go.
 */
#include "engine/effects/particles/ParticleEmitter.h"

#include "engine/effects/particles/EffectRandom.h"
#include "engine/effects/particles/Particle.h"
#include "engine/effects/particles/ParticleSystem.h"
#include "engine/effects/particles/VectorMath.h"
#include "engine/foundation/math/CheckedConversion.h"
#include "engine/foundation/math/Maths.h"
#include "engine/foundation/stream/Stream.h"
#include "engine/foundation/stream/StreamLink.h"

#include <cmath>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(ParticleEmitter, "Fm3.ParticleEmitter", SceneObject)
FM3_IMPLEMENT_FACTORY(ParticleEmitter)

ParticleEmitter::ParticleEmitter()
    : rate(0.0), removeWhenExpired(false), speedMin(0.0), speedMax(0.0), massMin(1.0), massMax(1.0),
      lifetimeMin(0.0), lifetimeMax(0.0), restitutionMin(0.5), restitutionMax(0.5), frictionMin(0.5),
      frictionMax(0.5), startAlpha(1.0), endAlpha(1.0), startSize(1.0), endSize(1.0), frame(0), frameMode(-1),
      system(nullptr), remainingTime(0.0), lastTime(0.0), frameTime(0.0), carry(0.0), expired(false)
{
}

ParticleEmitter::~ParticleEmitter() = default;

void ParticleEmitter::SetSystem(ParticleSystem* target)
{
    system = target;
}

std::int32_t ParticleEmitter::Emit(double time)
{
    // Nothing to place: the clock runs, and no particle is reported.
    AdvanceTime(time);
    return 0;
}

// The rate, the remove flag, the clock, the carry and the bound system stay as they are. The
// attachment is shared with the other emitter, not duplicated.
void ParticleEmitter::CopyTemplate(const ParticleEmitter& other)
{
    speedMin = other.speedMin;
    speedMax = other.speedMax;
    massMin = other.massMin;
    massMax = other.massMax;
    lifetimeMin = other.lifetimeMin;
    lifetimeMax = other.lifetimeMax;
    restitutionMin = other.restitutionMin;
    restitutionMax = other.restitutionMax;
    frictionMin = other.frictionMin;
    frictionMax = other.frictionMax;
    startAlpha = other.startAlpha;
    endAlpha = other.endAlpha;
    startSize = other.startSize;
    endSize = other.endSize;
    frame = other.frame;
    frameMode = other.frameMode;
    attachment = other.attachment;
}

Vector3d ParticleEmitter::RandomDirectionInCone(Vector3d& axis, double angle)
{
    // Returns before any random number is drawn, so a zero angle leaves the random sequence where
    // it was.
    if (angle == 0.0)
        return axis;
    // Drawn in separate statements to fix their order; C++ leaves the order of evaluation between
    // constructor arguments open.
    const double r1 = EffectRandom::NextUnit();
    const double r2 = EffectRandom::NextUnit();
    const double r3 = EffectRandom::NextUnit();
    Vector3d p(r3 - 0.5, r2 - 0.5, r1 - 0.5);
    p.Normalize();
    axis.Normalize();
    Vector3d s = ParticleMath::Cross(axis, p);
    s.Normalize();
    // Both vectors are unit length, so the dot product is the cosine of the angle between them.
    // Rounding can push it just past 1 or -1, where acos gives no number, hence the limits on the
    // next line.
    const double cosine = ParticleMath::Dot(axis, p);
    const double theta = cosine <= -1.0 ? Math::PI_D : (cosine >= 1.0 ? 0.0 : std::acos(cosine));
    // Turned back towards the axis, to theta x angle / pi from it.
    return ParticleMath::RotateTransposed(s, theta - angle * theta / Math::PI_D, p);
}

void ParticleEmitter::SetRemainingTime(double seconds)
{
    remainingTime = seconds;
    // Clearing the flag gives 0 or less its meaning of "no limit" again.
    expired = false;
}

bool ParticleEmitter::AdvanceTime(double time)
{
    // Written as a negated comparison so that a time that is no number is refused too.
    if (!(time > lastTime))
        return false;
    frameTime = time - lastTime;
    if (remainingTime > 0.0)
    {
        // With 0.5 s left, a step from 10 to 12 grants 0.5 s and sets expired; the next step then
        // grants 0.
        if (frameTime > remainingTime)
            frameTime = remainingTime;
        remainingTime -= frameTime;
        if (remainingTime <= 0.0)
            expired = true;
    }
    else if (expired)
    {
        // The emission time is used up: 0 or less no longer means "for ever".
        frameTime = 0.0;
    }
    // The clock follows the full time even when less was granted, so time past the limit is not
    // made up after a new limit is set.
    lastTime = time;
    return true;
}

// The cursor stays on the slot handed out. Since that slot is now alive, calling again with the
// same cursor moves on to the next dead one, and one pass over the pool serves a whole emission.
// The system's live count is not touched here; it grows by the number that Emit returns.
Particle* ParticleEmitter::NextDeadSlot(int& cursor)
{
    if (!system)
        return nullptr;
    Array<Particle>& pool = system->GetParticles();
    Particle* particles = pool.GetArray();
    const int count = pool.GetQuantity();
    if (cursor < 0)
        cursor = 0;
    while (cursor < count && particles[cursor].alive)
        ++cursor;
    if (cursor >= count)
        return nullptr;
    particles[cursor].alive = true;
    return &particles[cursor];
}

// Place, direction, previous position and attachment are left to the caller. A reused slot still
// holds the values of the particle that died there.
void ParticleEmitter::FillFromTemplate(Particle& particle) const
{
    particle.speed = EffectRandom::Ranged(speedMin, speedMax);
    particle.mass = EffectRandom::Ranged(massMin, massMax);
    particle.lifetime = EffectRandom::Ranged(lifetimeMin, lifetimeMax);
    particle.age = 0.0;
    particle.restitution = EffectRandom::Ranged(restitutionMin, restitutionMax);
    particle.startAlpha = startAlpha;
    particle.endAlpha = endAlpha;
    particle.startSize = startSize;
    particle.endSize = endSize;
    particle.friction = EffectRandom::Ranged(frictionMin, frictionMax);
    particle.frame = frame < 0 ? 0 : frame;
    particle.frameMode = frameMode;
}

int ParticleEmitter::CountOf(double particles)
{
    // Beyond int no pool has room anyway: the slot search ends at its end.
    // A rate that is no number creates nothing.
    int n = 0;
    // Tested before the conversion, since a larger value has no int form.
    if (particles >= 2147483647.0)
        return 2147483647;
    if (!TruncateToInteger(particles, n) || n < 0)
        return 0;
    return n;
}

// A frame time of 0.125 s at rate 20 gives 2.5: two particles now and 0.5 carried, so the next
// equal frame reaches 3.0 and creates three. Call it once after each AdvanceTime that returned
// true; after a refused step the old frame time would be counted again.
int ParticleEmitter::CountWithCarry()
{
    const double x = frameTime * rate + carry;
    const int n = CountOf(x);
    // Nothing is carried past an endless count or one below 0.
    carry = n == 2147483647 || !(x >= 0.0) ? 0.0 : x - n;
    return n;
}

void ParticleEmitter::Load(Stream& stream, StreamLink* record)
{
    SceneObject::Load(stream, record);
    if (stream.HasError())
        return;
    // Read into a local array first, so a short stream leaves the template ranges untouched.
    double values[14] = {};
    std::uint32_t systemId = 0;
    std::uint32_t attachmentId = 0;
    if (!stream.ReadValue8(rate) || !stream.ReadBool(removeWhenExpired) || !stream.ReadValue8(remainingTime) ||
        !stream.ReadValues8(14, values) || !stream.ReadValue4(frame) || !stream.ReadValue4(frameMode) ||
        !stream.ReadValue4(systemId) || !stream.ReadValue4(attachmentId))
        return;
    // The order must match the array in Save, or the values land in the wrong fields.
    double* fields[14] = {&speedMin,       &speedMax,       &massMin,     &massMax,     &lifetimeMin,
                          &lifetimeMax,    &restitutionMin, &restitutionMax, &frictionMin, &frictionMax,
                          &startAlpha,     &endAlpha,       &startSize,   &endSize};
    for (int i = 0; i < 14; ++i)
        *fields[i] = values[i];
    if (record)
    {
        // Link takes the system's id first and the attachment's second.
        record->AddId(systemId);
        record->AddId(attachmentId);
    }
}

void ParticleEmitter::Link(Stream& stream, StreamLink* record)
{
    SceneObject::Link(stream, record);
    if (!record)
        return;
    Object* target = stream.GetLinkedObject(record->GetNextId());
    // A system that listed this emitter may have bound it already.
    if (target && target->IsKindOf(ParticleSystem::ClassType()))
        system = static_cast<ParticleSystem*>(target);
    attachment = stream.GetLinkedObject(record->GetNextId());
}

bool ParticleEmitter::Register(Stream& stream, Object* owner, const char* streamName)
{
    if (!SceneObject::Register(stream, owner, streamName))
        return false;
    // The system registers its emitters in turn, so the calls can come back here; the early return
    // above is what ends that circle.
    if (system)
        system->Register(stream, this, streamName);
    if (attachment)
        attachment->Register(stream, this, streamName);
    return true;
}

void ParticleEmitter::Save(Stream& stream)
{
    SceneObject::Save(stream);
    stream.WriteValue8(rate);
    stream.WriteBool(removeWhenExpired);
    stream.WriteValue8(remainingTime);
    const double values[14] = {speedMin,    speedMax,       massMin,        massMax,     lifetimeMin,
                               lifetimeMax, restitutionMin, restitutionMax, frictionMin, frictionMax,
                               startAlpha,  endAlpha,       startSize,      endSize};
    stream.WriteValues8(14, values);
    stream.WriteValue4(frame);
    stream.WriteValue4(frameMode);
    stream.WriteLink(system);
    stream.WriteLink(attachment.Get());
}

int ParticleEmitter::GetMemorySize() const
{
    return SceneObject::GetMemorySize() + static_cast<int>(sizeof(ParticleEmitter) - sizeof(SceneObject));
}

int ParticleEmitter::GetStreamSize(const StreamFormatVersion& version) const
{
    // 8 + 1 + 8 + 14 x 8 for the values, then 4 x 4 for the frame, its mode and the two links.
    return SceneObject::GetStreamSize(version) + 145;
}

} // namespace Fm3
