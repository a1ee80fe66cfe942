/*
 * Gives the forces a clock and their stream form. Update must run before Apply, because it sets
 * the frame time that a derived force works with.
 */
#include "engine/effects/particles/ParticleForce.h"

#include "engine/effects/particles/VectorStream.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(ParticleForce, "Fm3.ParticleForce", SceneObject)
FM3_IMPLEMENT_FACTORY(ParticleForce)

ParticleForce::ParticleForce() : lastTime(0.0), frameTime(0.0)
{
}

ParticleForce::~ParticleForce() = default;

bool ParticleForce::Update(double time)
{
    // A refused step keeps the earlier frame time, which Apply can still use.
    if (!(time > lastTime))
        return false;
    frameTime = time - lastTime;
    lastTime = time;
    return true;
}

bool ParticleForce::Apply(ParticleSystem*)
{
    return true;
}

void ParticleForce::Load(Stream& stream, StreamLink* record)
{
    SceneObject::Load(stream, record);
    if (stream.HasError())
        return;
    // The last time is restored, so the first step after loading is measured from the stored
    // moment.
    if (ReadVector3d(stream, reserved))
        stream.ReadValue8(lastTime);
}

void ParticleForce::Save(Stream& stream)
{
    SceneObject::Save(stream);
    WriteVector3d(stream, reserved);
    stream.WriteValue8(lastTime);
}

int ParticleForce::GetMemorySize() const
{
    return SceneObject::GetMemorySize() + static_cast<int>(sizeof(ParticleForce) - sizeof(SceneObject));
}

int ParticleForce::GetStreamSize(const StreamFormatVersion& version) const
{
    // Three doubles for the vector and one for the time make 32 bytes.
    return SceneObject::GetStreamSize(version) + 32;
}

} // namespace Fm3
