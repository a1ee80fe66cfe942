#pragma once

#include <string>
#include <vector>

// The demo program's commands, by name: each takes the words after its
// name and answers the process's exit code. A further command is one more
// row of the table in SkiDemo.cpp.
class SkiDemo
{
public:
    // Runs the named command; prints the usage for an unknown one.
    static int Run(const std::vector<std::string>& arguments);

    // "generate FOLDER [online]": writes the data set; "online" makes it the
    // online demo (the edition's online modes on).
    static int Generate(const std::vector<std::string>& arguments);
    // "ski FOLDER [SECONDS [WEATHER [TRACK]]]": loads it and lets a skier
    // with scripted input ski down the track (by id; the generated one
    // unless given), printing a line per second.
    static int Ski(const std::vector<std::string>& arguments);

    // "record FOLDER FILE [SECONDS [TRACK]]": a scripted run to the finish
    // (or SECONDS, 300 at most) saved as a run record: on the generated
    // track a timed script, on an edition track (by id) its pilot.
    static int Record(const std::vector<std::string>& arguments);
    // "replay FOLDER FILE": re-simulates the recorded run on its track and reports
    // whether every state record matched, the final time and the
    // checkpoint times.
    static int Replay(const std::vector<std::string>& arguments);

    // "scramble FILE": the standard input written into FILE scrambled with
    // the name as given for its key, as the game's installed data files and
    // the updater's configuration file lie on the disk (scrambling again
    // with the same name gives the bytes back).
    static int Scramble(const std::vector<std::string>& arguments);

    // "seed FOLDER FILE": records the loopback servers' content on the data
    // set in FOLDER (DemoData::ServerSeed) and writes it into FILE.
    static int Seed(const std::vector<std::string>& arguments);
    // "pilot FOLDER TRACK WEATHER CREDIT COUNT FILE": the pilot's qualifying
    // runs on the track in the weather under COUNT credits from CREDIT on,
    // one race-data text a line, for the game's option -pilot.
    static int Pilot(const std::vector<std::string>& arguments);

    static void PrintUsage();

private:
    static int RunSkier(const std::string& folder, double seconds, int weather, int trackId);
};
