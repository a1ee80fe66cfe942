/*
 * Sets up a live run and then waits for its start. Enter gathers the ghosts and the best time from
 * the mode, replaces the avatars, builds the HUD with its name lines, and last stores the deadline
 * and the accelerate key that Update works with. Update ends the wait through the online time-out
 * or by pushing the skier off, while OnEvent leads back to the start menu on escape. The static
 * helpers touch no state object, so they can be called without one.
 */
#include "game/race/live/StateRaceLiveStarting.h"

#include "engine/foundation/core/TextUtils.h"
#include "engine/foundation/log/Log.h"
#include "engine/gui/dialog/GuiDialog.h"
#include "engine/gui/widget/GuiText.h"
#include "engine/runtime/app/Application.h"
#include "engine/runtime/app/ParameterList.h"
#include "engine/runtime/event/KeyEvent.h"
#include "engine/runtime/system/System.h"
#include "game/physics/avatar/AvatarSettings.h"
#include "game/physics/record/PlayerData.h"
#include "game/physics/skier/Avatar.h"
#include "game/race/app/RaceHost.h"
#include "game/race/live/RaceLiveMode.h"
#include "game/race/live/StateRaceLiveRacing.h"
#include "game/race/live/StateRaceLiveStartMenu.h"
#include "game/settings/profile/Profile.h"
#include "game/settings/profile/ProfileConfig.h"

#include <algorithm>
#include <cmath>
#include <limits>

using Fm3::String;

namespace LiveStartingParts
{

constexpr int KeyEscape = 16;

Fm3::Application* StartingApplication()
{
    Fm3::System* system = Fm3::System::Current();
    return system ? system->GetApplication() : nullptr;
}

// A style index outside 0 .. count - 1 becomes the last one.
int HeldStyle(int style, int count)
{
    // With no known count there is no last style to fall back on, so the index passes unchanged.
    // With count 4, styles 7 and -1 both become 3; with count 0, style 7 stays 7.
    if (count <= 0 || (style >= 0 && style < count))
        return style;
    return count - 1;
}

// The line's "flag" shows the country flag of the edition.
void ShowEditionFlag(Fm3::GuiDialog* line, const String& edition)
{
    if (RaceHost* host = RaceHost::Get())
        host->ShowFlag(line, edition);
}

// The line's name and time show the ghost row.
void ShowRow(RaceLiveMode& mode, Fm3::GuiDialog* line, const Fm3::GhostListEntry& row)
{
    const Fm3::Rtti& textType = Fm3::GuiText::ClassType();
    line->SetElementText(String("name"), row.name, textType);
    line->SetElementText(String("time"), mode.FormatTime(row.second, 3), textType);
}

} // namespace LiveStartingParts

using namespace LiveStartingParts;

FM3_IMPLEMENT_TYPE(StateRaceLiveStarting, "StateRaceLiveStarting", StateRaceStarting)

StateRaceLiveStarting::StateRaceLiveStarting() : startTime(0.0), deadline(0), accelerateKey(0)
{
}

std::int32_t StateRaceLiveStarting::WholeSeconds(double seconds)
{
    constexpr double lowest = std::numeric_limits<std::int32_t>::min();
    constexpr double highest = std::numeric_limits<std::int32_t>::max();
    // NaN would slip through the clamp, because comparisons with it are false, and converting it
    // to an integer is undefined.
    if (std::isnan(seconds))
        return 0;
    // Clamping comes before the cast, as a double outside the int32 range must not be converted.
    // 12.9 gives 12, -0.5 gives 0 and -1e300 gives the lowest int32.
    return static_cast<std::int32_t>(std::clamp(std::trunc(seconds), lowest, highest));
}

std::int32_t StateRaceLiveStarting::CappedDeadline(double onlineDeadline, double now)
{
    // With a margin of 660 and now at 100.5, an online deadline of 5000 is cut to 760, while one
    // of 300.9 stays the nearer and gives 300.
    return WholeSeconds(std::min(onlineDeadline, now + RaceLiveMode::RestartTimeLeft));
}

