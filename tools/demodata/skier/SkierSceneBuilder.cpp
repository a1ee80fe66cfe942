#include "tools/demodata/skier/SkierSceneBuilder.h"

#include "engine/effects/skinning/SkinningController.h"
#include "engine/effects/skinning/SkinningData.h"
#include "engine/foundation/math/Maths.h"
#include "engine/foundation/math/Quaternionf.h"
#include "engine/scene/bounds/SphereBV.h"
#include "engine/scene/animation/Animation.h"
#include "engine/scene/animation/AnimationTrack.h"
#include "engine/scene/animation/Bone.h"
#include "engine/scene/animation/KeyframeController.h"
#include "engine/scene/animation/Mixer.h"
#include "engine/scene/animation/MixerController.h"
#include "engine/foundation/core/SystemCalls.h"
#include "engine/scene/buffers/FloatArray.h"
#include "engine/scene/buffers/QuaternionfArray.h"
#include "engine/scene/buffers/Vector2fArray.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/camera/PerspectiveCamera.h"
#include "engine/scene/effect/TextureEffect.h"
#include "engine/scene/texture/FileImageDefinition.h"
#include "engine/scene/texture/Texture.h"
#include "engine/services/sound/Channel3d.h"
#include "engine/services/sound/Sample.h"
#include "engine/services/sound/SoundNode.h"
#include "tools/demodata/media/EditionMedia.h"
#include "tools/demodata/track/GeneratedMeshes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace DemoData
{

namespace
{

using namespace Fm3;

// The engine classes are filled by streams or their owners; these fill them
// in code and keep the engine class's type, so they are saved as such.
class TrackMaker : public AnimationTrack
{
public:
    void Key(double time, const Vector3f& translation, const Quaternionf& rotation)
    {
        keys.Append(AnimationKey{time, rotation, translation});
        keyCount = keys.GetQuantity();
    }
};

class ClipMaker : public Animation
{
public:
    ClipMaker(const char* clipName, double clipDuration)
    {
        SetName(String(clipName));
        duration = clipDuration;
    }
    void Track(const char* boneName, AnimationTrack* track)
    {
        tracks.Append(Pointer<AnimationTrack>(track));
        trackNames.Append(String(boneName));
        trackCount = tracks.GetQuantity();
    }
};

class MixerMaker : public Mixer
{
public:
    void Drive(const std::vector<MixerController*>& bones)
    {
        controllers.RemoveAll();
        for (MixerController* c : bones)
            controllers.Append(c);
        controllerCount = controllers.GetQuantity();
        ResetAccumulators();
    }
};

class BoneMaker : public Bone
{
public:
    BoneMaker(const char* boneName, int index, Mixer* skeletonMixer)
    {
        SetName(String(boneName));
        boneIndex = index;
        mixer = skeletonMixer;
    }
};

using BoneSpec = SkierSceneBuilder::BoneSpec;

const BoneSpec& Spec(const std::string& name)
{
    for (const BoneSpec& spec : SkierSceneBuilder::Bones())
    {
        if (name == spec.name)
            return spec;
    }
    return SkierSceneBuilder::Bones().front();
}

Vector3f RestLocal(const BoneSpec& spec)
{
    return spec.parent[0] == '\0' ? spec.position : spec.position - Spec(spec.parent).position;
}

Quaternionf AboutX(float angle)
{
    return Quaternionf(std::cos(0.5f * angle), std::sin(0.5f * angle), 0.0f, 0.0f);
}

Quaternionf AboutZ(float angle)
{
    return Quaternionf(std::cos(0.5f * angle), 0.0f, 0.0f, std::sin(0.5f * angle));
}

// A clip that holds every bone at rest for its whole duration, but for the
// bones its pose turns.
void AddPoseClip(std::vector<Pointer<Animation>>& mixer, const SkierSceneBuilder::PoseClip& pose)
{
    ClipMaker* clip = new ClipMaker(pose.name.c_str(), pose.duration);
    for (const BoneSpec& spec : SkierSceneBuilder::Bones())
    {
        const Quaternionf q =
            SkierSceneBuilder::PoseRotation(spec.name, pose.bend, pose.lean, pose.twist, pose.carry);
        TrackMaker* track = new TrackMaker;
        track->Key(0.0, RestLocal(spec), q);
        track->Key(pose.duration, RestLocal(spec), q);
        clip->Track(spec.name, track);
    }
    mixer.emplace_back(clip);
}

void MakeClips(std::vector<Pointer<Animation>>& mixer)
{
    for (const SkierSceneBuilder::PoseClip& pose : SkierSceneBuilder::PoseClips())
        AddPoseClip(mixer, pose);
}

// Each vertex's texture coordinates from its place in the frame: u from
// the frame's right side (-x) to its left, v from its top down, so that the
// pictures lie over the part as SkierTextures draws them.
Vector2fArray* Coordinates(const TriMesh& mesh, const Vector3f& low, const Vector3f& high)
{
    const int count = mesh.GetVertexQuantity();
    const Vector3f* points = mesh.GetVertices()->GetData();
    auto* block = static_cast<Vector2f*>(SystemCalls::Allocate(sizeof(Vector2f) * static_cast<std::size_t>(count)));
    const float width = high.x - low.x > 0.0f ? high.x - low.x : 1.0f;
    const float height = high.y - low.y > 0.0f ? high.y - low.y : 1.0f;
    for (int i = 0; i < count; ++i)
        block[i] = Vector2f((points[i].x - low.x) / width, (high.y - points[i].y) / height);
    return new Vector2fArray(count, block, 0);
}

using Skeleton = std::map<std::string, Node*>;

// Skins the mesh to the skeleton: every vertex follows the bone whose rest
// place is nearest to it, wholly, so each part moves with the limbs it
// covers. The offsets undo the bones' rest places (the rest pose turns no
// bone), and the bound is kept in the frame of the first bone, the pelvis.
void Skin(TriMesh& mesh, const Skeleton& skeleton)
{
    const std::vector<BoneSpec>& bones = SkierSceneBuilder::Bones();
    Pointer<SkinningData> data(new SkinningData);
    for (const BoneSpec& spec : bones)
    {
        Matrix4f offset;
        for (int i = 0; i < 4; ++i)
            offset(i, i) = 1.0f;
        offset(0, 3) = -spec.position.x;
        offset(1, 3) = -spec.position.y;
        offset(2, 3) = -spec.position.z;
        data->AppendBone(skeleton.at(spec.name), offset);
    }
    const int count = mesh.GetVertexQuantity();
    const Vector3f* points = mesh.GetVertices()->GetData();
    std::vector<Vector3f> rooted;
    for (int v = 0; v < count; ++v)
    {
        int nearest = 0;
        float best = 0.0f;
        for (std::size_t b = 0; b < bones.size(); ++b)
        {
            const float distance = (points[v] - bones[b].position).SquaredLength();
            if (b == 0 || distance < best)
            {
                best = distance;
                nearest = static_cast<int>(b);
            }
        }
        SkinningInfluenceList list(1, 1);
        list.Append(SkinningInfluence{nearest, 1.0});
        data->AppendInfluences(list);
        rooted.push_back(points[v] - bones.front().position);
    }
    data->SetRootBone(0);
    Pointer<SphereBV> bound(new SphereBV);
    bound->ComputeFromData(rooted.data(), static_cast<int>(rooted.size()));
    data->SetBindBound(bound);
    Pointer<SkinningController> controller(new SkinningController);
    controller->SetData(data);
    mesh.AttachController(controller);
}

Texture* FileTexture(const char* file)
{
    auto* texture = new Texture(new FileImageDefinition(String(file), String()));
    texture->SetName(String(file));
    return texture;
}

struct Box
{
    Vector3f low;
    Vector3f high;
};

// A mesh of the corners and triangles drawn with one texture of the file
// (the dress with three layers: colour blend, detail and shirt), laid over
// the frame's height and width.
Pointer<TriMesh> TexturedMesh(const char* name, const std::vector<Vector3f>& corners,
                              const std::vector<std::int32_t>& triples, const Vector3f& frameLow,
                              const Vector3f& frameHigh, const char* textureFile)
{
    Pointer<TriMesh> mesh = MakeMesh(name, corners, triples);
    // Lit by the skier's light: without normals of its own a part would
    // take whatever normal the renderer has at hand (none at all under
    // Direct3D, which leaves it in its ambient colour). Usage 0: saved
    // with the mesh.
    mesh->GenerateNormals(false);
    const Vector3fArray* smoothed = mesh->GetNormals();
    auto* normals = static_cast<Vector3f*>(
        SystemCalls::Allocate(sizeof(Vector3f) * static_cast<std::size_t>(smoothed->GetQuantity())));
    for (int i = 0; i < smoothed->GetQuantity(); ++i)
        normals[i] = smoothed->GetData()[i];
    mesh->SetNormals(new Vector3fArray(smoothed->GetQuantity(), normals, 0));
    Pointer<TextureEffect> effect(
        new TextureEffect(FileTexture(textureFile), Coordinates(*mesh, frameLow, frameHigh)));
    if (std::string(name).find("dressShape") != std::string::npos)
    {
        for (const char* layer : {"textures/skier/dress_detail0_color.jpg", "textures/skier/shirt_demo_color.jpg"})
        {
            effect->AppendTexture(FileTexture(layer));
            effect->AppendTextureCoordinates(Coordinates(*mesh, frameLow, frameHigh));
        }
    }
    mesh->AttachEffect(effect);
    mesh->SetActiveEffect(effect);
    return mesh;
}

// Adds the box's corners, each moved by the function, and its triangles.
template <typename Move>
void AppendBox(const Box& box, Move move, std::vector<Vector3f>& corners, std::vector<std::int32_t>& triples)
{
    Pointer<TriMesh> one = MakeBox("box", box.low, box.high);
    const auto first = static_cast<std::int32_t>(corners.size());
    for (int v = 0; v < one->GetVertexQuantity(); ++v)
        corners.push_back(move(one->GetVertices()->GetData()[v]));
    for (int i = 0; i < one->GetIndices()->GetQuantity(); ++i)
        triples.push_back(first + one->GetIndices()->GetData()[i]);
}

// A mesh of boxes, textured over the frame.
Pointer<TriMesh> TexturedBoxes(const char* name, const std::vector<Box>& boxes, const Vector3f& frameLow,
                               const Vector3f& frameHigh, const char* textureFile)
{
    std::vector<Vector3f> corners;
    std::vector<std::int32_t> triples;
    for (const Box& box : boxes)
        AppendBox(
            box, [](const Vector3f& p) { return p; }, corners, triples);
    return TexturedMesh(name, corners, triples, frameLow, frameHigh, textureFile);
}

Pointer<TriMesh> TexturedBox(const char* name, const Vector3f& low, const Vector3f& high, const char* textureFile)
{
    return TexturedBoxes(name, {Box{low, high}}, low, high, textureFile);
}

// A line from one point to another.
struct Beam
{
    Vector3f from;
    Vector3f to;
};

// Thin boxes of that half-width, each from one point of its beam to the
// other (poles), textured over the box around them.
Pointer<TriMesh> TexturedBeams(const char* name, const std::vector<Beam>& beams, float halfWidth,
                               const char* textureFile)
{
    std::vector<Vector3f> corners;
    std::vector<std::int32_t> triples;
    for (const Beam& beam : beams)
    {
        Vector3f along = beam.to - beam.from;
        const float length = along.Normalize();
        Vector3f side = along.Cross(Vector3f::UNIT_X);
        if (side.Length() < 0.1f)
            side = along.Cross(Vector3f::UNIT_Y);
        side.Normalize();
        const Vector3f third = along.Cross(side);
        const auto place = [&](const Vector3f& p)
        { return beam.from + p.x * side + p.y * third + p.z * along; };
        AppendBox(Box{Vector3f(-halfWidth, -halfWidth, 0.0f), Vector3f(halfWidth, halfWidth, length)}, place,
                  corners, triples);
    }
    Vector3f low = corners.front();
    Vector3f high = corners.front();
    for (const Vector3f& p : corners)
    {
        low = Vector3f(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
        high = Vector3f(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
    }
    return TexturedMesh(name, corners, triples, low, high, textureFile);
}

// A node holding one textured box.
Pointer<Node> Equipment(const char* name, const char* meshName, const Vector3f& offset, float tilt,
                        const Vector3f& low, const Vector3f& high, const char* textureFile)
{
    Pointer<Node> node(new Node(1, 1));
    node->SetName(String(name));
    node->local.SetTranslate(offset);
    node->local.SetRotate(Matrix3f(Vector3f::UNIT_X, tilt));
    node->AttachChild(TexturedBox(meshName, low, high, textureFile));
    return node;
}

struct PartSpec
{
    const char* shape;
    std::vector<Box> boxes;
    const char* texture;
};

// Both sides of a box, the right one mirrored to -x.
std::vector<Box> Pair(const Vector3f& low, const Vector3f& high)
{
    return {Box{Vector3f(-high.x, low.y, low.z), Vector3f(-low.x, high.y, high.z)}, Box{low, high}};
}

std::vector<Box> Joined(std::vector<Box> a, const std::vector<Box>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The parts of a body model, by their plain names: the suit covers the
// torso, arms and legs, a glove on each hand where the poles hang. The two
// bodies differ in their outline as a chase camera sees it from behind:
// the man broad and square at the shoulders over narrow hips, with thick
// arms and legs; the woman narrow at the shoulders over a slim waist and
// wide hips, with slimmer limbs and a long plait down her back.
const std::vector<PartSpec>& BodyParts(bool female)
{
    const auto parts = [](bool woman) {
        const float shoulders = woman ? 0.14f : 0.24f;
        const float waist = woman ? 0.11f : 0.2f;
        const float hips = woman ? 0.2f : 0.16f;
        const float depth = woman ? 0.1f : 0.14f;
        const float limb = woman ? 0.05f : 0.08f;
        std::vector<Box> suit = {Box{Vector3f(-shoulders, 1.3f, -depth), Vector3f(shoulders, 1.5f, depth)},
                                 Box{Vector3f(-waist, 1.1f, -depth), Vector3f(waist, 1.3f, depth)},
                                 Box{Vector3f(-hips, 0.85f, -depth - 0.01f), Vector3f(hips, 1.1f, depth + 0.01f)}};
        suit = Joined(suit, Pair(Vector3f(0.02f, 0.1f, -limb), Vector3f(hips - 0.01f, 0.9f, limb)));
        suit = Joined(suit, Pair(Vector3f(shoulders - 0.02f, 1.12f, -limb + 0.01f),
                                 Vector3f(shoulders + limb + 0.01f, 1.48f, limb - 0.01f)));
        // The forearms reach forward to the hands from below the shoulders.
        suit = Joined(suit, Pair(Vector3f(std::min(0.22f, shoulders + 0.02f), 0.96f, 0.0f),
                                 Vector3f(0.31f, 1.14f, 0.24f)));
        return std::vector<PartSpec>{
            {"dressShape", suit, "textures/skier/dress_colorblend0.jpg"},
            {"faceShape", {Box{Vector3f(-0.08f, 1.5f, 0.0f), Vector3f(0.08f, 1.65f, 0.1f)}}, "textures/skier/face.dds"},
            {"glovesShape", Pair(Vector3f(0.25f, 0.9f, 0.2f), Vector3f(0.35f, 1.0f, 0.3f)), "textures/skier/gloves.dds"},
            {"helmetShape",
             woman ? std::vector<Box>{Box{Vector3f(-0.12f, 1.6f, -0.12f), Vector3f(0.12f, 1.8f, 0.12f)},
                                      Box{Vector3f(-0.06f, 1.22f, -0.19f), Vector3f(0.06f, 1.66f, -0.1f)}}
                   : std::vector<Box>{Box{Vector3f(-0.12f, 1.6f, -0.12f), Vector3f(0.12f, 1.8f, 0.12f)}},
             "textures/skier/helmet.dds"},
            {"glassframeShape", {Box{Vector3f(-0.1f, 1.6f, 0.1f), Vector3f(0.1f, 1.65f, 0.12f)}},
             "textures/skier/glassframe.dds"},
            {"glassShape", {Box{Vector3f(-0.09f, 1.6f, 0.12f), Vector3f(0.09f, 1.64f, 0.13f)}}, "textures/skier/glass.dds"},
        };
    };
    static const std::vector<PartSpec> man = parts(false);
    static const std::vector<PartSpec> woman = parts(true);
    return female ? woman : man;
}

// The box around all the boxes.
void Bounds(const std::vector<Box>& boxes, Vector3f& low, Vector3f& high)
{
    low = boxes.front().low;
    high = boxes.front().high;
    for (const Box& box : boxes)
    {
        low = Vector3f(std::min(low.x, box.low.x), std::min(low.y, box.low.y), std::min(low.z, box.low.z));
        high = Vector3f(std::max(high.x, box.high.x), std::max(high.y, box.high.y), std::max(high.z, box.high.z));
    }
}

// A model node: name and, per part, prefix + shape + suffix, each part
// skinned to the skeleton.
Pointer<Node> Model(const char* name, const char* prefix, const char* suffix, int partCount,
                    const Skeleton& skeleton, bool female = false)
{
    Pointer<Node> node(new Node(1, 1));
    node->SetName(String(name));
    for (int i = 0; i < partCount; ++i)
    {
        const PartSpec& part = BodyParts(female)[static_cast<std::size_t>(i)];
        const std::string shape = std::string(prefix) + part.shape + suffix;
        Vector3f low;
        Vector3f high;
        Bounds(part.boxes, low, high);
        Pointer<TriMesh> mesh = TexturedBoxes(shape.c_str(), part.boxes, low, high, part.texture);
        Skin(*mesh, skeleton);
        node->AttachChild(mesh);
    }
    return node;
}

// Turns its node about the vertical axis, once round in the period, for
// as long as the time runs.
class TurnMaker : public KeyframeController
{
public:
    explicit TurnMaker(float period)
    {
        constexpr int Keys = 5;
        auto* times = static_cast<float*>(SystemCalls::Allocate(sizeof(float) * Keys));
        auto* turns = static_cast<Quaternionf*>(SystemCalls::Allocate(sizeof(Quaternionf) * Keys));
        for (int k = 0; k < Keys; ++k)
        {
            const float angle = 6.2831853f * static_cast<float>(k) / (Keys - 1);
            times[k] = period * static_cast<float>(k) / (Keys - 1);
            turns[k] = Quaternionf(std::cos(0.5f * angle), 0.0f, std::sin(0.5f * angle), 0.0f);
        }
        rotationTimes = new FloatArray(Keys, times, 0);
        rotationData = new QuaternionfArray(Keys, turns, 0);
        SetRepeatType(RepeatWrap);
        SetMinTime(0.0);
        SetMaxTime(period);
    }
};

// A camera in front of the avatar (which faces +z), looking back at it.
Pointer<PerspectiveCamera> MenuCamera(const char* name, const Vector3f& location)
{
    Pointer<PerspectiveCamera> camera(new PerspectiveCamera);
    camera->SetName(String(name));
    camera->SetFrustum(-0.4f, 0.4f, -0.3f, 0.3f, 1.0f, 100.0f);
    camera->SetLocation(location);
    camera->SetAxes(Vector3f(-1.0f, 0.0f, 0.0f), Vector3f::UNIT_Y, Vector3f(0.0f, 0.0f, -1.0f));
    return camera;
}

// A sound node placed at the skier, playing the sample's file.
Pointer<SoundNode> SkierSound(const char* name, const std::string& file, bool loop)
{
    Pointer<Channel3d> channel(new Channel3d(new Sample(String(file.c_str()))));
    channel->loop = loop;
    Pointer<SoundNode> node(new SoundNode(channel));
    node->SetName(String(name));
    return node;
}

Pointer<Node> Named(const char* name)
{
    Pointer<Node> node(new Node(1, 1));
    node->SetName(String(name));
    return node;
}

} // namespace

const std::vector<SkierSceneBuilder::BoneSpec>& SkierSceneBuilder::Bones()
{
    static const std::vector<BoneSpec> bones = {
        {"bkn_c", "", Vector3f(0.0f, 0.95f, 0.0f)},
        {"hft_r", "bkn_c", Vector3f(-0.1f, 0.9f, 0.0f)},
        {"kni_r", "hft_r", Vector3f(-0.1f, 0.5f, 0.05f)},
        {"frs_r", "kni_r", Vector3f(-0.1f, 0.1f, 0.0f)},
        {"hft_l", "bkn_c", Vector3f(0.1f, 0.9f, 0.0f)},
        {"kni_l", "hft_l", Vector3f(0.1f, 0.5f, 0.05f)},
        {"frs_l", "kni_l", Vector3f(0.1f, 0.1f, 0.0f)},
        {"rkn_c", "bkn_c", Vector3f(0.0f, 1.05f, 0.0f)},
        {"brs_c", "rkn_c", Vector3f(0.0f, 1.25f, 0.02f)},
        {"slt_c", "brs_c", Vector3f(0.0f, 1.45f, 0.0f)},
        {"hls_1_c", "slt_c", Vector3f(0.0f, 1.52f, 0.0f)},
        {"slt_2_r", "slt_c", Vector3f(-0.18f, 1.42f, 0.0f)},
        {"elb_2_r", "slt_2_r", Vector3f(-0.25f, 1.15f, 0.05f)},
        {"hnd_r", "elb_2_r", Vector3f(-0.3f, 0.95f, 0.25f)},
        {"ctrl_stk_r", "hnd_r", Vector3f(-0.3f, 0.95f, 0.3f)},
        {"slt_2_l", "slt_c", Vector3f(0.18f, 1.42f, 0.0f)},
        {"elb_2_l", "slt_2_l", Vector3f(0.25f, 1.15f, 0.05f)},
        {"hnd_l", "elb_2_l", Vector3f(0.3f, 0.95f, 0.25f)},
        {"ctrl_stk_l", "hnd_l", Vector3f(0.3f, 0.95f, 0.3f)},
        {"kfr_c", "hls_1_c", Vector3f(0.0f, 1.6f, 0.0f)},
    };
    return bones;
}

std::vector<SkierSceneBuilder::PoseClip> SkierSceneBuilder::PoseClips()
{
    std::vector<PoseClip> poses;
    char name[32];
    for (unsigned l = 1; l <= 3; ++l)
        for (unsigned h = 1; h <= 3; ++h)
            for (unsigned s = 1; s <= 2; ++s)
                for (unsigned k = 1; k <= 2; ++k)
                {
                    std::snprintf(name, sizeof name, "h%ul%us%uk%u", h, l, s, k);
                    poses.push_back({name, 1.0, 0.2f * static_cast<float>(h),
                                     0.1f * (static_cast<float>(l) - 2.0f),
                                     0.05f * static_cast<float>(s + k)});
                }
    for (unsigned j = 1; j <= 3; ++j)
        for (unsigned l = 1; l <= 3; ++l)
        {
            std::snprintf(name, sizeof name, "j%ul%u", j, l);
            poses.push_back(
                {name, 1.0, 0.3f * static_cast<float>(j), 0.1f * (static_cast<float>(l) - 2.0f), 0.0f});
        }
    for (unsigned i = 1; i <= 6; ++i)
    {
        std::snprintf(name, sizeof name, "ziel_c_0%u", i);
        poses.push_back({name, 2.0, 0.1f, 0.0f, 0.2f});
    }
    for (unsigned i = 1; i <= 3; ++i)
    {
        std::snprintf(name, sizeof name, "start_c_0%u", i);
        // The push-off clip is played from 8 s on for 3.2 s.
        poses.push_back({name, i == 3 ? 12.0 : 2.0, 0.4f, 0.0f, 0.0f});
    }
    // The menu skier stands upright, his right hand turned so that the ski
    // it holds stands on the snow beside him.
    poses.push_back({"menu", 1.0, 0.0f, 0.0f, 0.0f, -Math::HALF_PI});
    poses.push_back({"SkierMissFlagAnimSource", 1.0, 0.1f, 0.2f, 0.0f});
    poses.push_back({"SkierLookBackAnimSource", 1.0, 0.0f, 0.0f, 0.3f});
    return poses;
}

Quaternionf SkierSceneBuilder::PoseRotation(const std::string& bone, float bend, float lean, float twist,
                                             float carry)
{
    if (bone == "hnd_r")
        return AboutX(carry);
    if (bone == "kni_r" || bone == "kni_l")
        return AboutX(-bend);
    if (bone == "hft_r" || bone == "hft_l")
        return AboutX(0.5f * bend);
    if (bone == "rkn_c")
        return AboutZ(lean);
    if (bone == "brs_c")
        return AboutX(twist);
    return Quaternionf();
}

AvatarSettings::SkierAnimations SkierSceneBuilder::Animations()
{
    AvatarSettings::SkierAnimations animations;
    animations.poseGridFirst = 0;
    animations.jumpGridFirst = 36;
    animations.finishFirst = 45;
    animations.startFirst = 51;
    animations.missFlagAnimation = 55;
    animations.lookBackAnimation = 56;
    return animations;
}

std::vector<Pointer<Animation>> SkierSceneBuilder::BuildClips()
{
    std::vector<Pointer<Animation>> clips;
    MakeClips(clips);
    return clips;
}

std::vector<std::string> SkierSceneBuilder::ClipNames()
{
    std::vector<std::string> names;
    for (const Pointer<Animation>& clip : BuildClips())
        names.emplace_back(clip->GetName().GetText());
    return names;
}

bool SkierSceneBuilder::AddClips(Node& scene, const std::vector<Pointer<Animation>>& clips)
{
    Object* found = scene.FindObjectNamed(String("bkn_c"));
    if (!found || !found->IsKindOf(Bone::ClassType()))
        return false;
    Pointer<Mixer> mixer = static_cast<Bone*>(found)->GetMixer();
    if (!mixer)
        return false;
    for (const Pointer<Animation>& clip : clips)
        mixer->AddAnimation(clip);
    return true;
}

Pointer<Node> SkierSceneBuilder::Build()
{
    Pointer<Node> scene(new Node(8, 1));
    scene->SetName(String("skier"));

    Pointer<MixerMaker> mixer(new MixerMaker);
    mixer->SetName(String("skiermixer"));
    std::vector<MixerController*> drive;
    std::map<std::string, Node*> nodes;
    int index = 0;
    for (const BoneSpec& spec : Bones())
    {
        Pointer<Bone> bone(new BoneMaker(spec.name, index++, mixer));
        const Vector3f local = RestLocal(spec);
        bone->local.SetTranslate(local);
        bone->local.SetRotate(Matrix3f::IDENTITY);
        MixerController* controller = new MixerController;
        controller->SetName(String(spec.name));
        controller->SetTranslation(local);
        controller->SetRotation(Matrix3f::IDENTITY);
        bone->AttachController(controller);
        if (spec.parent[0] == '\0')
            scene->AttachChild(bone);
        else
            nodes.at(spec.parent)->AttachChild(bone);
        nodes[spec.name] = bone.Get();
        drive.push_back(controller);
    }
    mixer->Drive(drive);

    // The models of both genders (the glasses and face included), the
    // shadow and ghost models, which the male model's names mark.
    // Their parts are skinned: they follow the skeleton wherever the race
    // or the menu puts it.
    scene->AttachChild(Model("skier_male", "male_", "", 6, nodes));
    scene->AttachChild(Model("skier_female", "female_", "", 6, nodes, true));
    Pointer<Node> shadow = Model("skier_shadow", "male_", "_shadow", 4, nodes);
    Pointer<TriMesh> shadowShoes =
        MakeBox("male_shoesShape_shadow", Vector3f(-0.15f, 0.0f, -0.1f), Vector3f(0.15f, 0.12f, 0.2f));
    Skin(*shadowShoes, nodes);
    shadow->AttachChild(shadowShoes);
    scene->AttachChild(shadow);
    scene->AttachChild(Model("skier_ghost", "male_", "_ghost", 1, nodes));

    // What both genders share: the shoes and the sound nodes.
    Pointer<Node> both = Named("skier_both");
    Pointer<Node> shoes = Named("shoes");
    Pointer<TriMesh> shoesShape = TexturedBox("shoesShape", Vector3f(-0.15f, 0.0f, -0.1f),
                                              Vector3f(0.15f, 0.12f, 0.2f), "textures/skier/shoes.dds");
    Skin(*shoesShape, nodes);
    shoes->AttachChild(shoesShape);
    both->AttachChild(shoes);
    // The skier's sounds: wind, landing and knocks on the body, the three
    // grounds at the skis; wind and grounds loop.
    const std::vector<std::string> samples = EditionMedia::SkierSamples();
    Pointer<Node> sounds = Named("sounds");
    Pointer<Node> skiSounds = Named("sounds_ski");
    for (std::size_t i = 0; i < samples.size(); ++i)
    {
        // "skier/wind.wav" plays in "windNode".
        const std::size_t slash = samples[i].find('/') + 1;
        const std::string stem = samples[i].substr(slash, samples[i].find('.') - slash);
        const bool ground = stem.rfind("ground", 0) == 0;
        (ground ? skiSounds : sounds)->AttachChild(SkierSound((stem + "Node").c_str(), "sounds/" + samples[i],
                                                              ground || stem == "wind"));
    }
    both->AttachChild(sounds);
    both->AttachChild(skiSounds);
    scene->AttachChild(both);

    // One ski, 2 m long, and one pole, 1.2 m long, running along -z of its
    // node; the skier copies each for the other side. The pole's node turns
    // it about x so that it runs from the hand down and back (a turn the
    // other way would raise it above the head).
    Pointer<Node> game = Named("skier_game");
    game->AttachChild(Equipment("game_ski", "skiShape", Vector3f(0.0f, -0.05f, 0.1f), 0.0f,
                                Vector3f(-0.05f, -0.02f, -1.0f), Vector3f(0.05f, 0.0f, 1.0f),
                                "textures/skier/equip.dds"));
    game->AttachChild(Equipment("game_pole", "poleShape", Vector3f::ZERO, -0.95f, Vector3f(-0.01f, -0.01f, -1.2f),
                                Vector3f(0.01f, 0.01f, 0.0f), "textures/skier/equip.dds"));
    scene->AttachChild(game);

    // The menus' equipment: the ski display and the pole, and the menu
    // cameras; the collision box is never drawn.
    Pointer<Node> menu = Named("skier_menu");
    // The ski display turns round once in eight seconds.
    Pointer<Node> menuSki = Named("menu_ski");
    menuSki->AttachController(new TurnMaker(8.0f));
    menuSki->AttachChild(TexturedBox("menu_skiShape", Vector3f(-0.05f, -0.02f, -1.0f), Vector3f(0.05f, 0.0f, 1.0f),
                                     "textures/skier/equip0_color.jpg"));
    menu->AttachChild(menuSki);
    // The menu's poles, held together in the hand they are given to, hang
    // down to the snow beside the boots, their tips a little forward and out.
    menu->AttachChild(TexturedBeams("menu_poleShape",
                                    {Beam{Vector3f::ZERO, Vector3f(0.12f, -0.93f, 0.25f)},
                                     Beam{Vector3f(0.0f, 0.0f, -0.02f), Vector3f(0.2f, -0.95f, 0.1f)}},
                                    0.01f, "textures/skier/equip0_color.jpg"));
    scene->AttachChild(menu);
    // The menu avatar's view of the whole skier, and the start menus' view
    // of the ski display: the ski lying at the origin along z, seen from the
    // side and above.
    Pointer<Node> cameras = Named("cameras");
    cameras->AttachChild(MenuCamera("cam_guiShape1", Vector3f(0.0f, 1.0f, 4.0f)));
    Pointer<PerspectiveCamera> skiView = MenuCamera("cam_guiShape2", Vector3f(2.8f, 1.4f, 0.0f));
    const float side = 2.0f / std::sqrt(5.0f);
    const float drop = 1.0f / std::sqrt(5.0f);
    skiView->SetAxes(Vector3f(0.0f, 0.0f, 1.0f), Vector3f(-drop, side, 0.0f), Vector3f(-side, -drop, 0.0f));
    cameras->AttachChild(skiView);
    scene->AttachChild(cameras);
    scene->AttachChild(MakeBox("skier_collisionbox_mesh", Vector3f(-0.3f, 0.0f, -0.3f), Vector3f(0.3f, 1.9f, 0.3f)));
    scene->UpdateTransformsAndBounds(0.0, true);
    return scene;
}

} // namespace DemoData
