/*
 * Sets up six line emitters and steers them each frame from the skis' positions and the skier's
 * velocity. The constructor fills one puff and one fine-spray emitter and copies them to the rest;
 * Attach hands them all to a particle system. Update then boils lateral and demand down to a
 * strength k from 0 to 1, which drives rates, opacity and sizes on both sides. The tails are kept
 * from frame to frame, because the puffs' direction comes from how far each tail has moved.
 */
#include "game/physics/spray/SkierSpray.h"

#include "engine/effects/particles/LineEmitter.h"
#include "engine/effects/particles/ParticleSystem.h"
#include "game/physics/spray/SkiContacts.h"

#include <cmath>

namespace Fm3
{

namespace
{

Vector3d Widen(const Vector3f& v)
{
    return Vector3d(v.x, v.y, v.z);
}

Vector3f Normalised(Vector3f v)
{
    v.Normalize();
    return v;
}

// The rate starts at zero, so nothing is emitted until Update feeds the emitter. It must not be
// removed on expiry, as its remaining time is zero from the start and the same emitter is used for
// the whole run.
void SetPuffTemplate(LineEmitter& e)
{
    e.rate = 0.0;
    e.SetRemainingTime(0.0);
    e.removeWhenExpired = false;
    e.speedMin = 0.0;
    e.speedMax = 0.1;
    e.massMin = 0.5;
    e.massMax = 1.0;
    e.lifetimeMin = 0.8;
    e.lifetimeMax = 1.0;
    e.restitutionMin = 0.0;
    e.restitutionMax = 0.0;
    e.frictionMin = 0.2;
    e.frictionMax = 0.5;
    e.startAlpha = 1.0;
    e.endAlpha = 0.0;
    e.startSize = 0.01;
    e.endSize = 1.4;
    e.endA = Vector3d(-1.0, 0.0, -1.0);
    e.endB = Vector3d(-1.0, 0.0, 1.0);
    e.direction = Vector3d(-1.0, 0.0, 0.0);
    e.spreadAngle = 0.1;
}

// Starts from the puff values and overrides some, so a change to the puff template also reaches
// the spray where it is not overridden, as with the alphas. The upper mass equals the puff's lower
// mass, which gives every spray particle a mass of 0.5.
void SetFineSprayTemplate(LineEmitter& e)
{
    SetPuffTemplate(e);
    e.massMax = 0.5;
    e.lifetimeMin = 0.4;
    e.lifetimeMax = 0.5;
    e.restitutionMin = 0.01;
    e.restitutionMax = 0.01;
    e.frictionMin = 0.1;
    e.frictionMax = 0.2;
    e.startSize = 0.03;
    e.endSize = 0.05;
    e.spreadAngle = 0.2;
}

} // namespace

SkierSpray::SkierSpray() : system(nullptr), opacity(1.0f), hasPreviousTails(false)
{
    for (Pointer<LineEmitter>& emitter : emitters)
        emitter = new LineEmitter;
    // The two right-hand emitters must be filled before the copies below are taken from them.
    SetPuffTemplate(*emitters[RightPuff]);
    SetFineSprayTemplate(*emitters[RightSprayA]);
    // The copies take the template only; their shape waits for the first update.
    emitters[LeftPuff]->CopyTemplate(*emitters[RightPuff]);
    emitters[RightSprayB]->CopyTemplate(*emitters[RightSprayA]);
    emitters[LeftSprayA]->CopyTemplate(*emitters[RightSprayA]);
    emitters[LeftSprayB]->CopyTemplate(*emitters[RightSprayA]);
}

SkierSpray::~SkierSpray()
{
    Detach();
}

LineEmitter* SkierSpray::GetEmitter(int i) const
{
    return i >= 0 && i < EmitterCount ? emitters[i].Get() : nullptr;
}

// Detaching first keeps the emitters in one system at a time; a null target just leaves them
// detached. The system is held by a plain pointer and used again in Detach, so it must outlive the
// attachment.
void SkierSpray::Attach(ParticleSystem* target)
{
    Detach();
    system = target;
    if (!system)
        return;
    for (Pointer<LineEmitter>& emitter : emitters)
        system->AttachEmitter(emitter);
}

void SkierSpray::Detach()
{
    if (!system)
        return;
    for (Pointer<LineEmitter>& emitter : emitters)
        system->DetachEmitter(emitter);
    system = nullptr;
}

void SkierSpray::Update(const SkiContacts& contacts, const Vector3f& velocity, int particlesSetting, int weather)
{
    const float quality = particlesSetting == 1   ? 0.7f
                          : particlesSetting == 2 ? 1.0f
                          : particlesSetting == 3 ? 1.5f
                                                  : 0.0f;
    // Puff rates at k = 0 and k = 1. Setting 2 at full opacity gives 10 and 50.
    const float low = quality * 10.0f * opacity;
    const float high = quality * 50.0f * opacity;
    const float weatherFactor = weather == 2 ? 0.4f : weather == 3 ? 0.8f : weather == 4 ? 0.9f : 1.0f;

    const Vector3f across = Normalised(contacts.leftTip - contacts.rightTip);
    const float lateral = contacts.lateral;
    // Lateral 2 and demand 1 give 0.2 + 0.2 = 0.4. The sum is capped at 1 because the rates and
    // sizes below are scaled for that range.
    float k = std::fabs((lateral - contacts.demand) / 5.0f) + std::fabs(lateral / 10.0f);
    k = k < 0.0f ? 0.0f : k > 1.0f ? 1.0f : k;

    // Without this the first frame would measure the tails' movement from the zero vector instead
    // of from the skis.
    if (!hasPreviousTails)
    {
        previousRightTail = contacts.rightTail;
        previousLeftTail = contacts.leftTail;
        hasPreviousTails = true;
    }

    const float speed = velocity.Length();
    const bool fast = speed >= 10.0f;
    const float c = fast ? weatherFactor : 0.0f;
    const bool feeding = contacts.onGround && fast;
    // With k = 0.4, setting 2, full opacity and a weather factor of 1, this is 10 + 40 * 0.4 = 26.
    // The spray rate is then 70; it depends on neither the particle setting nor the opacity.
    const float puffRate = feeding ? c * (low + (high - low) * k) : 0.0f;
    const float sprayRate = feeding ? c * (k / 2.0f + 0.5f) * 100.0f : 0.0f;
    const Vector3f raise(0.0f, 0.01f, 0.0f);
    const Vector3f shift = 0.04f * across;
    const Vector3f sprayDirection = Normalised(velocity);

    struct Side
    {
        bool present;
        Vector3f tip;
        Vector3f tail;
        Vector3f previousTail;
        LineEmitter* puff;
        LineEmitter* sprayA;
        LineEmitter* sprayB;
    };
    // Copies the previous tails, so they must still hold last frame's values here.
    const Side sides[] = {
        {contacts.rightSki, contacts.rightTip, contacts.rightTail, previousRightTail, emitters[RightPuff],
         emitters[RightSprayA], emitters[RightSprayB]},
        {contacts.leftSki, contacts.leftTip, contacts.leftTail, previousLeftTail, emitters[LeftPuff],
         emitters[LeftSprayA], emitters[LeftSprayB]},
    };
    for (const Side& side : sides)
    {
        if (!side.present)
            continue;
        const Vector3f a = side.tip + raise;
        const Vector3f b = side.tail + raise;
        LineEmitter& puff = *side.puff;
        puff.endA = Widen(a);
        puff.endB = Widen(b);
        // The tail's own movement gives the main direction, and lateral tilts it along the line
        // between the ski tips, by 0.1 for a lateral of 2.
        puff.direction = Widen(Normalised(side.tail - side.previousTail) + (0.05f * lateral) * across);
        puff.speedMin = 0.3f * speed;
        puff.speedMax = 0.7f * speed;
        puff.rate = puffRate;
        puff.startAlpha = (k / 2.0f + 0.5f) * opacity;
        puff.startSize = 0.2f * k + 0.03f;
        puff.endSize = 0.4f * k + 1.0f;

        // Line A lies 0.04 from the ski towards the left tip, line B as far the other way.
        for (int s = 0; s < 2; ++s)
        {
            LineEmitter& spray = s == 0 ? *side.sprayA : *side.sprayB;
            const Vector3f offset = s == 0 ? shift : -1.0f * shift;
            spray.endA = Widen(a + offset);
            spray.endB = Widen(b + offset);
            spray.direction = Widen(sprayDirection);
            spray.speedMin = 0.9f * speed;
            spray.speedMax = 0.9f * speed;
            // Between -2 and 2 both lines are fed; beyond that only one is, so lateral 3 feeds A
            // alone.
            const bool fed = s == 0 ? lateral > -2.0f : lateral < 2.0f;
            spray.rate = fed ? sprayRate : 0.0f;
            // Below speed 10 c is zero, so alpha and sizes fall back to their constant parts.
            spray.startAlpha = (c * k / 2.0f + 0.5f) * opacity;
            spray.startSize = c * 0.2f * k + 0.02f;
            spray.endSize = c * 0.2f * k + 0.05f;
        }
    }

    // Stored even when nothing is emitted, so that the next difference spans a single frame and
    // not the whole time in the air.
    previousRightTail = contacts.rightTail;
    previousLeftTail = contacts.leftTail;
}

} // namespace Fm3
