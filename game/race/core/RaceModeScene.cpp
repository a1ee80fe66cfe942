// The race scene set-up of RaceMode: what InitScene builds from the loaded
// track files, step by step.

#include "game/race/core/RaceMode.h"

#include "engine/effects/particles/CubeEmitter.h"
#include "engine/effects/particles/DragForce.h"
#include "engine/effects/particles/GravityForce.h"
#include "engine/effects/particles/ParticleSystem.h"
#include "engine/effects/particles/Particles.h"
#include "engine/effects/particles/WindForce.h"
#include "engine/effects/particles/WrappingParticleSystem.h"
#include "engine/effects/texturemap/AlphaSpotEffect.h"
#include "engine/foundation/log/Log.h"
#include "engine/foundation/log/StatisticsSectionTimer.h"
#include "engine/foundation/log/StatisticsTimer.h"
#include "engine/runtime/debug/DebugCamera.h"
#include "engine/runtime/mode/ModeStack.h"
#include "engine/runtime/system/System.h"
#include "engine/scene/camera/PerspectiveCamera.h"
#include "engine/scene/camera/ReplayCamera.h"
#include "engine/scene/effect/TextureEffect.h"
#include "engine/scene/geometry/TriMesh.h"
#include "engine/scene/state/AlphaState.h"
#include "engine/scene/state/CullState.h"
#include "engine/scene/state/FogState.h"
#include "engine/scene/state/MaterialState.h"
#include "engine/scene/state/ZBufferState.h"
#include "engine/scene/texture/FileImageDefinition.h"
#include "engine/scene/texture/Texture.h"
#include "engine/services/image/Picture.h"
#include "engine/services/sound/Channel.h"
#include "engine/services/sound/Group.h"
#include "engine/services/sound/SoundNode.h"
#include "game/physics/quadtree/TerrainQuadtree.h"
#include "game/physics/skier/Avatar.h"
#include "game/race/app/RaceHost.h"
#include "game/race/camera/PanoramaCameraController.h"
#include "game/race/core/EcoGroupSetup.h"
#include "game/race/states/StateRaceLoading.h"
#include "game/terrain/distribution/DistributionMap.h"
#include "game/terrain/eco/EcoBillboardsType.h"
#include "game/terrain/eco/EcoCompoundsType.h"
#include "game/terrain/eco/EcoFanflagsType.h"
#include "game/terrain/eco/EcoSimpleType.h"
#include "game/terrain/eco/EcoSystem.h"
#include "game/terrain/grid/ProximityGrid.h"
#include "game/terrain/sliced/SlicedMesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using Fm3::Log;
using Fm3::Pointer;
using Fm3::String;
using Fm3::Vector3f;

namespace
{

// The weather value that fixes the view distance at 200, leaves out the skybox and allows falling
// flakes. All three choices test this one constant, so they stay in step.
constexpr int Snowfall = 4;
// The blue of the demo skies at their horizon.
const Fm3::ColorRGB ClearSky(168.0f / 255.0f, 200.0f / 255.0f, 236.0f / 255.0f);
// How the particles face the camera: the falling flakes streak with the
// camera's own motion as well, the spray with its own.
constexpr int FallingSnowBillboard = 2;
constexpr int SprayBillboard = 1;

// Checked downcast through the engine's own type information. Null goes in and comes out as null,
// and so does an object of another kind, so callers can feed it a lookup directly and test the
// result once.
template <typename T>
T* As(Fm3::Object* object)
{
    return object && object->IsKindOf(T::ClassType()) ? static_cast<T*>(object) : nullptr;
}

Fm3::Renderer* CurrentRenderer()
{
    return Fm3::System::CurrentRenderer();
}

void SelectEffects(Fm3::Spatial* spatial)
{
    // Null is accepted so that callers can pass an optional node directly, such as the skybox,
    // which does not exist in snowfall.
    if (spatial)
        spatial->SelectEffect(CurrentRenderer(), Fm3::System::CurrentSoundRenderer());
}

// The decoded grey-scale picture of the file; null when it cannot be read.
Fm3::Picture* LoadGreyPicture(const String& path)
{
    Fm3::System* system = Fm3::System::Current();
    return Fm3::LoadPicture(path.GetText(), system ? system->GetFileIO() : nullptr, 1);
}

// The eco type of an eco system's type name, and the proximity grid's two
// bytes for it: every kind but the fan flags merges a cell's meshes, only
// billboards turn them toward the camera. Null for an unknown name.
Fm3::EcoType* MakeEcoType(const String& type, std::uint8_t& batch, std::uint8_t& cameraFacing,
                          std::uint8_t& animated)
{
    if (type == String("billboards"))
    {
        batch = 1;
        cameraFacing = 1;
        return new Fm3::EcoBillboardsType;
    }
    if (type == String("compounds"))
    {
        batch = 1;
        cameraFacing = 0;
        return new Fm3::EcoCompoundsType;
    }
    if (type == String("fanflags"))
    {
        batch = 0;
        cameraFacing = 0;
        // Only this branch writes the animated byte; the other kinds leave the caller's value as
        // it was.
        animated = 1;
        return new Fm3::EcoFanflagsType;
    }
    if (type == String("simple"))
    {
        batch = 1;
        cameraFacing = 0;
        return new Fm3::EcoSimpleType;
    }
    // None of the three bytes has been written on this path, so the caller's set-up keeps the
    // values it had.
    return nullptr;
}

// A flag's key along the curve: the parameter of its nearest curve point,
// or the distance itself before the start and past the end.
float FlagKey(const Fm3::SegmentedCurvef& curve, const Vector3f& position)
{
    const float d = curve.GetNearestDistance(position, false);
    if (d < 0.0f)
        return d;
    // Past the end the key is 1 plus the overshoot: with a length of 500, a distance of 510 gives
    // 510 + 1 - 500 = 11. Before the start it is the negative distance, so such flags sort ahead
    // of those keyed from zero up.
    const float length = curve.GetTotalLength();
    if (d > length)
        return d + 1.0f - length;
    return curve.GetParameter(d);
}

} // namespace

