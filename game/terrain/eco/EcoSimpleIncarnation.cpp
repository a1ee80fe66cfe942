/*
 * Prepares a variant's models by copying one source model several times, each time with a scale
 * set on the source just before the copy. The copies go to the base class through AppendModel,
 * either bare or inside a billboard node.
 */
#include "game/terrain/eco/EcoSimpleIncarnation.h"

#include "engine/effects/billboard/BillboardNode.h"
#include "engine/foundation/codec/RandomGenerator.h"
#include "engine/foundation/xml/XmlTools.h"
#include "engine/scene/geometry/Geometry.h"

namespace Fm3
{

EcoSimpleIncarnation::EcoSimpleIncarnation(TiXmlElement* element, Node* modelRoot, RandomGenerator& random)
    : EcoIncarnation(element)
{
    const String path = XmlTools::GetString(element, "model", "pPlane1");
    const int count = ReadModelCount(element, 1);
    const bool billboard = XmlTools::GetInt(element, "billboard", 0) != 0;
    const auto scaleMin = static_cast<float>(XmlTools::GetFloat(element, "scale_min", 1.0));
    const auto scaleMax = static_cast<float>(XmlTools::GetFloat(element, "scale_max", 1.0));
    Node* holder = ResolvePath(modelRoot, path);
    Spatial* model = ResolveModel(modelRoot, path);
    // Without both nodes the variant stays without models, and EcoInstance::Spawn then returns
    // null for it.
    if (!holder || !model)
        return;
    for (int i = 0; i < count; ++i)
    {
        float s = scaleMin;
        // Equal bounds take no number from the shared generator, which keeps later draws
        // unchanged. Bounds of 0.5 and 1.5 with a draw of 0.25 give a scale of 0.75.
        if (scaleMax != scaleMin)
            s = scaleMin + (scaleMax - scaleMin) * static_cast<float>(random.NextUnit());
        // A scale of exactly 1 keeps the one set for the previous copy.
        if (s != 1.0f)
            model->local.SetScale(Vector3f(s, s, s));
        Pointer<Object> object = model->Copy();
        if (!object || !object->IsKindOf(Spatial::ClassType()))
            continue;
        Pointer<Spatial> copy(static_cast<Spatial*>(object.Get()));
        if (copy->IsKindOf(Geometry::ClassType()))
            static_cast<Geometry*>(copy.Get())->UpdateModelBound();
        if (!billboard)
        {
            AppendModel(copy);
            continue;
        }
        Pointer<BillboardNode> board(new BillboardNode(nullptr, 1, 1));
        board->local = holder->local;
        board->AttachChild(copy);
        board->SetName(path);
        AppendModel(board);
    }
}

} // namespace Fm3
