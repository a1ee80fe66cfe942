#pragma once

#include "engine/foundation/object/Pointer.h"
#include "engine/scene/graph/Node.h"
#include "tools/demodata/track/EditionTrack.h"
#include "tools/demodata/track/Scenery.h"
#include "tools/demodata/track/TrackConfig.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace DemoData
{

// Writes an edition track's files into the data folder: the scene, camera,
// sky and eco model streams below "scene/<name>/" (EditionSceneBuilder),
// and below "textures/<name>/" the feature maps of both track areas (bright
// on the piste and the first metres of the banks, dark beyond), the small
// world shadow picture and the distribution map of each eco system. The
// pictures every track shares ("textures/alphaspot.png",
// "textures/snowflake.dds") and the edition's flag come from WriteShared.
// The ground a track's pictures are laid over: the rectangle of its
// "terrainMapShape", the piste's middle and half width along z, and the
// course's length from z = 0.
struct TrackGround
{
    GroundFrame frame{};
    std::function<float(float)> centreX;
    float halfWidth = 0.0f;
    float length = 0.0f;
};

class EditionTrackFiles
{
public:
    // False with a reason on failure.
    static bool Write(const std::string& folder, const EditionTrack& track, std::string& error);
    // The sky "scene/<name>/sbox" and the eco models "scene/<name>/<model>"
    // of a track.
    static bool WriteScenery(const std::string& folder, const std::string& name, Fm3::Node* skybox,
                             const std::vector<std::pair<std::string, Fm3::Pointer<Fm3::Node>>>& ecoModels,
                             std::string& error);
    // The pictures below "textures/<name>/" over the track's ground.
    static bool WriteMaps(const std::string& folder, const TrackConfig& config, const TrackGround& ground,
                          std::string& error);
    static bool WriteShared(const std::string& folder, std::string& error);

    // The pictures' size in pixels (columns along x, rows along z).
    static constexpr int MapWidth = 64;
    static constexpr int MapHeight = 128;
};

} // namespace DemoData
