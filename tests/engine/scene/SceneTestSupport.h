#pragma once

// Small scene-graph doubles and stream helpers for the hierarchy tests.

#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/log/StatisticsTimer.h"
#include "engine/foundation/object/Object.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/foundation/stream/Stream.h"
#include "engine/scene/animation/Controller.h"
#include "engine/scene/bounds/BoundingVolume.h"
#include "engine/scene/bounds/BoxBV.h"
#include "engine/scene/bounds/SphereBV.h"
#include "engine/scene/camera/Camera.h"
#include "engine/scene/camera/Light.h"
#include "engine/scene/effect/Effect.h"
#include "engine/scene/geometry/Geometry.h"
#include "engine/scene/graph/Node.h"
#include "engine/scene/render/Renderer.h"
#include "engine/scene/state/AlphaState.h"
#include "engine/scene/state/ColorState.h"
#include "engine/scene/state/CullState.h"
#include "engine/scene/state/DitherState.h"
#include "engine/scene/state/FogState.h"
#include "engine/scene/state/MaterialState.h"
#include "engine/scene/state/ShadeState.h"
#include "engine/scene/state/ShadowState.h"
#include "engine/scene/state/StencilBufferState.h"
#include "engine/scene/state/WireframeState.h"
#include "engine/scene/state/ZBufferState.h"
#include "DefaultStates.h"

#include <string>
#include <vector>

namespace SceneTesting
{

using namespace Fm3;

// Enters the factories the hierarchy streams need and fills the default-state
// table, as the start-up does; repeated calls change nothing.
inline void InstallSceneFactories()
{
    SphereBV::InitializeFactory();
    BoxBV::InitializeFactory();
    Node::InitializeFactory();
    Light::InitializeFactory();
    Effect::InitializeFactory();
    AlphaState::InitializeFactory();
    CullState::InitializeFactory();
    DitherState::InitializeFactory();
    FogState::InitializeFactory();
    MaterialState::InitializeFactory();
    ShadeState::InitializeFactory();
    WireframeState::InitializeFactory();
    ZBufferState::InitializeFactory();
    StencilBufferState::InitializeFactory();
    ColorState::InitializeFactory();
    ShadowState::InitializeFactory();
    InstallDefaultStates();
}

// A geometry whose world bound is a sphere of a fixed radius about its world
// translation, and whose drawing writes its name and the camera's plane mask
// at that moment into a shared log.
class TestLeaf : public Geometry
{
public:
    struct Drawn
    {
        std::string name;
        std::uint32_t planes;
    };

    explicit TestLeaf(const char* leafName, float leafRadius = 0.5f, std::vector<Drawn>* drawLog = nullptr)
        : radius(leafRadius), log(drawLog)
    {
        SetName(leafName);
    }

    void ComputeWorldBound() override
    {
        worldBound->SetCenter(world.GetTranslate());
        worldBound->SetRadius(radius);
    }
    void Draw(Renderer* renderer, bool) override
    {
        if (log)
            log->push_back({GetName().GetText(), renderer->GetCamera()->GetActivePlanes()});
    }

    float radius;
    std::vector<Drawn>* log;
};

// The state a geometry draws with: what the last render-state update gave it,
// or the default of the kind for an empty slot.
inline GlobalState* Current(const Geometry* geometry, int kind)
{
    return GlobalState::OrDefault(geometry->GetState(kind), kind);
}

// An axis-aligned box camera: inside is -extent < x, y, z < extent.
class BoxCamera : public Camera
{
public:
    explicit BoxCamera(float extent)
    {
        const Vector3f axes[3] = {Vector3f::UNIT_X, Vector3f::UNIT_Y, Vector3f::UNIT_Z};
        for (int i = 0; i < 3; ++i)
        {
            planes[2 * i] = Plane3f(axes[i], -extent);
            planes[2 * i + 1] = Plane3f(Vector3f::ZERO - axes[i], -extent);
        }
    }
    // The planes stay where they were put, whatever the frame does.
    void OnFrustumChange() {}
    void ApplyFrameChange() {}
};

// Counts its updates; the base update decides whether it runs.
class CountingController : public Controller
{
public:
    bool Update(double applicationTime) override
    {
        const bool ran = Controller::Update(applicationTime);
        if (ran)
            ++runs;
        return ran;
    }
    int runs = 0;
};

// Saves the root and everything it references; empty on failure.
inline std::string SaveObject(Object* root)
{
    Stream stream;
    stream.Insert(root);
    stream.RegisterObjects();
    char* buffer = nullptr;
    int length = 0;
    if (!stream.Save(buffer, length))
        return std::string();
    std::string bytes(buffer, static_cast<std::size_t>(length));
    SystemCalls::Deallocate(buffer);
    return bytes;
}

// Loads and links the bytes; the first top-level object, or null.
inline Pointer<Object> LoadObject(const std::string& bytes)
{
    Stream stream;
    if (!stream.Load(bytes.data(), static_cast<int>(bytes.size())) || !stream.Link() ||
        stream.GetObjectCount() < 1)
        return Pointer<Object>();
    return Pointer<Object>(stream.GetObjectAt(0));
}

template <typename T>
Pointer<T> RoundTrip(T* object)
{
    Pointer<Object> loaded = LoadObject(SaveObject(object));
    if (!loaded || !loaded->GetType()->InheritsFrom(&T::ClassType()))
        return Pointer<T>();
    return Pointer<T>(static_cast<T*>(loaded.Get()));
}

} // namespace SceneTesting
