#pragma once

#include "engine/foundation/object/Pointer.h"
#include "game/physics/record/RaceData.h"

#include <cstdint>
#include <string>
#include <vector>

// The recorded runs of the start option "pilot": a text file of race-data
// texts, one a line, read and decoded once when the game starts. The runs of
// one file may state at most Budget bytes of stream together: a file past it
// is refused before any of its lines is decompressed, and no line costs
// more than the length it states, so that no file costs more than about a
// second at the start, and none costs anything later. A request to end the
// program (SIGTERM, SIGINT) ends the read between two lines.
class PilotRuns
{
public:
    // Twice the longest stream one text may state.
    static constexpr std::uint64_t DefaultBudget = 32u << 20;
    // The longest file read.
    static constexpr int MaxFileLength = 64 << 20;

    explicit PilotRuns(std::uint64_t budget = DefaultBudget) : budget(budget) {}

    // Reads the file and decodes its runs, replacing those held. Lines that
    // are no run with input (empty, foreign, damaged) are skipped. False, with
    // nothing held and the reason (naming the file) for the player, when the
    // file cannot be read, its runs state more than the budget, or the
    // program was asked to end meanwhile.
    bool Read(const std::string& path, std::string& reason);
    // A copy of the first run of that track, weather and credit, its input
    // from the start (a race takes its input step by step); null when none.
    Fm3::Pointer<RaceData> Find(int trackId, int weather, int credit) const;
    int GetCount() const { return static_cast<int>(runs.size()); }

private:
    std::uint64_t budget;
    std::vector<Fm3::Pointer<RaceData>> runs;
};