Fm3::Object* RaceMode::GetLoadedObject(const String& file, int index)
{
    if (!mpStack)
        return nullptr;
    // The loaded objects belong to the loading state, which is reached through the mode stack's
    // registry. If there is no stack, no such state or a state of another class, the result is
    // null, which callers also read as the end of a file's object list.
    Pointer<Fm3::ModeState>* state = mpStack->GetRegistry().Find(String("StateRaceLoading"));
    auto* loading = state ? dynamic_cast<StateRaceLoading*>(state->Get()) : nullptr;
    return loading ? loading->GetObject(file, index) : nullptr;
}

// Searches by name below the scene root, so it yields null until BuildScene has set the root.
// Callers cast the result with As, which also covers a name that is not found.
Fm3::Object* RaceMode::FindSceneObject(const char* name) const
{
    return sceneRoot ? sceneRoot->FindObjectNamed(String(name)) : nullptr;
}

// The order of the steps matters. The curves come first because the panorama camera takes the
// track curve; the scene precedes everything that looks up nodes by name; the collision tree must
// exist before flags are set on the ground and plants are placed; and the feature maps precede the
// snow, which takes the shadow map.
void RaceMode::InitScene()
{
    nearPlane = 0.3f;
    RaceHost* host = RaceHost::Get();
    // Needed before BuildScene, which creates the debug and panorama cameras with this distance.
    // Without a host, clear weather falls back to 1000.
    viewDistance = weather == Snowfall ? 200.0f : (host ? host->GetViewDistanceMetres() : 1000.0f);
    farPlane = viewDistance;
    // Level 0, used when there is no host, makes InitSnowParticles create no particle meshes.
    particleLevel = host ? host->GetParticleLevel() : 0;

    Log::Info("Initializing curves");
    InitCurves();
    Log::Info("Initializing scene");
    BuildScene();

    Log::Info("Initializing collisions");
    mpStatistics->BeginSection("init collisions");
    InitCollisions();
    Log::Info("Initializing flags");
    InitFlags();
    Log::Debug("Loading feature map");
    mpStatistics->BeginSection("init feature map");
    LoadFeatureMaps();
    PrepareEcoSystems();
    PopulateEcoSystems(host ? host->GetSceneryLevel() : -1);

    Log::Info("Initializing particles");
    mpStatistics->BeginSection("init particles");
    // Builds the texture, emitter and particle systems that InitSnowParticles then attaches to
    // meshes, so the two calls cannot be swapped.
    InitSnowForces();
    InitSnowParticles();
    mpStatistics->EndSection();

    if (sceneRoot)
    {
        // The flag node, the plants and the snow were attached after the scene was built, so
        // transforms, bounds and render states are brought up to date once more for the whole
        // tree.
        sceneRoot->UpdateTransformsAndBounds(0.0, true);
        sceneRoot->UpdateRenderStateStacks(nullptr, nullptr);
    }
    mpSounds = Pointer<Fm3::Node>(As<Fm3::Node>(FindSceneObject("sounds")));
    mpSceneSoundGroup = Pointer<Fm3::Group>(Fm3::Group::CreateSoundGroup(mpSounds));
}

void RaceMode::InitCurves()
{
    curveShapes.RemoveAll();
    // Cleared first so that a curve from an earlier set-up does not survive when this scene file
    // has none.
    trackCurve = Pointer<Fm3::SegmentedCurvef>();
    // Walks the file's objects until the index runs out. Objects that are not curves are skipped
    // rather than ending the loop, since the same file also holds the scene root at index 0.
    for (int i = 0;; ++i)
    {
        Fm3::Object* object = GetLoadedObject(sceneFile, i);
        if (!object)
            break;
        auto* curve = As<Fm3::SegmentedCurvef>(object);
        if (!curve)
            continue;
        curveShapes.Append(Pointer<Fm3::SegmentedCurvef>(curve));
        // If several curves carry this name, the last one wins.
        if (curve->GetName() == String("trackCurveShape"))
            trackCurve = curve;
    }

    // Without a track curve the start position keeps its old value and the distance checks are
    // skipped. InitFlags tests for the missing curve itself.
    if (!trackCurve)
    {
        Log::Error("trackcurve missing (trackCurveShape)");
        return;
    }
    trackStart = trackCurve->GetPosition(0.0f);
    const float length = trackCurve->GetTotalLength();
    // The start distance is stored in thousandths of the curve's unit: 1500000 becomes 1500 and
    // passes on a curve 2000 long. A value out of range is logged, and set-up goes on.
    if (static_cast<float>(startDistance) * 0.001f > length)
        Log::Error("invalid start position: > track curve length!");
    if (checkpointDistances.GetQuantity() == 0)
        Log::Error("missing checkpoints!");
    for (int i = 0; i < checkpointDistances.GetQuantity(); ++i)
    {
        // Checkpoints are compared without the 0.001 factor, so they are whole units of curve
        // length, unlike the start distance.
        if (static_cast<float>(checkpointDistances[i]) > length)
            Log::Error("checkpoint length > track curve length!");
    }
}

