#pragma once

// Test support: a race mode over a generated track, as the skier and its
// parts see it. It keeps the gate-flag bookkeeping and the pending events
// as a race mode does; the terrain is built from "trackShape" and
// "worldShape" of the track.

#include "engine/foundation/core/Array.h"
#include "engine/runtime/event/Event.h"
#include "game/physics/quadtree/TerrainQuadtree.h"
#include "game/physics/race/GeneratedTrack.h"
#include "game/physics/race/RaceModeInterface.h"

#include <memory>
#include <utility>
#include <vector>

namespace RaceTesting
{

class RaceModeDouble : public RaceModeInterface
{
public:
    explicit RaceModeDouble(const TrackLayout& layout = TrackLayout());
    // Deletes the events still pending and the terrain.
    ~RaceModeDouble() override;

    void AcquireGateFlag(int gateIndex, bool firstFlag, Fm3::Spatial* node) override;
    void ReleaseGateFlag(int gateIndex, bool firstFlag) override;
    Fm3::SegmentedCurvef* FindSpline(const Fm3::String& name) override;
    void PostEvent(Fm3::Event* event) override;

    // Takes the pending events over, in posting order.
    Fm3::Array<Fm3::Event*> TakeEvents();

    GeneratedTrack track;
    Fm3::Pointer<Fm3::Node> dynamicFlags;
    Fm3::Array<Fm3::Event*> pending;
    // Every AcquireGateFlag call as (gate index, first flag), in order.
    std::vector<std::pair<int, bool>> acquireCalls;
    // Every ReleaseGateFlag call as (gate index, first flag), in order.
    std::vector<std::pair<int, bool>> releaseCalls;

private:
    std::unique_ptr<Fm3::TerrainQuadtree> ownedTerrain;
};

} // namespace RaceTesting
