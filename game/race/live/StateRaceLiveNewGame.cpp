/*
 * Opens an online game and prepares its run. Enter empties the track, then bundles three commands
 * into a single request. The reply reaches AcceptAnswers through the mode's HandleReply; it stores
 * each answer in the mode as it is parsed and moves on to the countdown only when all three were
 * readable. On a failure the state stays current, and OnCommand leads back to the menu or enters
 * the state again, which clears the ghosts before asking anew.
 */
#include "game/race/live/StateRaceLiveNewGame.h"

#include "engine/foundation/core/TextUtils.h"
#include "engine/gui/element/GuiElement.h"
#include "engine/gui/system/GuiSystem.h"
#include "engine/network/server/NetworkCommand.h"
#include "engine/network/server/NetworkRequest.h"
#include "engine/network/server/ServerCommands.h"
#include "engine/runtime/system/System.h"
#include "game/race/app/RaceHost.h"
#include "game/physics/record/RaceDataText.h"
#include "game/race/live/RaceLiveMode.h"
#include "game/race/live/StateRaceLiveStartMenu.h"
#include "game/race/live/StateRaceLiveStarting.h"
#include "game/settings/profile/ProfileConfig.h"

#include <memory>

using Fm3::String;

FM3_IMPLEMENT_TYPE(StateRaceLiveNewGame, "StateRaceLiveNewGame", Fm3::ModeState)

void StateRaceLiveNewGame::Enter(Fm3::ModeState* previous)
{
    ModeState::Enter(previous);
    auto* mode = dynamic_cast<RaceLiveMode*>(GetMode());
    if (!mode)
        return;
    // Done before the request, so that the ghost added by AcceptAnswers does not join racers or
    // ghosts of an earlier run. It also covers "retry", where a partly readable reply may already
    // have queued a ghost.
    mode->RemoveAllAvatars();
    mode->ClearGhosts();

    RaceHost* host = RaceHost::Get();
    Profile* profile = host ? host->GetActiveProfile() : nullptr;
    const int ghostMode = ProfileConfig::GetGhostMode(profile);
    const std::u16string ghostParameter = ProfileConfig::GetGhostParameter(profile);
    // Decides for all three commands whether they name the tournament or the track and weather;
    // they must agree, as the answers are used together for one run.
    const bool tournament = mode->raceType == RaceLiveMode::Tournament;
    auto request = std::make_shared<Fm3::NetworkRequest>();
    // One command object serves all three: it is built, added to the request and then built again
    // for the next.
    Fm3::NetworkCommand command;
    if (tournament)
        Fm3::BuildNewGameCommandForTournament(command, mode->tournamentId);
    else
        Fm3::BuildNewGameCommand(command, mode->trackId, mode->weather);
    request->AddCommand(command);
    if (tournament)
        Fm3::BuildGetGhostCommandForTournament(command, ghostMode, ghostParameter, mode->tournamentId);
    else
        Fm3::BuildGetGhostCommand(command, ghostMode, ghostParameter, mode->trackId, mode->weather);
    request->AddCommand(command);
    if (tournament)
        Fm3::BuildGetFriendsCommandForTournament(command, mode->tournamentId);
    else
        Fm3::BuildGetFriendsCommand(command, mode->trackId, mode->weather);
    request->AddCommand(command);
    if (mode->SendRequest(this, std::move(request), String("message_newgame")))
        return;
    // Without a login nothing will answer: the error box lets the player
    // go back or try again.
    if (auto* gui = dynamic_cast<Fm3::GuiSystem*>(Fm3::System::CurrentGuiSystem()))
        gui->SetAlias(String("networkbox_message"), String("message_network_error"));
    mode->ShowReplyBox(this, String("networkbox"));
}

void StateRaceLiveNewGame::OnEvent(Fm3::Event* event)
{
    auto* mode = dynamic_cast<RaceLiveMode*>(GetMode());
    // AcceptAnswers is static, so the callback needs only the mode.
    if (mode &&
        mode->HandleReply(this, event,
                          [mode](Fm3::NetworkRequest& request) { return AcceptAnswers(*mode, request); }))
        return;
    ModeState::OnEvent(event);
}

bool StateRaceLiveNewGame::OnCommand(Fm3::GuiElement* command)
{
    Fm3::Mode* mode = GetMode();
    const String name = command ? command->GetName() : String();
    if (mode && name == String("cancel"))
    {
        mode->SetState(&StateRaceLiveStartMenu::ClassType());
        return true;
    }
    if (mode && name == String("retry"))
    {
        mode->SetState(&StateRaceLiveNewGame::ClassType());
        return true;
    }
    return ModeState::OnCommand(command);
}

// The answers are looked up by command name, so their order in the reply does not matter. Those
// that parse take effect at once, even if a later one fails and the result is false.
bool StateRaceLiveNewGame::AcceptAnswers(RaceLiveMode& mode, Fm3::NetworkRequest& request)
{
    int accepted = 0;

    int credit = 0;
    float limit = 0.0f;
    if (Fm3::ParseNewGameResponse(request.FindCommand(String("newgame")), credit, limit))
    {
        // The limit is divided by 1000 as a double, so 90500 becomes 90.5 and the fraction is
        // kept.
        mode.SetOnlineDeadline(static_cast<double>(limit) / 1000.0, credit);
        ++accepted;
    }

    std::u16string raceData;
    std::u16string ghostName;
    Fm3::Array<Fm3::GhostListEntry> rows;
    if (Fm3::ParseGetGhostResponse(raceData, request.FindCommand(String("getghost")), ghostName, rows))
    {
        // The rows are taken over whether or not the answer brings a ghost that can be used.
        mode.ghostRows = rows;
        String text;
        if (!raceData.empty() && Fm3::WideToAsciiString(text, raceData))
        {
            Fm3::Pointer<RaceData> ghost = RaceDataText::Decode(text);
            // A ghost of another race type is no rival for this run.
            if (ghost && ghost->mRaceType == mode.raceType)
                mode.AddGhost(ghost, false);
        }
        // Counts a readable answer, not a usable ghost: with empty race data, or a run that does
        // not decode or has another race type, the game still starts, just without this rival.
        ++accepted;
    }

    std::u16string friendCount;
    std::u16string friends;
    if (Fm3::ParseTwoTextResponse(request.FindCommand(String("getfriends")), friendCount, friends))
    {
        // The start menu class does the reading of the friends text; the count received beside it
        // is not used here.
        StateRaceLiveStartMenu::TakeFriends(mode, friends);
        ++accepted;
    }

    // If "newgame" and "getghost" parse but "getfriends" does not, the count is 2 and the
    // countdown does not start.
    if (accepted < 3)
        return false;
    mode.SetState(&StateRaceLiveStarting::ClassType());
    return true;
}
