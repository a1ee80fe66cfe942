#pragma once

#include "engine/foundation/math/Vector3d.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/graph/SceneObject.h"

#include <cstdint>

namespace Fm3
{

class ParticleSystem;
struct Particle;

// Creates particles in the dead slots of one particle system's pool, at a
// rate in particles per second, for an optional emission time. Every new
// particle's properties are drawn from the template ranges. The plain
// emitter creates nothing; the cube, line and point emitters give the
// particles their places and directions.
class ParticleEmitter : public SceneObject
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    ParticleEmitter();
    ~ParticleEmitter() override;

    // Binds the emitter to the system whose pool it fills (not counted).
    virtual void SetSystem(ParticleSystem* target);
    // The number of particles created by this call. The plain emitter only
    // runs its clock.
    virtual std::int32_t Emit(double time);
    // The template ranges and values, the frame, the frame mode and the
    // attachment of the other emitter.
    virtual void CopyTemplate(const ParticleEmitter& other);

    // A unit direction at most angle (radians) away from axis; angle pi
    // allows every direction. Angle 0 answers the axis as it is stored;
    // otherwise the axis is first normalised in place.
    static Vector3d RandomDirectionInCone(Vector3d& axis, double angle);

    ParticleSystem* GetSystem() const { return system; }
    // Seconds of emission left; 0 or less for no limit.
    double GetRemainingTime() const { return remainingTime; }
    // A limit above 0 starts a count-down (again).
    void SetRemainingTime(double seconds);
    double GetLastTime() const { return lastTime; }
    double GetFrameTime() const { return frameTime; }
    // The part of a particle left over from earlier calls (line and point).
    double GetCarry() const { return carry; }

    double rate; // particles per second
    // The system drops the emitter once its remaining time is 0 or less.
    bool removeWhenExpired;
    // The template, in stream order.
    double speedMin, speedMax;
    double massMin, massMax;
    double lifetimeMin, lifetimeMax; // 0 lives for ever
    double restitutionMin, restitutionMax;
    double frictionMin, frictionMax;
    double startAlpha, endAlpha;
    double startSize, endSize;
    std::int32_t frame; // negative values give frame 0
    std::int32_t frameMode;
    // Handed on to the particles of a point emitter.
    Pointer<Object> attachment;

    // Stream form after the SceneObject part: rate, the remove flag (one
    // byte), the remaining time, the fourteen template doubles, frame, frame
    // mode, links to the system and the attachment (145 bytes). The clock,
    // the carry and the line's previous ends are not stored.
    void Load(Stream& stream, StreamLink* record) override;
    void Link(Stream& stream, StreamLink* record) override;
    bool Register(Stream& stream, Object* owner, const char* streamName) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

protected:
    // The clock step of every emission: false when time is not after the
    // last one. Otherwise the frame time is the time since then (the whole
    // time on the first call), limited to and counted off the remaining
    // time; once a limited emission time has run out, nothing more is
    // granted until a new limit is set.
    bool AdvanceTime(double time);
    // The next dead slot of the system's pool at or after cursor, marked
    // alive, with cursor on it; null when the pool has none left.
    Particle* NextDeadSlot(int& cursor);
    // Speed, mass, lifetime, restitution, alphas, sizes, friction and frame
    // of a new particle, drawn in that order.
    void FillFromTemplate(Particle& particle) const;
    // The whole particles of a count, truncated; the largest int for a
    // count beyond it, 0 for a negative one or one that is no number.
    static int CountOf(double particles);
    // frame time x rate plus the carry, whose fraction is carried on.
    int CountWithCarry();

    ParticleSystem* system;
    double remainingTime;
    double lastTime;
    double frameTime;
    double carry;
    bool expired;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::ParticleEmitter)
