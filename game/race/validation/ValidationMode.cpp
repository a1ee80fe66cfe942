/*
 * Runs the check of submitted runs as a loop of states around a queue, games. EnterFirstState logs
 * in and starts fetching, AddGame parses an answer value into the queue, NextGame hands the oldest
 * entry to StateRaceValidate, and Report passes the verdict to StateRaceSetChecked, which calls
 * NextGame again; an empty queue leads back to fetching. The static functions hold the judgement
 * itself: RunFault before a run is raced again, ResultFault after it. Update ties the race clock
 * to this loop, standing still whenever IsWaiting says no run is being re-simulated.
 */
#include "game/race/validation/ValidationMode.h"

#include "engine/foundation/core/BuildConfig.h"
#include "engine/foundation/core/TextUtils.h"
#include "engine/foundation/log/Log.h"
#include "engine/network/server/NetworkSession.h"
#include "engine/runtime/app/Application.h"
#include "engine/runtime/app/ParameterList.h"
#include "engine/runtime/mode/ModeStack.h"
#include "engine/runtime/system/System.h"
#include "game/physics/record/PlayerData.h"
#include "game/physics/record/RaceData.h"
#include "game/physics/skier/Avatar.h"
#include "game/race/app/RaceHost.h"
#include "game/race/states/StateRaceLoading.h"
#include "game/race/validation/StateRaceGetGames.h"
#include "game/race/validation/StateRaceSetChecked.h"
#include "game/race/validation/StateRaceValidate.h"
#include "game/settings/profile/ProfileConfig.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using Fm3::String;

namespace ValidationModeParts
{

// A wide text for the log.
std::string LogText(const std::u16string& text)
{
    std::string narrow;
    Fm3::WideToUtf8(narrow, text);
    return narrow;
}

// The leading decimal number of a wide text as the C library reads it
// (0 without one), held within the int range.
std::int32_t LeadingInt(const std::u16string& text)
{
    String ascii;
    Fm3::WideToAsciiString(ascii, text);
    // strtol itself stops at the limits of long; the clamp matters where long is 64 bits wide, so
    // that "3000000000" becomes 2147483647 instead of being cut by the cast.
    const long value = std::strtol(ascii.GetText(), nullptr, 10);
    return static_cast<std::int32_t>(std::clamp<long>(value, INT32_MIN, INT32_MAX));
}

// Looks the state up in the registry under its type name. The result is null when no entry has
// that name or the entry is of another class, so callers test it.
template <class State>
State* RegisteredState(Fm3::Mode& mode)
{
    Fm3::Pointer<Fm3::ModeState>* entry =
        mode.GetStack()->GetRegistry().Find(String(State::ClassType().GetName()));
    return entry ? dynamic_cast<State*>(entry->Get()) : nullptr;
}

} // namespace ValidationModeParts

using namespace ValidationModeParts;

ValidationMode::ValidationMode(int tournament, bool isArmed)
    : tournamentId(tournament), armed(isArmed ? 1 : 0), versionHash(Fm3::DeveloperVersionHash)
{
    RegisterState(new StateRaceGetGames);
    RegisterState(new StateRaceValidate);
    RegisterState(new StateRaceSetChecked);
}

ValidationMode::~ValidationMode()
{
    // The array holds plain pointers that it owns; NextGame removes an entry when it hands it
    // over, so nothing is deleted twice.
    for (int i = 0; i < games.GetQuantity(); ++i)
        delete games[i];
    games.RemoveAll();
}

void ValidationMode::Update(double frameTime)
{
    if (IsTopState(&StateRaceLoading::ClassType()))
    {
        RaceMode::Update(frameTime);
        return;
    }
    double step = ResimulationStep;
    if (IsWaiting())
    {
        if (Fm3::System* system = Fm3::System::Current())
            system->Sleep(FetchPause);
        step = 0.0;
    }
    RaceMode::Update(step);
}

bool ValidationMode::IsWaiting()
{
    if (IsTopState(&StateRaceGetGames::ClassType()) || IsTopState(&StateRaceSetChecked::ClassType()))
        return true;
    if (!IsTopState(&StateRaceValidate::ClassType()))
        return false;
    // Being in StateRaceValidate is not enough: submitted is cleared once a verdict exists, and an
    // unarmed mode stays in that state after a fault. A state that cannot be found counts as
    // waiting.
    const StateRaceValidate* validate = RegisteredState<StateRaceValidate>(*this);
    return !validate || !validate->submitted;
}

void ValidationMode::Draw()
{
    RaceMode::Draw();
}

void ValidationMode::OnEvent(Fm3::Event* event)
{
    // Calls Mode directly and so passes over whatever RaceMode does with events.
    Mode::OnEvent(event);
}

void ValidationMode::EnterFirstState()
{
    FreeAdBanners();
    RaceHost* host = RaceHost::Get();
    Fm3::NetworkSession* session = host ? host->GetSession() : nullptr;
    if (session)
    {
        Fm3::System* system = Fm3::System::Current();
        // Each link may be missing; edition and language then go into the login as empty strings.
        Fm3::Application* application = system ? system->GetApplication() : nullptr;
        Fm3::ParameterList* parameters = application ? application->GetParameters() : nullptr;
        const String edition = parameters ? parameters->GetValue(String("edition")) : String();
        const String language = parameters ? parameters->GetValue(String("language")) : String();
        Profile* profile = host->GetActiveProfile();
        String digest;
        String legacyDigest;
        ProfileConfig::GetPasswords(profile, digest, legacyDigest);
        session->SetLogin(edition, language, ProfileConfig::GetNickname(profile), digest, legacyDigest,
                          versionHash);
        session->RemoveParameter(String("paidtrack"));
    }
    else
        Fm3::Log::Error("no game server session for the validation");
    SetState(&StateRaceGetGames::ClassType());
}

