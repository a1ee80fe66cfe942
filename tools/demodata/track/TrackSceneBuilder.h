#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/geometry/SegmentedCurvef.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/camera/ReplayCamera.h"
#include "engine/scene/graph/Node.h"

#include <vector>

namespace DemoData
{

// The shape of the generated track: a slope running towards +z, downhill,
// x from -width/2 to width/2 and z from 0 to length, slightly hollowed
// across so that a skier left alone stays near its middle.
struct TrackLayout
{
    float width = 100.0f;
    float length = 800.0f;
    float cellSize = 4.0f;
    // Metres the slope falls per metre of z.
    float fall = 0.25f;
    int gateCount = 3;
};

// The generated track scene: the sloped height field "trackShape" (the
// snow's three layers, Scenery::TextureSnow) with a shelf "worldShape"
// beside it, the feature-map mesh "terrainMapShape" under "invisible" (never
// drawn),
// gates of two flag nodes under "flags", "skier", "skierlight" and a few banner meshes
// "bannersCollShape1", ...; the curves ("trackCurveShape",
// "finish_curveShape1", "boards_curveShape1", "nets_curveShape1",
// "nets_hanging_curveShape1") are top-level objects of their own beside
// the root. The camera zones follow them: "start", whose rail flies in to
// the start, and zones along the track for the run and after a crash,
// each measuring progress on the track curve.
struct TrackScene
{
    Fm3::Pointer<Fm3::Node> root;
    std::vector<Fm3::Pointer<Fm3::SegmentedCurvef>> curves;
    std::vector<Fm3::Pointer<Fm3::ReplayCamera>> zones;
};

class TrackSceneBuilder
{
public:
    static TrackScene Build(const TrackLayout& layout = TrackLayout());
    // The slope's height at (x, z).
    static float Height(const TrackLayout& layout, float x, float z);
};

} // namespace DemoData
