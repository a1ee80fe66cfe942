#pragma once

// Children that log their updates, draws and picks, and meshes of a given
// triangle count, for the level-of-detail tests.

#include "engine/effects/lod/DlodNode.h"
#include "engine/effects/lod/PolyBudgetNode.h"
#include "engine/effects/lod/SelectiveUpdateDlodNode.h"
#include "engine/effects/lod/SkinningDlodNode.h"
#include "engine/effects/lod/SwitchNode.h"
#include "engine/foundation/core/SystemCalls.h"
#include "engine/scene/SceneTestSupport.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/camera/PerspectiveCamera.h"

#include <cstdint>
#include <string>
#include <vector>

namespace LodTesting
{

using namespace Fm3;
using SceneTesting::BoxCamera;
using SceneTesting::TestLeaf;

inline void InstallLodFactories()
{
    SceneTesting::InstallSceneFactories();
    PerspectiveCamera::InitializeFactory();
    SwitchNode::InitializeFactory();
    DlodNode::InitializeFactory();
    SelectiveUpdateDlodNode::InitializeFactory();
    SkinningDlodNode::InitializeFactory();
    PolyBudgetNode::InitializeFactory();
}

// A leaf with a triangle count that writes its name into a shared log when
// it is updated, and counts the picks it is asked for.
class LoggingLeaf : public TestLeaf
{
public:
    LoggingLeaf(const char* name, std::vector<std::string>* updateLog, int triangles = 0,
                std::vector<Drawn>* drawLog = nullptr)
        : TestLeaf(name, 0.5f, drawLog), updates(updateLog)
    {
        if (triangles > 0)
        {
            const int n = 3 * triangles;
            auto* block = static_cast<std::int32_t*>(SystemCalls::Allocate(sizeof(std::int32_t) * n));
            for (int i = 0; i < n; ++i)
                block[i] = 0;
            SetIndices(new IntArray(n, block, 0));
        }
    }

    void ComputeWorldTransform(double time) override
    {
        if (updates)
            updates->push_back(GetName().GetText());
        TestLeaf::ComputeWorldTransform(time);
    }
    void DoPick(const Ray&, Array<PickRecord*>&) override { ++picks; }

    std::vector<std::string>* updates;
    int picks = 0;
};

// Attaches one logging leaf per triangle count, named "<prefix><index>".
template <typename T>
T* MakeLevels(T* node, const char* prefix, std::initializer_list<int> triangles,
              std::vector<std::string>* updateLog = nullptr, std::vector<TestLeaf::Drawn>* drawLog = nullptr)
{
    int i = 0;
    for (int count : triangles)
    {
        const std::string name = prefix + std::to_string(i++);
        node->AttachChild(new LoggingLeaf(name.c_str(), updateLog, count, drawLog));
    }
    return node;
}

inline int Count(const std::vector<std::string>& log, const std::string& name)
{
    int n = 0;
    for (const std::string& entry : log)
        n += entry == name ? 1 : 0;
    return n;
}

} // namespace LodTesting
