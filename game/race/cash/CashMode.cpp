/*
 * Runs a cash race on top of the general race mode. Init fixes the track and clears the previous
 * game, and the login state comes first. Events pass through OnEvent, which takes lobby updates
 * for itself and lets the developer keys act before the race mode sees the rest. The states share
 * the mode's public fields, such as the ghost, the game hash and the selected ante, so these must
 * be set before the methods that read them are called.
 */
#include "game/race/cash/CashMode.h"

#include "engine/foundation/log/Log.h"
#include "engine/gui/dialog/GuiDialog.h"
#include "engine/gui/element/GuiElement.h"
#include "engine/gui/system/GuiSystem.h"
#include "engine/runtime/event/KeyEvent.h"
#include "engine/runtime/mode/ModeStack.h"
#include "engine/runtime/system/System.h"
#include "game/physics/skier/Avatar.h"
#include "game/race/app/RaceHost.h"
#include "game/race/cash/StateCashAcquireGame.h"
#include "game/race/cash/StateCashBadConnection.h"
#include "game/race/cash/StateCashFinished.h"
#include "game/race/cash/StateCashFinishedRace.h"
#include "game/race/cash/StateCashGetReplay.h"
#include "game/race/cash/StateCashLogin.h"
#include "game/race/cash/StateCashLogout.h"
#include "game/race/cash/StateCashPaused.h"
#include "game/race/cash/StateCashRacing.h"
#include "game/race/cash/StateCashReplay.h"
#include "game/race/cash/StateCashStartMenu.h"
#include "game/race/cash/StateCashStarting.h"
#include "game/race/cashnet/CashPushEventUpdate.h"
#include "game/race/core/RaceKeys.h"
#include "game/settings/profile/ProfileConfig.h"

#include <algorithm>
#include <cfloat>

using Fm3::Avatar;
using Fm3::String;

namespace CashModeParts
{

// Null without a GUI system or when it is of another type; the callers check for it.
Fm3::GuiSystem* CashGui()
{
    return dynamic_cast<Fm3::GuiSystem*>(Fm3::System::CurrentGuiSystem());
}

// Key ids of the function keys.
constexpr int KeyF1 = 0;
constexpr int KeyF2 = 1;
constexpr int KeyF3 = 2;
constexpr int KeyF5 = 4;

// The pressed state of a key event.
constexpr std::uint8_t Pressed = 1;

} // namespace CashModeParts

using namespace CashModeParts;

CashMode::CashMode()
    : topTimeText(u"-:--.---"), topTime(0), gameMode(0), acquisitionId(0), gameHash(0), deadline(0.0),
      shownDeadline(0), mpOwnSkier(nullptr), mpOpponentAvatar(nullptr), mpOnlineTimeHud(nullptr),
      mpAnteHud(nullptr), keyCodes{}, keyStates{}
{
    // The race mode's own format is named here, so a time of 0 does not become the "-:--.---" that
    // this class's FormatTime gives.
    challengerText = RaceMode::FormatTime(0, 3) + u" - " + RaceMode::FormatTime(0, 3);
    RegisterState(new StateCashStartMenu);
    RegisterState(new StateCashAcquireGame);
    RegisterState(new StateCashStarting);
    RegisterState(new StateCashPaused);
    RegisterState(new StateCashRacing);
    RegisterState(new StateCashFinishedRace);
    RegisterState(new StateCashFinished);
    RegisterState(new StateCashReplay);
    RegisterState(new StateCashGetReplay);
    RegisterState(new StateCashLogin);
    RegisterState(new StateCashLogout);
    RegisterState(new StateCashBadConnection);
}

CashMode::~CashMode() = default;

bool CashMode::Init()
{
    // Lower than any application time, so it cannot be mistaken for the deadline of a running
    // game.
    deadline = -DBL_MAX;
    gameHash = 0;
    ghost = nullptr;
    RaceHost* host = RaceHost::Get();
    Profile* profile = host ? host->GetActiveProfile() : nullptr;
    RaceKeys::ReadProfile(profile, keyCodes);
    ResetKeys();
    return RaceMode::Init(CashTrack, CashWeather, CashRaceType);
}

