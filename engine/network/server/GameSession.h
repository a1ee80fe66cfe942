#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/network/server/NetworkSession.h"
#include "engine/runtime/app/OfflineStatRecord.h"

namespace Fm3
{

class Application;

// The game's login session: every batch also carries the player's pending
// play and advertising statistics, and they leave the profile once the
// server has read them.
class GameSession : public NetworkSession
{
public:
    // Neither the client nor the game is owned.
    GameSession(NetworkClient* client, Application* game);

    NetworkRequest* BuildRequest(NetworkRequest* request) override;
    void OnAuthorizeResponse(NetworkRequest* built) override;

    // The statistics records the last batch carries.
    const Array<OfflineStatRecord>& GetUploadedStatistics() const { return uploaded; }

private:
    Application* mpGame;
    Array<OfflineStatRecord> uploaded;
    // The request whose statistics commands were appended last, and their
    // number: a batch sent again for a new session id carries the same.
    const NetworkRequest* statisticsRequest;
    int statisticsCommands;
};

} // namespace Fm3