void RaceMode::BuildScene()
{
    sceneRoot = Pointer<Fm3::Node>(As<Fm3::Node>(GetLoadedObject(sceneFile, 0)));
    // InitScene carries on after this return. Name lookups then yield null, and the later steps
    // test for that or for the root itself.
    if (!sceneRoot)
    {
        Log::Error("RaceMode::BuildScene: no scene root in %s", sceneFile.GetText());
        return;
    }
    sceneRoot->SetName(String("SceneRoot"));
    if (Fm3::StatisticsTimer* timer = sceneRoot->GetProfilingTimer())
        timer->AttachToRoot();
    // Adds effects to the track and world shapes, so it has to run before SelectEffects goes over
    // the scene root further down.
    PrepareShapeEffects();

    if (auto* invisible = As<Fm3::Node>(FindSceneObject("invisible")))
        invisible->forceCull = true;

    // Attached with its defaults; SetViewDistance below fills in the values through the same
    // pointer. Replacing the object later without attaching the new one would leave the scene with
    // the old fog.
    mpFogState = new Fm3::FogState;
    sceneRoot->SetGlobalState(mpFogState);

    const bool snowfall = weather == Snowfall;
    RaceHost* host = RaceHost::Get();
    // A missing host and a track without a definition both end in the half-transparent grey. The
    // colour is used again in InitSnowParticles to tint the ground snow.
    if (!host || !host->GetSkierShadowColor(trackId, snowfall, skierShadowColor))
    {
        Log::Error("no skier shadow color definition for track %d", trackId);
        skierShadowColor = Fm3::ColorRGBA(0.5f, 0.5f, 0.5f, 0.5f);
    }

    const Fm3::ColorRGBA white(1.0f, 1.0f, 1.0f, 1.0f);
    skierLight = new Fm3::Light(Fm3::Light::Directional);
    skierLight->SetName(String("skierlight"));
    skierLight->SetAmbient(white);
    skierLight->SetDiffuse(white);
    skierLight->SetSpecular(white);
    Vector3f direction(-0.575f, -1.376f, -1.0f);
    // Brings the direction to unit length: (-0.575, -1.376, -1) has length about 1.796 and becomes
    // roughly (-0.320, -0.766, -0.557).
    direction.Normalize();
    skierLight->SetDirection(direction);

    mpWorldLight = new Fm3::Light(Fm3::Light::Point);
    mpWorldLight->SetName(String("worldlight"));
    mpWorldLight->SetAmbient(Fm3::ColorRGBA(0.25f, 0.0f, 0.0f, 0.0f));
    mpWorldLight->SetDiffuse(Fm3::ColorRGBA(0.0f, 0.6f, 0.0f, 1.0f));
    mpWorldLight->SetSpecular(Fm3::ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f));

    // One material object is shared by both meshes, so a later change to it shows on the world and
    // the track alike.
    Pointer<Fm3::MaterialState> material(new Fm3::MaterialState);
    material->emissive = white;
    material->ambient = white;
    material->diffuse = Fm3::ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f);
    for (const char* name : {"worldShape", "trackShape"})
    {
        if (auto* mesh = As<Fm3::Geometry>(FindSceneObject(name)))
        {
            mesh->SetGlobalState(material);
            mesh->AttachLight(mpWorldLight);
        }
    }

    Log::Debug("Initializing skybox");
    // Dropped first, so that a skybox from an earlier set-up is not kept when this one has
    // snowfall or no skybox file.
    mpSkybox = Pointer<Fm3::Node>();
    if (!snowfall)
    {
        mpSkybox = Pointer<Fm3::Node>(As<Fm3::Node>(GetLoadedObject(skyboxFile, 0)));
        if (mpSkybox)
        {
            // With depth buffering off the sky writes no depth, so it cannot hide scene geometry
            // drawn after it.
            Pointer<Fm3::ZBufferState> depth(new Fm3::ZBufferState);
            depth->enabled = false;
            mpSkybox->SetGlobalState(depth);
        }
    }

    Log::Debug("Initializing camera");
    cameraZones.RemoveAll();
    // The replay cameras are loaded under the scene file's name plus this suffix. The loop runs
    // until the index is exhausted and skips objects of other kinds.
    const String cameraFile = sceneFile + String("_cam");
    for (int i = 0;; ++i)
    {
        Fm3::Object* object = GetLoadedObject(cameraFile, i);
        if (!object)
            break;
        if (auto* zone = As<Fm3::ReplayCamera>(object))
            cameraZones.Append(Pointer<Fm3::ReplayCamera>(zone));
    }

    // This is a plain owning pointer, so the camera of an earlier set-up is deleted by hand before
    // a new one takes its place.
    delete mpDebugCamera;
    mpDebugCamera = new Fm3::DebugCamera(1.0f, viewDistance);
    Fm3::PerspectiveCamera* debugView = mpDebugCamera->GetCamera();
    debugView->local.SetTranslate(Vector3f(-0.6716603f, -2.3581936f, 2.2877486f));
    debugView->local.SetRotate(Fm3::Matrix3f(0.9999719f, -0.0014164f, -0.0073650f, 0.0f, 0.9820042f, -0.1888591f,
                                             -0.0074999f, -0.1888538f, -0.9819766f));
    sceneRoot->AttachChild(debugView);

    // The panorama camera flies along the track curve while no racer is
    // followed.
    Pointer<Fm3::PerspectiveCamera> panorama(new Fm3::PerspectiveCamera);
    // Takes the curve found by InitCurves, which is why the curves are initialised before the
    // scene is built.
    panorama->AttachController(new PanoramaCameraController(trackCurve, 0.75f, 1.0f, viewDistance, 25.0f));
    sceneRoot->AttachChild(panorama);
    mpPanoramaCamera = panorama.Get();

    // Has to come after the fog state is attached and the debug camera is made, because it writes
    // the distance into both.
    SetViewDistance(viewDistance);

    SelectEffects(sceneRoot);
    // The skybox is not a child of the scene root, so it needs a call of its own.
    SelectEffects(mpSkybox);
    if (host)
        host->ApplySceneReplacements(sceneRoot, weather, trackName);

    if (auto* markers = As<Fm3::Geometry>(FindSceneObject("markersShape")))
    {
        // The markers are tested against depth but do not write it: terrain in front still hides
        // them, while they cannot block what is drawn after them.
        Pointer<Fm3::ZBufferState> depth(new Fm3::ZBufferState);
        depth->enabled = true;
        depth->writable = false;
        markers->SetGlobalState(depth);
    }
}