void CashMode::Update(double frameTime)
{
    // A frame of 0.5 s moves the race on by 0.1 s only, so a hitch does not turn into one huge
    // step.
    RaceMode::Update(std::min(frameTime, MaxFrameTime));
}

void CashMode::OnEvent(Fm3::Event* event)
{
    if (auto* update = dynamic_cast<CashPushEventUpdate*>(event))
    {
        RefreshLobby(*update);
        return;
    }
    // OnKey returns false for a key that is used up; such a key never reaches the race mode.
    if (event && event->IsKindOf(Fm3::KeyEvent::ClassType()) &&
        !OnKey(static_cast<const Fm3::KeyEvent&>(*event)))
        return;
    RaceMode::OnEvent(event);
}

void CashMode::RefreshLobby(const CashPushEventUpdate& update)
{
    // The update must carry at least AnteCount antes, as the loop does not ask how many there are.
    for (int i = 0; i < AnteCount; ++i)
        anteTexts[i] = update.antes[i];
    balanceText = update.balance;
    RaceHost* host = RaceHost::Get();
    const std::u16string nickname = ProfileConfig::GetNickname(host ? host->GetActiveProfile() : nullptr);
    matches.RemoveAll();
    for (int i = 0; i < update.matches.GetQuantity(); ++i)
    {
        CashGameInfo* match = matches.Append(update.matches[i]);
        // The own name comes from the active profile, not from the update; the opponent's name
        // stays as it was sent.
        match->own.name = nickname;
        match->own.firstTimeText = FormatTime(match->own.firstTime, 3);
        match->own.secondTimeText = FormatTime(match->own.secondTime, 3);
        match->opponent.firstTimeText = FormatTime(match->opponent.firstTime, 3);
        match->opponent.secondTimeText = FormatTime(match->opponent.secondTime, 3);
    }
    topTime = update.topTime;
    topTimeText = FormatTime(topTime, 3);
    challengerText =
        RaceMode::FormatTime(update.topTimeFast, 3) + u" - " + RaceMode::FormatTime(update.topTimeSlow, 3);
    // The state is looked up by its type name in the registry, so the flag can be set while
    // another state is current. Without a stack or a registered start menu nothing is marked.
    Fm3::Pointer<Fm3::ModeState>* startMenu =
        mpStack ? mpStack->GetRegistry().Find(String(StateCashStartMenu::ClassType().GetName())) : nullptr;
    if (auto* lobby = startMenu ? dynamic_cast<StateCashStartMenu*>(startMenu->Get()) : nullptr)
        lobby->refresh = 1;
}

bool CashMode::OnKey(const Fm3::KeyEvent& key)
{
    const bool developer = Fm3::System::IsDeveloperMode();
    // In developer mode the skier gets presses and releases alike, before the filter below lets
    // only presses through.
    if (developer)
    {
        if (mpOwnSkier)
            mpOwnSkier->OnKeyEvent(key);
        if (key.state == Pressed && key.keyId == KeyF5)
        {
            if (mpOwnSkier)
                mpOwnSkier->BeamTo();
            // The key ends here, so the race mode does not act on F5 as well.
            return false;
        }
    }
    // Outside developer and TV mode, and for anything but a press, the key goes on to the race
    // mode untouched.
    if (!(developer || Fm3::System::IsTvMode()) || key.state != Pressed)
        return true;
    switch (key.keyId)
    {
        case KeyF1:
            paused = paused ? 0 : 1;
            return true;
        case KeyF2:
            guiDraw = guiDraw ? 0 : 1;
            return true;
        case KeyF3:
            guiDrawHud = guiDrawHud ? 0 : 1;
            return true;
        default:
            break;
    }
    // Only keys other than F1 to F3 get this far; the camera is chosen by the character, not by
    // the key id.
    RaceKeys::SelectCamera(*this, key.character);
    return true;
}

