#pragma once

#include "engine/foundation/math/Vector3d.h"
#include "engine/scene/graph/SceneObject.h"

namespace Fm3
{

class ParticleSystem;

// Changes the direction and speed of the live particles of the systems it
// is attached to, once per system update before they move. Every force
// keeps its own clock, so one attached to two systems acts in both with the
// same frame time. The plain force does nothing.
class ParticleForce : public SceneObject
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    ParticleForce();
    ~ParticleForce() override;

    // The clock step: false, with nothing changed, when time is not after
    // the last one; otherwise the frame time becomes the time since then
    // (the whole time on the first step).
    virtual bool Update(double time);
    // Acts on the system's live particles with the current frame time.
    virtual bool Apply(ParticleSystem* system);

    double GetLastTime() const { return lastTime; }
    double GetFrameTime() const { return frameTime; }
    // Stored and streamed with every force; no force reads it.
    Vector3d reserved;

    // Stream form after the SceneObject part: the reserved vector and the
    // last time (32 bytes). The frame time is not stored.
    void Load(Stream& stream, StreamLink* record) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

protected:
    double lastTime;
    double frameTime;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::ParticleForce)
