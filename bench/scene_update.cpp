// The world update of a generated hierarchy of 11111 spatial objects (a
// ten-way tree four levels deep, 10000 leaves), one update per frame with
// the root moved, against the same work done by a plain tree of structs
// (product of transformations down, sphere merge up, no virtual calls,
// controllers or statistics).
#include "engine/foundation/geometry/BoundingFits.h"
#include "engine/foundation/geometry/Sphere.h"
#include "engine/scene/bounds/BoundingVolume.h"
#include "engine/scene/graph/Node.h"
#include "engine/scene/graph/Transformation.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{

// Both benchmarks update trees of the same shape whose child offsets come from one function, so
// they work on the same positions. Each timed pass shifts the root first, which moves the world
// translations beneath it. The library tree is updated through its root node, the plain one by a
// recursion that carries transformations down and spheres back up.
constexpr int Branching = 10;
constexpr int Levels = 4;

// A leaf whose world bound is a unit sphere about its world translation.
class Leaf : public Fm3::Spatial
{
public:
    void ComputeWorldBound() override
    {
        worldBound->SetCenter(world.GetTranslate());
        worldBound->SetRadius(1.0f);
    }
    void GatherRenderStates(Fm3::GlobalStateStack*, Fm3::LightStack*) override {}
    void Draw(Fm3::Renderer*, bool) override {}
};

// Children stand on a 3 by 3 grid in x and z whose step shrinks with depth, from 40 at level 0 to
// 10 at level 3. At level 0 child 5 lies at (40, 2.5, 0). Child 9 shares the grid cell of child 0,
// and only its height of 4.5 parts them.
Fm3::Vector3f Offset(int i, int level)
{
    const float spread = static_cast<float>(Levels - level) * 10.0f;
    return Fm3::Vector3f(spread * static_cast<float>(i % 3 - 1), static_cast<float>(i) * 0.5f,
                         spread * static_cast<float>((i / 3) % 3 - 1));
}

Fm3::Node* BuildScene(int level)
{
    Fm3::Node* node = new Fm3::Node(Branching, 1);
    for (int i = 0; i < Branching; ++i)
    {
        Fm3::Spatial* child =
            level + 1 < Levels ? static_cast<Fm3::Spatial*>(BuildScene(level + 1)) : new Leaf;
        child->local.SetTranslate(Offset(i, level));
        node->AttachChild(child);
    }
    return node;
}

void BM_SceneWorldUpdate(benchmark::State& state)
{
    Fm3::Pointer<Fm3::Node> root(BuildScene(0));
    double time = 0.0;
    for (auto _ : state)
    {
        time += 0.01;
        root->local.SetTranslate(Fm3::Vector3f(static_cast<float>(time), 0.0f, 0.0f));
        root->UpdateTransformsAndBounds(time, true);
        benchmark::DoNotOptimize(root->GetWorldBound()->GetRadius());
    }
    // 1 + 10 + 100 + 1000 + 10000 objects. The figure must follow a change to Branching or Levels,
    // here and in the plain benchmark.
    state.SetItemsProcessed(state.iterations() * 11111);
}
BENCHMARK(BM_SceneWorldUpdate)->Unit(benchmark::kMicrosecond);

struct PlainNode
{
    Fm3::Transformation local;
    Fm3::Transformation world;
    Fm3::Sphere bound;
    std::vector<std::unique_ptr<PlainNode>> children;
};

std::unique_ptr<PlainNode> BuildPlain(int level)
{
    auto node = std::make_unique<PlainNode>();
    // The recursion goes one level deeper than BuildScene, since the leaves are made here too.
    if (level >= Levels)
        return node;
    for (int i = 0; i < Branching; ++i)
    {
        std::unique_ptr<PlainNode> child = BuildPlain(level + 1);
        child->local.SetTranslate(Offset(i, level));
        node->children.push_back(std::move(child));
    }
    return node;
}

void UpdatePlain(PlainNode& node, const Fm3::Transformation* parent)
{
    // The world transformation must be ready before the children are visited, as they read it as
    // their parent.
    if (parent)
        node.world.Product(*parent, node.local);
    else
        node.world = node.local;
    if (node.children.empty())
    {
        node.bound = Fm3::Sphere(node.world.GetTranslate(), 1.0f);
        return;
    }
    for (std::size_t i = 0; i < node.children.size(); ++i)
    {
        UpdatePlain(*node.children[i], &node.world);
        // The first child replaces the bound left by the last frame; merging into that one would
        // let the sphere grow as the root moves.
        node.bound =
            i == 0 ? node.children[i]->bound : Fm3::MergeSpheres(node.bound, node.children[i]->bound);
    }
}

void BM_PlainTreeUpdate(benchmark::State& state)
{
    std::unique_ptr<PlainNode> root = BuildPlain(0);
    double time = 0.0;
    for (auto _ : state)
    {
        time += 0.01;
        root->local.SetTranslate(Fm3::Vector3f(static_cast<float>(time), 0.0f, 0.0f));
        UpdatePlain(*root, nullptr);
        benchmark::DoNotOptimize(root->bound.radius);
    }
    state.SetItemsProcessed(state.iterations() * 11111);
}
BENCHMARK(BM_PlainTreeUpdate)->Unit(benchmark::kMicrosecond);

} // namespace
