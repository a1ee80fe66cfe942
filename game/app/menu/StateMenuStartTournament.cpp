/*
 * Runs the tournament sign-up dialog. Entering opens a waiting box and sends the request; the
 * reply event puts a result box in its place, and the buttons of that box start the race, go back
 * or ask again. The three ids read from a reply are used later by the "okay" button, and they
 * count only while tournamentOpen is set.
 */
#include "game/app/menu/StateMenuStartTournament.h"

#include "engine/gui/system/GuiSystem.h"
#include "engine/network/server/NetworkRequest.h"
#include "engine/network/server/ServerCommands.h"
#include "game/app/Game.h"
#include "game/app/menu/MenuMode.h"
#include "game/app/menu/StateMenuPlay.h"
#include "game/settings/profile/ProfileConfig.h"

#include <memory>

using Fm3::String;

FM3_IMPLEMENT_TYPE(StateMenuStartTournament, "StateMenuStartTournament", StateMenuMode)

void StateMenuStartTournament::Enter(Fm3::ModeState* previous)
{
    StateMenuMode::Enter(previous);
    if (Fm3::GuiSystem* gui = GetGui())
    {
        gui->SetAlias(String("networkbox_message"), String(StartMessage));
        mpDialog = gui->CreateDialog(String(WaitingBox), false, String(), MenuLink);
    }
    tournamentOpen = false;
    auto request = std::make_shared<Fm3::NetworkRequest>();
    request->NewCommand(String("starttournamentmode"));
    SendWithSession(request);
}

bool StateMenuStartTournament::ReadTournament(Fm3::NetworkRequest* request, Reply& reply)
{
    // The caller turns this false into a format error.
    if (!request || request->GetCommandQuantity() < 1)
        return false;
    std::u16string message;
    Fm3::Array<Fm3::RankingRow> rows;
    Fm3::ParseRankingRowsResponse(message, request->GetCommand(0), rows);
    for (int i = 0; i < rows.GetQuantity(); ++i)
    {
        const Fm3::RankingRow& row = rows[i];
        // The first row with 1 and 0 in front is taken. A row 1, 0, 3, 2, 17 gives track 3,
        // weather 2 and tournament 17, and its name is added to the message.
        if (row.first == 1 && row.second == 0)
        {
            tournamentOpen = true;
            trackId = row.third;
            weatherId = row.fourth;
            tournamentId = row.fifth;
            message += u" " + row.name;
            break;
        }
    }
    if (!tournamentOpen && rows.GetQuantity() > 0)
        message += u" " + rows[0].name;
    reply.dialog = String(tournamentOpen ? "ad_messagebox" : "ad_networkbox");
    // The text is keyed by the dialog's name, here "ad_messagebox_message" or
    // "ad_networkbox_message", and is set before OnEvent opens that box.
    if (Fm3::GuiSystem* gui = GetGui())
        gui->SetTextOverride(reply.dialog + String("_message"), message);
    return true;
}

void StateMenuStartTournament::OnEvent(Fm3::Event* event)
{
    Reply reply;
    if (!TakeReply(event, mpDialog, reply))
    {
        StateMenuMode::OnEvent(event);
        return;
    }
    // Cleared before reading, so that after a failed reply "okay" cannot start a tournament found
    // earlier.
    tournamentOpen = false;
    bool answered = reply.authError == 0 && reply.status == Fm3::NetworkRequest::StatusOk;
    if (answered && !ReadTournament(reply.request, reply))
    {
        reply.status = Fm3::NetworkRequest::StatusFormatError;
        answered = false;
    }
    if (!answered)
        ChooseErrorBox(reply);
    // Registered only after a tournament answer that could be read.
    ProfileConfig::SetRegistered(GetActiveProfile(), answered ? 1 : 0);
    SaveProfiles();
    mpDialog = OpenBox(reply.dialog);
}

bool StateMenuStartTournament::OnCommand(Fm3::GuiElement* command)
{
    const String name = command ? command->GetName() : String();
    // Tested before the cancel branch, which also takes "okay" when no tournament is open.
    if (name == String("okay") && tournamentOpen)
    {
        if (Game* game = GetGame())
            game->StartTournamentRace(trackId, weatherId, tournamentId);
        return true;
    }
    if (name == String("cancel") || name == String("okay"))
    {
        CancelRequest();
        if (MenuMode* menu = GetMenuMode())
            menu->optionsFlag = false;
        GoTo(StateMenuPlay::ClassType());
        return true;
    }
    if (name == String("retry"))
    {
        // Entering again clears the flag and sends a new request.
        Leave(this);
        Enter(this);
        return true;
    }
    return StateMenuMode::OnCommand(command);
}
