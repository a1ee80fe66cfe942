/*
 * Holds a live run while the pause menu is open and decides where it goes next. The racing state
 * pauses the race before switching here, so going on must call ResumeRace before switching back.
 * The online deadline is copied from the racing state and keeps running down, as it is a point in
 * application time. Leaving by restart, replay or menu first books the run and, offline, stores
 * the training best; only then is the next state chosen.
 */
#include "game/race/live/StateRaceLivePaused.h"

#include "engine/foundation/core/TextUtils.h"
#include "engine/gui/dialog/GuiDialog.h"
#include "engine/gui/element/GuiElement.h"
#include "engine/gui/system/GuiSystem.h"
#include "engine/gui/widget/GuiText.h"
#include "engine/runtime/event/KeyEvent.h"
#include "engine/runtime/system/System.h"
#include "game/physics/record/RaceData.h"
#include "game/physics/skier/Avatar.h"
#include "game/race/app/RaceHost.h"
#include "game/physics/record/RaceDataText.h"
#include "game/race/live/RaceLiveMode.h"
#include "game/race/live/StateRaceLiveNewGame.h"
#include "game/race/live/StateRaceLiveRacing.h"
#include "game/race/live/StateRaceLiveReplay.h"
#include "game/race/live/StateRaceLiveStartMenu.h"
#include "game/race/live/StateRaceLiveStarting.h"
#include "game/settings/profile/Profile.h"
#include "game/settings/profile/ProfileConfig.h"

using Fm3::String;

namespace LivePausedParts
{

// The racing state has its own constant with the same value; the two must match for one key to
// both pause and resume.
constexpr int KeyEscape = 16;

// A profile's row: its nickname (else its name) and the final time of its
// kept run for the track and weather.
Fm3::GhostListEntry ProfileRow(RaceLiveMode& mode, Profile* profile, bool anyStatus)
{
    Fm3::GhostListEntry row;
    if (!profile)
        return row;
    row.name = ProfileConfig::GetNickname(profile);
    // The profile name is stored as UTF-8 and has to be widened for the row.
    if (row.name.empty())
        Fm3::Utf8ToWide(row.name, std::string_view(profile->GetName().GetText()));
    String stored;
    // Without a kept run the row still carries the name, so the player stays listed.
    if (!ProfileConfig::GetTrainingRace(profile, mode.trackId, mode.weather, stored))
        return row;
    Fm3::Pointer<RaceData> run = RaceDataText::Decode(stored);
    // With anyStatus false, a run broken off at 45000 leaves the row's time untouched; with
    // anyStatus true the row gets 45000.
    if (run && (anyStatus || run->mStatus == RaceData::Finished))
        row.second = run->mFinalTime;
    return row;
}

} // namespace LivePausedParts

using namespace LivePausedParts;

FM3_IMPLEMENT_TYPE(StateRaceLivePaused, "StateRaceLivePaused", Fm3::ModeState)

StateRaceLivePaused::StateRaceLivePaused() : deadline(0)
{
}

Fm3::Array<Fm3::GhostListEntry> StateRaceLivePaused::TrainingGhostRows(RaceLiveMode& mode, bool anyStatus)
{
    RaceHost* host = RaceHost::Get();
    Profile* active = host ? host->GetActiveProfile() : nullptr;
    Profile* ghost = active;
    // The ghost differs from the active profile only when the own ghost is switched off. If the
    // named profile cannot be found, the pointer is null and ProfileRow gives an empty row.
    if (active && !ProfileConfig::GetShowOwnGhost(active))
    {
        ProfileConfig* profiles = host->GetProfileConfig();
        ghost = profiles ? profiles->Find(ProfileConfig::GetGhostProfileName(active)) : nullptr;
    }
    Fm3::Array<Fm3::GhostListEntry> rows;
    // Two rows are appended in every case, ghost first and active profile second, so the positions
    // stay fixed even when both are the same profile.
    rows.Append(ProfileRow(mode, ghost, anyStatus));
    rows.Append(ProfileRow(mode, active, anyStatus));
    return rows;
}

