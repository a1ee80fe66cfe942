#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/math/Vector2f.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/animation/Controller.h"

namespace Fm3
{

class Effect;

// Cycles a mesh's texture through eight ads stacked one above the other,
// each an eighth of the texture's height: an ad stays for its display time,
// then the next one slides in during the transition time by moving the v
// coordinates of the mesh's first coordinate set. Only the Controller part
// is streamed, so a loaded controller starts with the defaults and takes up
// the mesh it was loaded with at its first update.
class RotationAdController : public Controller
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    static constexpr int MaxAds = 8;
    // The part of the texture's height one ad takes.
    static constexpr float AdHeight = 0.125f;

    RotationAdController();
    ~RotationAdController() override;

    // Steps the rotation by the time since the last update; always true.
    bool Update(double applicationTime) override;
    // Binds only a TriMesh (others are logged and refused): keeps its effect
    // and the coordinates the rotation starts from. Null unbinds.
    void SetObject(SceneObject* target) override;
    int GetMemorySize() const override;

    int GetCurrentAd() const { return currentAd; }
    bool IsInTransition() const { return inTransition; }

private:
    // Takes the mesh's effect and coordinates, or refuses another object
    // with the log line; false when refused.
    bool Bind(SceneObject* target);

    float transitionTime;
    int adCount;
    float displayTimes[MaxAds];
    double lastTime;
    Array<Vector2f> unrotated;
    int currentAd;
    float elapsed;
    bool inTransition;
    Pointer<Effect> effect;
    // The object the effect was taken from (or that was refused), so that
    // an object linked in by the stream is taken up once.
    SceneObject* boundObject;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::RotationAdController)
