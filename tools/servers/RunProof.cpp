#include "tools/servers/RunProof.h"

#include "engine/foundation/core/String.h"
#include "engine/foundation/core/TextUtils.h"
#include "engine/foundation/input/KeyEventStream.h"
#include "game/physics/record/PlayerData.h"
#include "game/physics/record/RaceData.h"
#include "game/physics/record/RaceDataText.h"

#include <mutex>

namespace Fm3
{

RunProof::Fault RunProof::Check(const std::string& data, int claimedTime, const std::string& nickname,
                                const std::string& edition, const Place& place, std::optional<int> credit)
{
    // The servers run without the game's start-up, which installs the
    // factories of the record's classes: they are installed here once.
    static std::once_flag installed;
    std::call_once(installed,
                   []
                   {
                       PlayerData::InitializeFactory();
                       RaceData::InitializeFactory();
                       KeyEventStream::InitializeFactory();
                   });
    // A text with a zero byte is none (the codec would read only up to it).
    if (data.empty() || data.find('\0') != std::string::npos)
        return Fault::NoRun;
    const Pointer<RaceData> run = RaceDataText::Decode(String(data.c_str()));
    if (!run || !run->mpPlayerData)
        return Fault::NoRun;
    if (run->mFinalTime != claimedTime)
        return Fault::OtherTime;
    std::string player;
    if (!WideToUtf8(player, run->mpPlayerData->mName) || player != nickname)
        return Fault::OtherPlayer;
    if (edition != run->mpPlayerData->mEdition.GetText())
        return Fault::OtherEdition;
    if (run->mTrackId != place.track)
        return Fault::OtherTrack;
    if (run->mWeatherId != place.weather)
        return Fault::OtherWeather;
    if (run->mRaceType != place.raceType)
        return Fault::OtherRaceType;
    if (credit && run->mCredit != *credit)
        return Fault::OtherGame;
    return Fault::Proven;
}

} // namespace Fm3