// Gives the track and world shapes an extra single-texture effect, built from a texture and
// coordinate set that their first effect already holds. Shapes that are missing or have no effect
// are passed over.
void RaceMode::PrepareShapeEffects()
{
    for (const char* name : {"trackShape", "worldShape"})
    {
        auto* mesh = As<Fm3::Geometry>(FindSceneObject(name));
        if (!mesh || mesh->GetEffectCount() == 0)
            continue;
        const Fm3::Effect* effect = mesh->GetEffect(0);
        if (!effect)
            continue;
        const int textures = effect->GetTextureCount();
        const int coordinates = effect->GetTextureCoordinateCount();
        // Picks the third texture, or the last one if there are fewer: five textures give index 2,
        // two give index 1. The coordinate sets are limited in the same way but by their own
        // count, so the two indices can differ.
        Fm3::Texture* texture = textures > 0 ? effect->GetTexture(std::min(textures, 3) - 1) : nullptr;
        Fm3::Vector2fArray* uvs =
            coordinates > 0 ? effect->GetTextureCoordinates(std::min(coordinates, 3) - 1) : nullptr;
        mesh->AttachEffect(new Fm3::TextureEffect(texture, uvs));
    }
}

void RaceMode::SetViewDistance(float metres)
{
    const bool snowfall = weather == Snowfall;
    // Snowfall overrides the caller's value, so a changed view distance option has no effect in
    // that weather.
    const float d = snowfall ? 200.0f : metres;
    viewDistance = d;
    farPlane = d;
    // Allows a call before BuildScene has made a fog state. BuildScene later puts its own object
    // in place of this one.
    if (!mpFogState)
        mpFogState = new Fm3::FogState;
    Fm3::FogState& fog = *mpFogState;
    if (snowfall)
    {
        fog.start = 1.0f;
        fog.end = d - 5.0f;
        // Chosen so that an exponential fall-off, exp(-density * distance), leaves one tenth at
        // the fog's end. With d = 200 the end is 195 and the density about 2.3026 / 195 = 0.0118.
        fog.density = static_cast<float>(-std::log(0.1) / fog.end);
        fog.densityFunction = 1;
    }
    else
    {
        // The fog closes just short of the far plane: for 1000 it runs from 750 to 990, so
        // geometry has faded out before it is clipped.
        fog.start = 0.75f * d;
        fog.end = 0.99f * d;
        fog.density = 1.0f;
        fog.densityFunction = 0;
    }
    fog.quality = 0;
    fog.color = Fm3::ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
    fog.enabled = true;
    // Whatever the scene leaves uncovered shows the weather's sky: the fog's
    // white in snowfall (which has no skybox), the sky's blue at its horizon
    // otherwise, never the black of an empty frame.
    backgroundColor = snowfall ? Fm3::ColorRGB(fog.color.r, fog.color.g, fog.color.b) : ClearSky;
    backgroundRequest = 1;

    Log::Info("View Distance %f", static_cast<double>(d));
    auto* terrainMesh = As<Fm3::SlicedMesh>(FindSceneObject("trackShape"));
    if (terrainMesh && terrainMesh->GetGridCulling())
    {
        Log::Info("Setting terrainmesh view distance");
        terrainMesh->GetGridCulling()->SetViewDistance(d);
    }
    else
        Log::Error("Terrain mesh not found, could not set view distance");

    // The avatars and the debug camera hold view distances of their own, so each has to be told.
    // During set-up either may still be absent.
    for (int i = 0; i < avatars.GetQuantity(); ++i)
        avatars[i]->SetViewDistance(d);
    if (mpDebugCamera)
        mpDebugCamera->SetFarDistance(d);
}

