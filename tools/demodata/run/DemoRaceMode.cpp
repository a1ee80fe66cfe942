/*
 * Fills the race mode's inherited fields from a loaded scene and a track configuration. The
 * constructor does most of the work: terrain first, then the track curve, checkpoints, light and
 * gates, and last the node for the simulated flags, whose size depends on the gates found. After
 * that the object looks up curves, passes flag changes on with its own flag node, and queues
 * events until TakeEvents collects them.
 */
#include "tools/demodata/run/DemoRaceMode.h"

#include "engine/foundation/log/Log.h"
#include "engine/scene/geometry/TriMesh.h"
#include "game/physics/quadtree/TerrainQuadtree.h"
#include "game/terrain/sliced/SlicedMesh.h"

namespace DemoData
{

namespace
{

using namespace Fm3;

// Null when the root is null, the name is missing or the object is of another kind; the kind check
// has to come before the cast.
template <typename T>
T* Find(Node* root, const char* name)
{
    Object* found = root ? root->FindObjectNamed(String(name)) : nullptr;
    return found && found->IsKindOf(T::ClassType()) ? static_cast<T*>(found) : nullptr;
}

ColorRGBA Colour(const int rgba[4])
{
    return ColorRGBA(static_cast<float>(rgba[0]) / 255.0f, static_cast<float>(rgba[1]) / 255.0f,
                     static_cast<float>(rgba[2]) / 255.0f, static_cast<float>(rgba[3]) / 255.0f);
}

} // namespace

std::shared_ptr<TerrainQuadtree> DemoRaceMode::BuildTerrain(Node* root)
{
    auto built = std::make_shared<TerrainQuadtree>();
    if (root)
        root->UpdateTransformsAndBounds(0.0, true);
    // A sliced mesh gives all its triangles while its slicing is on.
    const auto add = [&built](TriMesh* mesh) {
        auto* sliced = mesh && mesh->IsKindOf(SlicedMesh::ClassType()) ? static_cast<SlicedMesh*>(mesh) : nullptr;
        // Slicing is on only while the mesh is added; it ends up off, whatever it was before.
        if (sliced)
            sliced->EnableSlicing(true);
        built->AddMesh(mesh);
        if (sliced)
            sliced->EnableSlicing(false);
    };
    if (TriMesh* mesh = Find<TriMesh>(root, "trackShape"))
        add(mesh);
    if (TriMesh* mesh = Find<TriMesh>(root, "worldShape"))
        add(mesh);
    built->Build();
    return built;
}

DemoRaceMode::DemoRaceMode(Node* root, const std::vector<Pointer<SegmentedCurvef>>& curves,
                           const TrackConfig& track, int raceWeather, std::shared_ptr<TerrainQuadtree> shared)
    : curveList(curves), pending(0, 8), ownedTerrain(std::move(shared))
{
    // BuildTerrain updates the scene's transforms itself; a shared terrain skips that call, so the
    // update is done here.
    if (!ownedTerrain)
        ownedTerrain = BuildTerrain(root);
    else if (root)
        root->UpdateTransformsAndBounds(0.0, true);
    // A plain pointer; ownedTerrain keeps the tree alive behind it.
    terrain = ownedTerrain.get();

    trackCurve = FindSpline(String("trackCurveShape"));
    if (trackCurve)
        trackStart = trackCurve->GetPosition(0.0f);
    for (int distance : track.checkpoints)
        checkpointDistances.Append(distance);
    startDistance = track.startPosition;
    sceneName = String(("scene/" + track.name + "/" + track.name).c_str());
    sceneRoot = root;
    nearPlane = 0.3f;
    farPlane = 1000.0f;
    weather = raceWeather;
    skierLight = Find<Light>(root, "skierlight");
    skierShadowColor = Colour(raceWeather == 4 ? track.snowy : track.sunny);
    soundVolume = 1.0f;
    if (Node* flags = Find<Node>(root, "flags"))
    {
        // Neighbouring children make one gate; with five children the last is left out. A pair
        // with a missing or non-node half adds no gate, so later gates move down an index.
        for (int i = 0; i + 1 < flags->GetQuantity(); i += 2)
        {
            Spatial* first = flags->GetChild(i).Get();
            Spatial* second = flags->GetChild(i + 1).Get();
            if (!first || !second || !first->IsKindOf(Node::ClassType()) || !second->IsKindOf(Node::ClassType()))
                continue;
            FlagGate gate;
            gate.firstFlag = static_cast<Node*>(first);
            gate.secondFlag = static_cast<Node*>(second);
            gates.Append(gate);
        }
    }
    // The simulated flags hang under a node of the race's own, two slots per
    // gate, as the game's race mode makes it.
    dynamicFlags = new Node(gates.GetQuantity() > 0 ? 2 * gates.GetQuantity() : 1, 2);
    dynamicFlags->SetName(String("dynamic_flags"));
    if (root)
        root->AttachChild(dynamicFlags);
}

// Events posted but not taken still belong to this object.
DemoRaceMode::~DemoRaceMode()
{
    for (int i = 0; i < pending.GetQuantity(); ++i)
        delete pending[i];
}

void DemoRaceMode::AcquireGateFlag(int gateIndex, bool firstFlag, Spatial* node)
{
    StandInGateFlag(gateIndex, firstFlag, node, dynamicFlags);
}

void DemoRaceMode::ReleaseGateFlag(int gateIndex, bool firstFlag)
{
    RestoreGateFlag(gateIndex, firstFlag, dynamicFlags);
}

// The first curve of that name wins. The constructor calls this too, so curveList has to be filled
// before its body runs.
SegmentedCurvef* DemoRaceMode::FindSpline(const String& name)
{
    for (const auto& curve : curveList)
    {
        if (curve && curve->GetName() == name)
            return curve.Get();
    }
    Log::Warning("spline %s not found", name.GetText());
    return nullptr;
}

void DemoRaceMode::PostEvent(Event* event)
{
    pending.Append(event);
}

// Emptying the list hands the events to the caller; left in it, they would be deleted by the
// destructor as well.
Array<Event*> DemoRaceMode::TakeEvents()
{
    Array<Event*> events = pending;
    pending.SetQuantity(0);
    return events;
}

} // namespace DemoData
