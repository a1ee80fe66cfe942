/*
 * Scrolls a mesh's texture coordinates so that stacked ads follow one another. Binding stores the
 * effect and a copy of its first coordinate set; each update then advances a clock that alternates
 * between a display phase and a transition phase. During a transition the live coordinates are
 * rewritten from the copy, and at its end the next ad becomes current.
 */
#include "game/app/ads/RotationAdController.h"

#include "engine/foundation/log/Log.h"
#include "engine/scene/buffers/Vector2fArray.h"
#include "engine/scene/effect/Effect.h"
#include "engine/scene/geometry/TriMesh.h"
#include "game/app/ads/AdLogCategories.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(RotationAdController, "Fm3.RotationAdController", Controller)
FM3_IMPLEMENT_FACTORY(RotationAdController)

namespace
{

constexpr float DefaultTransitionTime = 2.0f;
constexpr float DefaultDisplayTime = 2.0f;

} // namespace

RotationAdController::RotationAdController()
    : transitionTime(DefaultTransitionTime), adCount(MaxAds), lastTime(-1.0), unrotated(1, 1), currentAd(0),
      elapsed(0.0f), inTransition(false), boundObject(nullptr)
{
    for (float& time : displayTimes)
        time = DefaultDisplayTime;
}

RotationAdController::~RotationAdController() = default;

void RotationAdController::SetObject(SceneObject* target)
{
    if (!target)
    {
        // Detached from its object.
        Controller::SetObject(nullptr);
        effect = nullptr;
        unrotated.RemoveAll();
        boundObject = nullptr;
        return;
    }
    // The base class learns of the object only when binding succeeds, so a refused object leaves
    // the earlier binding in place.
    if (Bind(target))
        Controller::SetObject(target);
}

bool RotationAdController::Bind(SceneObject* target)
{
    if (!target->GetType()->InheritsFrom(&TriMesh::ClassType()))
    {
        Log::CategoryError(AdStatisticsLogCategory, "Rotation Ad Controller can only be set to TriMeshs.");
        return false;
    }
    TriMesh* mesh = static_cast<TriMesh*>(target);
    boundObject = mesh;
    effect = mesh->GetEffectCount() > 0 ? mesh->GetEffect(0) : nullptr;
    unrotated.RemoveAll();
    Vector2fArray* coordinates = effect ? effect->GetTextureCoordinates(0) : nullptr;
    // A mesh without coordinates is still accepted; the clock runs on, but nothing is moved.
    if (!coordinates)
        return true;
    unrotated.SetCapacity(coordinates->GetQuantity(), false);
    const Vector2f* data = coordinates->GetData();
    for (int i = 0; i < coordinates->GetQuantity(); ++i)
        unrotated.Append(data[i]);
    return true;
}

bool RotationAdController::Update(double applicationTime)
{
    // An object the stream linked in is taken up, or refused, once.
    SceneObject* target = GetObject();
    // A refused object is remembered as well, otherwise the error would be logged again at every
    // update.
    if (target && target != boundObject && !Bind(target))
    {
        boundObject = target;
        effect = nullptr;
    }
    // The negative start value marks the first update, which counts as no time passed.
    const double frameTime = lastTime < 0.0 ? 0.0 : applicationTime - lastTime;
    lastTime = applicationTime;
    elapsed += static_cast<float>(frameTime);

    if (!inTransition && elapsed >= displayTimes[currentAd])
    {
        elapsed = 0.0f;
        inTransition = true;
    }
    if (!inTransition)
        return true;

    float progress = elapsed / transitionTime;
    if (progress > 1.0f)
        progress = 1.0f;
    Vector2fArray* coordinates = effect ? effect->GetTextureCoordinates(0) : nullptr;
    // The counts must agree, because the loop writes one live coordinate for each stored one.
    if (coordinates && coordinates->GetQuantity() == unrotated.GetQuantity())
    {
        // The shift is always added to the stored coordinates, so rounding errors do not build up.
        // Ad 2 halfway through its transition gives 0.25 + 0.0625 = 0.3125. Ad 7 ends at 1.0, a
        // whole texture height, and the next transition starts from 0 again.
        const float shift = AdHeight * static_cast<float>(currentAd) + AdHeight * progress;
        Vector2f* data = coordinates->GetData();
        for (int i = 0; i < unrotated.GetQuantity(); ++i)
            data[i].y = unrotated[i].y + shift;
    }
    if (progress >= 1.0f)
    {
        if (++currentAd >= adCount)
            currentAd = 0;
        elapsed = 0.0f;
        inTransition = false;
    }
    return true;
}

int RotationAdController::GetMemorySize() const
{
    // Counts the capacity of the coordinate copy, not the entries in use.
    return Controller::GetMemorySize() + static_cast<int>(sizeof(RotationAdController) - sizeof(Controller)) +
           static_cast<int>(sizeof(Vector2f)) * unrotated.GetMaxQuantity();
}

} // namespace Fm3