void ValidationMode::NextGame()
{
    if (games.GetQuantity() == 0)
    {
        SetState(&StateRaceGetGames::ClassType());
        return;
    }
    // Owned by the local pointer before it leaves the array, so the early return below frees the
    // game instead of losing it.
    std::unique_ptr<ValidationGame> next(games[0]);
    games.Remove(0);
    StateRaceValidate* validate = RegisteredState<StateRaceValidate>(*this);
    if (!validate)
        return;
    validate->SetGame(std::move(next));
    SetState(&StateRaceValidate::ClassType());
}

void ValidationMode::Report(int level, const std::u16string& nickname, int credit,
                            const std::u16string& comment)
{
    StateRaceSetChecked* report = RegisteredState<StateRaceSetChecked>(*this);
    if (report)
    {
        report->nickname = nickname;
        report->level = level;
        report->credit = credit;
        report->comment = comment;
    }
    if (level < 0)
        Fm3::Log::Error("REMOVING FROM RANKING: %s, %i, comment %s", LogText(nickname).c_str(), level,
                        LogText(comment).c_str());
    // A verdict of 2 is sent either way, one of -1 only when armed is set. Unarmed, no state
    // change follows, so the loop halts at the faulty run with the reason in the log.
    if (level >= 0 || armed)
        SetState(&StateRaceSetChecked::ClassType());
}

bool ValidationMode::AddGame(const std::u16string& value)
{
    // Splits at every comma and keeps empty parts: "a,,5,x" gives four parts, and the empty time
    // reads as 0. Parts after the fourth are ignored, so the race data ends at the next comma.
    std::vector<std::u16string> parts;
    std::size_t from = 0;
    for (;;)
    {
        const std::size_t comma = value.find(u',', from);
        parts.push_back(
            value.substr(from, comma == std::u16string::npos ? std::u16string::npos : comma - from));
        if (comma == std::u16string::npos)
            break;
        from = comma + 1;
    }
    if (parts.size() < 4)
    {
        Fm3::Log::Error("getuncheckedgames: skipping a value of %d parts: %s", static_cast<int>(parts.size()),
                        LogText(value).c_str());
        return false;
    }
    auto* game = new ValidationGame;
    game->nickname = parts[0];
    game->claimedTime = LeadingInt(parts[1]);
    game->credit = LeadingInt(parts[2]);
    Fm3::WideToAsciiString(game->raceData, parts[3]);
    games.Append(game);
    return true;
}

// The first fault found is the one reported, so the order decides the text. The null test must
// come first, since the later checks read the run.
const char16_t* ValidationMode::RunFault(const RaceData* run, const RaceMode& place, std::int32_t credit,
                                         const std::int32_t* claimedTime)
{
    if (!run)
        return u"invalid racedata";
    if (run->mRaceType != place.raceType)
        return u"invalid racetype";
    // The skier races again on the run's own track and in its own weather:
    // a run of another place would be judged where it was not submitted.
    if (run->mTrackId != place.trackId)
        return u"invalid track";
    if (run->mWeatherId != place.weather)
        return u"invalid weather";
    if (run->mCredit != credit)
        return u"invalid credit";
    if (claimedTime && run->mFinalTime != *claimedTime)
        return u"racedata finaltime not equal";
    if (!SkiPropertiesValid(*run))
        return u"invalid ski props";
    return nullptr;
}

const char16_t* ValidationMode::ResultFault(const RaceData& again, std::int32_t claimedTime,
                                            const RaceData& submitted)
{
    if (again.mFinalTime != claimedTime)
        return u"finaltime not equal";
    const Fm3::Array<int>& claimed = submitted.mCheckpointTimes;
    const Fm3::Array<int>& reached = again.mCheckpointTimes;
    // Equal counts are required first, as the loop below indexes both arrays with one counter.
    if (claimed.GetQuantity() != reached.GetQuantity())
        return u"checkpointtime not equal";
    for (int i = 0; i < claimed.GetQuantity(); ++i)
    {
        if (claimed[i] != reached[i])
            return u"checkpointtime not equal";
    }
    return nullptr;
}

bool ValidationMode::SkiPropertiesValid(const RaceData& run)
{
    const PlayerData* player = run.mpPlayerData;
    if (!player)
        return false;
    // The sign test is needed besides the sum: 150, -60 and 10 add up to 100 and would pass.
    if (player->mCarve < 0 || player->mGrip < 0 || player->mSpeed < 0)
        return false;
    // Summed wide: three values near the int limit must not wrap to a small sum.
    const std::int64_t sum = static_cast<std::int64_t>(player->mCarve) + player->mGrip + player->mSpeed;
    // Exactly 100 passes. 2147483647 + 2147483647 + 2 is 4294967296 here, but would come out as 0
    // in 32 bits.
    return sum <= 100;
}

Fm3::Avatar* ValidationMode::Resimulate(RaceMode& mode, RaceData* run)
{
    // The avatars already there go first, so that the submitted run races alone.
    mode.RemoveAllAvatars();
    Fm3::Avatar* skier = mode.CreateSkierFromRaceData(run, false);
    mode.StartPhysics();
    mode.ResumeRace();
    mode.SetFocusAvatar(skier);
    mode.cameraMode = 1;
    return skier;
}
