/*
 * Carries the shared work of the menu states: opening pages and boxes, choosing the road into the
 * online game, sending requests and handling their replies. A request names this state as its
 * receiver; the reply comes back as an event, which HandleReply passes through TakeReply, the
 * caller's callback or ChooseErrorBox, and FinishReply. The outcome also feeds the game's
 * ServerWatch, whose change count makes Update refresh the buttons given to ShowOnlineRoads. That
 * refresh needs the page in mpDialog, so OpenPage comes before ShowOnlineRoads.
 */
#include "game/app/menu/StateMenuMode.h"

#include "engine/foundation/log/Log.h"
#include "engine/gui/dialog/GuiDialog.h"
#include "engine/gui/system/GuiSystem.h"
#include "engine/gui/widget/GuiText.h"
#include "engine/network/server/GameSession.h"
#include "engine/network/server/NetworkClient.h"
#include "engine/network/server/NetworkRequest.h"
#include "engine/runtime/app/ParameterList.h"
#include "engine/runtime/event/SessionEvent.h"
#include "engine/runtime/mode/Mode.h"
#include "engine/runtime/system/System.h"
#include "game/app/Game.h"
#include "game/app/menu/MenuMode.h"
#include "game/app/menu/StateMenuLogin.h"
#include "game/app/menu/StateMenuUpdater.h"
#include "game/settings/profile/ProfileConfig.h"

FM3_IMPLEMENT_TYPE(StateMenuMode, "StateMenuMode", Fm3::ModeState)

using Fm3::String;

MenuMode* StateMenuMode::GetMenuMode() const
{
    // The cast yields null for a mode of another type as well as for no mode, so callers test the
    // result.
    return dynamic_cast<MenuMode*>(GetMode());
}

Game* StateMenuMode::GetGame()
{
    return MenuMode::GetGame();
}

Fm3::GuiSystem* StateMenuMode::GetGui()
{
    return dynamic_cast<Fm3::GuiSystem*>(Fm3::System::CurrentGuiSystem());
}

Profile* StateMenuMode::GetActiveProfile()
{
    Game* game = GetGame();
    return game ? game->GetActiveProfile() : nullptr;
}

bool StateMenuMode::SaveProfiles()
{
    Game* game = GetGame();
    ProfileConfig* profiles = game ? game->GetProfileConfig() : nullptr;
    return profiles && profiles->Save();
}

void StateMenuMode::GoTo(const Fm3::Rtti& type)
{
    Fm3::Mode* mode = GetMode();
    if (mode)
        mode->SetState(&type);
}

Fm3::GuiDialog* StateMenuMode::OpenPage(const char* id)
{
    Fm3::GuiSystem* gui = GetGui();
    Fm3::GuiDialog* page = gui ? gui->CreateDialog(String(id), false, String(), MenuLink) : nullptr;
    // The result is stored even when it is null, so mpDialog does not keep pointing to an earlier
    // page.
    mpDialog = page;
    return page;
}

Fm3::GuiDialog* StateMenuMode::OpenBox(const String& id)
{
    Fm3::GuiSystem* gui = GetGui();
    // Unlike OpenPage this leaves mpDialog alone: the page stays the state's dialog, and a caller
    // that wants to close the box later has to keep the pointer.
    return gui ? gui->CreateDialog(id, true, String(), MenuLink) : nullptr;
}

void StateMenuMode::CloseBox(Fm3::GuiElement*& box, int closeAnimation)
{
    if (!box)
        return;
    Fm3::GuiSystem* gui = GetGui();
    if (gui)
        gui->CloseDialog(box, closeAnimation);
    // Cleared through the reference even without a GUI system, so that a second call with the same
    // pointer does nothing.
    box = nullptr;
}

Fm3::GuiDialog* StateMenuMode::ShowMessageBox(const char* textId)
{
    Fm3::GuiSystem* gui = GetGui();
    if (!gui)
        return nullptr;
    // The alias is one slot shared by all message boxes: it is set just before the box opens, and
    // the next call replaces it.
    gui->SetAlias(String("messagebox_message"), String(textId));
    return OpenBox(String("messagebox"));
}

Fm3::GuiDialog* StateMenuMode::ShowWaitingBox(const char* textId)
{
    Fm3::GuiSystem* gui = GetGui();
    if (!gui)
        return nullptr;
    gui->SetAlias(String("networkbox_message"), String(textId));
    return OpenBox(String(WaitingBox));
}

bool StateMenuMode::IsUpdateRequired()
{
    Game* game = GetGame();
    // Without a game there is no version to vouch for, so GoOnline ends at the updater.
    if (!game)
        return true;
    String hash;
    return game->GetVersionHash(hash).GetLength() == 0;
}

