#pragma once

#include "tools/demodata/track/EditionTrack.h"

#include <string>
#include <vector>

namespace DemoData
{

// The content the loopback game server and cash platform start with, run by
// the pilots on the demo data set so that every run re-simulates to the time
// it claims: ranked qualifying runs of a few players on every track of the
// edition in each weather the track selection offers (so every track has
// a ghost, a ranking and a TV replay at once), the runs of two open
// tournaments, and the runs of the cash opponents on the cash track: these
// ski it cleanly but slowly, in short turns from gate to gate, so that a
// player who skis it cleanly from the keyboard beats each of them.
//
// The seed file holds one record a line, its fields joined by tabs (no field
// holds a tab or a line break):
//   tournament ID TRACK WEATHER NAME TITLE
//   run NICKNAME TRACK WEATHER TOURNAMENT CREDIT TIME RACEDATA
//   opponent NICKNAME TIME RACEDATA
// TOURNAMENT is -1 for a qualifying run, TIME the final time in ms,
// RACEDATA the run's race-data text.
class ServerSeed
{
public:
    struct Tournament
    {
        int id;
        int track;
        int weather;
        std::string name;
        std::string title;
    };

    struct Run
    {
        std::string nickname;
        int track = 0;
        int weather = 0;
        int tournament = -1;
        // 1 qualifying, 2 tournament, 3 cash.
        int raceType = 1;
        int credit = 0;
        int time = 0;
        std::string data;
        // The falls and missed gates of the run (not kept in its data).
        int faults = 0;
    };

    // The times in ms within which the cash opponents' runs end; the cash
    // help tells them.
    static constexpr int CashOpponentFastest = 46000;
    static constexpr int CashOpponentSlowest = 50000;

    // The weathers of the track selection's buttons.
    static constexpr int Weathers[3] = {3, 4, 2};

    static std::vector<Tournament> Tournaments();

    // The tracks the runs are recorded on: every track of the online
    // edition, the generated one (as the pilot sees it: a straight course
    // down its middle) and the edition's.
    static std::vector<EditionTrack> Tracks();

    // The pilot's run (at the cruising speed of the edition's pilot; a cash
    // run in the cash opponents' short turns) of
    // run.nickname on run.track, one of Tracks(), in run.weather under
    // run.credit and run.raceType, as the game's option -pilot takes it:
    // run.time and run.data filled; false with the reason when the data
    // set does not load, the track is none of them or the run does not
    // reach the finish.
    static bool RecordPilotRun(const std::string& folder, Run& run, std::string& error);

    // Records every run on the data set in the folder; false with the reason
    // when the data set does not load or a run does not reach the finish.
    static bool Record(const std::string& folder, std::vector<Run>& runs, std::string& error);

    // The seed file's text of the tournaments and runs (cash runs as
    // opponents).
    static std::string Text(const std::vector<Run>& runs);
    // Records and writes the file; false with the reason.
    static bool Write(const std::string& folder, const std::string& file, std::string& error);
};

} // namespace DemoData
