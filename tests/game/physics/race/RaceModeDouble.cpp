/*
 * Sets up race state from a generated track, so race code can run on a scene built in memory. The
 * constructor copies the layout's values and shares the track's nodes, curve and zones. Gate flag
 * calls are logged before they are carried out, and posted events wait in a queue until a test
 * takes them.
 */
#include "game/physics/race/RaceModeDouble.h"

#include "engine/foundation/log/Log.h"

namespace RaceTesting
{

RaceModeDouble::RaceModeDouble(const TrackLayout& layout)
    : track(layout), dynamicFlags(track.dynamicFlags), pending(0, 8), ownedTerrain(new Fm3::TerrainQuadtree())
{
    // Both meshes have to be added before Build, which works on what the tree holds.
    ownedTerrain->AddMesh(track.trackShape);
    ownedTerrain->AddMesh(track.worldShape);
    ownedTerrain->Build();
    terrain = ownedTerrain.get();

    trackCurve = track.curves.front();
    trackStart = trackCurve->GetPosition(0.0f);
    for (int distance : layout.checkpoints)
        checkpointDistances.Append(distance);
    startDistance = layout.startDistanceMm;
    sceneName = "scene/gen/gen";
    sceneRoot = track.root;
    for (const auto& zone : track.zones)
        cameraZones.Append(zone);
    nearPlane = 0.3f;
    farPlane = 1000.0f;
    weather = layout.weather;
    skierLight = track.skierLight;
    skierShadowColor = Fm3::ColorRGBA(0.5f, 0.5f, 0.5f, 0.5f);
    soundVolume = 1.0f;
    for (int g = 0; g < layout.gateCount; ++g)
    {
        FlagGate gate;
        gate.firstFlag = track.firstFlags[static_cast<std::size_t>(g)];
        gate.secondFlag = track.secondFlags[static_cast<std::size_t>(g)];
        gates.Append(gate);
    }
}

// Deletes only events still queued; those taken earlier belong to the caller.
RaceModeDouble::~RaceModeDouble()
{
    for (int i = 0; i < pending.GetQuantity(); ++i)
        delete pending[i];
}

void RaceModeDouble::AcquireGateFlag(int gateIndex, bool firstFlag, Fm3::Spatial* node)
{
    acquireCalls.emplace_back(gateIndex, firstFlag);
    StandInGateFlag(gateIndex, firstFlag, node, dynamicFlags);
}

void RaceModeDouble::ReleaseGateFlag(int gateIndex, bool firstFlag)
{
    releaseCalls.emplace_back(gateIndex, firstFlag);
    RestoreGateFlag(gateIndex, firstFlag, dynamicFlags);
}

// The first curve with a matching name wins, and null entries are skipped.
Fm3::SegmentedCurvef* RaceModeDouble::FindSpline(const Fm3::String& name)
{
    for (const auto& curve : track.curves)
    {
        if (curve && curve->GetName() == name)
            return curve;
    }
    Fm3::Log::Warning("spline %s not found", name.GetText());
    return nullptr;
}

// Takes ownership, so the event must come from new and be posted once.
void RaceModeDouble::PostEvent(Fm3::Event* event)
{
    pending.Append(event);
}

Fm3::Array<Fm3::Event*> RaceModeDouble::TakeEvents()
{
    Fm3::Array<Fm3::Event*> events = pending;
    // Emptying the queue after the copy keeps the destructor from deleting events already handed
    // over.
    pending.SetQuantity(0);
    return events;
}

} // namespace RaceTesting
