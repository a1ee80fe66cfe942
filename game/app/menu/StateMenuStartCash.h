#pragma once

#include "game/app/menu/StateMenuMode.h"

#include <string>

class CashCommand;

namespace Fm3
{
class MmxConnection;
}

// The cash-game entry: the account is checked over the game server
// connection (multiplexer) with a login and a logout in one batch, then the
// cash mode starts. The login's answer can show the message of the day
// (whose "okay" starts the cash mode), the account's activation page, the
// updater or an error; a lost connection offers a retry.
class StateMenuStartCash : public StateMenuMode
{
    FM3_DECLARE_TYPE

public:
    StateMenuStartCash();

    // Connecting shows; an open connection logs in at once, a closed one
    // is opened encrypted first.
    void Enter(Fm3::ModeState* previous) override;
    // A new session left unconfirmed for the time limit (the server cannot
    // be reached or has changed) ends in the retry offer.
    void Update(double frameTime) override;
    void OnEvent(Fm3::Event* event) override;
    // "cancel", "okay", "retry", "url" or "activate", "update".
    bool OnCommand(Fm3::GuiElement* command) override;

    // The host part of the activation address as the activation box shows
    // it: without "http://" (the first seven characters are dropped when
    // the address holds it), then cut before the first "/" and before the
    // first ":".
    static std::u16string ActivationLabel(const std::u16string& url);

    // Set while the state destroys the connection: the connection's news
    // meanwhile is ignored.
    bool cancelling;
    bool loginAccepted;
    // The message of the day of the accepted login.
    std::u16string messageOfTheDay;
    // Application time at which the state opened a session; below 0 when
    // none is watched.
    double openingSince = -1.0;

private:
    // The login and the logout of the active profile go out in one batch.
    void SendLogin(Fm3::MmxConnection* connection);
    // Logs in on an open connection, else opens it encrypted (a broken
    // session is ended first).
    void Connect();
    // What the multiplexer's answer or silence says to the servers' watch.
    static void ReportCashServer(bool answered);
    // The login's answer shows its box (or waits for the logout's).
    void OnLoginAnswer(CashCommand& login);
    // The connection was lost: the retry offer.
    void OnConnectionLost(bool closed);
    // The waiting box as the state's dialog (non-modal).
    void ShowConnecting();
    // The message of the day in the message box (modal) as the state's
    // dialog.
    void ShowMessageOfTheDay();
};