void RaceMode::InitCollisions()
{
    // The old tree is destroyed by this assignment. The raw pointer terrain only borrows the tree,
    // so it must be refreshed at once, and objects given the pointer earlier must not outlive the
    // tree they were given.
    terrainTree = std::make_unique<Fm3::TerrainQuadtree>();
    terrain = terrainTree.get();
    // World transforms must be current before the meshes enter the tree, and InitFlags reads the
    // flags' world positions soon after.
    if (sceneRoot)
        sceneRoot->UpdateTransformsAndBounds(0.0, true);
    const auto add = [this](Fm3::TriMesh* mesh) {
        auto* sliced = As<Fm3::SlicedMesh>(mesh);
        // Slicing is switched on just for the time AddMesh works on the mesh. It ends switched
        // off, whatever its state was before.
        if (sliced)
            sliced->EnableSlicing(true);
        terrainTree->AddMesh(mesh);
        if (sliced)
            sliced->EnableSlicing(false);
    };
    if (auto* track = As<Fm3::TriMesh>(FindSceneObject("trackShape")))
        add(track);
    // The track may be any triangle mesh, but the world shape is added only if it is a sliced
    // mesh. A missing shape is left out without a message.
    if (auto* world = As<Fm3::SlicedMesh>(FindSceneObject("worldShape")))
        add(world);
    terrainTree->Build();
}

void RaceMode::InitFlags()
{
    gates.RemoveAll();
    auto* flags = As<Fm3::Node>(FindSceneObject("flags"));
    std::vector<Fm3::Node*> flagNodes;
    if (flags)
    {
        for (int i = 0; i < flags->GetQuantity(); ++i)
        {
            auto* flag = As<Fm3::Node>(flags->GetChild(i).Get());
            if (!flag)
                continue;
            // Recorded before the mesh is checked, so a flag without a usable mesh still counts
            // towards a gate; it just is not moved to the ground.
            flagNodes.push_back(flag);
            auto* holder = As<Fm3::Node>(flag->GetQuantity() > 0 ? flag->GetChild(0).Get() : nullptr);
            auto* mesh = As<Fm3::TriMesh>(holder && holder->GetQuantity() > 0 ? holder->GetChild(0).Get() : nullptr);
            if (!mesh || !terrain)
                continue;
            const Vector3f at = mesh->world.GetTranslate();
            // Samples the ground 0.2 to either side along the mesh's own x axis. On a cross slope
            // the lower side decides: heights of 10.0 and 10.3 put the mesh at 10.14.
            const Vector3f side = 0.2f * mesh->world.GetRotate().GetColumn(0);
            Vector3f normal;
            int id = 0;
            const float a = terrain->HeightAt(at + side, normal, id, true);
            const float b = terrain->HeightAt(at - side, normal, id, true);
            // The world transform is written directly and local stays as it was; the flag set next
            // records that the world value is already current.
            mesh->world.SetTranslate(Vector3f(at.x, std::min(a, b) + 0.14f, at.z));
            mesh->worldIsCurrent = true;
        }
    }

    // Keys along the track curve, flags sorted by them (equal keys keep
    // their order).
    std::vector<std::pair<float, Fm3::Node*>> keyed;
    // Without a track curve all keys are 0, and the stable sort then leaves the flags in scene
    // order.
    for (Fm3::Node* flag : flagNodes)
        keyed.emplace_back(trackCurve ? FlagKey(*trackCurve, flag->world.GetTranslate()) : 0.0f, flag);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });

    // Neighbours in the sorted list form a gate. One missing flag would shift each pair behind it,
    // so with an odd count no gates are made at all.
    if (keyed.size() % 2 != 0)
        Log::Error("found odd number of flags");
    else
    {
        for (std::size_t i = 0; i + 1 < keyed.size(); i += 2)
        {
            Fm3::Node* first = keyed[i].second;
            Fm3::Node* second = keyed[i + 1].second;
            if (trackCurve)
            {
                // The gate's centre on the curve is taken halfway between the two keys; position
                // and tangent there serve as the reference for telling the sides apart.
                const float m = 0.5f * (keyed[i].first + keyed[i + 1].first);
                const Vector3f p = trackCurve->GetPositionAtParameter(m);
                Vector3f t(0.0f, 0.0f, 1.0f);
                trackCurve->GetTangent(t, m);
                const Vector3f a = first->world.GetTranslate();
                // A cross product in the ground plane gives the flag's side. With p at the origin
                // and the tangent (0, 0, 1), a flag at x = 3 gives s = 3 and stays first; one at x
                // = -3 gives -3 and is swapped. The first flag is thus on the same side of the
                // course at each gate.
                const float s = (a.x - p.x) * t.z - (a.z - p.z) * t.x;
                if (s < 0.0f)
                    std::swap(first, second);
            }
            FlagGate gate;
            gate.firstFlag = first;
            gate.secondFlag = second;
            gates.Append(gate);
        }
    }

    const int slots = 2 * gates.GetQuantity();
    // The node of an earlier set-up is taken out of the tree, so that two nodes of this name do
    // not hang there together.
    if (mpDynamicFlags)
        mpDynamicFlags->Detach();
    // Two slots per gate, and at least one, so the node is never created with a size of zero.
    mpDynamicFlags = new Fm3::Node(slots > 0 ? slots : 1, 2);
    mpDynamicFlags->SetName(String("dynamic_flags"));
    if (sceneRoot)
        sceneRoot->AttachChild(mpDynamicFlags);
}

