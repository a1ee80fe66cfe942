/*
 * Runs the skidemo command line: the first argument picks a row of a command table, and that row's
 * function gets the remaining arguments. Commands that simulate open a log in the data set's
 * folder, load the data set for one track, build a run from it and let its skier ski, steered by a
 * timed script, a pilot or a recorded run. The log is open before the run is built, because the
 * skier's set-up already writes to it, and is closed again on success and failure alike. Results
 * go to the standard output and errors to the standard error. The exit status is 0 for success, 1
 * for a failure and 2 for wrong arguments.
 */
#include "tools/skidemo/SkiDemo.h"

#include "engine/crypto/FileScrambler.h"
#include "engine/foundation/core/String.h"
#include "engine/foundation/log/LogFile.h"
#include "game/physics/skier/Skier.h"
#include "game/physics/world/PhysicsLogCategories.h"
#include "game/physics/world/PhysicsWorld.h"
#include "tools/demodata/set/DemoDataSet.h"
#include "tools/demodata/run/DemoRun.h"
#include "tools/demodata/run/EditionPilot.h"
#include "tools/demodata/run/RunFile.h"
#include "tools/demodata/run/ServerSeed.h"
#include "tools/demodata/track/EditionTrack.h"

#include "game/physics/record/RaceData.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{

// One row of the command table, used both to find a command and to print its help.
struct Command
{
    // Compared with the first argument as a whole and with case, so abbreviations do not match.
    const char* name;
    // Printed after "skidemo ", so it repeats the command's name at its start.
    const char* usage;
    // Gets the arguments after the command's name, so index 0 is the command's own first argument.
    // What it returns becomes the result of Run.
    int (*run)(const std::vector<std::string>&);
};

// A new command needs just a row here: Run searches this table and PrintUsage lists it in this
// order.
const Command commands[] = {
    {"generate", "generate FOLDER [online]          write the demo data set (the online demo) into FOLDER",
     &SkiDemo::Generate},
    {"ski", "ski FOLDER [SECONDS [WEATHER [TRACK]]]  a skier skis the track headless (30 s, weather 0, track 1)",
     &SkiDemo::Ski},
    {"record", "record FOLDER FILE [SECONDS [TRACK]]   record a scripted run to the finish into FILE (at most 300 s)",
     &SkiDemo::Record},
    {"replay", "replay FOLDER FILE                re-simulate the run in FILE and check it", &SkiDemo::Replay},
    {"scramble", "scramble FILE                     write the standard input into FILE scrambled with FILE as key",
     &SkiDemo::Scramble},
    {"seed", "seed FOLDER FILE                  record the game servers' runs on the data set into FILE",
     &SkiDemo::Seed},
    {"pilot", "pilot FOLDER TRACK WEATHER CREDIT COUNT FILE  the pilot's qualifying runs under COUNT credits from "
              "CREDIT on into FILE, for the game's option -pilot",
     &SkiDemo::Pilot},
};

// The log of a run: "game.log" in the data set's folder (where the build
// wrote it, in the build tree), never in the folder the program is started
// in, which may be the sources.
std::string LogPathOf(const std::string& folder)
{
    return folder + "/game.log";
}

// A whole number in [low, high], or false.
bool ParseNumber(const std::string& text, double low, double high, double& out)
{
    // strtod leaves end at the first character it did not read, so "12x" fails at the "x". Empty
    // text needs its own test, since there end already points at the closing NUL. The range test
    // is written negated so that "nan", for which both comparisons are false, is refused too.
    // Fractions pass; callers wanting an int cut them off, so 2.7 becomes 2.
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !(value >= low && value <= high))
        return false;
    // Written only on success, so a caller's default stays when the text is refused.
    out = value;
    return true;
}

// Statuses other than the three named here are shown as "running".
const char* StatusName(int status)
{
    switch (status)
    {
    case RaceData::Finished:
        return "finished";
    case RaceData::Out:
        return "disqualified";
    case RaceData::Stopped:
        return "stopped";
    default:
        return "running";
    }
}

