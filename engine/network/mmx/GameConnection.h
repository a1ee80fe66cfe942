#pragma once

#include "engine/network/mmx/MmxConnection.h"

namespace Fm3
{

class MmxPushEvent;

// The game's connection to the cash-game server: opens encrypted sessions
// and turns pushed messages into the game's push events by their "command"
// ("update", "gameavailable"). The events themselves are the game's: it
// installs their makers.
class GameConnection : public MmxConnection
{
public:
    // Makes the game's event for a pushed message (deleted after delivery).
    using PushEventMaker = MmxPushEvent* (*)(const MmxNameValueList& list);

    GameConnection();
    ~GameConnection() override;

    // Installed by the game at start-up; null makes no event.
    static void SetPushEventMakers(PushEventMaker update, PushEventMaker gameAvailable);

    void OpenEncrypted();
    void SendBatch() override;
    void CreatePushEvent(MmxNameValueList& list) override;
};

} // namespace Fm3