bool StateMenuMode::IsLoginVerified()
{
    return ProfileConfig::GetRegistered(GetActiveProfile()) != 0;
}

void StateMenuMode::GoOnline(const Fm3::Rtti& target, bool needsLogin)
{
    // The update check comes before the login check: a player who lacks both sees the updater, not
    // the login.
    if (IsUpdateRequired())
        GoTo(StateMenuUpdater::ClassType());
    else if (needsLogin && !IsLoginVerified())
        GoTo(StateMenuLogin::ClassType());
    else
        GoTo(target);
}

void StateMenuMode::SetSessionLogin(const String& legacyDigest)
{
    Game* game = GetGame();
    if (game)
        MenuMode::SetSessionLogin(game->GetActiveProfile(), legacyDigest);
}

bool StateMenuMode::SendWithSession(std::shared_ptr<Fm3::NetworkRequest> request)
{
    Game* game = GetGame();
    Fm3::GameSession* session = game ? game->GetGameSession() : nullptr;
    // Checked before the request is moved away. A false return means that nothing was sent and no
    // reply will come, so the caller must not wait for one.
    if (!session || !request)
    {
        Fm3::Log::Error("no game server session for the request");
        return false;
    }
    // The login is set anew for each request, so that a profile changed since the last one is the
    // one that signs in.
    SetSessionLogin();
    session->Send(std::move(request), GetMode(), this);
    return true;
}

bool StateMenuMode::SendDirect(Fm3::NetworkRequest* request)
{
    Fm3::System* system = Fm3::System::Current();
    // A request channel that is not a NetworkClient is treated like no channel at all.
    auto* client = system ? dynamic_cast<Fm3::NetworkClient*>(system->GetRequestChannel()) : nullptr;
    if (!client || !request)
    {
        Fm3::Log::Error("no request channel for the request");
        return false;
    }
    client->Send(request, GetMode(), this);
    return true;
}

void StateMenuMode::CancelRequest()
{
    Fm3::System* system = Fm3::System::Current();
    auto* client = system ? dynamic_cast<Fm3::NetworkClient*>(system->GetRequestChannel()) : nullptr;
    if (client)
        client->Cancel();
}

bool StateMenuMode::TakeReply(Fm3::Event* event, Fm3::GuiElement*& box, Reply& reply)
{
    // Session events have to be a kind of NetworkEvent to get past this test; they are told apart
    // further down. For other events box and reply stay untouched.
    if (!event || !event->IsKindOf(Fm3::NetworkEvent::ClassType()))
        return false;
    const auto& answer = static_cast<const Fm3::NetworkEvent&>(*event);
    // Emptied first, so that a reply object used before cannot pass on its old error code or
    // dialog.
    reply = Reply();
    reply.request = answer.mpRequest;
    reply.session = event->IsKindOf(Fm3::SessionEvent::ClassType());
    if (reply.session)
    {
        const auto& session = static_cast<const Fm3::SessionEvent&>(*event);
        reply.authError = session.result;
        reply.message = session.message;
    }
    reply.status = reply.request ? reply.request->GetStatus() : Fm3::NetworkRequest::StatusFormatError;
    CloseBox(box);
    // What the game server's silence or answer says about its roads.
    Game* game = GetGame();
    if (ServerWatch* watch = game ? game->GetServerWatch() : nullptr)
    {
        // Only a given-up request counts as silence. A command error is still an answer, so it
        // reports the server as reachable; a format error, which includes an event without a
        // request, reports nothing either way.
        if (reply.status == Fm3::NetworkRequest::StatusGivenUp)
            watch->Report(ServerWatch::Server::Game, false);
        else if (reply.status != Fm3::NetworkRequest::StatusFormatError)
            watch->Report(ServerWatch::Server::Game, true);
    }
    return true;
}

void StateMenuMode::ChooseErrorBox(Reply& reply)
{
    Fm3::System* system = Fm3::System::Current();
    Fm3::Application* application = system ? system->GetApplication() : nullptr;
    Fm3::GuiSystem* gui = GetGui();
    // The authorisation error wins over the status, so a request whose status is ok still gets the
    // error's box.
    if (reply.authError != 0)
    {
        if (application)
            application->ShowNetworkError(reply.authError, reply.dialog, reply.message);
        return;
    }
    switch (reply.status)
    {
        case Fm3::NetworkRequest::StatusGivenUp:
            reply.dialog = String("networkbox_retry");
            if (gui)
                gui->SetAlias(String("networkbox_retry_message"), String("message_network_retry"));
            break;
        case Fm3::NetworkRequest::StatusCommandError:
            if (application && reply.request)
                application->ShowNetworkError(reply.request->GetErrorCode(), reply.dialog,
                                              reply.request->GetErrorText());
            break;
        case Fm3::NetworkRequest::StatusFormatError:
            // The waiting box's dialog is reused with an error text; its alias is set again here
            // because the waiting text still stands in it.
            reply.dialog = String(WaitingBox);
            if (gui)
                gui->SetAlias(String("networkbox_message"), String("message_network_error"));
            break;
        default:
            break;
    }
}