void RaceMode::LoadFeatureMaps()
{
    auto* mapMesh = As<Fm3::TriMesh>(FindSceneObject("terrainMapShape"));
    if (!mapMesh)
    {
        Log::Error("missing terrain map");
        return;
    }
    // Keeps the part after the last slash, so "tracks/alpha" gives "alpha"; a name without a slash
    // is used whole.
    String dir = sceneFile;
    const char* text = sceneFile.GetText();
    if (const char* slash = std::strrchr(text, '/'))
        dir = String(slash + 1);
    const String folder = String("textures/") + dir + String("/");
    // A map whose picture cannot be read is left out: over no picture every
    // place would read as outside the race area.
    const String areaFile = folder + trackArea;
    if (Fm3::Picture* area = LoadGreyPicture(areaFile))
    {
        featureMapOwned = std::make_unique<Fm3::DistributionMap>(area, mapMesh);
        // A borrowed pointer to the map owned by featureMapOwned, valid until that owner is reset
        // or replaced.
        featureMap = featureMapOwned.get();
    }
    else
    {
        Log::Error("missing feature map %s", areaFile.GetText());
    }
    const String shadowFile = folder + String("worldShadowSmall.png");
    if (Fm3::Picture* shadow = LoadGreyPicture(shadowFile))
    {
        shadowMapOwned = std::make_unique<Fm3::DistributionMap>(shadow, mapMesh);
        // InitSnowForces hands this map to the ground snow, so it has to be loaded before that
        // step.
        worldShadowMap = shadowMapOwned.get();
    }
    else
    {
        Log::Error("missing feature map %s", shadowFile.GetText());
    }
}

// Builds a set-up per eco system of the track: its model, its eco types and its distribution map.
// Nothing is planted here; PopulateEcoSystems does that and can run again at another scenery level
// without loading these parts anew.
void RaceMode::PrepareEcoSystems()
{
    RaceHost* host = RaceHost::Get();
    std::vector<RaceHost::EcoSystemSetting> systems;
    if (host)
        host->GetEcoSystems(trackId, systems);
    for (const RaceHost::EcoSystemSetting& system : systems)
    {
        if (!sceneRoot)
        {
            Log::Error("RaceMode::PrepareEcoSystems: no scene node");
            continue;
        }
        const String mapFile = String("textures/") + trackName + String("/") + system.map;
        mpStatistics->BeginSection((String("InitEcosystem ") + system.id).GetText());
        Log::Info("Initializing ecosystem %s", system.id.GetText());

        auto setup = std::make_unique<EcoGroupSetup>();
        setup->name = system.id;
        setup->ecoSystem = std::make_unique<Fm3::EcoSystem>(system.id);
        setup->minCount = system.minCount;
        setup->maxCount = system.maxCount;
        if (system.attachGroup == String("root"))
            setup->attachNode = sceneRoot;
        else
        {
            setup->attachNode = Pointer<Fm3::Node>(As<Fm3::Node>(FindSceneObject(system.attachGroup.GetText())));
            if (!setup->attachNode)
            {
                Log::Error("RaceMode::PrepareEcoSystems: attach node not found: \"%s\"",
                           system.attachGroup.GetText());
                // An unknown attach node is logged, and the plants go under the scene root instead
                // of being dropped.
                setup->attachNode = sceneRoot;
            }
        }

        setup->model = Pointer<Fm3::Node>(As<Fm3::Node>(GetLoadedObject(system.modelFile, 0)));
        // The model is not part of the scene tree at this point, so its transforms and bounds are
        // updated separately before the eco types load from it.
        if (setup->model)
            setup->model->UpdateTransformsAndBounds(0.0, true);

        // Each group element yields an eco type of its own, all of the kind the system names. An
        // unknown kind is logged once per group, and the system is still stored, without types.
        for (TiXmlElement* group : system.groups)
        {
            Fm3::EcoType* type = MakeEcoType(system.type, setup->batch, setup->cameraFacing, setup->animated);
            if (!type)
            {
                Log::Error("RaceMode::InitScene: unknown eco group type: %s", system.type.GetText());
                continue;
            }
            // The groups of a system draw from the same random generator, so their order affects
            // the numbers each one gets.
            type->Load(group, setup->model, setup->ecoSystem->GetRandom());
            setup->ecoSystem->AddEcoType(type);
        }

        setup->mapMesh = Pointer<Fm3::TriMesh>(As<Fm3::TriMesh>(FindSceneObject(system.mapMesh.GetText())));
        setup->map = std::make_unique<Fm3::DistributionMap>(LoadGreyPicture(mapFile), setup->mapMesh);
        setup->map->ComputeDistribution();
        ecoGroups.push_back(std::move(setup));
    }
}

