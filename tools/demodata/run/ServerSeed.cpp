/*
 * Simulates a fixed cast of pilots over the tracks and turns the finished runs into the seed file.
 * Writing the file records every run first, then formats them and puts the text in place. Each run
 * is a fresh simulation whose final time and encoded record are copied into the run entry. A
 * single failed run stops the whole recording, so a seed is either complete or not written. One
 * pilot's run can also be recorded alone, through the same helper.
 */
#include "tools/demodata/run/ServerSeed.h"

#include "engine/foundation/core/String.h"
#include "game/physics/record/PlayerData.h"
#include "game/physics/record/RaceData.h"
#include "game/physics/skier/Skier.h"
#include "game/physics/record/RaceDataText.h"
#include "tools/demodata/run/DemoRun.h"
#include "tools/demodata/run/EditionPilot.h"
#include "tools/demodata/run/TurningPilot.h"
#include "tools/demodata/set/DemoDataSet.h"
#include "tools/demodata/track/EditionTrack.h"
#include "tools/demodata/track/TrackSceneBuilder.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace DemoData
{

namespace
{

// The waiting players: each skis at a speed of his own and wears a look
// of his own, so that a ghost or an opponent is told from the player. As a
// cash opponent each skis the course cleanly in short turns between the
// gates (turnAmplitude metres to each side, halfTurns turns from gate to
// gate), slower than a player who skis it cleanly from the keyboard.
struct Pilot
{
    const char* nickname;
    double cruise;
    bool female;
    int suitStyle;
    int skiStyle;
    float suitHue;   // radians
    float detailHue; // radians
    float turnAmplitude;
    int halfTurns;
};
constexpr Pilot Pilots[] = {{"Avalanche", 62.0, false, 1, 1, 4.19f, 1.05f, 6.0f, 3},
                            {"Birch", EditionPilot::Cruise, true, 0, 0, 2.09f, 0.0f, 12.0f, 3},
                            {"Cornice", 48.0, true, 1, 0, 0.35f, 3.66f, 9.0f, 3}};

// The track and weather of every cash race.
constexpr int CashTrack = 18;
constexpr int CashWeather = 3;

// A run of the pilot to the finish; false with the reason when it does not
// reach it.
bool RecordRun(const DemoDataSet& data, const EditionTrack& track, const Pilot& skiing, ServerSeed::Run& run,
               std::string& error)
{
    // The caller must have filled in the run's weather, credit and race type; the time, faults and
    // data are set here, and only on success.
    DemoRun demo(data, run.weather, run.credit, run.raceType);
    if (!demo.GetSkier().IsSetUp())
    {
        error = "the skier could not be set up on track " + std::to_string(run.track);
        return false;
    }
    // Both pilots are made but only one is attached. The callback refers to these locals, which is
    // fine because RunToEnd finishes before they go.
    EditionPilot pilot(track, skiing.cruise);
    TurningPilot turning(track, skiing.turnAmplitude, skiing.halfTurns);
    Fm3::Skier* skier = &demo.GetSkier();
    if (run.raceType == 3)
        demo.SetPilot([&turning, skier](double time) { turning.Steer(time, *skier); });
    else
        demo.SetPilot([&pilot, skier](double time) { pilot.Steer(time, *skier); });
    // No script, 50 frames a second and a limit of 300 s of race time. A run still going at the
    // limit is caught by the status check below.
    demo.RunToEnd(300.0, {}, 0.02, nullptr);
    RaceData& record = *demo.GetSkier().GetRecord();
    if (record.mStatus != RaceData::Finished)
    {
        error = "the run of " + run.nickname + " on track " + std::to_string(run.track) + " in weather " +
                std::to_string(run.weather) + " did not finish (status " + std::to_string(record.mStatus) +
                ", " + std::to_string(record.mFinalTime) + " ms)";
        return false;
    }
    // Name and look are put in after the run but before the encoding, so the text carries them in
    // place of the plain demo player.
    if (record.mpPlayerData)
    {
        PlayerData& player = *record.mpPlayerData;
        // Widens each char to one UTF-16 unit, which is right for ASCII nicknames only.
        player.mName = std::u16string(run.nickname.begin(), run.nickname.end());
        player.mGender = skiing.female;
        player.mSuitStyle = skiing.suitStyle;
        player.mSkiStyle = skiing.skiStyle;
        player.mSuitHue = skiing.suitHue;
        player.mDetailHue = skiing.detailHue;
    }
    Fm3::String text;
    if (!RaceDataText::Encode(text, &record))
    {
        error = "the run of " + run.nickname + " could not be encoded";
        return false;
    }
    run.time = record.mFinalTime;
    run.faults = record.mFaultCount;
    run.data = text.GetText();
    return true;
}

} // namespace

std::vector<EditionTrack> ServerSeed::Tracks()
{
    // The generated slope runs straight down x = 0 with its gates about the
    // middle; its finish line is where the track curve, down the slope,
    // reaches the last checkpoint.
    const TrackLayout layout;
    EditionTrack generated;
    generated.config = TrackConfig();
    generated.swing = 0.0f;
    generated.fall = layout.fall;
    // The checkpoint distance runs along the slope, while the pilots compare the length with z.
    // Dividing by the root turns one into the other: with a fall of 0.75 the root is 1.25, so 1000
    // along the slope becomes 800 in z.
    generated.length =
        static_cast<float>(generated.config.checkpoints.back()) / std::sqrt(1.0f + layout.fall * layout.fall);
    generated.gateCount = layout.gateCount;
    // The generated track goes last. Record walks the list in this order, so the order also
    // decides which credit number each run gets.
    std::vector<EditionTrack> tracks = EditionTrack::All();
    tracks.push_back(generated);
    return tracks;
}

std::vector<ServerSeed::Tournament> ServerSeed::Tournaments()
{
    // The fields are id, track, weather, short name and title. Runs are tied to a tournament by
    // its id, and its track must be one of Tracks() or it gets no runs.
    return {{1, 18, 3, "valleycup", "Valley Cup"}, {2, 7, 4, "snowfallsprint", "Snowfall Sprint"}};
}

bool ServerSeed::RecordPilotRun(const std::string& folder, Run& run, std::string& error)
{
    for (const EditionTrack& track : Tracks())
    {
        if (track.config.id != run.track)
            continue;
        DemoDataSet data;
        data.track.id = run.track;
        // A waiting player's run in his look; another name skis plainly.
        Pilot skiing{run.nickname.c_str(), EditionPilot::Cruise, false, 0, 0, 0.0f, 0.0f, 6.0f, 3};
        for (const Pilot& waiting : Pilots)
        {
            if (run.nickname == waiting.nickname)
            {
                skiing = waiting;
                // The copy brought the player's own cruising speed along, so the common one is put
                // back; the look and the turns of a cash run stay his.
                skiing.cruise = EditionPilot::Cruise;
            }
        }
        // The data set is loaded only for the matching track, and a failed load skips the run and
        // leaves its reason in the error text.
        return data.Load(folder, error) && RecordRun(data, track, skiing, run, error);
    }
    error = "no pilot for track " + std::to_string(run.track);
    return false;
}

bool ServerSeed::Record(const std::string& folder, std::vector<Run>& runs, std::string& error)
{
    // Counts on across tracks, weathers and race types, so no two runs in the seed share a credit.
    int credit = 1;
    for (const EditionTrack& edition : Tracks())
    {
        const int trackId = edition.config.id;
        DemoDataSet data;
        data.track.id = trackId;
        if (!data.Load(folder, error))
            return false;
        const std::size_t pilots = std::size(Pilots);
        // Captures the data set and the counter by reference, so it serves this track only and
        // each call uses up one credit.
        auto add = [&](int weather, int tournament, int raceType, std::size_t pilot)
        {
            Run run;
            run.nickname = Pilots[pilot].nickname;
            run.track = trackId;
            run.weather = weather;
            run.tournament = tournament;
            run.raceType = raceType;
            run.credit = credit++;
            if (!RecordRun(data, edition, Pilots[pilot], run, error))
                return false;
            // Appended only after the run has finished and been encoded. When a later run fails,
            // those already recorded remain in the caller's list.
            runs.push_back(run);
            return true;
        };
        for (int weather : Weathers)
        {
            for (std::size_t pilot = 0; pilot < pilots; ++pilot)
            {
                // Three weathers and three pilots make nine qualifying runs a track, with -1
                // standing for no tournament.
                if (!add(weather, -1, 1, pilot))
                    return false;
            }
        }
        for (const Tournament& tournament : Tournaments())
        {
            // The track test sits in the loop condition, so a tournament on another track adds
            // nothing. Track 18 has a tournament and the cash race, which brings it to 9 + 3 + 3 =
            // 15 runs.
            for (std::size_t pilot = 0; tournament.track == trackId && pilot < pilots; ++pilot)
            {
                if (!add(tournament.weather, tournament.id, 2, pilot))
                    return false;
            }
        }
        for (std::size_t pilot = 0; trackId == CashTrack && pilot < pilots; ++pilot)
        {
            if (!add(CashWeather, -1, 3, pilot))
                return false;
        }
    }
    return true;
}

std::string ServerSeed::Text(const std::vector<Run>& runs)
{
    std::string text;
    for (const Tournament& t : Tournaments())
        text += "tournament\t" + std::to_string(t.id) + "\t" + std::to_string(t.track) + "\t" +
                std::to_string(t.weather) + "\t" + t.name + "\t" + t.title + "\n";
    for (const Run& run : runs)
    {
        // A cash run is written without track, weather or credit, since CashTrack and CashWeather
        // are the same for all of them. The fault count is not written for any run.
        if (run.raceType == 3)
            text += "opponent\t" + run.nickname + "\t" + std::to_string(run.time) + "\t" + run.data + "\n";
        else
            text += "run\t" + run.nickname + "\t" + std::to_string(run.track) + "\t" +
                    std::to_string(run.weather) + "\t" + std::to_string(run.tournament) + "\t" +
                    std::to_string(run.credit) + "\t" + std::to_string(run.time) + "\t" + run.data + "\n";
    }
    return text;
}

bool ServerSeed::Write(const std::string& folder, const std::string& file, std::string& error)
{
    std::vector<Run> runs;
    // Recording comes before any file is opened, so a failed run leaves an existing seed file
    // untouched.
    if (!Record(folder, runs, error))
        return false;
    // Written beside and renamed: a file that is there is whole.
    const std::string temporary = file + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << Text(runs);
        out.close();
        // Closing flushes the text, so this one test covers failures in opening, writing and
        // closing. The partial file is then removed.
        if (!out)
        {
            error = "cannot write " + temporary;
            std::remove(temporary.c_str());
            return false;
        }
    }
    // Both names lie in the same folder and so normally on one file system, which a rename needs.
    if (std::rename(temporary.c_str(), file.c_str()) != 0)
    {
        error = "cannot write " + file;
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace DemoData
