#include "game/app/PilotRuns.h"

#include "compat/os/TerminationSignals.h"
#include "engine/foundation/core/String.h"
#include "engine/foundation/core/SystemCalls.h"
#include "game/physics/record/RaceDataText.h"

namespace
{

// The file's lines without their carriage returns, empty ones left out.
std::vector<std::string> LinesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from < text.size())
    {
        std::size_t end = text.find('\n', from);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(from, end - from);
        from = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            lines.push_back(std::move(line));
    }
    return lines;
}

} // namespace

bool PilotRuns::Read(const std::string& path, std::string& reason)
{
    runs.clear();
    char* data = nullptr;
    int length = 0;
    if (!Fm3::SystemCalls::Load(path.c_str(), data, length, MaxFileLength))
    {
        reason = "could not read the pilot file " + path;
        return false;
    }
    const std::vector<std::string> lines = LinesOf(std::string(data, static_cast<std::size_t>(length)));
    Fm3::SystemCalls::Deallocate(data);

    // First the lengths the heads state, which cost nothing to read: a file
    // past the budget is refused before anything is decompressed. A text
    // stating more than one run may is no run and costs nothing either.
    std::uint64_t stated = 0;
    for (const std::string& line : lines)
    {
        std::uint32_t streamLength = 0;
        if (RaceDataText::StatedLength(Fm3::String(line.c_str()), streamLength) &&
            streamLength <= RaceDataText::MaxStreamLength)
            stated += streamLength;
    }
    if (stated > budget)
    {
        reason = "could not read the pilot file " + path + ": its runs take " + std::to_string(stated) +
                 " bytes, more than " + std::to_string(budget);
        return false;
    }

    for (const std::string& line : lines)
    {
        // A request to end the program ends the read between two lines.
        if (Fm3::IsTerminationRequested())
        {
            runs.clear();
            reason = "stopped reading the pilot file " + path + ", the program was asked to end";
            return false;
        }
        Fm3::Pointer<RaceData> run = RaceDataText::Decode(Fm3::String(line.c_str()));
        if (run && run->mpKeyEvents)
            runs.push_back(run);
    }
    return true;
}

Fm3::Pointer<RaceData> PilotRuns::Find(int trackId, int weather, int credit) const
{
    for (const Fm3::Pointer<RaceData>& run : runs)
    {
        if (run->mTrackId != trackId || run->mWeatherId != weather || run->mCredit != credit)
            continue;
        // The held run's input is never replayed: each race gets a copy of
        // its own, read from the first step.
        Fm3::Pointer<Fm3::Object> copy = run->Copy();
        if (copy && copy->IsKindOf(RaceData::ClassType()))
            return Fm3::Pointer<RaceData>(static_cast<RaceData*>(copy.Get()));
        return nullptr;
    }
    return nullptr;
}
