/*
 * Fetches unchecked runs from the game server for the validation mode. Enter sends one request,
 * for the mode's track and weather or for its tournament. The answer arrives as a SessionEvent;
 * OnEvent adds its runs to the mode and calls NextGame, which is also called when the answer
 * reports a failure.
 */
#include "game/race/validation/StateRaceGetGames.h"

#include "engine/foundation/log/Log.h"
#include "engine/network/server/NetworkCommand.h"
#include "engine/network/server/NetworkRequest.h"
#include "engine/network/server/NetworkSession.h"
#include "engine/runtime/event/SessionEvent.h"
#include "game/race/app/RaceHost.h"
#include "game/race/validation/ValidationMode.h"

using Fm3::String;

FM3_IMPLEMENT_TYPE(StateRaceGetGames, "StateRaceGetGames", StateRaceValidationMode)

void StateRaceGetGames::Enter(Fm3::ModeState* previous)
{
    StateRaceValidationMode::Enter(previous);
    ValidationMode* mode = GetValidationMode();
    if (!mode)
        return;
    // Racers left from the run before are cleared while no run is being simulated.
    mode->RemoveAllAvatars();
    request = std::make_shared<Fm3::NetworkRequest>();
    request->NewCommand(String("getuncheckedgames"));
    request->AddParameterInt(String("maxlevel"), 1);
    request->AddParameterInt(String("maxrankingpos"), 10000);
    // At most one run is asked for, though the answer loop takes as many as come.
    request->AddParameterInt(String("maxquantity"), 1);
    // A negative tournament id means none, and the run is then chosen by track and weather.
    if (mode->tournamentId < 0)
    {
        request->AddParameterInt(String("track"), mode->trackId);
        request->AddParameterInt(String("weather"), mode->weather);
    }
    else
        request->AddParameterInt(String("tournamentid"), mode->tournamentId);
    RaceHost* host = RaceHost::Get();
    Fm3::NetworkSession* session = host ? host->GetSession() : nullptr;
    if (session)
        session->Send(request, mode, this);
    else
        Fm3::Log::Error("getgames failed");
}

void StateRaceGetGames::OnEvent(Fm3::Event* event)
{
    ValidationMode* mode = GetValidationMode();
    // Events other than session answers keep the base state's handling.
    if (!mode || !event || !event->IsKindOf(Fm3::SessionEvent::ClassType()))
    {
        StateRaceValidationMode::OnEvent(event);
        return;
    }
    const auto& answer = static_cast<const Fm3::SessionEvent&>(*event);
    Fm3::NetworkRequest* answered = answer.mpRequest;
    // The session's result, the request's presence and its status are all checked before a command
    // is read.
    if (answer.result != 0 || !answered || answered->GetStatus() != Fm3::NetworkRequest::StatusOk)
    {
        Fm3::Log::Error("getgames failed");
        mode->NextGame();
        return;
    }
    // Commands of other names are skipped. In a matching one with 3 values, values 0 and 1 are
    // added as runs and value 2 is left out; with a single value nothing is added.
    for (int i = 0; i < answered->GetCommandQuantity(); ++i)
    {
        const Fm3::NetworkCommand& command = answered->GetCommand(i);
        if (command.GetName() != String("getuncheckedgames"))
            continue;
        // The last value is the number of runs, never a run.
        for (int value = 0; value + 1 < command.GetColumnQuantity(); ++value)
            mode->AddGame(command.GetColumnText(value));
    }
    mode->NextGame();
}
