#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/core/HashTable.h"
#include "engine/runtime/app/GhostList.h"
#include "game/race/states/ReplayHudEntry.h"
#include "game/race/states/StateRaceWatcher.h"

#include <cstdint>
#include <string>

namespace Fm3
{
class GuiDialog;
class GuiElement;
class KeyEvent;
} // namespace Fm3

// A replay of the recorded runs: every entry restarts them as racers with
// physics, follows the first (or, for a video, the profile's racer and
// camera type), keeps a HUD entry per racer with its comparison racer, and
// lets the keys change the camera and, for a video, the followed racer.
class StateRaceReplay : public StateRaceWatcher
{
    FM3_DECLARE_TYPE

public:
    // Takes the key codes of the characters "0" to "5" from the system.
    StateRaceReplay();
    ~StateRaceReplay() override;

    void Enter(Fm3::ModeState* previous) override;
    void Leave(Fm3::ModeState* next) override;
    void Update(double frameTime) override;
    // Checkpoints, the camera and focus keys; the rest to the jump HUD.
    void OnEvent(Fm3::Event* event) override;

    // The race stops (goes on) and the replay dialog's "pause" says "play"
    // ("pause").
    virtual void PauseRace();
    virtual void ResumeRace();
    // The replay's own dialog with its "pause" button; none here.
    virtual Fm3::GuiDialog* GetReplayDialog() const;
    // The racers anew from the recorded runs, the focus, the camera, the HUD
    // entries; then the physics starts.
    virtual void Restart();

    // Among the racers of recorded runs, the smallest recorded final time
    // and the next one.
    void FindFastestPair();
    // The racer shown beside racer: none below two racers, the other of
    // two; of more, the fastest pair once fixed, else the leader by track
    // position (the runner-up for the leader itself).
    Fm3::Avatar* ComparisonRacer(Fm3::Avatar* racer);
    // The camera type's camera mode and chase mode.
    void ApplyCameraType();

    ReplayHudEntry* FindEntry(Fm3::Avatar* racer) { return entries.Find(racer); }

    // Used in video mode.
    int focusIndex;
    int cameraType;
    std::uint8_t keepGhosts;
    std::uint8_t pairFixed;
    std::uint8_t hudText;
    int keyCodes[6];
    Fm3::Avatar* mpFastest;
    Fm3::Avatar* mpSecondFastest;
    int stoppedCount;
    int positionWritten;
    Fm3::Array<Fm3::GhostListEntry> results;
    // Closed when leaving.
    Fm3::GuiElement* mpExtraElement;

    // The start layout lasts, and layout 5 returns to racing, after this
    // many ms; a checkpoint shows from this many metres before it for this
    // many ms.
    static constexpr int StartShowTime = 3000;
    static constexpr int CheckpointAhead = 100;
    static constexpr int CheckpointShowTime = 5000;

protected:
    // The "pause" button of the replay dialog says the text of the dialog's id.
    void ShowPauseText(const char* id);

private:
    // The replay HUD of the focus racer, driven by its entry.
    void UpdateReplayHud(RaceMode& mode, Fm3::Avatar& racer, ReplayHudEntry& entry);
    void OnKey(const Fm3::KeyEvent& key);
    void SelectRacer(int index);

    Fm3::HashTable<Fm3::Avatar*, ReplayHudEntry> entries;
    // The time texts, their room reused.
    std::u16string timeText;
};