void PrintRun(const RaceData& record)
{
    // The final time is in milliseconds: 83456 prints as 83.456 s, the remainder padded to three
    // digits. The factor 0.0036 turns millimetres per second into km/h, so 25000 prints as 90.0.
    std::printf("status %s, time %d.%03d s, %d m, top speed %.1f km/h\n", StatusName(record.mStatus),
                record.mFinalTime / 1000, record.mFinalTime % 1000, record.mDistance, record.mTopSpeed * 0.0036);
    // Checkpoints are stored from index 0 but printed from 1.
    for (int i = 0; i < record.mCheckpointTimes.GetQuantity(); ++i)
        std::printf("checkpoint %d: %d.%03d s\n", i + 1, record.mCheckpointTimes[i] / 1000,
                    record.mCheckpointTimes[i] % 1000);
}

// The edition track of that id, or null for the generated one.
const DemoData::EditionTrack* FindEditionTrack(int trackId)
{
    // Built on the first call and never changed afterwards, so the pointers returned into it stay
    // valid until the program ends.
    static const std::vector<DemoData::EditionTrack> tracks = DemoData::EditionTrack::All();
    for (const DemoData::EditionTrack& track : tracks)
    {
        if (track.config.id == trackId)
            return &track;
    }
    return nullptr;
}

// Sets the track id before Load, which is handed nothing but the folder and the error text. A
// failure is reported here, so callers only have to give up.
bool LoadData(const std::string& folder, DemoData::DemoDataSet& data, int trackId = 1)
{
    std::string error;
    data.track.id = trackId;
    if (data.Load(folder, error))
        return true;
    std::fprintf(stderr, "skidemo: %s\n", error.c_str());
    return false;
}

} // namespace

void SkiDemo::PrintUsage()
{
    std::fprintf(stderr, "usage: skidemo COMMAND ...\n");
    for (const Command& command : commands)
        std::fprintf(stderr, "  skidemo %s\n", command.usage);
}

// Without a command the usage is printed alone; an unknown one is named first. Both give 2.
int SkiDemo::Run(const std::vector<std::string>& arguments)
{
    if (!arguments.empty())
    {
        for (const Command& command : commands)
        {
            if (arguments[0] == command.name)
                return command.run(std::vector<std::string>(arguments.begin() + 1, arguments.end()));
        }
        std::fprintf(stderr, "skidemo: unknown command %s\n", arguments[0].c_str());
    }
    PrintUsage();
    return 2;
}

int SkiDemo::Generate(const std::vector<std::string>& arguments)
{
    // The second argument is accepted only if it is exactly "online"; anything else there gets the
    // usage.
    const bool online = arguments.size() == 2 && arguments[1] == "online";
    if (arguments.empty() || arguments.size() > 2 || (arguments.size() == 2 && !online))
    {
        PrintUsage();
        return 2;
    }
    std::string error;
    // The online edition is written into the same folder, after the basic set and only if that
    // succeeded.
    if (!DemoData::DemoDataSet::Write(arguments[0], error) ||
        (online && !DemoData::DemoDataSet::WriteOnlineEdition(arguments[0], error)))
    {
        std::fprintf(stderr, "skidemo: %s\n", error.c_str());
        return 1;
    }
    std::printf("wrote the demo data set to %s\n", arguments[0].c_str());
    return 0;
}

int SkiDemo::Ski(const std::vector<std::string>& arguments)
{
    double seconds = 30.0;
    double weather = 0.0;
    double track = 1.0;
    // Each size test comes before the index it guards, so left-out arguments are not read and keep
    // the defaults above.
    if (arguments.empty() || arguments.size() > 4 ||
        (arguments.size() > 1 && !ParseNumber(arguments[1], 0.02, 3600.0, seconds)) ||
        (arguments.size() > 2 && !ParseNumber(arguments[2], 0.0, 4.0, weather)) ||
        (arguments.size() > 3 && !ParseNumber(arguments[3], 0.0, 1e6, track)))
    {
        PrintUsage();
        return 2;
    }
    // The skier's set-up lines go to the log.
    Fm3::OpenLogFile(LogPathOf(arguments[0]).c_str());
    // RunSkier returns from several places; keeping it a separate function lets the log be closed
    // after each of them.
    const int result = RunSkier(arguments[0], seconds, static_cast<int>(weather), static_cast<int>(track));
    Fm3::CloseLogFile();
    return result;
}

