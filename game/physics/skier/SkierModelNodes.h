#pragma once

#include "engine/foundation/object/Pointer.h"
#include "engine/scene/animation/Bone.h"
#include "engine/scene/graph/Node.h"

namespace Fm3
{

// The parts of the game's skier scene that a skier's rig and its owner use:
// the skeleton (the bone "bkn_c", which runs the skier's mixer and carries
// the skis "ski1", "ski2" and the poles "pole1", "pole2" below its foot and
// hand bones) and the node of the model that is drawn. Taken from a private
// copy of the skier scene, which the game hands out (AvatarSettings).
//
// A stand-in for the skier's full scene node, which dresses and shades the
// model; it offers the two members that node will offer under the same
// names.
class SkierModelNodes
{
public:
    SkierModelNodes();
    ~SkierModelNodes();

    SkierModelNodes(const SkierModelNodes&) = delete;
    SkierModelNodes& operator=(const SkierModelNodes&) = delete;

    // Fills the members from the scene (a copy the caller made): the child
    // "bkn_c" when it is a bone becomes the skeleton, the child
    // "skier_female" (female) or "skier_male" the visible model, renamed
    // "model"; both are detached from the scene. Without a model node the
    // visible model is an empty node "model". False without a skeleton.
    bool BuildModelNodes(Node* scene, bool female);

    // The frame's scene update of the node and of the skeleton, which is
    // held apart from the scene: the bones take what their controllers hold
    // (the skeleton's root then stands in the model's frame again).
    void Update(double time);

    // The node the race scene holds: the visible model hangs under it.
    Pointer<Node> node;
    Pointer<Bone> mpSkeleton;
    Pointer<Node> mpVisibleModel;
};

} // namespace Fm3