void RaceMode::PopulateEcoSystems(int sceneryLevel)
{
    // Done before the level is tested, so that switching to a level below 1 clears what an earlier
    // call planted.
    for (const auto& setup : ecoGroups)
        setup->RemovePopulation();
    // Only the levels 1 to 3 are defined; a level below them (a missing
    // option reads -1) plants nothing, one above them the most.
    if (sceneryLevel < 1)
        return;

    // Half the inverse of the view distance: 0.0005 at 1000 and 0.0025 at 200.
    const float spot = 0.5f / viewDistance;
    // The spot effect and the alpha state below are made once and shared by the nodes of all eco
    // groups.
    Pointer<Fm3::AlphaSpotEffect> spotEffect(new Fm3::AlphaSpotEffect(
        new Fm3::FileImageDefinition(String("textures\\alphaspot.png"), String()), spot, spot, spot));
    Pointer<Fm3::AlphaState> alpha(new Fm3::AlphaState);
    alpha->blendEnabled = true;
    alpha->testEnabled = true;
    // Together with the reference, this keeps pixels with an alpha of at least 0.5 and discards
    // the rest before blending.
    alpha->testFunction = Fm3::GlobalState::CompareGreaterEqual;
    alpha->reference = 0.5f;

    for (const auto& setup : ecoGroups)
    {
        if (!setup->ecoSystem || !setup->map)
            continue;
        const int count = setup->InstanceCount(sceneryLevel);
        Pointer<Fm3::Node> node =
            setup->ecoSystem->Populate(static_cast<std::uint32_t>(count), *setup->map, terrain, 1.0f, 2);
        if (!node)
            continue;
        node->SetName(setup->name);
        // The name is the eco system's id. For these three, back-face culling is turned off so
        // that their surfaces show from both sides; other systems keep the culling they inherit.
        if (setup->name == String("fanflags") || setup->name == String("trees") || setup->name == String("crowd"))
        {
            Pointer<Fm3::CullState> cull(new Fm3::CullState);
            cull->enabled = false;
            node->SetGlobalState(cull);
        }
        node->SetGlobalState(alpha);
        node->AttachEffect(spotEffect);
        SelectEffects(node);
        node->UpdateTransformsAndBounds(0.0, true);
        node->UpdateRenderStateStacks(nullptr, nullptr);

        const Fm3::Vector2f origin = setup->map->GetOrigin();
        const Fm3::Vector2f size = setup->map->GetSize();
        // The map's two-dimensional y stands for the world's z axis, hence the names of these
        // arrays.
        const float originXZ[2] = {origin.x, origin.y};
        const float sizeXZ[2] = {size.x, size.y};
        setup->grid = std::make_unique<Fm3::ProximityGrid>(CurrentRenderer(), node, node, sizeXZ, originXZ,
                                                           setup->batch != 0, setup->cameraFacing != 0,
                                                           viewDistance);
        setup->populated = node;
        if (setup->attachNode)
            setup->attachNode->AttachChild(node);
        // Repeated because the grid has been built over the node since the first pass, and the
        // node may now hang below a parent.
        SelectEffects(node);
        node->UpdateTransformsAndBounds(0.0, true);
        node->UpdateRenderStateStacks(nullptr, nullptr);
    }
}

void RaceMode::InitSnowForces()
{
    mpSnowTexture = new Fm3::Texture(
        new Fm3::FileImageDefinition(String("textures\\snowflake.dds"), String("textures\\alphaspot.png")));

    Pointer<Fm3::GravityForce> gravity(new Fm3::GravityForce);
    gravity->direction = Fm3::Vector3d(0.0, -1.0, 0.0);
    gravity->strength = 20.0;
    Pointer<Fm3::WindForce> wind(new Fm3::WindForce);
    wind->axis = Fm3::Vector3d(0.0, -1.0, 0.0);
    // 0.6 times pi, about 1.885 radians or 108 degrees.
    wind->spread = 0.6 * 3.141592653589793;
    wind->strengthMin = 0.1;
    wind->strengthMax = 3.5;
    wind->spatialFrequency = 1.0;
    wind->timeFrequency = 1.0;
    wind->verticalScale = 0.2;
    Pointer<Fm3::DragForce> drag(new Fm3::DragForce);
    drag->coefficient = 0.8;
    drag->reservedValue = 1.0;
    drag->reservedVector = Fm3::Vector3d(0.0, 0.0, 0.0);
    drag->reservedLast = 0.0;
    // The three forces are kept as members and attached to both particle systems below, so a
    // change to one of them acts on the falling and the ground snow together.
    mpSnowForces[0] = gravity.Get();
    mpSnowForces[1] = wind.Get();
    mpSnowForces[2] = drag.Get();

    // The box is filled once; the flakes never die and wrap around it.
    const Fm3::Vector3d box(60.0, 40.0, 60.0);
    mpSnowEmitter = new Fm3::CubeEmitter;
    Fm3::CubeEmitter& emitter = *mpSnowEmitter;
    emitter.removeWhenExpired = true;
    emitter.SetRemainingTime(1.0);
    emitter.speedMin = 0.0;
    emitter.speedMax = 1.0;
    emitter.lifetimeMin = 0.0;
    emitter.lifetimeMax = 0.0;
    // Equal minimum and maximum values, here and for the friction, give all flakes the same value.
    emitter.massMin = 0.1;
    emitter.massMax = 0.1;
    emitter.startAlpha = 0.7;
    emitter.endAlpha = 0.8;
    emitter.frictionMin = 0.7;
    emitter.frictionMax = 0.7;
    emitter.startSize = static_cast<double>(0.1f);
    emitter.endSize = static_cast<double>(0.1f);
    emitter.center = Fm3::Vector3d(0.0, 0.0, 0.0);
    emitter.extents = box;

    // The wrapping size and the emitter's extents come from the same box and have to stay equal,
    // or flakes would start outside the volume they wrap in, or fill just part of it.
    Pointer<Fm3::WrappingParticleSystem> falling(new Fm3::WrappingParticleSystem(box.x, box.y, box.z));
    falling->AttachEmitter(mpSnowEmitter);
    // Unlike the falling snow, this system gets no emitter here.
    Pointer<Fm3::ParticleSystem> ground(new Fm3::ParticleSystem);
    for (const Pointer<Fm3::ParticleForce>& force : mpSnowForces)
    {
        falling->AttachForce(force);
        ground->AttachForce(force);
    }
    // Both systems collide with the borrowed terrain pointer, so InitCollisions must have run
    // before this.
    if (terrain)
    {
        falling->AttachCollider(terrain);
        ground->AttachCollider(terrain);
    }
    ground->SetDistributionMap(worldShadowMap);
    mpFallingSnow = falling.Get();
    mpGroundSnow = ground.Get();
}

