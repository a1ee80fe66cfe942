/*
 * Takes the player from a request for a game to a confirmed opponent. Enter sends the request; its
 * reply moves step from Requested to Searching, a push then brings an offer or a refusal, and
 * "yes" sends the confirmation, whose reply lets SetUpGame fill the mode and go on to
 * StateCashStarting. The field step ties events and commands together: it decides which replies
 * still count and what "cancel" and "retry" do. The mode's acquisitionId links a push to the
 * search it belongs to.
 */
#include "game/race/cash/StateCashAcquireGame.h"

#include "engine/gui/dialog/GuiDialog.h"
#include "engine/network/mmx/MmxConnection.h"
#include "engine/network/mmx/MmxConnectionClosedEvent.h"
#include "engine/runtime/app/Application.h"
#include "engine/runtime/app/ParameterList.h"
#include "engine/runtime/system/System.h"
#include "game/physics/record/PlayerData.h"
#include "game/physics/record/RaceData.h"
#include "game/race/app/RaceHost.h"
#include "game/race/cash/CashMode.h"
#include "game/race/cash/ExitUrl.h"
#include "game/race/cash/StateCashLogout.h"
#include "game/race/cash/StateCashStartMenu.h"
#include "game/race/cash/StateCashStarting.h"
#include "game/race/cashnet/CashCmdAcquireGame.h"
#include "game/race/cashnet/CashCmdConfirmGame.h"
#include "game/race/cashnet/CashPushEventGameAvailable.h"
#include "game/physics/record/RaceDataText.h"
#include "game/settings/profile/ProfileConfig.h"

using Fm3::String;

FM3_IMPLEMENT_TYPE(StateCashAcquireGame, "StateCashAcquireGame", CashModeState)

void StateCashAcquireGame::Enter(Fm3::ModeState*)
{
    CloseDialog();
    CashMode* mode = GetCashMode();
    RaceHost* host = RaceHost::Get();
    Profile* profile = host ? host->GetActiveProfile() : nullptr;
    const int ante = profile ? ProfileConfig::GetCashAnte(profile) : 0;
    // Without a profile the ante is 0, and without a mode so are the game mode and the id.
    Send(new CashCmdAcquireGame(this, ante, mode ? mode->gameMode : 0, mode ? mode->acquisitionId : 0));
    ShowConnecting();
    // A retry goes to this same state type again, so the step and text of the earlier attempt are
    // reset here.
    step = Requested;
    alternative.clear();
}

void StateCashAcquireGame::Leave(Fm3::ModeState*)
{
    CloseDialog();
}

std::u16string StateCashAcquireGame::HostLabel(const std::u16string& url)
{
    std::u16string host = url;
    // The scheme has to go first, or the cut at the first "/" would stop at its slashes. A plain
    // "http" address with port 80 and a path is reduced to the bare host name; where "/" or ":" is
    // missing, substr keeps the rest.
    if (host.find(u"http://") != std::u16string::npos)
        host.erase(0, 7);
    host = host.substr(0, host.find(u'/'));
    return host.substr(0, host.find(u':'));
}

void StateCashAcquireGame::SetUpGame(const CashCmdConfirmGame& reply)
{
    CashMode* mode = GetCashMode();
    if (!mode)
        return;
    Fm3::System* system = Fm3::System::Current();
    Fm3::Application* application = system ? system->GetApplication() : nullptr;
    mode->gameHash = reply.GetHash();
    // The reply carries a duration, not a point in time, so the deadline is set on the local
    // clock: at time 50 a maximum of 180 gives 230.
    mode->deadline = (application ? application->GetTime() : 0.0) + reply.GetMaxTime();

    Fm3::Pointer<RaceData> run;
    if (reply.GetOpponentData().GetLength() > 0)
        run = RaceDataText::Decode(reply.GetOpponentData());
    // Tests the decoded run rather than the data, so data that yields no run still falls back to
    // the nickname.
    if (run)
    {
        // The reply's best time replaces whatever the decoded run holds.
        run->mBestTime = reply.GetOpponentBestTime();
    }
    else if (!reply.GetOpponentNick().empty())
    {
        Fm3::Pointer<PlayerData> player(new PlayerData);
        player->mName = reply.GetOpponentNick();
        Fm3::ParameterList* parameters = application ? application->GetParameters() : nullptr;
        if (parameters)
            player->mEdition = parameters->GetValue(String("edition"));
        run = new RaceData(player, mode->trackId, mode->weather, CashMode::CashRaceType, 0,
                           reply.GetOpponentBestTime());
    }
    // With neither a run nor a nickname, run is null and the mode is given no ghost. The mode must
    // be filled before GoTo replaces this state.
    mode->SetGhost(run);
    GoTo(StateCashStarting::ClassType());
}

