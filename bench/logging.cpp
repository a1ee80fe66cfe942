// Cost of log calls (filtered and written) and of the frame section timer.
#include "engine/foundation/log/Log.h"
#include "engine/foundation/log/LogFile.h"
#include "engine/foundation/log/StatisticsSectionTimer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{

// A log file in a fresh directory, removed afterwards.
class ScratchLog
{
public:
    // mkdtemp writes the final name over the X characters, so pattern must be a writable array.
    // The result points into that local array, hence the copy into directory. On failure it is
    // null and the log goes straight into /tmp.
    ScratchLog()
    {
        char pattern[] = "/tmp/benchlogXXXXXX";
        const char* made = ::mkdtemp(pattern);
        directory = made ? made : "/tmp";
        path = directory + "/game.log";
        opened = Fm3::OpenLogFile(path.c_str());
    }
    // The order counts: the log is closed before its file is deleted, and rmdir removes a
    // directory only when it is empty.
    ~ScratchLog()
    {
        Fm3::CloseLogFile();
        std::remove(path.c_str());
        ::rmdir(directory.c_str());
    }

    std::string directory;
    std::string path;
    bool opened = false;
};

// Below the threshold: one comparison, nothing formatted.
void FilteredLogCall(benchmark::State& state)
{
    ScratchLog log;
    for (auto _ : state)
        Fm3::Log::Debug("System::Update frame %d, time %f, mode %s", 42, 1.5, "menumode");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(FilteredLogCall);

// Formatted, widened, stamped, written and flushed.
void WrittenLogLine(benchmark::State& state)
{
    ScratchLog log;
    if (!log.opened)
    {
        state.SkipWithError("log file could not be opened");
        return;
    }
    // The arguments stay the same, so each iteration logs the same message and the file grows
    // until ScratchLog deletes it.
    for (auto _ : state)
        Fm3::Log::Info("System::Update frame %d, time %f, mode %s", 42, 1.5, "menumode");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(WrittenLogLine);

void WrittenWideLogLine(benchmark::State& state)
{
    ScratchLog log;
    if (!log.opened)
    {
        state.SkipWithError("log file could not be opened");
        return;
    }
    // The literal is split after \x00DF because a hexadecimal escape takes in every hex digit that
    // follows: an "e" directly behind it would be read as \x00DFe. The n after \x00FC is no hex
    // digit and needs no split.
    for (auto _ : state)
        Fm3::Log::InfoW(u"Gui::Show frame %d, text %s", 42,
                        u"Gr\x00FC\x00DF"
                        u"e aus M\x00FCnchen");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(WrittenWideLogLine);

// The sections of one application frame, as the application times them.
void SectionsPerFrame(benchmark::State& state)
{
    Fm3::StatisticsSectionTimer timer("Application");
    static const char* const sections[] = {"network",        "modeupdate",        "guiupdate",
                                           "textureprepare", "soundupdate",       "clearbuffers",
                                           "modedraw",       "displaybackbuffer", "timevalidation"};
    for (auto _ : state)
    {
        // Nine sections are begun one after another and only the last is followed by EndSection,
        // so a BeginSection here usually arrives while the section before it is still open.
        for (const char* section : sections)
            timer.BeginSection(section);
        timer.EndSection();
    }
    // An item is a whole frame of nine sections, not a single section.
    state.SetItemsProcessed(state.iterations());
    state.counters["sections"] = sizeof sections / sizeof sections[0];
}
BENCHMARK(SectionsPerFrame);

} // namespace