void CashMode::EnterFirstState()
{
    FreeAdBanners();
    SetState(&StateCashLogin::ClassType());
}

void CashMode::RemoveAllAvatars()
{
    // Both pointers are cleared before the race mode removes the racers, so they never point to
    // one that is gone.
    mpOwnSkier = nullptr;
    mpOpponentAvatar = nullptr;
    RaceMode::RemoveAllAvatars();
}

bool CashMode::CreateHudLayout(int layout, bool withGhost)
{
    const bool adsShown = RaceMode::CreateHudLayout(layout, withGhost);
    Fm3::GuiSystem* gui = CashGui();
    if (!gui)
        return adsShown;
    // A replay shows no online time: the run it shows is not being raced.
    const bool onlineTime = layout != 0 && layout != 4 && !replaying;
    // An element is opened or closed only when its need changes. Outside a replay, going from
    // layout 1 to 4 closes the online time and keeps the ante; going on to 0 closes the ante too.
    if (mpOnlineTimeHud && !onlineTime)
    {
        gui->CloseDialog(mpOnlineTimeHud, -1);
        mpOnlineTimeHud = nullptr;
    }
    else if (!mpOnlineTimeHud && onlineTime)
    {
        mpOnlineTimeHud = gui->CreateHud(String("onlinetime"), 0, 1, 0, 0.0f);
    }
    const bool ante = layout != 0;
    if (mpAnteHud && !ante)
    {
        gui->CloseDialog(mpAnteHud, -1);
        mpAnteHud = nullptr;
    }
    else if (!mpAnteHud && ante)
    {
        // The ante text is set before the HUD is made, so that it opens with the selected ante.
        gui->SetTextOverride(String("cash_ante_ante"), selectedAnteText);
        mpAnteHud = gui->CreateHud(String("cash_ante"), 0, 2, 0, 0.0f);
    }
    return adsShown;
}

void CashMode::CloseHudElements()
{
    RaceMode::CloseHudElements();
    Fm3::GuiSystem* gui = CashGui();
    for (Fm3::GuiDialog** element : {&mpOnlineTimeHud, &mpAnteHud})
    {
        // The pointer is nulled even when there is no GUI system to close the element, so a later
        // layout makes a new one.
        if (*element && gui)
            gui->CloseDialog(*element, -1);
        *element = nullptr;
    }
}

void CashMode::AttachHudAd(Fm3::GuiElement* element, const String& adName)
{
    auto* panel = dynamic_cast<Fm3::GuiDialog*>(element);
    if (panel && adName.GetLength() > 0)
        panel->SetElementHidden(adName, true, Fm3::GuiElement::ClassType());
}

std::u16string CashMode::FormatTime(int ms, int decimals)
{
    if (ms <= 0)
        return u"-:--.---";
    return RaceMode::FormatTime(ms, decimals);
}

void CashMode::SetGhost(RaceData* run)
{
    // The old ghost goes first, so a refused run leaves the mode without one rather than with the
    // previous opponent's.
    ghost = nullptr;
    if (!run)
        return;
    if (run->mTrackId != trackId || run->mRaceType != raceType)
    {
        Fm3::Log::Error("incompatible ghost, trackid or racetype differs");
        return;
    }
    ghost = run;
}

Avatar* CashMode::CreateOwnSkier(PlayerData* playerData, int secondValue)
{
    // The game hash is read at this moment, so the confirmed game's hash must be stored before the
    // skier is made; after Init it is still 0.
    mpOwnSkier = CreatePlayerSkier(playerData, raceType, gameHash, secondValue);
    return mpOwnSkier;
}

bool CashMode::PollKeys()
{
    return RaceKeys::Poll(*this, mpOwnSkier, keyCodes, keyStates);
}

void CashMode::ResetKeys()
{
    // These are the states the next poll compares with, so a key held down across the reset counts
    // as newly pressed.
    std::fill(std::begin(keyStates), std::end(keyStates), std::uint8_t{0});
}
