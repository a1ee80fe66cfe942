#pragma once

#include "engine/foundation/geometry/SegmentedCurvef.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/camera/ReplayCamera.h"
#include "engine/scene/graph/Node.h"
#include "tools/demodata/track/EditionTrack.h"

#include <string>
#include <utility>
#include <vector>

namespace DemoData
{

// The objects of an edition track's files.
// - The scene "scene/<name>/<name>": the root node named after the track
//   with "trackShape" (the snow, sliced into cells, three texture
//   coordinate sets "map1" .. "map3", the last one the lighting picture),
//   "worldShape" (the mountainside left of the valley, textured alike),
//   "invisible" with the helpers that are never drawn ("terrainMapShape",
//   the rectangle the feature, shadow and eco pictures are laid over, and
//   the finish's gantry), "flags" (the gates' flags in pairs across the
//   course, first flag on the +x side), "sounds" with the start beep
//   "startbeep_SNode", "radar", "markersShape" (the start and finish lines,
//   sets "map1" and "map2"), "boards" (the ad boards along the last
//   stretch, textured with the ad texture), "skier" and "skierlight"; then
//   the curves as top-level objects: "trackCurveShape", "finish_curveShape1"
//   (from the finish line to the end of the run-out), "nets_curveShape1" and
//   "nets_curveShape2" along both edges of the piste and
//   "boards_curveShape1" under the ad boards.
// - The cameras "scene/<name>/<name>_cam": the start flight "start" and a
//   camera zone every 150 m along the course.
// - The sky "scene/<name>/sbox": the box the race draws round its camera.
// - The eco models "scene/<name>/eco_<id>", one per eco system of the
//   edition, with the nodes its groups name.
struct EditionScene
{
    Fm3::Pointer<Fm3::Node> root;
    std::vector<Fm3::Pointer<Fm3::SegmentedCurvef>> curves;
    std::vector<Fm3::Pointer<Fm3::ReplayCamera>> cameras;
    Fm3::Pointer<Fm3::Node> skybox;
    // The model file's name (below "scene/<name>/") and its top node.
    std::vector<std::pair<std::string, Fm3::Pointer<Fm3::Node>>> ecoModels;
};

class EditionSceneBuilder
{
public:
    static EditionScene Build(const EditionTrack& track);
    // The z of the gates' flags, in course order.
    static std::vector<float> GateZ(const EditionTrack& track);
};

} // namespace DemoData
