#pragma once

#include "engine/foundation/object/Pointer.h"
#include "engine/scene/graph/Node.h"
#include "game/physics/avatar/AvatarSettings.h"

namespace DemoData
{

// The skier scene made in code: the skeleton "bkn_c" (the rig's bones at
// rough rest positions of a skier standing on his skis, facing +z, each
// bone with a mixer controller of its name, the root running the mixer),
// the skis "ski1" (right foot) and "ski2" (left foot), the poles "pole2"
// (right hand) and "pole1" (left hand) with their meshes "game_poleShape"
// and "game_pole1Shape", the models "skier_male" and "skier_female", and
// the skier's 57 clips in the mixer in their fixed order, each a tiny
// generated pose.
class SkierSceneBuilder
{
public:
    static Fm3::Pointer<Fm3::Node> Build();

    // Where each group of clips begins in the mixer of the built scene.
    static AvatarSettings::SkierAnimations Animations();

    static constexpr int ClipCount = 57;
};

} // namespace DemoData
