#pragma once

#include "engine/foundation/math/Quaternionf.h"
#include "engine/foundation/math/Vector3f.h"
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
// sound nodes "sounds" ("windNode", "jumpNode", "collision0Node",
// "collision1Node") and "sounds_ski" ("ground0Node" .. "ground2Node"), each
// playing the edition's skier sample of its name; "skier_game" with one ski
// "game_ski" and one pole "game_pole", which the skier copies for the other
// side and hangs under the feet and hands; "skier_menu" with the ski display
// "menu_ski" ("menu_skiShape") and "menu_poleShape" (both poles in one
// hand), the menu "cameras" ("cam_guiShape1" and "cam_guiShape2") and the
// collision box "skier_collisionbox_mesh". The head carries "kfr_c".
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

    // A bone of the skeleton: its name, its parent's name (empty for the
    // root "bkn_c") and its position in the model at rest.
    struct BoneSpec
    {
        const char* name;
        const char* parent;
        Fm3::Vector3f position;
    };
    // The skeleton's bones, parents before children; the right side lies at
    // -x.
    static const std::vector<BoneSpec>& Bones();

    // One of the clips: its name, its duration and the pose it holds from
    // start to end (knees and hips bent by bend, the back leaning by lean,
    // the chest turned by twist, the right hand turned by carry).
    struct PoseClip
    {
        std::string name;
        double duration;
        float bend;
        float lean;
        float twist;
        float carry = 0.0f;
    };
    // The 57 clips' poses in mixer order: the pose grid "h%ul%us%uk%u" (l
    // outermost, then h, s, k), the jump grid "j%ul%u", the finish gestures
    // "ziel_c_0%u", the start sequence "start_c_0%u", "menu" and the two
    // overlays.
    static std::vector<PoseClip> PoseClips();
    // A bone's rotation in such a pose: the knees bent by -bend and the hips
    // by half of it about x, the back ("rkn_c") by lean about z, the chest
    // ("brs_c") by twist about x, the right hand ("hnd_r") by carry about x
    // (the menu's hand holding the ski upright); the identity for the other
    // bones.
    static Fm3::Quaternionf PoseRotation(const std::string& bone, float bend, float lean, float twist,
                                         float carry = 0.0f);

    // Where each group of clips begins in the mixer of the built scene.
    static AvatarSettings::SkierAnimations Animations();

    static constexpr int ClipCount = 57;
};

} // namespace DemoData
