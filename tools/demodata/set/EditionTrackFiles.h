#pragma once

#include "tools/demodata/track/EditionTrack.h"

#include <string>

namespace DemoData
{

// Writes an edition track's files into the data folder: the scene, camera,
// sky and eco model streams below "scene/<name>/" (EditionSceneBuilder),
// and below "textures/<name>/" the feature maps of both track areas (bright
// on the piste and the first metres of the banks, dark beyond), the small
// world shadow picture and the distribution map of each eco system. The
// pictures every track shares ("textures/alphaspot.png",
// "textures/snowflake.dds") and the edition's flag come from WriteShared.
class EditionTrackFiles
{
public:
    // False with a reason on failure.
    static bool Write(const std::string& folder, const EditionTrack& track, std::string& error);
    static bool WriteShared(const std::string& folder, std::string& error);

    // The pictures' size in pixels (columns along x, rows along z).
    static constexpr int MapWidth = 64;
    static constexpr int MapHeight = 128;
};

} // namespace DemoData
