/*
 * Turns pushed name-value messages into events through two installed maker functions.
 * CreatePushEvent picks the maker by the "command" value, delivers the event it makes and deletes
 * it. Messages with no command, an unknown one or no maker are logged and dropped.
 */
#include "engine/network/mmx/GameConnection.h"

#include "engine/foundation/log/Log.h"
#include "engine/foundation/log/ServiceLogCategories.h"
#include "engine/network/mmx/MmxNameValueList.h"
#include "engine/network/mmx/MmxPushEvent.h"

#include <memory>

namespace Fm3
{

namespace
{

// Shared by all connections, and null until SetPushEventMakers is called.
GameConnection::PushEventMaker updateMaker = nullptr;
GameConnection::PushEventMaker gameAvailableMaker = nullptr;

} // namespace

GameConnection::GameConnection() = default;

GameConnection::~GameConnection() = default;

void GameConnection::SetPushEventMakers(PushEventMaker update, PushEventMaker gameAvailable)
{
    updateMaker = update;
    gameAvailableMaker = gameAvailable;
}

void GameConnection::OpenEncrypted()
{
    Open(true);
}

void GameConnection::SendBatch()
{
    MmxConnection::SendBatch();
}

void GameConnection::CreatePushEvent(MmxNameValueList& list)
{
    if (!list.HasName("command"))
    {
        Log::CategoryError(NetworkLogCategory, "GameConnection::CreatePushEvent() command name missing!");
        return;
    }
    const std::u16string command = list.GetValue("command");
    PushEventMaker maker = nullptr;
    if (command == u"update")
        maker = updateMaker;
    else if (command == u"gameavailable")
        maker = gameAvailableMaker;
    else
    {
        Log::CategoryErrorW(NetworkLogCategory, u"GameConnection::CreateCashEvent() unknown command: '%s'",
                            command.c_str());
        return;
    }
    // The command is known here, but its maker was not installed.
    if (!maker)
    {
        Log::CategoryErrorW(NetworkLogCategory, u"GameConnection::CreatePushEvent() no event for '%s'",
                            command.c_str());
        return;
    }
    // Owns the event through delivery and deletes it on return, so receivers must not keep the
    // pointer. A maker may also return null.
    const std::unique_ptr<MmxPushEvent> event(maker(list));
    if (event)
        DeliverEvent(event.get());
}

} // namespace Fm3
