#pragma once

#include "game/race/core/RaceKeys.h"
#include "game/race/core/RaceMode.h"

#include <cstdint>
#include <functional>
#include <memory>

class AdStatistics;
class PlayerData;

namespace Fm3
{
class GuiDialog;
class KeyEvent;
class ModeState;
class NetworkRequest;
class Skier;
} // namespace Fm3

// The race mode in which the player drives his own runs: offline training
// runs and online qualification (race type 1) and tournament (2) runs, which
// the game server hears of before the start and after the finish. Beside
// the race it keeps the online credit and the time the online game lasts,
// polls the player's keys into his skier, measures the race ads, keeps the
// best training run in the profile, counts every run in the play
// statistics, hides an easter egg and answers the developer keys. Its
// states make up a live race, from the start menu to the result and the
// replays.
class RaceLiveMode : public RaceMode
{
public:
    // The race types.
    enum RaceType
    {
        Training = 0,
        Qualification = 1,
        Tournament = 2
    };
    // The keys of the profile, in the order they are polled.
    using Key = RaceKeys::Key;
    using enum RaceKeys::Key;
    // More than this many seconds of the online game must be left for a
    // restart without a new game.
    static constexpr double RestartTimeLeft = 660.0;
    // The online time left is shown below this many seconds.
    static constexpr int OnlineTimeShownBelow = 120;
    // The frame time the race advances by at most.
    static constexpr double MaxFrameTime = 0.1;
    // The easter egg's letters unless a setting names others.
    static constexpr const char* DefaultEasterEgg = "plovnk";

    // Registers the live states after the race mode's own.
    RaceLiveMode();
    // Closes the easter egg's monologue.
    ~RaceLiveMode() override;

    // The tournament, the video flag (the video start menu first, replays
    // may be recorded), no credit and no online time, the profile's keys,
    // then the race mode's initialisation; false when that fails.
    bool Init(int tournament, bool video, int track, int weather, int raceType);

    // The frame time limited to MaxFrameTime, the race mode's frame, then
    // the race ads measured through the active camera.
    void Update(double frameTime) override;
    // The easter egg and the developer keys, then the mode's handling.
    void OnEvent(Fm3::Event* event) override;
    // The own skier's easter egg ends and its monologue closes; then the
    // registered state of that type replaces the top one.
    void SetState(const Fm3::Rtti* type) override;
    // The easter egg's monologue closes before the mode's dialogs do: the
    // GUI deletes it in the frames after, while the mode may live on.
    void Deactivate() override;
    // The race scene, then the race ads of the edition.
    void InitScene() override;
    // The ad banners go; the video start menu or the start menu.
    void EnterFirstState() override;
    // Back to the menu with a message box.
    void LoadingFailed() override { ReturnToMenuAfterFailedLoading(); }
    // Forgets the own skier, then removes every racer.
    void RemoveAllAvatars() override;
    void StartPhysics() override;
    // The race mode's layout; the online time shows in the layouts with a
    // run of an online race (not in 0, 1 and 4).
    bool CreateHudLayout(int layout, bool withGhost) override;
    // The "onlinetime" HUD element shown or hidden; made on first showing.
    void ShowOnlineTimeHud(bool shown);
    // The layout elements, then the online time.
    void CloseHudElements() override;

    // The player's skier for a new run against the best time, kept as the
    // own skier.
    virtual Fm3::Avatar* CreateOwnSkier(PlayerData* playerData, int bestTime);
    // The seven keys asked of the platform; each change goes to the own
    // skier's controls (the camera key on press, in camera mode 1, advances
    // the focus racer's chase camera and the profile keeps it). True when a
    // key changed; nothing without an own skier.
    virtual bool PollKeys();
    // The own skier takes the input of a recorded run (the start option
    // "pilot"): the keyboard neither starts nor steers it.
    bool IsPiloted() const;
    // The go of the own run, as the accelerate key gives it at the start:
    // physics runs, the keys are read afresh, the own skier is in focus in
    // camera mode 1 and the race is on.
    void PushOff();
    // Every key counts as up.
    virtual void ResetKeys();

    // The online game: its credit and the application time it lasts until.
    void SetOnlineDeadline(double seconds, int newCredit);
    // More than seconds of the online game are left.
    bool HasOnlineTimeLeft(double seconds) const;
    // Whether the race is one of the online types.
    bool IsOnline() const { return raceType == Qualification || raceType == Tournament; }

    // A letter of the easter egg typed while the own skier stands: six in a
    // row trigger it once; anything else starts the sequence over.
    void CheckEasterEgg(const Fm3::KeyEvent& event);
    // The run that got furthest, the quicker of two that got as far,
    // becomes the training run the profile keeps for the track and weather.
    void StoreTrainingBest();
    // The kept training run of the profile (or of the profile the ghost
    // settings name) joins the ghosts.
    void LoadTrainingGhost();
    // One play-statistics record of the run.
    void AddPlayStatistics(RaceData* raceData);
    // About one online race in ten has its race-ad values kept in the
    // profile under the key (1: a replay); the counters start again.
    void StoreAdStatistics(int key);

    // A request of a live state to the game server, through the player's
    // login, answered to this mode and the state; the state's dialog
    // becomes the wait box ("monolog", or the modal "networkbox") with its
    // message. False when there is no login.
    bool SendRequest(Fm3::ModeState* state, std::shared_ptr<Fm3::NetworkRequest> request,
                     const Fm3::String& waitMessage, bool networkBox = false);
    // The answer to a state's request: false for an event that is no
    // session event. A request answered in full goes to accept; when that
    // takes it, the state has moved on. Otherwise the state's dialog gives
    // way to the box saying what went wrong ("messagebox" for the server's
    // errors, "networkbox_retry" when no answer came, "networkbox" for a
    // malformed one), whose "cancel" and "retry" the state handles.
    bool HandleReply(Fm3::ModeState* state, Fm3::Event* event,
                     const std::function<bool(Fm3::NetworkRequest&)>& accept);
    // The state's dialog closed and the box opened in its place.
    void ShowReplyBox(Fm3::ModeState* state, const Fm3::String& box);

    // The easter egg's letters (lower case).
    void SetEasterEgg(const Fm3::String& letters) { easterEgg = letters; }
    const Fm3::String& GetEasterEgg() const { return easterEgg; }
    Fm3::Avatar* GetOwnSkier() const { return mpOwnSkier; }
    int GetKeyCode(int key) const { return keyCodes[key]; }
    bool GetKeyState(int key) const { return keyStates[key] != 0; }

    // Balances the ski values (0 carve, 1 grip, 2 speed) to a sum of at
    // most 100: each is clamped to 0..100; the excess comes off the larger
    // of the two not changed (the next one after the changed when equal),
    // and what that cannot give off the third. The changed one stays.
    static void BalanceSkiValues(int& carve, int& grip, int& speed, int changedIndex);

    std::int32_t credit;
    double onlineDeadline;
    std::int32_t easterEggPosition;
    Fm3::GuiDialog* mpEasterEggHud;
    Fm3::GuiDialog* mpOnlineTimeHud;
    std::int32_t tournamentId;
    AdStatistics* mpAdStatistics;
    std::int32_t keyCodes[KeyCount];
    std::uint8_t keyStates[KeyCount];

protected:
    Fm3::Avatar* mpOwnSkier;
    Fm3::String easterEgg;

private:
    // Closes the easter egg's monologue and forgets it.
    void CloseEasterEggHud();
    // The right Shift key is held.
    static bool ModifierDown();
    void OnDeveloperKey(const Fm3::KeyEvent& event, bool modifier);
};
