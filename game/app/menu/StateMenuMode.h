#pragma once

#include "engine/foundation/core/String.h"
#include "engine/runtime/mode/ModeState.h"
#include "game/app/online/ServerWatch.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class Game;
class MenuMode;
class Profile;

namespace Fm3
{
class Event;
class GuiDialog;
class GuiSystem;
class NetworkRequest;
class Rtti;
} // namespace Fm3

// The common type of the menu states, with the conventions they all follow
// as small helpers.
//
// Commands: a state compares the element's name with its command names in
// a fixed order, the first match wins; an element that matches none goes to
// ModeState::OnCommand, which hands it to the menu mode and from there to
// the application. The boxes a state opens ("messagebox", "networkbox",
// "networkbox_retry", confirmations) pass "okay", "cancel" and "retry" on to
// the state, which closes the box itself.
//
// State changes always go through Mode::SetState (GoTo): the old state's
// Leave runs first, and the default Leave closes the state's dialog.
//
// Menu pages open non-modal, boxes modal, both with link animation 4; the
// default close animation is -1, 0 is none.
class StateMenuMode : public Fm3::ModeState
{
    FM3_DECLARE_TYPE

public:
    // The dialog id the waiting box shows ("networkbox") and its usual text.
    static constexpr const char* WaitingBox = "networkbox";
    static constexpr const char* StartMessage = "message_start";
    // The link animation of menu pages and boxes.
    static constexpr int MenuLink = 4;

    // What a server reply is, as the standard handling reads it.
    struct Reply
    {
        // The request answered; null for an event without one.
        Fm3::NetworkRequest* request = nullptr;
        // It came over the session (a SessionEvent), not the direct road.
        bool session = false;
        // The session's authorisation error code (0 for none) and message.
        int authError = 0;
        std::u16string message;
        // The request's status (0 answered, 1 given up, 2 a command error,
        // 3 a format error); 3 for an event without a request.
        int status = 0;
        // The box to open at the end; "messagebox" unless an error chose
        // another one.
        Fm3::String dialog{"messagebox"};
    };

    // The menu mode the state is registered in; null outside one.
    MenuMode* GetMenuMode() const;
    // The running game, its GUI system and its active profile; null without.
    static Game* GetGame();
    static Fm3::GuiSystem* GetGui();
    static Profile* GetActiveProfile();
    // Saves the game's profiles; false without them or when saving fails.
    static bool SaveProfiles();

    // Mode::SetState with the type; the previous state's Leave runs first.
    void GoTo(const Fm3::Rtti& type);

    // Opens the menu page (non-modal, link animation 4) as the state's
    // dialog. Answers the page (null when it was not made).
    Fm3::GuiDialog* OpenPage(const char* id);
    // Opens a box modal with link animation 4; null when it was not made.
    static Fm3::GuiDialog* OpenBox(const Fm3::String& id);
    // Closes the box (close animation -1 unless given) and clears the
    // pointer; nothing for a null box.
    static void CloseBox(Fm3::GuiElement*& box, int closeAnimation = -1);
    // The message box: "messagebox_message" becomes the text id, then
    // "messagebox" opens modal.
    static Fm3::GuiDialog* ShowMessageBox(const char* textId);
    // The waiting box: "networkbox_message" becomes the text id, then
    // "networkbox" opens modal.
    static Fm3::GuiDialog* ShowWaitingBox(const char* textId = StartMessage);

    // An update is required when the game's version hash is empty (never
    // in developer or TV mode).
    static bool IsUpdateRequired();
    // The active profile's "registered" flag (element "player").
    static bool IsLoginVerified();
    // A road into the online game: the updater prompt when an update is
    // required, else the login when the road needs a verified login and
    // the profile has none, else the target. Goes there.
    void GoOnline(const Fm3::Rtti& target, bool needsLogin = true);

    // The game session's login for the active profile: the options
    // "edition" and "language", the nickname, the "password" digest, the
    // legacy digest given (usually empty) and the version hash.
    static void SetSessionLogin(const Fm3::String& legacyDigest = Fm3::String());
    // SetSessionLogin, then the request goes over the session to the menu
    // mode and this state. False (logged) without a game session.
    bool SendWithSession(std::shared_ptr<Fm3::NetworkRequest> request);
    // The request goes straight over the request channel (not owned: it
    // must live until its answer or a cancel). False (logged) without one.
    bool SendDirect(Fm3::NetworkRequest* request);
    // "cancel" in a waiting box: the request channel drops what is pending.
    static void CancelRequest();

    // Reads a server reply: a SessionEvent or a NetworkEvent fills reply and
    // closes the box; false for any other event (which the caller hands to
    // ModeState::OnEvent).
    static bool TakeReply(Fm3::Event* event, Fm3::GuiElement*& box, Reply& reply);
    // The box of a failed reply: an authorisation error or a command error
    // goes to the application's ShowNetworkError (which names the box and
    // its text); given up: "networkbox_retry" with "message_network_retry";
    // a format error: "networkbox" with "message_network_error". Nothing
    // for an answered reply.
    static void ChooseErrorBox(Reply& reply);
    // The ending: the active profile's "registered" flag becomes 0 after an
    // authorisation error and 1 otherwise, the profiles are saved, and the
    // reply's dialog opens modal with link animation 4 as the new box.
    static void FinishReply(const Reply& reply, Fm3::GuiElement*& box);
    // The standard handling as a whole: TakeReply; for an answered reply
    // (status 0 without an authorisation error) answered runs first and
    // ends the handling when it returns true (it did everything itself);
    // else, and for every failure after ChooseErrorBox, FinishReply. False
    // for an event that is no reply.
    static bool HandleReply(Fm3::Event* event, Fm3::GuiElement*& box,
                            const std::function<bool(Reply&)>& answered);

    // A button of the page that leads to a server; closed is its state
    // without the server in mind (closed for a reason of the page's own).
    struct OnlineRoad
    {
        const char* button;
        ServerWatch::Server server;
        bool closed = false;
    };
    // Disables every road whose server the game knows to be unreachable and
    // writes why into the page's text "offline" (emptied while every road
    // is open); a road whose server answers (or is not known yet) keeps its
    // own state. The page is looked at again whenever the watch changes.
    void ShowOnlineRoads(std::vector<OnlineRoad> roads);
    // The text id that says why roads to these servers are closed: no
    // server set up for any of them (noServer), the silence of both, of the
    // game server or of the cash-game server; null when neither is
    // unreachable.
    static const char* OfflineReason(bool gameServerUnreachable, bool muxUnreachable, bool noServer);
    // The watch's look at the roads of the page, then ModeState::Update.
    void Update(double frameTime) override;

private:
    void ApplyOnlineRoads();

    std::vector<OnlineRoad> onlineRoads;
    int roadsSeenAt = -1;
};
