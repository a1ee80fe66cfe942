// Mixer::Update for a skeleton of 40 bones playing 3 looping clips at once,
// each clip with a 200-key track per bone, one update per 60 Hz frame;
// against the same blend over plain vectors of keys (linear key search,
// lerp and slerp, weighted sums, normalisation) without engine objects.
#include "engine/scene/animation/Animation.h"
#include "engine/foundation/math/Quaternionf.h"
#include "engine/foundation/math/Vector3f.h"
#include "engine/scene/animation/AnimationTrack.h"
#include "engine/scene/animation/Mixer.h"
#include "engine/scene/animation/MixerController.h"
#include "engine/scene/graph/Node.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{

constexpr int Bones = 40;
constexpr int Clips = 3;
constexpr int Keys = 200;
constexpr double KeyStep = 0.05; // a 10 s clip

Fm3::AnimationKey MakeKey(int clip, int bone, int k)
{
    // Shifts the phase by bone and clip so that the tracks differ: key 3 of bone 2 in clip 1 gets
    // 0.01 * (3 + 14 + 31) = 0.48.
    const float a = 0.01f * static_cast<float>(k + 7 * bone + 31 * clip);
    const float h = 0.5f * std::sin(a);
    // Of unit length, as the squares of 0.6 and 0.8 add up to 1; h is half the turn, which swings
    // between -1 and 1 radian.
    Fm3::Quaternionf q(std::cos(h), std::sin(h) * 0.6f, std::sin(h) * 0.8f, 0.0f);
    return Fm3::AnimationKey{k * KeyStep, q, Fm3::Vector3f(std::cos(a), std::sin(a), 0.1f * bone)};
}

class Track : public Fm3::AnimationTrack
{
public:
    Track(int clip, int bone)
    {
        for (int k = 0; k < Keys; ++k)
            keys.Append(MakeKey(clip, bone, k));
        keyCount = Keys;
    }
};

class Clip : public Fm3::Animation
{
public:
    explicit Clip(int clip)
    {
        // The time of the last key, 199 * 0.05 = 9.95 s; BM_PlainBlend wraps at the same value.
        duration = (Keys - 1) * KeyStep;
        for (int b = 0; b < Bones; ++b)
        {
            tracks.Append(Fm3::Pointer<Fm3::AnimationTrack>(new Track(clip, b)));
            // The controllers in Skeleton carry the same names, bone0 to bone39; keep the two in
            // step.
            trackNames.Append(Fm3::String(("bone" + std::to_string(b)).c_str()));
        }
        trackCount = Bones;
    }
};

class Skeleton : public Fm3::Mixer
{
public:
    Skeleton()
    {
        for (int b = 0; b < Bones; ++b)
        {
            Fm3::Pointer<Fm3::Node> bone(new Fm3::Node);
            Fm3::MixerController* c = new Fm3::MixerController;
            c->SetName(("bone" + std::to_string(b)).c_str());
            bone->AttachController(c);
            // Keeps the node, with its controller attached, beyond the end of this loop pass.
            nodes.push_back(bone);
            controllers.Append(c);
        }
        controllerCount = Bones;
        ResetAccumulators();
        for (int c = 0; c < Clips; ++c)
        {
            AddAnimation(Fm3::Pointer<Fm3::Animation>(new Clip(c)));
            // The values 1 / (c + 1) and 0.5 * c return in BM_PlainBlend as weight and time
            // offset: 1, 1/2, 1/3 and 0, 0.5, 1 s. Change both places together, or the two
            // benchmarks no longer do the same blend.
            PlayAnimation(c, true, 1.0f / (c + 1), 0.0f, 1.0f, 0.5f * c, false);
        }
    }

private:
    std::vector<Fm3::Pointer<Fm3::Node>> nodes;
};

void BM_MixerUpdate(benchmark::State& state)
{
    Fm3::Pointer<Skeleton> skeleton(new Skeleton);
    double time = 0.0;
    for (auto _ : state)
    {
        time += 1.0 / 60.0;
        benchmark::DoNotOptimize(skeleton->Update(time));
    }
    state.SetItemsProcessed(state.iterations() * Bones * Clips);
}
BENCHMARK(BM_MixerUpdate);

// The peer: the same blend over plain data.
struct PlainBone
{
    Fm3::Vector3f translation;
    Fm3::Quaternionf rotation;
};

void BM_PlainBlend(benchmark::State& state)
{
    // Indexed by clip, then bone, then key.
    std::vector<std::vector<std::vector<Fm3::AnimationKey>>> clips(Clips);
    for (int c = 0; c < Clips; ++c)
    {
        clips[c].resize(Bones);
        for (int b = 0; b < Bones; ++b)
            for (int k = 0; k < Keys; ++k)
                clips[c][b].push_back(MakeKey(c, b, k));
    }
    const double duration = (Keys - 1) * KeyStep;
    std::vector<PlainBone> out(Bones);
    double time = 0.0;
    for (auto _ : state)
    {
        time += 1.0 / 60.0;
        for (int b = 0; b < Bones; ++b)
        {
            Fm3::Vector3f p(0, 0, 0);
            Fm3::Quaternionf q(0, 0, 0, 0);
            float weightSum = 0.0f;
            for (int c = 0; c < Clips; ++c)
            {
                const float w = 1.0f / (c + 1);
                const double t = std::fmod(time + 0.5 * c, duration);
                const std::vector<Fm3::AnimationKey>& keys = clips[c][b];
                // Ends with i1 at the first key later than t, or at the last key. Starting from 1
                // keeps i1 - 1 valid. For t = 0.12 it stops at 3 (time 0.15), so k0 is the key at
                // 0.10 and u is 0.4.
                std::size_t i1 = 1;
                while (i1 + 1 < keys.size() && keys[i1].time <= t)
                    ++i1;
                const Fm3::AnimationKey& k0 = keys[i1 - 1];
                const Fm3::AnimationKey& k1 = keys[i1];
                const float u = static_cast<float>((t - k0.time) / (k1.time - k0.time));
                Fm3::Quaternionf r;
                r.Slerp(u, k0.rotation, k1.rotation);
                p += w * (k0.translation + u * (k1.translation - k0.translation));
                // A quaternion and its negative are the same rotation, so one on the opposite side
                // is added negated; otherwise the two would partly cancel. The first clip meets a
                // zero q, whose dot product is 0, and goes in unchanged.
                q = q + (q.Dot(r) < 0.0f ? r * -w : r * w);
                weightSum += w;
            }
            q.Normalize();
            // The translation is divided by the sum of the weights, 1 + 1/2 + 1/3, about 1.83; the
            // rotation needs no division, as Normalize takes out its length.
            out[b] = PlainBone{p / weightSum, q};
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * Bones * Clips);
}
BENCHMARK(BM_PlainBlend);

} // namespace