int SkiDemo::RunSkier(const std::string& folder, double seconds, int weather, int trackId)
{
    DemoData::DemoDataSet data;
    data.track.id = trackId;
    std::string error;
    if (!data.Load(folder, error))
    {
        std::fprintf(stderr, "skidemo: %s\n", error.c_str());
        return 1;
    }
    DemoData::DemoRun run(data, weather, 1234);
    if (!run.GetSkier().IsSetUp())
    {
        std::fprintf(stderr, "skidemo: the skier could not be set up (see %s)\n", LogPathOf(folder).c_str());
        return 1;
    }
    Fm3::Skier& skier = run.GetSkier();
    // Samples are thinned by turning their time back into a count of 0.02 s steps, 50 to the
    // second. Adding 0.5 rounds away floating-point error: 2.0 s gives step 100 and is printed,
    // 2.02 s gives 101 and is skipped.
    run.Run(seconds, DemoData::DemoRun::DefaultScript(seconds), 0.02, [&skier](const DemoData::RunSample& s) {
        // A line per second of race time.
        if (static_cast<long>(s.time * 50.0 + 0.5) % 50 != 0)
            return;
        const Fm3::Vector3f at = skier.GetPosition();
        std::printf("t=%5.1f s  speed=%6.2f km/h  track=%7.2f m  up=%5.2f  at=(%.1f, %.1f, %.1f)\n", s.time,
                    s.speed * 0.0036, s.trackDistance, static_cast<double>(s.up), static_cast<double>(at.x),
                    static_cast<double>(at.y), static_cast<double>(at.z));
    });
    std::printf("skied %d m, track position %.1f m\n", skier.GetDistance(), skier.GetTrackPosition());
    return 0;
}

int SkiDemo::Record(const std::vector<std::string>& arguments)
{
    double seconds = 300.0;
    double track = 1.0;
    if (arguments.size() < 2 || arguments.size() > 4 ||
        (arguments.size() > 2 && !ParseNumber(arguments[2], 0.02, 300.0, seconds)) ||
        (arguments.size() > 3 && !ParseNumber(arguments[3], 0.0, 1e6, track)))
    {
        PrintUsage();
        return 2;
    }
    Fm3::OpenLogFile(LogPathOf(arguments[0]).c_str());
    // The race rules' lines (checkpoints, falls, the finish) go to the log.
    Fm3::AvatarLogCategory.SetLevel(3);
    // Stays 1 until the run is saved, so every failure below falls through to CloseLogFile with
    // the right exit status.
    int result = 1;
    DemoData::DemoDataSet data;
    if (LoadData(arguments[0], data, static_cast<int>(track)))
    {
        DemoData::DemoRun run(data, 0, 1234);
        if (!run.GetSkier().IsSetUp())
            std::fprintf(stderr, "skidemo: the skier could not be set up (see %s)\n",
                         LogPathOf(arguments[0]).c_str());
        else
        {
            // An edition track is skied by its pilot, the generated one by
            // the timed script.
            const DemoData::EditionTrack* edition = FindEditionTrack(static_cast<int>(track));
            // Stays empty for an edition track, where the pilot set on the run steers instead.
            std::vector<DemoData::ScriptedInput> script;
            // Declared outside the branch because the callback refers to this variable and must
            // still find the pilot during RunToEnd.
            std::unique_ptr<DemoData::EditionPilot> pilot;
            if (edition)
            {
                pilot = std::make_unique<DemoData::EditionPilot>(*edition);
                Fm3::Skier* skier = &run.GetSkier();
                run.SetPilot([&pilot, skier](double time) { pilot->Steer(time, *skier); });
            }
            else
                script = DemoData::DemoRun::RecordScript(seconds);
            run.RunToEnd(seconds, script, 0.02, nullptr);
            RaceData& record = *run.GetSkier().GetRecord();
            std::string error;
            // The exit status tells whether the file was saved, not how the run ended; that is in
            // the status PrintRun shows.
            if (DemoData::RunFile::Save(arguments[1], record, error))
            {
                PrintRun(record);
                std::printf("recorded %d steps into %s\n", static_cast<int>(run.GetSkier().GetWorld()->GetStepCount()),
                            arguments[1].c_str());
                result = 0;
            }
            else
                std::fprintf(stderr, "skidemo: %s\n", error.c_str());
        }
    }
    Fm3::CloseLogFile();
    return result;
}

