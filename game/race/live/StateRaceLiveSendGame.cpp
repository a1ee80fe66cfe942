/*
 * Sends the finished run and the queries for the next one as a single request, then reads the
 * answers by their position in it. Enter builds the request and hands it to the mode; the reply
 * comes back through OnEvent to the mode's HandleReply, which is given Accept as its callback.
 * Accept stores each answer as it parses and moves on to StateRaceLiveFinished only when all of
 * them did. After a partial failure, what was already stored therefore stays in the mode and in
 * this state.
 */
#include "game/race/live/StateRaceLiveSendGame.h"

#include "engine/foundation/core/TextUtils.h"
#include "engine/foundation/log/Log.h"
#include "engine/gui/element/GuiElement.h"
#include "engine/network/server/NetworkCommand.h"
#include "engine/network/server/NetworkRequest.h"
#include "engine/network/server/ServerCommands.h"
#include "engine/network/server/ServerErrors.h"
#include "engine/runtime/event/SessionEvent.h"
#include "game/physics/record/RaceData.h"
#include "game/physics/skier/Avatar.h"
#include "game/race/app/RaceHost.h"
#include "game/physics/record/RaceDataText.h"
#include "game/race/live/RaceLiveMode.h"
#include "game/race/live/RaceTimingSums.h"
#include "game/race/live/StateRaceLiveFinished.h"
#include "game/race/live/StateRaceLiveStartMenu.h"
#include "game/settings/profile/ProfileConfig.h"

#include <limits>

using Fm3::String;

FM3_IMPLEMENT_TYPE(StateRaceLiveSendGame, "StateRaceLiveSendGame", Fm3::ModeState)

namespace LiveSendParts
{

// The commands of the request, in sending order.
enum SendCommand
{
    // These values are also the indices by which Accept fetches the answers, so BuildRequest must
    // add its commands in exactly this order. They run from 0 to 4, which makes CommandCount 5.
    CommandSendGame,
    CommandGetRanking,
    CommandNewGame,
    CommandGetGhost,
    CommandGetFriends,
    CommandCount
};

} // namespace LiveSendParts

StateRaceLiveSendGame::StateRaceLiveSendGame() = default;

RaceLiveMode* StateRaceLiveSendGame::LiveMode() const
{
    return dynamic_cast<RaceLiveMode*>(GetMode());
}

void StateRaceLiveSendGame::Enter(Fm3::ModeState* previous)
{
    ModeState::Enter(previous);
    RaceLiveMode* mode = LiveMode();
    if (!mode)
        return;
    std::shared_ptr<Fm3::NetworkRequest> request = BuildRequest(*mode);
    mode->SendRequest(this, std::move(request), String("message_sendgame"));
}

std::shared_ptr<Fm3::NetworkRequest> StateRaceLiveSendGame::BuildRequest(RaceLiveMode& mode)
{
    const RaceTimingSums sums(mode.GetFrameTimes(), mode.GetStepTimes());
    Fm3::Avatar* own = mode.GetOwnSkier();
    RaceData* run = own ? own->GetRecord() : nullptr;
    String data;
    // Without a run the text stays empty and the time 0. The failure is only logged, and the
    // request with its other queries is still built.
    if (!run || !RaceDataText::Encode(data, run))
        Fm3::Log::Error("the run cannot be written for the server");
    const int time = run ? run->mFinalTime : 0;

    // Dropped before the request goes out, so that an answer without a ghost does not leave the
    // one of an earlier run pending.
    mode.SetPendingGhost(nullptr);
    mode.pendingGhostRows.RemoveAll();

    RaceHost* host = RaceHost::Get();
    Profile* profile = host ? host->GetActiveProfile() : nullptr;
    const int ghostMode = ProfileConfig::GetGhostMode(profile);
    const std::u16string ghostParameter = ProfileConfig::GetGhostParameter(profile);
    // Chooses the form of the four queries below: a tournament is named by its id, any other race
    // by track and weather.
    const bool tournament = mode.raceType == RaceLiveMode::Tournament;

    auto request = std::make_shared<Fm3::NetworkRequest>();
    Fm3::NetworkCommand command;
    // The credit sent is the one the mode holds now; the new game's answer replaces it in Accept.
    Fm3::BuildSendGameCommand(command, mode.credit, data, time, sums.fpsSum, sums.fpsSum2, sums.fpsCount,
                              sums.physSum, sums.physSum2, sums.physCount);
    request->AddCommand(command);

    // The one local serves for all commands and is made new before each, so that nothing of the
    // previous command is carried into the next.
    command = Fm3::NetworkCommand();
    if (tournament)
        Fm3::BuildGetRankingCommandForTournament(command, mode.tournamentId);
    else
        Fm3::BuildGetRankingCommand(command, mode.trackId, mode.weather);
    request->AddCommand(command);

    command = Fm3::NetworkCommand();
    if (tournament)
        Fm3::BuildNewGameCommandForTournament(command, mode.tournamentId);
    else
        Fm3::BuildNewGameCommand(command, mode.trackId, mode.weather);
    request->AddCommand(command);

    command = Fm3::NetworkCommand();
    if (tournament)
        Fm3::BuildGetGhostCommandForTournament(command, ghostMode, ghostParameter, mode.tournamentId);
    else
        Fm3::BuildGetGhostCommand(command, ghostMode, ghostParameter, mode.trackId, mode.weather);
    request->AddCommand(command);

    command = Fm3::NetworkCommand();
    if (tournament)
        Fm3::BuildGetFriendsCommandForTournament(command, mode.tournamentId);
    else
        Fm3::BuildGetFriendsCommand(command, mode.trackId, mode.weather);
    request->AddCommand(command);
    return request;
}