void RaceMode::InitSnowParticles()
{
    // The old meshes are removed before the level is looked at, so a level that creates no snow
    // also clears the existing one.
    for (Pointer<Fm3::Spatial>* mesh : {&mpFallingSnowMesh, &mpGroundSnowMesh})
    {
        if (*mesh)
            (*mesh)->Detach();
        *mesh = Pointer<Fm3::Spatial>();
    }

    int count = 0;
    switch (particleLevel)
    {
        case 1:
            count = 400;
            break;
        case 2:
            count = 800;
            break;
        case 3:
            count = 1000;
            break;
        default:
            // Level 0 and any value outside 1 to 3 end here without particles.
            return;
    }

    Pointer<Fm3::AlphaState> alpha(new Fm3::AlphaState);
    alpha->blendEnabled = true;
    Pointer<Fm3::ZBufferState> depth(new Fm3::ZBufferState);
    // Flakes do not write depth, so the transparent edges of one cannot cut out another drawn
    // behind it later.
    depth->writable = false;

    if (weather == Snowfall && mpFallingSnow)
    {
        Pointer<Fm3::Particles> flakes(new Fm3::Particles(count, mpSnowTexture, 1));
        flakes->SetName(String("ParticleFallingSnow"));
        flakes->SetBillboardMode(FallingSnowBillboard);
        flakes->AttachController(mpFallingSnow);
        // The emitter was given a remaining time of 1.0, so a rate equal to the count fills the
        // mesh in that time: 800 per second for one second is 800 flakes.
        mpSnowEmitter->rate = count;
        SelectEffects(flakes);
        flakes->SetGlobalState(alpha);
        flakes->SetGlobalState(depth);
        if (sceneRoot)
            sceneRoot->AttachChild(flakes);
        mpFallingSnowMesh = flakes.Get();
    }

    if (!mpGroundSnow)
        return;
    Pointer<Fm3::Particles> snow(new Fm3::Particles(count, mpSnowTexture, 1));
    snow->SetName(String("ParticleSnow"));
    snow->SetBillboardMode(SprayBillboard);
    snow->AttachController(mpGroundSnow);
    // The skier's shadow colour lifted by 0.1 per channel and capped at 1: 0.5 becomes 0.6, 0.95
    // becomes 1. BuildScene must have set that colour first.
    const Fm3::ColorRGB colour(std::min(skierShadowColor.r + 0.1f, 1.0f), std::min(skierShadowColor.g + 0.1f, 1.0f),
                               std::min(skierShadowColor.b + 0.1f, 1.0f));
    // Both ends of the colour range get the same value, so the spray has one uniform tint.
    snow->SetColorA(colour);
    snow->SetColorB(colour);
    snow->local.SetScale(Vector3f(1.0f, 1.0f, 1.0f));
    SelectEffects(snow);
    snow->SetGlobalState(alpha);
    snow->SetGlobalState(depth);
    if (sceneRoot)
        sceneRoot->AttachChild(snow);
    mpGroundSnowMesh = snow.Get();
}

void RaceMode::PlayStartBeep()
{
    auto* sounds = As<Fm3::Node>(FindSceneObject("sounds"));
    Fm3::Object* found = sounds ? sounds->FindObjectNamed(String("startbeep_SNode")) : nullptr;
    auto* beep = As<Fm3::SoundNode>(found);
    // Playing is requested through the channel rather than started here. If the sounds node, the
    // beep or its channel is missing, the call does nothing.
    if (beep && beep->GetChannel())
        beep->GetChannel()->request = Fm3::Channel::RequestPlay;
}