PlayerData* StateRaceLiveStarting::CreatePlayerData(Profile* profile)
{
    auto* player = new PlayerData;
    player->mName = ProfileConfig::GetNickname(profile);
    if (player->mName.empty() && profile)
        Fm3::Utf8ToWide(player->mName, std::string_view(profile->GetName().GetText()));
    Fm3::Application* application = StartingApplication();
    if (Fm3::ParameterList* parameters = application ? application->GetParameters() : nullptr)
        player->mEdition = parameters->GetValue(String("edition"));
    player->mGender = ProfileConfig::GetGender(profile) != 0;
    player->mSuitStyle = ProfileConfig::GetSuitStyle(profile);
    player->mSkiStyle = ProfileConfig::GetSkiStyle(profile);
    if (const AvatarSettings* avatar = AvatarSettings::Get())
    {
        // A dress name adds one suit after the counted ones. With 5 dresses and a name the count
        // is 6, so index 5 is kept and index 6 becomes 5.
        const int suits = avatar->GetDressCount() + (avatar->GetDressName().GetLength() > 0 ? 1 : 0);
        player->mSuitStyle = HeldStyle(player->mSuitStyle, suits);
        player->mSkiStyle = HeldStyle(player->mSkiStyle, avatar->GetSkiStyleCount());
    }
    player->mSuitHue = ProfileConfig::GetSuitHue(profile);
    player->mDetailHue = ProfileConfig::GetDetailHue(profile);
    int carve = ProfileConfig::GetSkiCarve(profile);
    int grip = ProfileConfig::GetSkiGrip(profile);
    int speed = ProfileConfig::GetSkiSpeed(profile);
    // The balancing works on the three locals, so it has to come before they are copied into the
    // player.
    RaceLiveMode::BalanceSkiValues(carve, grip, speed, 0);
    player->mGrip = grip;
    player->mCarve = carve;
    player->mSpeed = speed;
    return player;
}

void StateRaceLiveStarting::Enter(Fm3::ModeState* previous)
{
    StateRaceStarting::Enter(previous);
    auto* mode = dynamic_cast<RaceLiveMode*>(GetMode());
    if (!mode)
        return;
    RaceHost* host = RaceHost::Get();
    Profile* profile = host ? host->GetActiveProfile() : nullptr;
    startTime = mode->raceClock;
    // This pointer keeps the player alive through Enter: the skier is made from it, and the name
    // line and its flag read it again further down.
    Fm3::Pointer<PlayerData> player(CreatePlayerData(profile));

    // The ghosts: online the racers of the last run race again (unless the
    // server sent a new ghost), in training the kept run.
    if (mode->IsOnline())
    {
        mode->QueueRecordedRuns(true);
    }
    else
    {
        mode->ClearGhosts();
        mode->LoadTrainingGhost();
    }
    int bestTime = 0;
    if (mode->IsOnline())
    {
        bestTime = mode->GetGhostListEntry(false).second;
    }
    else
    {
        // Only a finished run gives a best time. Without a ghost, or with one in another state,
        // bestTime stays 0.
        Fm3::Pointer<RaceData> ghost = mode->GetGhost(0);
        if (ghost && ghost->mStatus == RaceData::Finished)
            bestTime = ghost->mFinalTime;
    }
    Fm3::Log::Info("besttime: %d", bestTime);

    // The old avatars go only after the recorded runs have been queued above. The own skier is
    // created before the ghosts; the ghost line below takes its flag from avatar 1.
    mode->RemoveAllAvatars();
    mode->SetFocusAvatar(mode->CreateOwnSkier(player, bestTime));
    mode->cameraMode = 1;
    // The setting is passed inverted: a profile that shows ghosts gives false here.
    mode->CreateGhostAvatars(!ProfileConfig::GetShowGhosts(profile));
    mode->ResumeRace();

    // The second argument depends on the number of avatars, so the layout can be built only once
    // the skier and the ghosts exist.
    mode->CreateHudLayout(1, mode->GetAvatarCount() > 1);
    if (Fm3::GuiDialog* line = mode->GetNameLine())
    {
        // The run to come: the player's name and no time yet (his best is
        // the ghost's to show).
        const Fm3::Rtti& textType = Fm3::GuiText::ClassType();
        line->SetElementText(String("name"), player->mName, textType);
        line->SetElementText(String("time"), mode->FormatTime(0, 3), textType);
        ShowEditionFlag(line, player->mEdition);
    }
    if (Fm3::GuiDialog* line = mode->GetGhostLine())
    {
        ShowRow(*mode, line, mode->GetGhostListEntry(true));
        // The second avatar, its record or the player data may be absent. The line then keeps the
        // name and time from the list entry and no flag is set.
        Fm3::Avatar* second = mode->GetAvatar(1);
        const RaceData* recorded = second ? second->GetRecordedRecord() : nullptr;
        if (recorded && recorded->mpPlayerData)
            ShowEditionFlag(line, recorded->mpPlayerData->mEdition);
    }
    mode->PlayStartBeep();

    Fm3::Application* application = StartingApplication();
    // Without an application the time counts as 0, which limits the deadline to the bare restart
    // margin.
    deadline = CappedDeadline(mode->onlineDeadline, application ? application->GetTime() : 0.0);
    // The key is copied once per entry, so a change in the profile takes effect at the next start.
    accelerateKey = ProfileConfig::GetKeyAccel(profile);
    mode->ResumeRace();
    mode->UpdateRadar();
}

