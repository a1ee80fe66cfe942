#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/math/ColorRGBA.h"
#include "engine/foundation/math/Matrix3f.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/animation/Bone.h"
#include "engine/scene/graph/Node.h"
#include "engine/scene/graph/Spatial.h"
#include "engine/scene/state/MaterialState.h"

namespace Fm3
{

class GroundQuery;
class Light;

// How one skier is drawn. It holds private copies of the parts of the
// game's skier scene (skeleton with skis and poles, the body model of the
// player's gender, the shadow and ghost models, the sound nodes), dresses
// them in the player's colours, carries the projected shadow and offers
// transparency and brightness to the race.
//
// The held nodes are not its children: they have no parent, so the skier
// places them itself; the node only runs their transform, bound,
// render-state and draw passes. It reports the run-time type of a plain
// spatial object and is not saved.
class SkierNode : public Spatial
{
public:
    SkierNode();
    ~SkierNode() override;

    SkierNode(const SkierNode&) = delete;
    SkierNode& operator=(const SkierNode&) = delete;

    // Fills the held parts from a fresh copy of the game's skier scene
    // (AvatarSettings); nothing without one.
    void BuildModelNodes(bool female);
    // The same from the given scene, which the node takes apart.
    void BuildModelNodes(Node* scene, bool female);
    // Materials and baked textures from the appearance members.
    void ApplyAppearance();
    // 0 invisible to 1 opaque; below 0.01 the skier is not drawn.
    void SetAlpha(float alpha);
    // The light on the skier, 0 to 1 between the brightness limits.
    void SetBrightness(float factor);

    // Replaces every occurrence of find by replace in the names of the
    // object and of all nodes and objects below it; how many names changed.
    static int RenameSubtree(Object* object, const String& find, const String& replace);

    void ComputeWorldTransform(double time) override;
    void ComputeWorldBound() override;
    void GatherRenderStates(GlobalStateStack* stacks, LightStack* lightStack) override;
    void Draw(Renderer* renderer, bool flag) override;

    // Draws each pole that still hangs from the skeleton from its hand: the
    // grip at the hand and the pole at its rest angle to the pelvis. Only
    // the drawn transforms change; the next update of the skeleton starts
    // again from its own pose.
    void HoldPolesInHands(double time);

    Pointer<MaterialState> mpBodyMaterial;
    Pointer<MaterialState> mpGlassMaterial;
    // The glass material as first built: the reference of brightness changes.
    Pointer<MaterialState> mpGlassReference;
    float mGlassAlpha;
    float mBrightness;
    float mBrightnessMin;
    float mBrightnessMax;
    ColorRGBA mShadowColor;
    Pointer<MaterialState> mpShadowMaterial;
    int mSuitStyle;
    int mSkiStyle;
    float mSuitHue;
    float mDetailHue;
    int mEquipAg;
    int mEquipGr;
    int mEquipGl;
    Pointer<Node> mpShadowModel;
    Pointer<Node> mpGhostModel;
    Pointer<Node> mpModel;
    Pointer<Node> mpSounds;
    Pointer<Bone> mpSkeleton;
    Pointer<Node> mpVisibleModel;
    Pointer<Node> mpShadowCaster;
    Pointer<Node> mpShadowMeshes;
    // One empty node per shadow mesh, whose world translation is the
    // shadow's reference point.
    Array<Pointer<Spatial>> mShadowHolders;
    // Left and right: the pole nodes, the hands holding them, and each
    // pole's rotation in the pelvis's frame in the rest pose.
    Pointer<Spatial> mpPoles[2];
    Pointer<Spatial> mpHands[2];
    Pointer<Spatial> mpPelvis;
    Matrix3f mPoleInPelvis[2];
};

// (Re)builds the node's shadow meshes from its shadow caster, cast by the
// light onto the ground: five groups (body, each ski, each pole) under the
// node "shadowmeshes". Nothing without a shadow caster.
void CreatePolyShadow(SkierNode& node, Pointer<Light> light, GroundQuery* ground);

} // namespace Fm3
