#pragma once

#include "engine/foundation/math/Vector3f.h"
#include "engine/foundation/object/Pointer.h"

namespace Fm3
{

class LineEmitter;
class ParticleSystem;
struct SkiContacts;

// The snow a skier throws from its skis: a puff along each ski and two
// lines of fine spray beside it, fed by the speed and by how hard the skier
// carves. Driven once per rendered frame out of the physics state; nothing
// here feeds back into the physics.
class SkierSpray
{
public:
    enum Emitter
    {
        RightPuff = 0,
        LeftPuff,
        RightSprayA,
        RightSprayB,
        LeftSprayA,
        LeftSprayB,
        EmitterCount
    };

    // The six emitters with the puff and fine-spray templates.
    SkierSpray();
    // Detaches the emitters from the system they were attached to.
    ~SkierSpray();

    SkierSpray(const SkierSpray&) = delete;
    SkierSpray& operator=(const SkierSpray&) = delete;

    LineEmitter* GetEmitter(int i) const;

    // Attaches the six emitters in order to the race's spray system.
    void Attach(ParticleSystem* system);
    void Detach();

    // The opacity of the spray, 1 until first set.
    void SetOpacity(float value) { opacity = value; }
    float GetOpacity() const { return opacity; }

    // One frame: segments, directions, speeds, rates and looks of every
    // emitter from the skis and the velocity. particlesSetting is the
    // application's "particles" setting (1 to 3; else the puffs stay
    // empty), weather the race's weather.
    void Update(const SkiContacts& contacts, const Vector3f& velocity, int particlesSetting, int weather);

private:
    Pointer<LineEmitter> emitters[EmitterCount];
    ParticleSystem* system;
    float opacity;
    // The tails of the last frame; the first frame takes its own.
    Vector3f previousRightTail;
    Vector3f previousLeftTail;
    bool hasPreviousTails;
};

} // namespace Fm3
