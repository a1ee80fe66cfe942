#pragma once

#include "engine/foundation/object/Pointer.h"
#include "engine/scene/animation/Animation.h"
#include "engine/scene/graph/Node.h"
#include "game/physics/avatar/AvatarSettings.h"

#include <string>
#include <vector>

namespace DemoData
{

// The skier scene made in code: the skeleton "bkn_c" (the rig's bones at
// rough rest positions of a skier standing on his skis, facing +z, each
// bone with a mixer controller of its name, the root running the mixer);
// the models "skier_male" and "skier_female" (parts "male_dressShape",
// "female_faceShape" ... with a texture each), "skier_shadow" (parts named
// "male_..._shadow") and "skier_ghost"; "skier_both" with the shoes and the
// sound nodes "sounds" and "sounds_ski"; "skier_game" with one ski
// "game_ski" and one pole "game_pole", which the skier copies for the other
// side and hangs under the feet and hands; "skier_menu" with the ski display
// "menu_ski" ("menu_skiShape") and "menu_poleShape", the menu "cameras" and
// the collision box "skier_collisionbox_mesh". The head carries "kfr_c".
// The skeleton's mixer starts without clips: the skier's 57 clips are kept
// apart, in their fixed order, and added to each copy's mixer (AddClips),
// as the game loads its clips into the skeleton it copies.
class SkierSceneBuilder
{
public:
    static Fm3::Pointer<Fm3::Node> Build();
    // The 57 clips, each a tiny generated pose.
    static std::vector<Fm3::Pointer<Fm3::Animation>> BuildClips();
    // Their names, in the same order.
    static std::vector<std::string> ClipNames();
    // Adds the clips in order to the mixer of the scene's skeleton "bkn_c";
    // false when the scene has no such bone with a mixer.
    static bool AddClips(Fm3::Node& scene, const std::vector<Fm3::Pointer<Fm3::Animation>>& clips);

    // Where each group of clips begins in the mixer of the built scene.
    static AvatarSettings::SkierAnimations Animations();

    static constexpr int ClipCount = 57;
};

} // namespace DemoData