void StateMenuMode::FinishReply(const Reply& reply, Fm3::GuiElement*& box)
{
    ProfileConfig::SetRegistered(GetActiveProfile(), reply.authError != 0 ? 0 : 1);
    SaveProfiles();
    // The caller's pointer now refers to the result box, or is null when none was made, so the
    // same CloseBox call serves waiting box and result alike.
    box = OpenBox(reply.dialog);
}

bool StateMenuMode::HandleReply(Fm3::Event* event, Fm3::GuiElement*& box,
                                const std::function<bool(Reply&)>& answered)
{
    Reply reply;
    if (!TakeReply(event, box, reply))
        return false;
    if (reply.authError == 0 && reply.status == Fm3::NetworkRequest::StatusOk)
    {
        // A callback that returns true skips FinishReply: the registered flag is not written, the
        // profiles are not saved and box stays null. To show another box, it sets reply.dialog and
        // returns false; without a callback "messagebox" opens.
        if (answered && answered(reply))
            return true;
    }
    else
        ChooseErrorBox(reply);
    FinishReply(reply, box);
    return true;
}

void StateMenuMode::ShowOnlineRoads(std::vector<OnlineRoad> roads)
{
    onlineRoads = std::move(roads);
    // Forgets the count seen for an earlier page. If the roads cannot be applied at once, the
    // value stays at -1 and Update tries again.
    roadsSeenAt = -1;
    ApplyOnlineRoads();
}

const char* StateMenuMode::OfflineReason(bool gameServerUnreachable, bool muxUnreachable, bool noServer)
{
    // The order decides: a missing server is named before silence, and both servers before a
    // single one. For example (true, true, false) gives "message_offline", while noServer alone
    // gives null.
    if ((gameServerUnreachable || muxUnreachable) && noServer)
        return "message_offline_noserver";
    if (gameServerUnreachable && muxUnreachable)
        return "message_offline";
    if (gameServerUnreachable)
        return "message_offline_gameserver";
    if (muxUnreachable)
        return "message_offline_cashserver";
    return nullptr;
}

void StateMenuMode::Update(double frameTime)
{
    Game* game = GetGame();
    ServerWatch* watch = game ? game->GetServerWatch() : nullptr;
    // Comparing the change count keeps the page from being rewritten at each frame.
    if (watch && !onlineRoads.empty() && watch->GetChanges() != roadsSeenAt)
        ApplyOnlineRoads();
    ModeState::Update(frameTime);
}

void StateMenuMode::ApplyOnlineRoads()
{
    Game* game = GetGame();
    ServerWatch* watch = game ? game->GetServerWatch() : nullptr;
    auto* dialog = dynamic_cast<Fm3::GuiDialog*>(mpDialog);
    Fm3::GuiSystem* gui = GetGui();
    if (!watch || !dialog || onlineRoads.empty())
        return;
    // Recorded only after the check above, so that an attempt without a page does not use up the
    // change.
    roadsSeenAt = watch->GetChanges();
    bool gameServer = false;
    bool mux = false;
    for (const OnlineRoad& road : onlineRoads)
    {
        const bool unreachable = watch->IsUnreachable(road.server);
        // The button is set in both directions: it opens again once the server is reachable,
        // unless the page closed the road itself.
        dialog->DisableButton(String(road.button), road.closed || unreachable);
        if (unreachable)
            (road.server == ServerWatch::Server::Game ? gameServer : mux) = true;
    }
    // Both servers silent or unset read as the game being offline.
    if (gameServer && !mux)
        mux = watch->IsUnreachable(ServerWatch::Server::Mux);
    auto unset = [watch](ServerWatch::Server server)
    { return watch->GetState(server) == ServerWatch::State::NoAddress; };
    // A reachable server does not count against noServer. If the game server has no address and
    // the other one has an address but is silent, noServer is false and the reason is
    // "message_offline"; only when neither has an address is it "message_offline_noserver".
    const bool noServer = (!gameServer || unset(ServerWatch::Server::Game)) &&
                          (!mux || unset(ServerWatch::Server::Mux));
    const char* reason = OfflineReason(gameServer, mux, noServer);
    // Stays empty when there is no reason, which clears a text written by an earlier pass.
    std::u16string text;
    if (reason && gui)
        gui->GetText(text, String(reason));
    dialog->SetElementText(String("offline"), text, Fm3::GuiText::ClassType());
}
