/*
 * Prepares scaled copies of one animated mesh at construction, then hands out nodes that differ in
 * heading and animation phase. The constructor reads the ranges from the XML element, readies the
 * source model's animation and appends the copies to the base class's list. CreateNode lets the
 * base class copy an entry and then turns it and starts its animation. Both draw from the same
 * generator, so the number and order of draws decide every later result.
 */
#include "game/terrain/eco/EcoFanflagsIncarnation.h"

#include "engine/foundation/codec/RandomGenerator.h"
#include "engine/foundation/log/Log.h"
#include "engine/foundation/xml/XmlTools.h"
#include "engine/scene/animation/VertexAnimationController.h"
#include "engine/scene/buffers/Vector2fArray.h"
#include "engine/scene/effect/Effect.h"
#include "engine/scene/geometry/Geometry.h"

#include <numbers>

namespace Fm3
{

namespace
{

// Looks at the first controller alone; a vertex animation further down the list is not found. The
// type test makes the cast valid.
VertexAnimationController* FirstAnimation(Spatial* spatial)
{
    if (!spatial || spatial->GetControllerCount() < 1)
        return nullptr;
    Controller* controller = spatial->GetController(0);
    if (!controller || !controller->IsKindOf(VertexAnimationController::ClassType()))
        return nullptr;
    return static_cast<VertexAnimationController*>(controller);
}

} // namespace

// The generator is kept by address for CreateNode, so it must outlive this object. A model that is
// missing or no geometry leaves the list empty.
EcoFanflagsIncarnation::EcoFanflagsIncarnation(TiXmlElement* element, Node* modelRoot,
                                               RandomGenerator& random_)
    : EcoIncarnation(element), random(&random_), speed(0.0f)
{
    const String path = XmlTools::GetString(element, "model", "");
    const String uvset = XmlTools::GetString(element, "uvset", "");
    const int count = ReadModelCount(element, 0);
    const auto scaleMin = static_cast<float>(XmlTools::GetFloat(element, "scale_min", 0.0));
    const auto scaleMax = static_cast<float>(XmlTools::GetFloat(element, "scale_max", 0.0));
    const auto speedMin = static_cast<float>(XmlTools::GetFloat(element, "speed_min", 0.0));
    const auto speedMax = static_cast<float>(XmlTools::GetFloat(element, "speed_max", 0.0));
    Spatial* model = ResolveModel(modelRoot, path);
    if (!model)
        return;
    if (!model->IsKindOf(Geometry::ClassType()))
    {
        Log::Error("EcoFanflagsIncarnation: model %s is no geometry", path.GetText());
        return;
    }
    for (int i = 0; i < count; ++i)
    {
        // One draw sets both scale and speed, so a larger copy goes with a higher speed when both
        // ranges rise: 0.5 with scales 1 to 3 gives 2.
        const auto r = static_cast<float>(random->NextUnit());
        const float scale = scaleMin + r * (scaleMax - scaleMin);
        speed = speedMin + r * (speedMax - speedMin);
        if (VertexAnimationController* animation = FirstAnimation(model))
        {
            // Done on the source model before it is copied. Frames and a name that are already
            // there are kept.
            if (!animation->HasFrames())
                animation->Setup();
            if (animation->GetName().GetLength() == 0)
                animation->SetName(model->GetName() + "_vtxanimctrl");
        }
        Pointer<Object> object = model->Copy();
        // A failed copy is skipped, so the list can end up shorter than the count.
        if (!object || !object->IsKindOf(Spatial::ClassType()))
            continue;
        Pointer<Spatial> copy(static_cast<Spatial*>(object.Get()));
        for (int e = 0; e < copy->GetEffectCount(); ++e)
        {
            Effect* effect = copy->GetEffect(e);
            if (!effect)
                continue;
            // The first set named like uvset wins; without a match null is passed on below.
            Vector2fArray* chosen = nullptr;
            for (int c = 0; c < effect->GetTextureCoordinateCount() && !chosen; ++c)
            {
                Vector2fArray* coordinates = effect->GetTextureCoordinates(c);
                if (coordinates && coordinates->GetName() == uvset)
                    chosen = coordinates;
            }
            effect->SetOnlyTextureCoordinates(chosen);
        }
        // Set on the copy, so the source model keeps its own scale for the next round.
        copy->local.SetUniformScale(scale);
        AppendModel(copy);
    }
}

Pointer<Spatial> EcoFanflagsIncarnation::CreateNode(int index)
{
    Pointer<Spatial> node = EcoIncarnation::CreateNode(index);
    // Returns before any draw, so a failed copy leaves the generator's sequence as it was.
    if (!node)
        return node;
    VertexAnimationController* animation = FirstAnimation(node);
    const double duration = animation ? animation->GetDuration() : 0.0;
    // Drawn even without an animation, where the duration of 0 makes it 0, so that a node takes
    // two numbers either way. With a duration of 4, a draw of 0.25 starts at 1.
    const double phase = random->NextUnit() * duration;
    const double turn = random->NextUnit() * 2.0 * std::numbers::pi;
    node->local.SetRotate(Matrix3f(Vector3f(0.0f, 1.0f, 0.0f), static_cast<float>(turn)));
    if (animation)
        animation->Play(true, 0.0, speed, static_cast<float>(phase));
    return node;
}

} // namespace Fm3
