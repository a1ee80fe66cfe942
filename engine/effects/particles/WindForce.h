#pragma once

#include "engine/effects/particles/ParticleForce.h"

namespace Fm3
{

// Wind with slowly changing gusts and turbulence. Every 4 to 12 seconds a
// new gust direction is drawn, turned away from the axis by spread / pi;
// the current wind blends the previous and the new gust. Each particle is
// pushed along the current wind with a strength between the minimum and
// the maximum chosen by a smooth noise of its position and the time, plus
// a small swirl.
class WindForce : public ParticleForce
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    WindForce();
    ~WindForce() override;

    // The clock step, then the gust: the timer runs down, a new gust starts
    // when it runs out, and the current wind is blended.
    bool Update(double time) override;
    bool Apply(ParticleSystem* system) override;

    Vector3d axis;
    double spread;
    double strengthMin;
    double strengthMax;
    double spatialFrequency; // 1
    double timeFrequency;    // 1
    // Scales the height of the wind and of the swirl's third component; 1.
    double verticalScale;

    // The gust state; not stored.
    Vector3d previousGust;
    Vector3d targetGust;
    Vector3d currentWind;
    double gustTimer;  // seconds left of the current gust
    double gustPeriod; // 1

    // Stream form after the force part: the axis, spread, strength minimum
    // and maximum and the two frequencies (64 bytes).
    void Load(Stream& stream, StreamLink* record) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::WindForce)
