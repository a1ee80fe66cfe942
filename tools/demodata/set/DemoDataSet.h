#pragma once

#include "engine/foundation/geometry/SegmentedCurvef.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/animation/Animation.h"
#include "engine/scene/graph/Node.h"
#include "tools/demodata/track/TrackConfig.h"
#include "tools/demodata/track/TrackSceneBuilder.h"

#include <memory>
#include <string>
#include <vector>

namespace Fm3
{
class TerrainQuadtree;
}

namespace DemoData
{

// The demo's files under one folder: the generated track's scene
// "scene/gen/gen.fmof" with its camera zones "gen_cam.fmof", its sky and eco
// models and its pictures below "textures/gen/" as the edition's tracks have
// them,
// the skier scene "scene/skier/skier.fmof" and its clips
// "scene/skier/ani/<clip>.fmof" (object streams saved by our engine), the
// skier's style pictures (SkierTextures), the edition's pictures, sounds and
// first screen files (EditionMedia), the GUI's font sheets (FontSheets),
// the edition's tracks with their pictures (EditionTrackFiles) and
// "AppConfig.xml" (EditionConfig) with the entries of the generated track
// and of the edition's tracks.
class DemoDataSet
{
public:
    // Generates and writes them all; false with a reason on failure.
    static bool Write(const std::string& folder, std::string& error,
                      const TrackLayout& layout = TrackLayout(), const TrackConfig& track = TrackConfig());

    // Only what the GUI's screens read: the edition's pictures, loading
    // animation and screen files, the font sheets, the GUI pictures and
    // "AppConfig.xml"; no scenes, sounds or videos.
    static bool WriteScreens(const std::string& folder, std::string& error, const TrackConfig& track = TrackConfig());

    // The text of "AppConfig.xml" for the track; onlineModes as the
    // edition's "onlinemodes" (EditionConfig::Xml).
    static std::string AppConfigXml(const TrackConfig& track, int onlineModes = 0);

    // Makes the data set written into the folder the online demo: its
    // "AppConfig.xml" written again with the edition's online modes on.
    static bool WriteOnlineEdition(const std::string& folder, std::string& error);

    // Loads the track whose id `track` holds (the generated one unless set
    // before) and the skier through the stream loader over plain files;
    // false with a reason on failure.
    bool Load(const std::string& folder, std::string& error);

    TrackConfig track;
    Fm3::Pointer<Fm3::Node> trackRoot;
    std::vector<Fm3::Pointer<Fm3::SegmentedCurvef>> curves;
    std::vector<Fm3::Pointer<Fm3::ReplayCamera>> zones;
    Fm3::Pointer<Fm3::Node> skierScene;
    std::vector<Fm3::Pointer<Fm3::Animation>> skierClips;
    // The track scene's terrain, built by the first run over the set and
    // shared by the runs after it.
    mutable std::shared_ptr<Fm3::TerrainQuadtree> terrain;

private:
    static bool WriteAppConfig(const std::string& folder, const TrackConfig& track, std::string& error,
                               int onlineModes = 0);
};

} // namespace DemoData
