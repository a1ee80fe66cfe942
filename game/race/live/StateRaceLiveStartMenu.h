#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/runtime/app/GhostList.h"
#include "engine/runtime/mode/ModeState.h"

#include <cstdint>
#include <string>

namespace Fm3
{
class GuiDialog;
class GuiModel;
class Mode;
class Node;
class NetworkRequest;
} // namespace Fm3
class Profile;
class RaceLiveMode;

// The start menu of a live race: the track, the skis, the ghosts, the
// friends and the sound, until the run starts. Every setting goes to the
// active profile at once.
class StateRaceLiveStartMenu : public Fm3::ModeState
{
    FM3_DECLARE_TYPE

public:
    // The pages, in the order of their radios.
    enum Page
    {
        PageTrack = 0,
        PageSki = 1,
        PageGhost = 2,
        PageFriends = 3,
        PageSound = 4,
        PageCount = 5
    };
    // The friend request the friend state makes.
    enum FriendAction
    {
        FriendAdd = 0,
        FriendRemove = 1,
        FriendLookUp = 2
    };
    // The friends rows a page shows at a time.
    static constexpr int FriendRows = 7;

    StateRaceLiveStartMenu();

    // Back from the friend state only the friends rows are shown again;
    // otherwise the racers go (their runs queued as ghosts), the race
    // resumes and the page opens.
    void Enter(Fm3::ModeState* previous) override;
    // Into the friend state the menu keeps its dialogs; otherwise the
    // profile store is saved and the page and the ad close.
    void Leave(Fm3::ModeState* next) override;
    // The answer to the friends request; every other event goes on.
    void OnEvent(Fm3::Event* event) override;
    bool OnCommand(Fm3::GuiElement* command) override;
    // On the ski page a ski waiting while nothing loads is shown; the ski
    // model turns with the application's time.
    void Update(double frameTime) override;

    // The page dialog closes and page n (0 outside the pages) opens.
    void ShowPage(int n);
    // Seven friends rows from position s (below 0 taken as 0).
    void ShowFriends(int s);
    // The friends list from a "getfriends" answer's column 1.
    void SetFriends(const std::u16string& rows);
    // The friends list of the mode's start menu from a "getfriends"
    // answer's column 1, as the new-game and send states receive it.
    static void TakeFriends(Fm3::Mode& mode, const std::u16string& rows);

    Profile* mpProfile;
    Fm3::GuiElement* mpAdTop;
    Fm3::GuiElement* mpConfirmDialog;
    Fm3::GuiElement* mpNetworkBox;
    std::int32_t page;
    Fm3::Array<Fm3::GhostListEntry> friends;
    bool friendsLoaded;
    std::int32_t friendsScroll;
    // The ski model: the node the view shows, the ski built and waiting,
    // the ski shown.
    Fm3::Pointer<Fm3::Node> mpModelView;
    Fm3::Pointer<Fm3::Node> mpSkiWaiting;
    Fm3::Pointer<Fm3::Node> mpSkiShown;
    bool ghostSettingsChanged;

    // What the friend state does, and with whom; one per program.
    static std::int32_t friendAction;
    static Fm3::GhostListEntry friendEntry;

private:
    RaceLiveMode* LiveMode() const;
    Fm3::GuiDialog* PageDialog() const;
    // The page's ski model view; null without one.
    Fm3::GuiModel* SkiModel() const;
    void ReleaseSki();
    bool OnSkiCommand(const Fm3::String& name);
    bool OnGhostCommand(const Fm3::String& name, Fm3::GuiElement* command);
    bool OnFriendsCommand(const Fm3::String& name);
    bool OnSoundCommand(const Fm3::String& name, Fm3::GuiElement* command);
    // The ski values shown in the fields and sliders and stored.
    void ShowSkiValues(int carve, int grip, int speed, bool fields);
    // The preset radio and the sum for the number fields.
    void RefreshSki();
    // The online ghost mode's name, parameter and help.
    void ShowGhostMode(bool emptyParameter);
    // The training ghost page's own-ghost check, mode and watch.
    void ShowTrainingGhost();
    // The profile whose ghost the training page offers (with "mine" off).
    Profile* GhostProfile();
    void SendFriendsRequest();
    // The ghost rows of a training race against the stored runs.
    void BuildTrainingGhostRows();
};