// Replies are recognised by the type of their request. The game-available push has to be handled
// before OnOtherEvent, which drops pushes.
void StateCashAcquireGame::OnEvent(Fm3::Event* event)
{
    if (!event)
        return;
    CashMode* mode = GetCashMode();
    if (auto* acquire = static_cast<CashCmdAcquireGame*>(ReplyOf(event, CashCmdAcquireGame::ClassType())))
    {
        switch (acquire->GetErrorCode())
        {
            case 0:
                // Only the first successful reply starts the search. Its alternative is kept for
                // the box that appears if no opponent is found or the player cancels.
                if (step == Requested)
                {
                    step = Searching;
                    alternative = acquire->GetAlternative();
                }
                break;
            case 200:
                // The texts must be set before ShowDialog, as they apply to the next dialog made.
                // The link keeps the full address, which QuitToLink reads later, while the visible
                // label shows just the host.
                step = AccountInvalid;
                SetText(String("cash_account_invalid_cancel"), String("dialog_lobby"));
                SetTextDirect(String("cash_account_invalid_message"), acquire->GetErrorMessage());
                SetTextDirect(String("cash_account_invalid_url_href"), acquire->GetErrorUrl());
                SetTextDirect(String("cash_account_invalid_url"), HostLabel(acquire->GetErrorUrl()));
                ShowDialog(String("cash_account_invalid"), true);
                break;
            case 202:
                // No link is offered for this error, but the step makes "cancel" lead to the start
                // menu instead of the logout.
                step = AccountInvalid;
                SetText(String("networkbox_cancel"), String("dialog_lobby"));
                ShowError(acquire->GetErrorMessage());
                break;
            default:
                // The step stays as it was, so after a failed request "cancel" logs out while the
                // connection is not closed.
                ShowError(acquire->GetErrorMessage());
                break;
        }
        return;
    }
    if (event->IsKindOf(CashPushEventGameAvailable::ClassType()))
    {
        auto* offer = static_cast<CashPushEventGameAvailable*>(event);
        // Drops a push from an earlier search, whose id differs since "retry" raised it, and one
        // that comes after the player has cancelled and step has left Searching.
        if (!mode || offer->acquireId != mode->acquisitionId || step != Searching)
            return;
        switch (offer->errorCode)
        {
            case 0:
                step = Offered;
                SetTextDirect(String("yesno_message"), offer->message);
                SetText(String("yesno_yes"), String("startup_yes"));
                SetText(String("yesno_no"), String("startup_no"));
                ShowDialog(String("yesno"), true);
                break;
            case 300:
                step = NoOpponent;
                SetTextDirect(String("networkbox_retry_message"), alternative);
                // The button's text follows the current game mode; pressing it switches to the
                // other one.
                SetText(String("networkbox_retry_retry"),
                        String(mode->gameMode == 1 ? "startmenu_cash_race" : "dialog_challenge"));
                SetText(String("networkbox_retry_cancel"), String("dialog_wait"));
                ShowDialog(String("networkbox_retry"), true);
                break;
            default:
                // In this step "cancel" goes straight to the menu without the logout state.
                step = Failed;
                ShowError(std::u16string());
                break;
        }
        return;
    }
    if (auto* confirm = static_cast<CashCmdConfirmGame*>(ReplyOf(event, CashCmdConfirmGame::ClassType())))
    {
        // An error is shown in any step, but a success sets up the game only while the
        // confirmation is awaited.
        if (confirm->GetErrorCode() != 0)
            ShowError(confirm->GetErrorMessage());
        else if (step == Confirming)
            SetUpGame(*confirm);
        return;
    }
    if (event->IsKindOf(Fm3::MmxConnectionClosedEvent::ClassType()))
    {
        step = Failed;
        // The empty message makes ShowError use its general network error text.
        ShowError(std::u16string());
        return;
    }
    OnOtherEvent(event);
}

bool StateCashAcquireGame::OnCommand(Fm3::GuiElement* command)
{
    // A null command gets an empty name, matches none of the names below and goes on to the base
    // class.
    const String name = command ? command->GetName() : String();
    CashMode* mode = GetCashMode();
    Fm3::MmxConnection* connection = GetConnection();
    if (name == String("yes"))
    {
        // OnEvent accepts the confirmation's success only in this step.
        step = Confirming;
        Send(new CashCmdConfirmGame(this));
        ShowConnecting();
        return true;
    }
    if (name == String("no"))
    {
        GoTo(StateCashStartMenu::ClassType());
        return true;
    }
    if (name == String("cancel"))
    {
        if (step == Searching)
        {
            // The first "cancel" ends the search and offers the alternative; with the step
            // changed, a late offer is ignored and a second "cancel" reaches the start menu.
            step = NoOpponent;
            SetTextDirect(String("networkbox_retry_message"), alternative);
            ShowDialog(String("networkbox_retry"), true);
        }
        else if (step == Offered || step == NoOpponent || step == AccountInvalid)
        {
            GoTo(StateCashStartMenu::ClassType());
        }
        else if (step == Failed)
        {
            if (connection)
                connection->ClearBatch();
            BackToMenu();
        }
        else if (connection && !connection->IsClosed())
        {
            // Reached in Requested or Confirming with a session that is not closed: the batch is
            // cleared before the logout state takes over.
            connection->ClearBatch();
            GoTo(StateCashLogout::ClassType());
        }
        else
        {
            BackToMenu();
        }
        return true;
    }
    if (name == String("retry"))
    {
        if (step == NoOpponent && mode)
        {
            // With id 4 and game mode 0, the next request carries id 5 and game mode 1. The new id
            // is what makes pushes for the old search fail the check in OnEvent.
            mode->acquisitionId += 1;
            mode->gameMode = mode->gameMode == 0 ? 1 : 0;
            GoTo(StateCashAcquireGame::ClassType());
            return true;
        }
        // In other steps "retry" means the network: the step is kept, so a reply to what is sent
        // again is still expected. A closed or absent connection leads back to the menu.
        if (RaceHost* host = RaceHost::Get())
            host->ResetMuxServer();
        if (connection && !connection->IsClosed())
            connection->Resend();
        else
            BackToMenu();
        return true;
    }
    if (name == String("url") || name == String("okay"))
    {
        // Both buttons end the game, even when the open dialog has no "url" link.
        ExitUrl::QuitToLink(GetDialog(), "StateCashAcquireGame: Url");
        return true;
    }
    return CashModeState::OnCommand(command);
}
