#pragma once

// Builders for tracks, clips, shared arrays and skeletons in the animation
// tests. The engine classes are filled only by streams or by their owners,
// so the builders derive from them (keeping the engine class's type).

#include "engine/scene/SceneTestSupport.h"

#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/math/Quaternionf.h"
#include "engine/foundation/math/Vector3f.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/animation/Animation.h"
#include "engine/scene/animation/AnimationTrack.h"
#include "engine/scene/animation/Bone.h"
#include "engine/scene/animation/KeyFrame.h"
#include "engine/scene/animation/KeyframeController.h"
#include "engine/scene/animation/Mixer.h"
#include "engine/scene/animation/MixerController.h"
#include "engine/scene/buffers/FloatArray.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/QuaternionfArray.h"
#include "engine/scene/buffers/Vector3fArray.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace AnimationTesting
{

using namespace Fm3;

inline void InstallAnimationFactories()
{
    SceneTesting::InstallSceneFactories();
    KeyFrame::InitializeFactory();
    AnimationTrack::InitializeFactory();
    Animation::InitializeFactory();
    KeyframeController::InitializeFactory();
    Mixer::InitializeFactory();
    MixerController::InitializeFactory();
    Bone::InitializeFactory();
    Node::InitializeFactory();
    FloatArray::InitializeFactory();
    IntArray::InitializeFactory();
    Vector3fArray::InitializeFactory();
    QuaternionfArray::InitializeFactory();
}

// Where the first record of that type begins in a stream (its type name
// String); npos when there is none. The record is the object's stream size
// long from there.
inline std::size_t FindRecord(const std::string& bytes, const char* typeName)
{
    const auto length = static_cast<std::int32_t>(std::strlen(typeName));
    std::string prefix(4, '\0');
    std::memcpy(prefix.data(), &length, 4);
    return bytes.find(prefix + typeName);
}

// Rotation by angle about the z axis.
inline Quaternionf RotationZ(float angle)
{
    return Quaternionf(std::cos(0.5f * angle), 0.0f, 0.0f, std::sin(0.5f * angle));
}

inline Matrix3f MatrixOf(const Quaternionf& q)
{
    Matrix3f m;
    q.ToRotationMatrix(m);
    return m;
}

template <typename ArrayType, typename T>
ArrayType* MakeArray(std::initializer_list<T> values)
{
    const int n = static_cast<int>(values.size());
    T* block = static_cast<T*>(SystemCalls::Allocate(sizeof(T) * values.size()));
    int i = 0;
    for (const T& v : values)
        block[i++] = v;
    return new ArrayType(n, block, 0); // saved with its owner
}

inline FloatArray* Floats(std::initializer_list<float> values)
{
    return MakeArray<FloatArray>(values);
}
inline Vector3fArray* Vectors(std::initializer_list<Vector3f> values)
{
    return MakeArray<Vector3fArray>(values);
}
inline QuaternionfArray* Quaternions(std::initializer_list<Quaternionf> values)
{
    return MakeArray<QuaternionfArray>(values);
}
inline IntArray* Ints(std::initializer_list<std::int32_t> values)
{
    return MakeArray<IntArray>(values);
}

class TrackBuilder : public AnimationTrack
{
public:
    TrackBuilder& Key(double time, const Vector3f& translation, const Quaternionf& rotation = Quaternionf())
    {
        keys.Append(AnimationKey{time, rotation, translation});
        keyCount = keys.GetQuantity();
        KeysChanged();
        return *this;
    }
};

class ClipBuilder : public Animation
{
public:
    ClipBuilder(const char* clipName, double clipDuration)
    {
        SetName(clipName);
        duration = clipDuration;
    }
    ClipBuilder& Track(const char* boneName, AnimationTrack* track)
    {
        tracks.Append(Pointer<AnimationTrack>(track));
        trackNames.Append(String(boneName));
        trackCount = tracks.GetQuantity();
        return *this;
    }
    ClipBuilder& Label(const char* text)
    {
        label = text;
        return *this;
    }
};

// A clip of one bone moving from `from` at 0 to `to` at `length`.
inline Pointer<Animation> Slide(const char* clipName, const char* boneName, double length,
                                const Vector3f& from, const Vector3f& to)
{
    TrackBuilder* track = new TrackBuilder;
    track->Key(0.0, from).Key(length, to);
    ClipBuilder* clip = new ClipBuilder(clipName, length);
    clip->Track(boneName, track);
    return Pointer<Animation>(clip);
}

class MixerBuilder : public Mixer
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
    // Drops every clip and channel.
    void ClearAnimations()
    {
        animations.RemoveAll();
        animationCount = 0;
        channels.RemoveAll();
        ChannelsChanged();
    }
    // The weight of the clip's first channel; -1 when no channel plays it.
    float WeightOf(int clip) const
    {
        const int c = FindChannel(GetAnimation(clip).Get());
        return c < 0 || clip < 0 ? -1.0f : channels[c].weight;
    }
    int ChannelCount() const { return channels.GetQuantity(); }
    float ChannelWeight(int c) const { return channels[c].weight; }
    // How many channels play the clip.
    int ChannelsOf(int clip) const
    {
        const Animation* animation = GetAnimation(clip).Get();
        int count = 0;
        for (int c = 0; c < channels.GetQuantity(); ++c)
            count += channels[c].animation.Get() == animation ? 1 : 0;
        return count;
    }
};

class BoneBuilder : public Bone
{
public:
    BoneBuilder(const char* boneName, int index, Mixer* skeletonMixer)
    {
        SetName(boneName);
        boneIndex = index;
        mixer = skeletonMixer;
    }
};

// Bones named "b0", "b1", ... each the child of the one before, every one
// with a mixer controller of its own name, all driven by one mixer.
struct Skeleton
{
    explicit Skeleton(int count)
    {
        mixer = new MixerBuilder;
        std::vector<MixerController*> drive;
        Node* parent = nullptr;
        for (int i = 0; i < count; ++i)
        {
            std::string name = "b";
            name += std::to_string(i);
            Pointer<Bone> bone(new BoneBuilder(name.c_str(), i, mixer));
            MixerController* controller = new MixerController;
            controller->SetName(name.c_str());
            bone->AttachController(controller);
            if (parent)
                parent->AttachChild(bone);
            parent = bone;
            bones.push_back(bone);
            drive.push_back(controller);
        }
        mixer->Drive(drive);
    }

    MixerController* Controller(int i) const { return mixer->GetController(i); }

    Pointer<MixerBuilder> mixer;
    std::vector<Pointer<Bone>> bones;
};

} // namespace AnimationTesting
