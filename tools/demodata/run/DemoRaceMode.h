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
    // root: the scene's top node; curves: the scene's curve objects.
    DemoRaceMode(Fm3::Node* root, const std::vector<Fm3::Pointer<Fm3::SegmentedCurvef>>& curves,
                 const TrackConfig& track, int weather);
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
    std::unique_ptr<Fm3::TerrainQuadtree> ownedTerrain;
};

} // namespace DemoData