void StateRaceLiveStarting::Leave(Fm3::ModeState* next)
{
    if (auto* mode = dynamic_cast<RaceLiveMode*>(GetMode()))
        mode->ResumeRace();
    StateRaceStarting::Leave(next);
}

void StateRaceLiveStarting::Update(double)
{
    auto* mode = dynamic_cast<RaceLiveMode*>(GetMode());
    if (!mode)
        return;
    if (mode->IsOnline())
    {
        const std::int32_t left = StateRaceLiveRacing::SecondsLeft(deadline);
        StateRaceLiveRacing::ShowOnlineTime(*mode, left, 0);
        // The time-out is tested before the key, so an expired run can't be pushed off in the same
        // update. At exactly 0 seconds left the run may still start.
        if (left < 0)
        {
            StateRaceLiveRacing::TimeOut(*mode);
            return;
        }
    }
    Fm3::System* system = Fm3::System::Current();
    // The key's state is polled, so a key already held on entry starts the run at the first
    // update. A piloted mode needs no key at all.
    if (!system || (!mode->IsPiloted() && !system->IsKeyDown(accelerateKey)))
        return;
    mode->PushOff();
}

void StateRaceLiveStarting::OnEvent(Fm3::Event* event)
{
    auto* mode = dynamic_cast<RaceLiveMode*>(GetMode());
    if (mode && event && event->IsKindOf(Fm3::KeyEvent::ClassType()))
    {
        const auto& key = static_cast<const Fm3::KeyEvent&>(*event);
        // Escape and the developer digits are used up here; other keys, and events with another
        // device or state, reach the base state. The digit is the layout number itself, so '3'
        // builds layout 3.
        if (key.device == 0 && key.state == 0)
        {
            if (key.keyId == LiveStartingParts::KeyEscape)
            {
                mode->SetState(&StateRaceLiveStartMenu::ClassType());
                mode->StoreAdStatistics(0);
                return;
            }
            if (Fm3::System::IsDeveloperMode() && key.character >= u'0' && key.character <= u'9')
            {
                mode->CreateHudLayout(key.character - u'0', mode->GetAvatarCount() > 1);
                return;
            }
        }
    }
    StateRaceStarting::OnEvent(event);
}
