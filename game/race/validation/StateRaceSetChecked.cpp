/*
 * Sends the verdict that ValidationMode::Report has put into the public fields, and moves on when
 * an answer comes in. Enter builds a request from those fields and the mode's track or tournament,
 * so they must be filled before the state is set; OnEvent takes a session event as the answer and
 * calls NextGame.
 */
#include "game/race/validation/StateRaceSetChecked.h"

#include "engine/foundation/log/Log.h"
#include "engine/network/server/NetworkRequest.h"
#include "engine/network/server/NetworkSession.h"
#include "engine/runtime/event/SessionEvent.h"
#include "game/race/app/RaceHost.h"
#include "game/race/validation/ValidationMode.h"

using Fm3::String;

FM3_IMPLEMENT_TYPE(StateRaceSetChecked, "StateRaceSetChecked", StateRaceValidationMode)

void StateRaceSetChecked::Enter(Fm3::ModeState* previous)
{
    StateRaceValidationMode::Enter(previous);
    ValidationMode* mode = GetValidationMode();
    if (!mode)
        return;
    request = std::make_shared<Fm3::NetworkRequest>();
    request->NewCommand(String("setcheckedgame"));
    // A tournament's runs are named by its id alone; with a tournamentId of -1, track and weather
    // go out instead.
    if (mode->tournamentId < 0)
    {
        request->AddParameterInt(String("track"), mode->trackId);
        request->AddParameterInt(String("weather"), mode->weather);
    }
    else
        request->AddParameterInt(String("tournamentid"), mode->tournamentId);
    request->AddParameter(String("nick"), nickname);
    request->AddParameterInt(String("level"), level);
    request->AddParameterInt(String("credit"), credit);
    request->AddParameter(String("comment"), comment);
    RaceHost* host = RaceHost::Get();
    Fm3::NetworkSession* session = host ? host->GetSession() : nullptr;
    if (session)
        session->Send(request, mode, this);
    else
        Fm3::Log::Error("setcheckedgame failed");
}

void StateRaceSetChecked::OnEvent(Fm3::Event* event)
{
    ValidationMode* mode = GetValidationMode();
    if (!mode || !event || !event->IsKindOf(Fm3::SessionEvent::ClassType()))
    {
        StateRaceValidationMode::OnEvent(event);
        return;
    }
    const auto& answer = static_cast<const Fm3::SessionEvent&>(*event);
    if (answer.result != 0 || !answer.mpRequest ||
        answer.mpRequest->GetStatus() != Fm3::NetworkRequest::StatusOk)
        Fm3::Log::Error("setcheckedgame failed");
    // Runs after a failed answer too, so one verdict that did not get through does not hold up the
    // remaining runs.
    mode->NextGame();
}
