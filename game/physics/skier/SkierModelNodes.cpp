/*
 * Splits a skier scene into the skeleton and the drawn model, which hangs under a node of its own.
 * BuildModelNodes moves both parts out of the scene, and Update then refreshes the two separate
 * trees.
 */
#include "game/physics/skier/SkierModelNodes.h"

namespace Fm3
{

namespace
{

// The direct child of that name, or null.
Spatial* FindDirectChild(Node* scene, const char* name)
{
    for (int i = 0; i < scene->GetQuantity(); ++i)
    {
        Spatial* child = scene->GetChild(i).Get();
        if (child && child->GetName() == String(name))
            return child;
    }
    return nullptr;
}

} // namespace

SkierModelNodes::SkierModelNodes()
{
    node = new Node(1, 1);
    node->SetName(String("skiernode"));
}

SkierModelNodes::~SkierModelNodes() = default;

bool SkierModelNodes::BuildModelNodes(Node* scene, bool female)
{
    if (!scene)
        return false;
    Spatial* skeleton = FindDirectChild(scene, "bkn_c");
    if (skeleton && skeleton->IsKindOf(Bone::ClassType()))
    {
        // Stored in the member before the detach, so a reference is already held when the scene
        // lets go of the child.
        mpSkeleton = static_cast<Bone*>(skeleton);
        scene->DetachChild(skeleton);
    }
    Spatial* model = FindDirectChild(scene, female ? "skier_female" : "skier_male");
    if (model && model->IsKindOf(Node::ClassType()))
    {
        mpVisibleModel = static_cast<Node*>(model);
        scene->DetachChild(model);
    }
    else
    {
        // An empty node stands in, so the renaming and attaching below need no null check.
        mpVisibleModel = new Node(1, 1);
    }
    mpVisibleModel->SetName(String("model"));
    node->AttachChild(mpVisibleModel);
    // A false result still leaves the model attached; only a null scene returns before anything is
    // changed.
    return mpSkeleton.Get() != nullptr;
}

void SkierModelNodes::Update(double time)
{
    node->UpdateTransformsAndBounds(time, true);
    // The skeleton is not under the node, so the update above does not reach it.
    if (mpSkeleton)
        mpSkeleton->UpdateTransformsAndBounds(time, true);
}

} // namespace Fm3
