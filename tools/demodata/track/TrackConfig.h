#pragma once

#include <string>
#include <vector>

namespace DemoData
{

// One track entry of "AppConfig.xml" (tracks/track): its id and name, the
// start and benchmark distances in millimetres along the track curve, the
// feature maps of qualifying and tournament races (pictures below
// "textures/<name>/"), the checkpoint distances in metres (the last one the
// finish line) and the skier's shadow colours for fine and snowy weather
// (0..255).
struct TrackConfig
{
    int id = 1;
    std::string name = "gen";
    int startPosition = 5000;
    int benchmarkPosition = 5000;
    std::string areaQualify = "area_qualify.png";
    std::string areaTournament = "area_tournament.png";
    std::vector<int> checkpoints = {150, 300, 450, 760};
    int sunny[4] = {40, 40, 60, 128};
    int snowy[4] = {60, 60, 80, 96};

    // Reads the track of that id from an "AppConfig.xml" text; false with
    // a reason when it is missing or incomplete.
    bool Read(const std::string& xml, int trackId, std::string& error);
};

} // namespace DemoData
