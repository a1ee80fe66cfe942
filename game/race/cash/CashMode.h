#pragma once

#include "game/race/cashnet/CashGameInfo.h"
#include "game/race/core/RaceKeys.h"
#include "game/race/core/RaceMode.h"

#include <cstdint>
#include <string>

class CashPushEventUpdate;
class PlayerData;

namespace Fm3
{
class GuiDialog;
class KeyEvent;
} // namespace Fm3

// The race mode of cash games: the player logs in to the cash-game server,
// sees the lobby (balance, antes on offer, top times, recent matches), asks
// for a game and races the opponent's recorded run within a time limit.
// Every cash race runs on one track in one weather. The mode keeps the
// lobby data, refreshed by every update the server pushes, polls the
// player's keys into his skier, answers the developer keys and adds the
// online time and the ante to the race HUD; its states read and write its
// fields directly.
class CashMode : public RaceMode
{
public:
    // The track, weather and race type of every cash race.
    static constexpr int CashTrack = 18;
    static constexpr int CashWeather = 3;
    static constexpr int CashRaceType = 3;
    // The frame time the race advances by at most.
    static constexpr double MaxFrameTime = 0.1;
    // The keys of the profile, in the order they are polled.
    using Key = RaceKeys::Key;
    using enum RaceKeys::Key;
    static constexpr int AnteCount = 3;

    // Registers the cash states after the race mode's own.
    CashMode();
    ~CashMode() override;

    // No deadline, no game hash, no ghost, the profile's keys all up; then
    // the race mode's initialisation on the cash track.
    bool Init();

    // The frame time limited to MaxFrameTime, then the race mode's frame.
    void Update(double frameTime) override;
    // A lobby update refreshes the lobby data and goes no further; every
    // other event passes the developer keys and goes to the states.
    void OnEvent(Fm3::Event* event) override;
    // The ad banners go; the login.
    void EnterFirstState() override;
    // Back to the menu with a message box.
    void LoadingFailed() override { ReturnToMenuAfterFailedLoading(); }
    // Forgets the own skier and the opponent, then removes every racer.
    void RemoveAllAvatars() override;
    // The race mode's layout; then the online time in every layout but 0
    // and 4, the ante in every layout but 0.
    bool CreateHudLayout(int layout, bool withGhost) override;
    // The layout elements, then the online time and the ante.
    void CloseHudElements() override;
    // Cash races show no HUD advertisements: the element of that name in
    // the panel is hidden.
    void AttachHudAd(Fm3::GuiElement* element, const Fm3::String& adName) override;
    // "-:--.---" for no time (0 or less), else the race time.
    std::u16string FormatTime(int ms, int decimals) override;

    // The opponent's run: kept when it is one of the mode's track and race
    // type, refused with a log line otherwise; null keeps none.
    void SetGhost(RaceData* run);
    // The player's skier for a new run, with the game hash as its credit
    // and the second value as its reference time; kept as the own skier.
    virtual Fm3::Avatar* CreateOwnSkier(PlayerData* playerData, int secondValue);
    // The seven keys asked of the platform; each change goes to the own
    // skier's controls (the camera key on press, in camera mode 1, advances
    // the focus racer's chase camera and the profile keeps it). True when a
    // key changed; nothing without an own skier.
    virtual bool PollKeys();
    // Every key counts as up.
    virtual void ResetKeys();

    // The lobby data become those of the update: antes, balance, the
    // matches with the own nickname and their time texts, the top times;
    // the start menu redraws at its next update.
    void RefreshLobby(const CashPushEventUpdate& update);

    Fm3::Avatar* GetOwnSkier() const { return mpOwnSkier; }

    // The lobby.
    CashMatchList matches;
    std::u16string anteTexts[AnteCount];
    std::u16string balanceText;
    std::u16string topTimeText;
    std::int32_t topTime;
    std::u16string challengerText;
    std::u16string selectedMatchId;
    std::u16string selectedAnteText;
    Fm3::String depositUrl;
    // The game: 0 a race, 1 a challenge; the acquisition counter, raised
    // before every attempt; the confirmed game's hash; the application
    // time the own run must be over by and the one the countdown shows.
    std::int32_t gameMode;
    std::int32_t acquisitionId;
    std::int32_t gameHash;
    double deadline;
    std::int32_t shownDeadline;
    Fm3::Pointer<RaceData> ghost;
    Fm3::Avatar* mpOwnSkier;
    Fm3::Avatar* mpOpponentAvatar;
    Fm3::GuiDialog* mpOnlineTimeHud;
    Fm3::GuiDialog* mpAnteHud;
    std::int32_t keyCodes[KeyCount];
    std::uint8_t keyStates[KeyCount];

private:
    // The developer keys; false when the key ends the handling.
    bool OnKey(const Fm3::KeyEvent& key);
};