int SkiDemo::Replay(const std::vector<std::string>& arguments)
{
    if (arguments.size() != 2)
    {
        PrintUsage();
        return 2;
    }
    Fm3::OpenLogFile(LogPathOf(arguments[0]).c_str());
    // The race rules' lines (checkpoints, falls, the finish) go to the log.
    Fm3::AvatarLogCategory.SetLevel(3);
    int result = 1;
    DemoData::DemoDataSet data;
    std::string error;
    Fm3::Pointer<RaceData> recorded;
    // The recorded run is loaded before the data set, because it says which track to load. From
    // here on a null pointer means "give up": a data set that fails to load clears it as well.
    recorded = DemoData::RunFile::Load(arguments[1], error);
    if (!recorded)
        std::fprintf(stderr, "skidemo: %s\n", error.c_str());
    // The run's own track.
    if (recorded && !LoadData(arguments[0], data, recorded->mTrackId))
        recorded = nullptr;
    if (recorded)
    {
        // Built from the record instead of a chosen weather. The time limit passed to RunToEnd is
        // the recorded final time plus 15 s, so 83456 ms allows 98.456 s.
        DemoData::DemoRun run(data, recorded.Get());
        if (!run.GetSkier().IsSetUp())
            std::fprintf(stderr, "skidemo: the skier could not be set up (see %s)\n",
                         LogPathOf(arguments[0]).c_str());
        else
        {
            // A finished run is re-simulated to its finish; an abandoned one
            // stops where its record ends.
            run.RunToEnd(recorded->mFinalTime / 1000.0 + 15.0, {}, 0.02, nullptr);
            int count = 0;
            // Fills count with the number of state records, printed beside the verdict.
            const bool matched = run.StateRecordsMatch(count);
            const RaceData& own = *run.GetSkier().GetRecord();
            std::printf("state records: %d, %s\n", count, matched ? "all matched" : "MISMATCH");
            PrintRun(own);
            bool same = own.mFinalTime == recorded->mFinalTime &&
                        own.mCheckpointTimes.GetQuantity() == recorded->mCheckpointTimes.GetQuantity();
            // Runs only if the final times and the numbers of checkpoints agree, so the index fits
            // both lists. Times must be equal to the millisecond, and the first difference ends
            // the loop.
            for (int i = 0; same && i < own.mCheckpointTimes.GetQuantity(); ++i)
                same = own.mCheckpointTimes[i] == recorded->mCheckpointTimes[i];
            std::printf("%s\n", same ? "times as recorded" : "times differ from the record");
            // Success needs both the state records and the times to match; either one alone gives
            // 1.
            result = matched && same ? 0 : 1;
        }
    }
    Fm3::CloseLogFile();
    return result;
}

