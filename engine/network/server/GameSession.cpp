#include "engine/network/server/GameSession.h"

#include "engine/network/server/NetworkRequest.h"
#include "engine/runtime/app/Application.h"

namespace Fm3
{

GameSession::GameSession(NetworkClient* client, Application* game)
    : NetworkSession(client), mpGame(game), statisticsRequest(nullptr), statisticsCommands(0)
{
}

NetworkRequest* GameSession::BuildRequest(NetworkRequest* request)
{
    int appended = mpGame && request ? mpGame->AddOfflineStatistics(request, uploaded) : 0;
    // The game appends nothing to a request that already holds statistics;
    // sent again, those commands are still the session's own.
    if (appended == 0 && request == statisticsRequest)
        appended = statisticsCommands;
    statisticsRequest = appended > 0 ? request : nullptr;
    statisticsCommands = appended;

    NetworkRequest* built = NetworkSession::BuildRequest(request);
    const int count = built->GetCommandQuantity();
    for (int i = count - appended; i < count; ++i)
    {
        if (i > 0)
            SetSessionCommand(i, true);
    }
    return built;
}

void GameSession::OnAuthorizeResponse(NetworkRequest* built)
{
    // The server has read the statistics only when the reply got as far as
    // their first line, play or advertising statistics alike: a batch that
    // stopped at an earlier command keeps them for the next one.
    int firstStatistics = -1;
    for (int i = 0; i < built->GetCommandQuantity(); ++i)
    {
        const String& name = built->GetCommand(i).GetName();
        if (name == String("stats_player") || name == String("stats_ads"))
        {
            firstStatistics = i;
            break;
        }
    }
    // Statistics that the caller put into its request are not the game's:
    // only those the session added leave the profile.
    if (firstStatistics < 0 || !mpGame || statisticsCommands == 0)
        return;
    const int status = built->GetStatus();
    const bool read = status == NetworkRequest::StatusOk || (status == NetworkRequest::StatusCommandError &&
                                                             built->GetFailedIndex() >= firstStatistics);
    if (read)
        mpGame->ClearUploadedStatistics(uploaded);
}

} // namespace Fm3
