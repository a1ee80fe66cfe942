// SkinningController::Update on the processor for a 10,000-vertex mesh with
// normals, four influences per vertex over 60 bones: the plain path against
// the SSE path as its peer. The plain path must stay under 1 ms per update.
#include "engine/effects/skinning/SkinningController.h"
#include "engine/effects/skinning/SkinningData.h"
#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/math/Matrix3f.h"
#include "engine/foundation/math/Vector3f.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/geometry/TriMesh.h"
#include "engine/scene/graph/Node.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{

// Times how long a skinning controller takes to recompute one mesh, on the plain path and on the
// SSE path. SkinnedMesh makes the bones, influences, mesh and controller in its constructor,
// before the timed loop starts. Both benchmarks go through Run and differ only in the flag that
// picks the path. The bones keep their pose throughout, so the updates differ only in the time
// they are given.
constexpr int Vertices = 10000;
constexpr int Bones = 60;

// The block is handed over to the returned array and is not freed here. Positions and normals
// trace the same curve, the normals at half the size.
Fm3::Vector3fArray* MakeVectors(float scale)
{
    auto* block = static_cast<Fm3::Vector3f*>(Fm3::SystemCalls::Allocate(sizeof(Fm3::Vector3f) * Vertices));
    for (int i = 0; i < Vertices; ++i)
    {
        const float a = 0.001f * static_cast<float>(i);
        block[i] = Fm3::Vector3f(scale * std::cos(a), scale * std::sin(3.0f * a), scale * 0.01f * a);
    }
    return new Fm3::Vector3fArray(Vertices, block, 0);
}

struct SkinnedMesh
{
    explicit SkinnedMesh(bool sse)
    {
        data = new Fm3::SkinningData;
        for (int b = 0; b < Bones; ++b)
        {
            Fm3::Pointer<Fm3::Node> bone(new Fm3::Node);
            Fm3::Vector3f axis(0.3f, 1.0f, 0.2f);
            // A rotation about an axis needs that axis at unit length. The angle grows by 0.05
            // radians a bone, so bone 59 turns by 2.95.
            axis.Normalize();
            bone->world.SetRotate(Fm3::Matrix3f(axis, 0.05f * static_cast<float>(b)));
            bone->world.SetTranslate(Fm3::Vector3f(0.1f * b, 0.0f, -0.05f * b));
            Fm3::Matrix4f offset;
            for (int i = 0; i < 4; ++i)
                offset(i, i) = 1.0f;
            offset(1, 3) = -0.02f * static_cast<float>(b);
            data->AppendBone(bone, offset);
            bones.push_back(bone);
        }
        for (int i = 0; i < Vertices; ++i)
        {
            Fm3::SkinningInfluenceList list(4, 1);
            // Steps of 13 keep a vertex's four bones distinct, and the weights 0.4, 0.3, 0.2 and
            // 0.1 add up to one. Vertex 350 gets bones 50, 3, 16 and 29.
            for (int k = 0; k < 4; ++k)
                list.Append(Fm3::SkinningInfluence{(i / 7 + 13 * k) % Bones, 0.1 * (4 - k)});
            data->AppendInfluences(list);
        }
        // One triangle is enough, as nothing here draws the mesh.
        auto* indices = static_cast<int*>(Fm3::SystemCalls::Allocate(sizeof(int) * 3));
        indices[0] = 0;
        indices[1] = 1;
        indices[2] = 2;
        mesh = new Fm3::TriMesh(MakeVectors(2.0f), new Fm3::IntArray(3, indices, 0), false, false);
        mesh->SetNormals(MakeVectors(1.0f));
        controller = new Fm3::SkinningController;
        controller->SetData(data);
        controller->SetUseSse(sse);
        mesh->AttachController(controller);
    }

    Fm3::Pointer<Fm3::SkinningData> data;
    std::vector<Fm3::Pointer<Fm3::Node>> bones;
    Fm3::Pointer<Fm3::TriMesh> mesh;
    Fm3::Pointer<Fm3::SkinningController> controller;
};

void Run(benchmark::State& state, bool sse)
{
    SkinnedMesh skinned(sse);
    double time = 0.0;
    for (auto _ : state)
    {
        time += 1.0 / 60.0;
        benchmark::DoNotOptimize(skinned.controller->Update(time));
        benchmark::DoNotOptimize(skinned.mesh->GetVertices()->GetData());
    }
    // Items are vertices, so the reported rate is vertices skinned a second.
    state.SetItemsProcessed(state.iterations() * Vertices);
}

void BM_SkinningPlain(benchmark::State& state)
{
    Run(state, false);
}

// The peer: the same update on the SSE path.
void BM_SkinningSse(benchmark::State& state)
{
    Run(state, true);
}

BENCHMARK(BM_SkinningPlain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SkinningSse)->Unit(benchmark::kMicrosecond);

} // namespace
