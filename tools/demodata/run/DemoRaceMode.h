#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/runtime/event/Event.h"
#include "game/physics/race/RaceModeInterface.h"
#include "tools/demodata/track/TrackConfig.h"

#include <memory>
#include <vector>

namespace Fm3
{
class TerrainQuadtree;
}

namespace DemoData
{

// The race mode as a skier sees it, over a loaded track scene: the terrain
// from "trackShape" and "worldShape", the track curve "trackCurveShape",
// the gates from the pairs of flag nodes under "flags", the checkpoints
// and start of the track's configuration. It keeps the gate-flag
// bookkeeping and the pending events as a race mode does.
class DemoRaceMode : public RaceModeInterface
{
public:
    // root: the scene's top node; curves: the scene's curve objects;
    // terrain: the scene's terrain as BuildTerrain made it, shared with
    // other races over the same scene (null: a terrain of its own).
    DemoRaceMode(Fm3::Node* root, const std::vector<Fm3::Pointer<Fm3::SegmentedCurvef>>& curves,
                 const TrackConfig& track, int weather, std::shared_ptr<Fm3::TerrainQuadtree> terrain = nullptr);

    // The terrain of the scene under root: its "trackShape" and
    // "worldShape". A race only asks it, so races over one scene may share it.
    static std::shared_ptr<Fm3::TerrainQuadtree> BuildTerrain(Fm3::Node* root);
    ~DemoRaceMode() override;

    void AcquireGateFlag(int gateIndex, bool firstFlag, Fm3::Spatial* node) override;
    void ReleaseGateFlag(int gateIndex, bool firstFlag) override;
    Fm3::SegmentedCurvef* FindSpline(const Fm3::String& name) override;
    void PostEvent(Fm3::Event* event) override;

    // Takes the pending events over, in posting order.
    Fm3::Array<Fm3::Event*> TakeEvents();

private:
    std::vector<Fm3::Pointer<Fm3::SegmentedCurvef>> curveList;
    Fm3::Pointer<Fm3::Node> dynamicFlags;
    Fm3::Array<Fm3::Event*> pending;
    std::shared_ptr<Fm3::TerrainQuadtree> ownedTerrain;
};

} // namespace DemoData
