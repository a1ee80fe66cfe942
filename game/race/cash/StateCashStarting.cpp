/*
 * Sets up the start of a cash race and waits for either the accelerate key or the end of the
 * online time. Enter rebuilds the skiers, HUD texts and key binding on the CashMode that all
 * methods share. Update then runs each frame: it shows the remaining time and switches to the
 * finished state once that is negative, or to the racing state while the key is down. OnEvent
 * gives server events the first chance, then handles pausing and the developer digits, and passes
 * the rest to the base class.
 */
#include "game/race/cash/StateCashStarting.h"

#include "engine/gui/dialog/GuiDialog.h"
#include "engine/gui/widget/GuiText.h"
#include "engine/runtime/event/KeyEvent.h"
#include "engine/runtime/system/System.h"
#include "game/physics/record/PlayerData.h"
#include "game/physics/skier/Avatar.h"
#include "game/race/app/RaceHost.h"
#include "game/race/cash/CashMode.h"
#include "game/race/cash/CashOnlineTime.h"
#include "game/race/cash/CashRaceRules.h"
#include "game/race/cash/StateCashBadConnection.h"
#include "game/race/cash/StateCashFinishedRace.h"
#include "game/race/cash/StateCashPaused.h"
#include "game/race/cash/StateCashRacing.h"
#include "game/race/live/StateRaceLiveStarting.h"
#include "game/settings/profile/ProfileConfig.h"

using Fm3::String;

FM3_IMPLEMENT_TYPE(StateCashStarting, "StateCashStarting", StateRaceStarting)

StateCashStarting::StateCashStarting() : startClock(0.0), accelerateKey(0)
{
}

CashMode* StateCashStarting::Cash() const
{
    return dynamic_cast<CashMode*>(GetMode());
}

void StateCashStarting::Enter(Fm3::ModeState* previous)
{
    // Coming back from the bad-connection state keeps the skiers, HUD, startClock and key of the
    // first entry. Leave skips its work for the same state, so base Enter and Leave calls stay
    // paired.
    if (dynamic_cast<StateCashBadConnection*>(previous))
        return;
    StateRaceStarting::Enter(previous);
    CashMode* mode = Cash();
    if (!mode)
        return;
    startClock = mode->raceClock;
    RaceHost* host = RaceHost::Get();
    Profile* profile = host ? host->GetActiveProfile() : nullptr;
    // The player as the profile describes him, the ski values balanced with
    // carve kept.
    Fm3::Pointer<PlayerData> player(StateRaceLiveStarting::CreatePlayerData(profile));

    // The removal has to come before both creations, or it would take the new skiers as well.
    mode->RemoveAllAvatars();
    Fm3::Avatar* own = mode->CreateOwnSkier(player, mode->topTime);
    // Without a ghost nothing is assigned here. The opponent read below is then whatever the mode
    // still holds, and null gives a HUD without opponent and "-" as the name.
    if (mode->ghost)
        mode->mpOpponentAvatar =
            mode->CreateSkierFromRaceData(mode->ghost, !ProfileConfig::GetShowGhosts(profile));
    Fm3::Avatar* opponent = mode->mpOpponentAvatar;

    mode->SetFocusAvatar(own);
    mode->cameraMode = 1;
    mode->ResumeRace();
    mode->CreateHudLayout(1, opponent != nullptr);
    const Fm3::Rtti& textType = Fm3::GuiText::ClassType();
    if (Fm3::GuiDialog* line = mode->GetNameLine())
    {
        line->SetElementText(String("name"), player->mName, textType);
        line->SetElementText(String("time"), mode->topTimeText, textType);
    }
    if (Fm3::GuiDialog* line = mode->GetGhostLine())
    {
        line->SetElementText(String("name"), opponent ? CashRaceRules::PlayerName(opponent) : u"-", textType);
        line->SetElementText(String("time"), std::u16string(), textType);
        CashRaceRules::ShowFlag(line, opponent ? opponent->GetRecordedRecord() : nullptr);
    }
    mode->PlayStartBeep();
    mode->shownDeadline = CashRaceRules::ShownDeadline(mode->deadline, CashRaceRules::ApplicationTime());
    // The key is read once per full entry, and Update polls this copy.
    accelerateKey = ProfileConfig::GetKeyAccel(profile);
    mode->ResumeRace();
    mode->UpdateRadar();
}

void StateCashStarting::Leave(Fm3::ModeState* next)
{
    if (dynamic_cast<StateCashBadConnection*>(next))
        return;
    if (CashMode* mode = Cash())
        mode->ResumeRace();
    StateRaceStarting::Leave(next);
}

void StateCashStarting::Update(double)
{
    CashMode* mode = Cash();
    if (!mode)
        return;
    const std::int32_t left = CashOnlineTime::Remaining(*mode);
    CashOnlineTime::Show(*mode, left, 0);
    // Zero still lets the player start; only a negative rest, such as -1, ends the race.
    if (left < 0)
    {
        // The player never pushed off: the run goes to the server unfinished.
        mode->CreateHudLayout(0, false);
        mode->SetState(&StateCashFinishedRace::ClassType());
        // Returning here keeps a held accelerate key from requesting the racing state in the same
        // frame.
        return;
    }
    Fm3::System* system = Fm3::System::Current();
    // This asks whether the key is down now, not whether it was just pressed, so a key already
    // held on entry starts the run at the first Update.
    if (!system || !system->IsKeyDown(accelerateKey))
        return;
    mode->StartPhysics();
    // The reset must precede the poll, or it would discard the keys just polled.
    mode->ResetKeys();
    mode->PollKeys();
    mode->SetFocusAvatar(mode->GetOwnSkier());
    mode->cameraMode = 1;
    mode->SetState(&StateCashRacing::ClassType());
}

void StateCashStarting::OnEvent(Fm3::Event* event)
{
    CashMode* mode = Cash();
    if (CashRaceRules::TakeServerEvent(mode, event))
        return;
    if (mode && CashRaceRules::IsEscape(event))
    {
        mode->SetState(&StateCashPaused::ClassType());
        return;
    }
    if (mode && Fm3::System::IsDeveloperMode() && event && event->IsKindOf(Fm3::KeyEvent::ClassType()))
    {
        const auto& key = static_cast<const Fm3::KeyEvent&>(*event);
        // The digit's distance from '0' is the layout number: '7' gives layout 7.
        if (key.device == 0 && key.state == 0 && key.character >= u'0' && key.character <= u'9')
        {
            mode->CreateHudLayout(key.character - u'0', mode->mpOpponentAvatar != nullptr);
            return;
        }
    }
    StateRaceStarting::OnEvent(event);
}
