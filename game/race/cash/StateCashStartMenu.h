#pragma once

#include "engine/foundation/object/Pointer.h"
#include "game/race/cash/CashModeState.h"

#include <cstdint>

namespace Fm3
{
class GuiDialog;
class GuiElement;
class GuiModel;
class Node;
class String;
} // namespace Fm3
class CashMode;
class Profile;

// The cash mode's lobby: three tabs, the skis (presets, sliders and the
// turning ski), the lobby (the account's balance, the antes on offer, the
// top times and the recent matches with their details) and the help. From
// here the player asks for a race or a challenge, watches the replay of a
// past match, goes to the deposit page or back to the menu. The lobby
// redraws whenever the server pushes an update. The state's own dialog is
// the details of a match.
class StateCashStartMenu : public CashModeState
{
    FM3_DECLARE_TYPE

public:
    enum Tab
    {
        TabSki = 0,
        TabLobby = 1,
        TabHelp = 2,
        TabCount = 3
    };
    // The matches the lobby lists at most.
    static constexpr int ListedMatches = 5;

    StateCashStartMenu();
    ~StateCashStartMenu() override;

    // The racers go, the menu view's HUD shows and the race clock runs;
    // the remembered tab opens (the lobby the first time).
    void Enter(Fm3::ModeState* previous) override;
    // The ski preview goes, the profiles are saved and every dialog closes.
    void Leave(Fm3::ModeState* next) override;
    // The ski waiting is shown once nothing loads, the ski turns; a pushed
    // update redraws the lobby.
    void Update(double frameTime) override;
    // A lost or closed connection leads to the bad-connection state; the
    // cash pushes end here.
    void OnEvent(Fm3::Event* event) override;
    bool OnCommand(Fm3::GuiElement* command) override;

    // The tab dialog closes and tab n (the skis outside the tabs) opens.
    void ShowTab(int n);
    // The balance, top times, antes, the race buttons and the matches from
    // the mode's lobby data; the open details follow their match.
    void RefreshLobby();
    // The details of listed match i; nothing beyond the list.
    void ShowMatch(int i);

    // The active profile.
    Profile* mpProfile;
    // The open tab dialog, and one more closed with the state.
    Fm3::GuiDialog* mpTabDialog;
    Fm3::GuiElement* mpSecondDialog;
    std::int32_t tab;
    // The node the ski view shows, the ski built and waiting for the
    // loader, the ski shown.
    Fm3::Pointer<Fm3::Node> mpPreview;
    Fm3::Pointer<Fm3::Node> mpSkiWaiting;
    Fm3::Pointer<Fm3::Node> mpPreviewSkier;
    // Set by the cash mode when a lobby update arrived: the lobby redraws at
    // its next update.
    std::uint8_t refresh = 0;

private:
    CashMode* Cash() const;
    // The ski tab's model view; null on another tab or without one.
    Fm3::GuiModel* SkiModel() const;
    void ReleasePreview();
    // The profile's ante index becomes the selected one, its text the
    // selected ante text.
    void SelectAnte(int index);
    // The selected ante text becomes the text of the profile's ante.
    void KeepAnteText();
    // The ski values shown in the fields and sliders and kept by the
    // profile, then the preview.
    void ShowSkiValues(int carve, int grip, int speed);
    // The preset matching the profile's values, the sum and the preview's
    // colours.
    void RefreshPreview();
    bool OnSkiCommand(const Fm3::String& name);
    // The details dialog: closed with the selected match forgotten.
    void CloseMatch();
};
