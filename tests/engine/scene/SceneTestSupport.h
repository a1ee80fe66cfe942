#pragma once

// Small scene-graph doubles and stream helpers for the hierarchy tests.

#include "engine/foundation/Object.h"
#include "engine/foundation/Pointer.h"
#include "engine/foundation/StatisticsTimer.h"
#include "engine/foundation/Stream.h"
#include "engine/foundation/System.h"
#include "engine/scene/AlphaState.h"
#include "engine/scene/BoundingVolume.h"
#include "engine/scene/BoxBV.h"
#include "engine/scene/Camera.h"
#include "engine/scene/ColorState.h"
#include "engine/scene/Controller.h"
#include "engine/scene/CullState.h"
#include "engine/scene/DitherState.h"
#include "engine/scene/Effect.h"
#include "engine/scene/FogState.h"
#include "engine/scene/Geometry.h"
#include "engine/scene/Light.h"
#include "engine/scene/MaterialState.h"
#include "engine/scene/Node.h"
#include "engine/scene/Renderer.h"
#include "engine/scene/ShadeState.h"
#include "engine/scene/ShadowState.h"
#include "engine/scene/SphereBV.h"
#include "engine/scene/StencilBufferState.h"
#include "engine/scene/WireframeState.h"
#include "engine/scene/ZBufferState.h"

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
    if (!GlobalState::GetDefault(GlobalState::Alpha))
    {
        DefaultStateRegistration<AlphaState>::Initialize();
        DefaultStateRegistration<CullState>::Initialize();
        DefaultStateRegistration<DitherState>::Initialize();
        DefaultStateRegistration<FogState>::Initialize();
        DefaultStateRegistration<MaterialState>::Initialize();
        DefaultStateRegistration<ShadeState>::Initialize();
        DefaultStateRegistration<WireframeState>::Initialize();
        DefaultStateRegistration<ZBufferState>::Initialize();
        DefaultStateRegistration<StencilBufferState>::Initialize();
        DefaultStateRegistration<ColorState>::Initialize();
        DefaultStateRegistration<ShadowState>::Initialize();
    }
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
    System::Deallocate(buffer);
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
