#pragma once

#include "tools/demodata/track/TrackConfig.h"

#include <string>
#include <vector>

namespace DemoData
{

// One eco system of the edition's tracks: what the configuration says of
// it and what the track's files hold for it. Its model file is
// "scene/<track>/<modelName>" with the nodes its groups name, its
// distribution map "textures/<track>/<mapName>" over "terrainMapShape".
struct EcoSystemEntry
{
    const char* id;
    const char* type;
    int minCount;
    int maxCount;
    const char* modelName;
    const char* mapName;
    // The "group" elements of the system, as XML text.
    const char* groups;
};

// The edition's "AppConfig.xml": the edition "demo" with its avatar, race
// ads, music, video and sound; the tracks; the ad groups, names, rectangles
// and GUI ads; the splash pictures and the other texture replacements, a
// texture-coordinate replacement, the eco systems of the edition's tracks,
// the dialog replacements and the defaults of the system configuration.
class EditionConfig
{
public:
    // The eco systems every track of ecoTracks gets.
    static const std::vector<EcoSystemEntry>& EcoSystems();

    // The document's text: every track's entry in the order given; the eco
    // systems for the tracks named in ecoTracks. onlineModes is the
    // edition's "onlinemodes": 0 offline (the demo edition), 1 with the
    // online modes (the online demo, against the loopback servers).
    static std::string Xml(const std::vector<TrackConfig>& tracks, const std::vector<std::string>& ecoTracks,
                           int onlineModes = 0);

    // The file name of a race track's music (the same for every track).
    static std::string TrackMusic(const std::string& trackName);

    // The race ads: ids of the ad rectangles the boards of the tracks show.
    static constexpr int AdCount = 2;
};

} // namespace DemoData