int SkiDemo::Scramble(const std::vector<std::string>& arguments)
{
    if (arguments.size() != 1)
    {
        PrintUsage();
        return 2;
    }
    std::string bytes;
    char buffer[4096];
    std::size_t count = 0;
    // Standard input is read to its end before the output file is opened, since the scrambling
    // works on the whole data at once.
    while ((count = std::fread(buffer, 1, sizeof buffer, stdin)) > 0)
        bytes.append(buffer, count);
    // Scrambles the bytes in place. The key is the file argument exactly as typed, including any
    // folder in it.
    Fm3::ScrambleData(Fm3::String(arguments[0].c_str()), bytes.data(), static_cast<int>(bytes.size()));
    std::FILE* file = std::fopen(arguments[0].c_str(), "wb");
    // Empty input counts as written: fwrite returns 0, which equals the size. The file is opened
    // in binary mode so that no line-end translation alters the scrambled bytes.
    const bool written = file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (file && std::fclose(file) != 0)
        return 1;
    if (!written)
    {
        std::fprintf(stderr, "skidemo: cannot write %s\n", arguments[0].c_str());
        return 1;
    }
    return 0;
}

int SkiDemo::Seed(const std::vector<std::string>& arguments)
{
    if (arguments.size() != 2)
    {
        PrintUsage();
        return 2;
    }
    Fm3::OpenLogFile(LogPathOf(arguments[0]).c_str());
    std::string error;
    // The result is kept until the log is closed, so that success and failure share one
    // CloseLogFile.
    const bool written = DemoData::ServerSeed::Write(arguments[0], arguments[1], error);
    Fm3::CloseLogFile();
    if (!written)
    {
        std::fprintf(stderr, "skidemo: %s\n", error.c_str());
        return 1;
    }
    std::printf("wrote the game servers' runs to %s\n", arguments[1].c_str());
    return 0;
}

int SkiDemo::Pilot(const std::vector<std::string>& arguments)
{
    double track = 0;
    double weather = 0;
    double credit = 0;
    double count = 0;
    // The credit's limit leaves room in an int for the numbers counted up from it: at most
    // 2000000000 + 99, below 2147483647.
    if (arguments.size() != 6 || !ParseNumber(arguments[1], 0.0, 1e6, track) ||
        !ParseNumber(arguments[2], 0.0, 4.0, weather) || !ParseNumber(arguments[3], 0.0, 2e9, credit) ||
        !ParseNumber(arguments[4], 1.0, 100.0, count))
    {
        PrintUsage();
        return 2;
    }
    Fm3::OpenLogFile(LogPathOf(arguments[0]).c_str());
    std::string text;
    std::string error;
    bool recorded = true;
    // Records one run per credit and stops at the first failure. Credit 5 with count 3 gives runs
    // under 5, 6 and 7, in that order in the file.
    for (int i = 0; recorded && i < static_cast<int>(count); ++i)
    {
        DemoData::ServerSeed::Run run;
        run.nickname = "pilot";
        run.track = static_cast<int>(track);
        run.weather = static_cast<int>(weather);
        run.credit = static_cast<int>(credit) + i;
        recorded = DemoData::ServerSeed::RecordPilotRun(arguments[0], run, error);
        // One line per run. After a failed run the text is dropped, as the function returns before
        // writing anything.
        text += run.data + "\n";
    }
    Fm3::CloseLogFile();
    if (!recorded)
    {
        std::fprintf(stderr, "skidemo: %s\n", error.c_str());
        return 1;
    }
    // Written beside and renamed: a file that is there is whole.
    const std::string temporary = arguments[5] + ".new";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    const bool written = file && std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // The order matters: fclose flushes the buffered bytes and can still report a write error, so
    // the rename comes only after it succeeded. On any failure the temporary file is removed and
    // the target is left as it was.
    if ((file && std::fclose(file) != 0) || !written || std::rename(temporary.c_str(), arguments[5].c_str()) != 0)
    {
        std::remove(temporary.c_str());
        std::fprintf(stderr, "skidemo: cannot write %s\n", arguments[5].c_str());
        return 1;
    }
    std::printf("wrote %d pilot runs to %s\n", static_cast<int>(count), arguments[5].c_str());
    return 0;
}