void StateRaceLivePaused::Enter(Fm3::ModeState* previous)
{
    ModeState::Enter(previous);
    // Only the racing state supplies a deadline; coming from any other state keeps the former
    // value.
    if (auto* racing = dynamic_cast<StateRaceLiveRacing*>(previous))
        deadline = racing->deadline;
    auto* gui = dynamic_cast<Fm3::GuiSystem*>(Fm3::System::CurrentGuiSystem());
    if (!gui)
        return;
    Fm3::GuiDialog* dialog = gui->CreateDialog(String("race_paused"), false, String(), 4);
    mpDialog = dialog;
    // Blanks the dialog's "song_name" text.
    if (dialog)
        dialog->SetElementText(String("song_name"), std::u16string(), Fm3::GuiText::ClassType());
}

void StateRaceLivePaused::Update(double)
{
    auto* mode = dynamic_cast<RaceLiveMode*>(GetMode());
    if (!mode)
        return;
    Fm3::Avatar* focus = mode->GetFocusAvatar();
    Fm3::GuiDialog* line = mode->GetNameLine();
    if (line && focus)
    {
        const Fm3::Rtti& textType = Fm3::GuiText::ClassType();
        line->SetElementText(String("time"), mode->FormatTime(focus->GetFinalTime(), 3), textType);
        line->SetElementText(String("name"), focus->GetPlayerName(), textType);
    }
    // The limit of 1 makes the menu show the timed-out text as soon as 0 seconds are left. The
    // menu itself does not end the run; the racing state does that in its next Update once the
    // time is below zero.
    if (mode->IsOnline())
        StateRaceLiveRacing::ShowOnlineTime(*mode, StateRaceLiveRacing::SecondsLeft(deadline), 1);
}

void StateRaceLivePaused::OnEvent(Fm3::Event* event)
{
    auto* mode = dynamic_cast<RaceLiveMode*>(GetMode());
    if (mode && event && event->IsKindOf(Fm3::KeyEvent::ClassType()))
    {
        const auto& key = static_cast<const Fm3::KeyEvent&>(*event);
        // Device, state and key id must all match; other key events go on to the base class.
        if (key.device == 0 && key.state == 0 && key.keyId == LivePausedParts::KeyEscape)
        {
            mode->ResumeRace();
            mode->SetState(&StateRaceLiveRacing::ClassType());
            return;
        }
    }
    ModeState::OnEvent(event);
}

bool StateRaceLivePaused::OnCommand(Fm3::GuiElement* command)
{
    auto* mode = dynamic_cast<RaceLiveMode*>(GetMode());
    const String name = command ? command->GetName() : String();
    if (!mode)
        return ModeState::OnCommand(command);
    const bool restart = name == String("restart");
    const bool replay = name == String("replay");
    const bool game = name == String("game");
    if (name == String("resume"))
    {
        mode->ResumeRace();
        mode->SetState(&StateRaceLiveRacing::ClassType());
        return true;
    }
    if (!restart && !replay && !game)
        return ModeState::OnCommand(command);

    // The abandoned run counts as played.
    Fm3::Avatar* own = mode->GetOwnSkier();
    // Resuming has returned above, so a run that goes on is not counted here. Without an own skier
    // a null record is passed.
    mode->AddPlayStatistics(own ? own->GetRecord() : nullptr);
    if (!mode->IsOnline())
        mode->StoreTrainingBest();
    mode->CreateHudLayout(0, false);
    if (restart && !mode->IsOnline())
    {
        // Read after StoreTrainingBest, so the rows show the run that is kept now, including one
        // that call has just replaced.
        mode->ghostRows = TrainingGhostRows(*mode, false);
        mode->SetState(&StateRaceLiveStarting::ClassType());
    }
    else if (restart)
    {
        // With enough online time left the same game gets another countdown; otherwise a new game
        // is requested from the server first.
        if (mode->HasOnlineTimeLeft(RaceLiveMode::RestartTimeLeft))
            mode->SetState(&StateRaceLiveStarting::ClassType());
        else
            mode->SetState(&StateRaceLiveNewGame::ClassType());
    }
    else if (replay)
    {
        mode->SetState(&StateRaceLiveReplay::ClassType());
    }
    else
    {
        mode->SetState(&StateRaceLiveStartMenu::ClassType());
    }
    return true;
}
