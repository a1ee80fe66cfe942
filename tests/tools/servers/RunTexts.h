#pragma once

// The race-data text of a run as the game sends it to the servers: the
// record of a run of the player (UTF-8 nickname) of the edition under the
// credit (the game's hash in a cash game) raced at the place, that ended at
// the time in ms, finished or not, with no input.

#include "engine/foundation/core/String.h"
#include "engine/foundation/core/TextUtils.h"
#include "engine/foundation/object/Pointer.h"
#include "game/physics/record/PlayerData.h"
#include "game/physics/record/RaceData.h"
#include "game/physics/record/RaceDataText.h"
#include "tools/servers/CashPlatform.h"
#include "tools/servers/MuxRequestCodec.h"
#include "tools/servers/RunProof.h"

#include <cstdlib>
#include <string>

namespace ServerTesting
{

inline std::string RunText(const std::string& nickname, int time, bool finished, int credit,
                           const std::string& edition, const Fm3::RunProof::Place& place)
{
    Fm3::Pointer<PlayerData> player(new PlayerData);
    Fm3::Utf8ToWide(player->mName, nickname);
    player->mEdition = Fm3::String(edition.c_str());
    Fm3::Pointer<RaceData> run(new RaceData(player, place.track, place.weather, place.raceType, credit, 0));
    run->mStatus = finished ? RaceData::Finished : RaceData::Out;
    run->mFinalTime = time;
    Fm3::String text;
    if (!RaceDataText::Encode(text, run))
        return std::string();
    return text.GetText();
}

// A qualifying run on track 1 in weather 3.
inline std::string RunText(const std::string& nickname, int time, bool finished = true, int credit = 0,
                           const std::string& edition = "full")
{
    return RunText(nickname, time, finished, credit, edition, Fm3::RunProof::Place{1, 3});
}

// The run of the game server's credit raced at the place.
inline std::string SentRun(const std::string& nickname, int time, int credit,
                           const Fm3::RunProof::Place& place, const std::string& edition = "full")
{
    return RunText(nickname, time, true, credit, edition, place);
}

// The run of the cash game of the hash, raced where cash games are.
inline std::string CashRun(const std::string& nickname, int time, bool finished, int hash,
                           const std::string& edition = "full")
{
    return RunText(nickname, time, finished, hash, edition, Fm3::CashPlatform::CashPlace);
}

// The cash result line with its "data" the run of the player in the game of
// the hash that its "finished" and "time" give; the line unchanged when it
// does not decode.
inline std::string ProvenResult(const std::string& line, const std::string& nickname, int hash)
{
    Fm3::MuxRequestCodec::Pairs pairs;
    if (!Fm3::MuxRequestCodec::DecodeLine(line, pairs))
        return line;
    const std::string run = CashRun(nickname, std::atoi(Fm3::MuxRequestCodec::Value(pairs, "time").c_str()),
                                    Fm3::MuxRequestCodec::Value(pairs, "finished") == "1", hash);
    bool found = false;
    for (auto& [name, value] : pairs)
    {
        if (name == "data")
        {
            value = run;
            found = true;
        }
    }
    if (!found)
        pairs.emplace_back("data", run);
    return Fm3::MuxRequestCodec::EncodeLine(pairs);
}

} // namespace ServerTesting
