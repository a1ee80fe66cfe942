#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/runtime/mode/ModeState.h"
#include "game/settings/profile/VideoGhostParameter.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Fm3
{
class GuiDialog;
class NetworkRequest;
} // namespace Fm3
class RaceLiveMode;
class RaceData;

// The start menu of a video: up to five ghosts (fetched from the game server
// by ghost mode, or the player's own training run), the camera, the racer it
// follows and the quality, on three pages ("help", "ghosts", "camera"). The
// chosen ghosts are remembered in the profile and fetched again on the next
// entry; "watchvideo" and "makevideo" replay them, the latter recording.
class StateRaceVideoStartMenu : public Fm3::ModeState
{
    FM3_DECLARE_TYPE

public:
    static constexpr int MaxGhosts = 5;
    enum Page
    {
        HelpPage = 0,
        GhostsPage = 1,
        CameraPage = 2
    };

    StateRaceVideoStartMenu();

    // Back from a replay (or with ghosts queued) the racers' runs are queued
    // again and the page shows; otherwise the remembered ghosts are fetched
    // first.
    void Enter(Fm3::ModeState* previous) override;
    // The page dialog, the message box and the network box close.
    void Leave(Fm3::ModeState* next) override;
    // The answer to a ghost request; every other event goes on as usual.
    void OnEvent(Fm3::Event* event) override;
    bool OnCommand(Fm3::GuiElement* command) override;

    // The page dialog closed and the page (0 when out of range) opened.
    void ShowPage(int page);
    // The five ghost rows, then the adding controls and the page buttons.
    void RefreshGhostRows();
    void RefreshAddingControls();
    void RefreshFocusRadio();
    // The queued ghosts first, then the earlier entries not queued, at most
    // five; the ghosts page's parameter too; the profiles are saved.
    void SaveRememberedList();
    // The answers of a ghost request read into the queue; false when one
    // did not parse (the network error box follows).
    bool AcceptGhostAnswers(Fm3::NetworkRequest& request);

    int GetPage() const { return page; }
    bool IsWaiting() const { return waiting != 0; }
    Fm3::GuiElement* GetPageDialog() const { return mpPageDialog; }
    Fm3::GuiElement* GetNetworkBox() const { return mpNetworkBox; }
    const Fm3::Array<VideoGhostParameter>& GetRememberedList() const { return remembered; }

private:
    RaceLiveMode* LiveMode() const;
    Fm3::GuiDialog* PageDialog() const;
    // Queues the remembered ghosts: the own run at once when it is the only
    // entry, the others by one request; true when a request was sent.
    bool RequestRememberedGhosts();
    // The stored training run of the track and weather, decoded; null when
    // there is none or it does not decode; missing tells which.
    Fm3::Pointer<RaceData> StoredTrainingRun(bool& missing) const;
    void AddOwnTrainingRun();
    bool IsQueued(const std::u16string& name) const;
    // Queues the run unless a ghost of its player's name is queued.
    void QueueUnlessNamed(RaceData* run);
    // The box opened with its message becomes the network box.
    void OpenBox(const char* box, const char* aliasId, const char* message);
    void CloseBox(Fm3::GuiElement*& box);
    // The network box as the state's dialog for the request pattern, and
    // back.
    bool Send(const std::shared_ptr<Fm3::NetworkRequest>& request, const char* waitMessage, bool networkBox);
    void SetFocusText();
    void RefreshHelpButtons();
    void ScrollHelp(int direction);

    Fm3::GuiElement* mpPageDialog;
    Fm3::GuiElement* mpMessageBox;
    Fm3::GuiElement* mpNetworkBox;
    std::int32_t ownRunPosition;
    Fm3::Array<VideoGhostParameter> remembered;
    std::int32_t page;
    std::uint8_t waiting;
};
