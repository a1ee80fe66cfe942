#pragma once

// Test support: a small race track made in code: a sloped height field
// "trackShape" with a flat "worldShape" beside it, the track curve down its
// middle, gates of two flag nodes each under "flags" (flag node -> child 0
// node -> child 0 flag mesh), the "dynamic_flags" node with two slots per
// gate, "skier" and "skierlight", and a camera zone "start".

#include "engine/foundation/geometry/SegmentedCurvef.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/camera/Light.h"
#include "engine/scene/camera/ReplayCamera.h"
#include "engine/scene/geometry/TriMesh.h"
#include "engine/scene/graph/Node.h"

#include <vector>

namespace RaceTesting
{

struct TrackLayout
{
    int gateCount = 3;
    // The slope's extent: x from -width/2 to width/2, z from 0 to length
    // (the track runs towards +z, downhill).
    float width = 40.0f;
    float length = 200.0f;
    float cellSize = 4.0f;
    // Metres along the curve; the last is the finish.
    std::vector<int> checkpoints = {60, 120, 180};
    int startDistanceMm = 5000;
    int weather = 0;
};

struct GeneratedTrack
{
    explicit GeneratedTrack(const TrackLayout& layout = TrackLayout());

    TrackLayout layout;
    Fm3::Pointer<Fm3::Node> root;
    Fm3::Pointer<Fm3::TriMesh> trackShape;
    Fm3::Pointer<Fm3::TriMesh> worldShape;
    Fm3::Pointer<Fm3::Node> flags;
    Fm3::Pointer<Fm3::Node> dynamicFlags;
    Fm3::Pointer<Fm3::Light> skierLight;
    // First and second flag node of each gate, in gate order.
    std::vector<Fm3::Pointer<Fm3::Node>> firstFlags;
    std::vector<Fm3::Pointer<Fm3::Node>> secondFlags;
    // "trackCurveShape"; further curves may be appended by a test.
    std::vector<Fm3::Pointer<Fm3::SegmentedCurvef>> curves;
    std::vector<Fm3::Pointer<Fm3::ReplayCamera>> zones;
};

// The slope's height at (x, z).
float TrackHeight(float x, float z);

} // namespace RaceTesting
