/*
 * Pushes live particles with a wind whose direction is renewed at random intervals. Update runs
 * the gust timer and leaves a direction in currentWind; Apply reads that direction and the frame
 * time, so Update has to come first in a step. Apply changes only the direction and speed of a
 * particle, not its position. The gust state is not streamed and builds up again from the
 * constructor's values.
 */
#include "engine/effects/particles/WindForce.h"

#include "engine/effects/particles/EffectRandom.h"
#include "engine/effects/particles/ParticleSystem.h"
#include "engine/effects/particles/VectorMath.h"
#include "engine/effects/particles/VectorStream.h"
#include "engine/foundation/math/Maths.h"

#include <cmath>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(WindForce, "Fm3.WindForce", ParticleForce)
FM3_IMPLEMENT_FACTORY(WindForce)

WindForce::WindForce()
    : spread(0.0), strengthMin(0.0), strengthMax(0.0), spatialFrequency(1.0), timeFrequency(1.0),
      verticalScale(1.0), gustTimer(0.0), gustPeriod(1.0)
{
}

WindForce::~WindForce() = default;

bool WindForce::Update(double time)
{
    if (!ParticleForce::Update(time))
        return false;
    const double dt = frameTime;
    // With no time passed, the timer and the current wind stay as they are.
    if (dt == 0.0)
        return true;
    // The timer starts at 0, so the first update with a positive dt draws a gust at once.
    gustTimer -= dt;
    if (gustTimer <= 0.0)
    {
        previousGust = targetGust;
        // Drawn into locals because C++ leaves the evaluation order of arguments open; x takes the
        // third draw and z the first.
        const double r1 = EffectRandom::NextUnit();
        const double r2 = EffectRandom::NextUnit();
        const double r3 = EffectRandom::NextUnit();
        targetGust = Vector3d(r3 - 0.5, r2 - 0.5, r1 - 0.5);
        targetGust.Normalize();
        // Turning the gust about gust x axis by a positive angle would bring it towards the axis.
        // RotateTransposed turns by the negative angle, hence away: gust (1, 0, 0) with axis (0,
        // 0, 1) gets a negative z.
        Vector3d k = ParticleMath::Cross(targetGust, axis);
        k.Normalize();
        targetGust = ParticleMath::RotateTransposed(k, spread / Math::PI_D, targetGust);
        gustTimer = EffectRandom::NextUnit() * 8.0 + 4.0;
    }
    const double f = gustTimer / gustPeriod;
    currentWind = ParticleMath::Add(ParticleMath::Scale(previousGust, 1.0 - f), ParticleMath::Scale(targetGust, f));
    currentWind.y *= verticalScale;
    // Normalising after the vertical scaling means verticalScale tilts the wind but does not
    // change its strength.
    currentWind.Normalize();
    return true;
}

bool WindForce::Apply(ParticleSystem* system)
{
    if (!ParticleForce::Apply(system))
        return false;
    const double dt = frameTime;
    // A zero dt must not reach the loop, since SetVelocityFromDisplacement divides by it.
    if (dt == 0.0 || !system)
        return true;
    const double t = lastTime;
    const double timePhase = t * timeFrequency;
    const double range = strengthMax - strengthMin;
    Array<Particle>& pool = system->GetParticles();
    Particle* particles = pool.GetArray();
    const int count = pool.GetQuantity();
    for (int i = 0; i < count; ++i)
    {
        Particle& p = particles[i];
        if (!p.alive)
            continue;
        const double ax = spatialFrequency * p.position.x + timePhase;
        const double ay = spatialFrequency * p.position.y + timePhase;
        const double az = spatialFrequency * p.position.z + timePhase;
        // The three sines sum to between -3 and 3, so the noise lies between 0 and 1. With all
        // three at 0 it is 0.5, and strengths 2 and 6 then give 4.
        const double noise = (std::sin(ax) + std::sin(ay) + std::sin(az) + 3.0) / 6.0;
        // A displacement, not a speed: strength 4, dt 0.5, friction 1 and mass 2 give 4 * 0.25 / 2
        // = 0.5. The later division by dt turns it into a speed change of 1.
        const double s = (strengthMin + noise * range) * dt * dt * p.friction / p.mass;
        const Vector3d swirl(std::cos(ay), std::cos(az), verticalScale * std::cos(ax));
        Vector3d d = ParticleMath::Scale(ParticleMath::Scale(p.direction, p.speed), dt);
        d = ParticleMath::Add(d, ParticleMath::Scale(currentWind, s));
        d = ParticleMath::Add(d, ParticleMath::Scale(swirl, 0.5 * s));
        ParticleMath::SetVelocityFromDisplacement(d, dt, p.direction, p.speed);
    }
    return true;
}

void WindForce::Load(Stream& stream, StreamLink* record)
{
    ParticleForce::Load(stream, record);
    if (stream.HasError())
        return;
    if (ReadVector3d(stream, axis) && stream.ReadValue8(spread) && stream.ReadValue8(strengthMin) &&
        stream.ReadValue8(strengthMax) && stream.ReadValue8(spatialFrequency))
        stream.ReadValue8(timeFrequency);
}

void WindForce::Save(Stream& stream)
{
    ParticleForce::Save(stream);
    WriteVector3d(stream, axis);
    stream.WriteValue8(spread);
    stream.WriteValue8(strengthMin);
    stream.WriteValue8(strengthMax);
    stream.WriteValue8(spatialFrequency);
    stream.WriteValue8(timeFrequency);
}

int WindForce::GetMemorySize() const
{
    return ParticleForce::GetMemorySize() + static_cast<int>(sizeof(WindForce) - sizeof(ParticleForce));
}

int WindForce::GetStreamSize(const StreamFormatVersion& version) const
{
    // One vector and five doubles: 24 + 40 = 64.
    return ParticleForce::GetStreamSize(version) + 64;
}

} // namespace Fm3