void StateRaceLiveSendGame::OnEvent(Fm3::Event* event)
{
    RaceLiveMode* mode = LiveMode();
    if (!mode)
    {
        ModeState::OnEvent(event);
        return;
    }
    // A rejected credit ends the online window, so that any later restart
    // asks for a new game; before the error box opens.
    if (event && event->IsKindOf(Fm3::SessionEvent::ClassType()))
    {
        const auto& answer = static_cast<const Fm3::SessionEvent&>(*event);
        const Fm3::NetworkRequest* request = answer.mpRequest;
        // All three must hold: the exchange itself succeeded, a command in it was refused, and the
        // reason was the credit. Other failures leave the online window as it is.
        if (answer.result == ERROR_OK && request &&
            request->GetStatus() == Fm3::NetworkRequest::StatusCommandError &&
            request->GetErrorCode() == ERROR_INVALIDCREDIT)
            mode->SetOnlineDeadline(std::numeric_limits<double>::lowest(), 0);
    }
    // Accept runs only if HandleReply calls it; an event that HandleReply does not take goes on to
    // the base state.
    if (!mode->HandleReply(this, event, [this](Fm3::NetworkRequest& request) { return Accept(request); }))
        ModeState::OnEvent(event);
}

bool StateRaceLiveSendGame::Accept(Fm3::NetworkRequest& request)
{
    RaceLiveMode* mode = LiveMode();
    // A reply with fewer than five commands is refused before anything stored is touched, as the
    // fixed indices below would reach past its end.
    if (!mode || request.GetCommandQuantity() < LiveSendParts::CommandCount)
        return false;
    int accepted = 0;

    texts.RemoveAll();
    std::u16string code;
    Fm3::Array<std::u16string> list;
    // Parsed into locals, so the bonus code and the texts are taken over only when the whole
    // answer could be read.
    if (Fm3::ParseTextListResponse(request.GetCommand(LiveSendParts::CommandSendGame), code, list))
    {
        bonusCode = code;
        texts = list;
        if (RaceHost* host = RaceHost::Get())
            host->SetCodeText(bonusCode);
        ++accepted;
    }

    // Emptied first, so that rows of an earlier answer do not remain when this one fails to parse.
    nationalRows.RemoveAll();
    internationalRows.RemoveAll();
    if (Fm3::ParseTwoListResponse(request.GetCommand(LiveSendParts::CommandGetRanking), nationalRows,
                                  internationalRows))
        ++accepted;

    int newCredit = 0;
    float limit = 0.0f;
    if (Fm3::ParseNewGameResponse(request.GetCommand(LiveSendParts::CommandNewGame), newCredit, limit))
    {
        // The limit is divided down from thousandths to seconds: 90000 becomes 90.0. The new
        // credit is set in the same call, so the two stay together.
        mode->SetOnlineDeadline(limit / 1000.0, newCredit);
        ++accepted;
    }

    std::u16string ghostText;
    std::u16string ghostName;
    Fm3::Array<Fm3::GhostListEntry> rows;
    if (Fm3::ParseGetGhostResponse(ghostText, request.GetCommand(LiveSendParts::CommandGetGhost), ghostName,
                                   rows))
    {
        // An empty text is a valid answer meaning no ghost: it still counts as accepted, and the
        // mode's present ghosts are not cleared.
        if (!ghostText.empty())
        {
            mode->ClearGhosts();
            String ghostData;
            Fm3::Pointer<RaceData> ghost;
            // If the conversion fails, ghost stays null and is treated below like one of the wrong
            // race type.
            if (Fm3::WideToAsciiString(ghostData, ghostText))
                ghost = RaceDataText::Decode(ghostData);
            // Only a ghost of the mode's own race type becomes pending, together with its rows.
            // Any other is dropped with them, but the answer still counts, so an unusable ghost
            // does not hold up the result.
            if (ghost && ghost->mRaceType == mode->raceType)
            {
                mode->SetPendingGhost(ghost);
                mode->pendingGhostRows = rows;
            }
            else
            {
                mode->SetPendingGhost(nullptr);
                mode->pendingGhostRows.RemoveAll();
            }
        }
        ++accepted;
    }

    // The friends: the count and the rows.
    std::u16string friendCount;
    std::u16string friends;
    if (Fm3::ParseTwoTextResponse(request.GetCommand(LiveSendParts::CommandGetFriends), friendCount, friends))
    {
        StateRaceLiveStartMenu::TakeFriends(*mode, friends);
        ++accepted;
    }

    // Four answers read out of five give 4 < 5 and thus false: the state is not changed.
    if (accepted < LiveSendParts::CommandCount)
        return false;
    mode->SetState(&StateRaceLiveFinished::ClassType());
    return true;
}

bool StateRaceLiveSendGame::OnCommand(Fm3::GuiElement* command)
{
    RaceLiveMode* mode = LiveMode();
    const String name = command ? command->GetName() : String();
    if (mode && name == String("cancel"))
    {
        mode->SetState(&StateRaceLiveStartMenu::ClassType());
        return true;
    }
    if (mode && name == String("retry"))
    {
        // Asking for the same state again goes through Enter, which builds a fresh request from
        // the own skier's run.
        mode->SetState(&StateRaceLiveSendGame::ClassType());
        return true;
    }
    return ModeState::OnCommand(command);
}
