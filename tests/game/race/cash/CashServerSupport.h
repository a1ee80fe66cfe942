#pragma once

// Test support of the cash platform behind the loopback multiplexer: the
// server started with the multiplexer's settings of its keys installed and
// the cash pushes made known to the game's connection, and all of that put
// back when it stops.

#include "engine/network/mmx/GameConnection.h"
#include "engine/network/mux/MuxManager.h"
#include "engine/network/mux/MuxSettings.h"
#include "game/race/cashnet/CashPushEventGameAvailable.h"
#include "game/race/cashnet/CashPushEventUpdate.h"
#include "tools/servers/CashServer.h"

namespace CashTesting
{

// The server runs and the multiplexer starts afresh with its preamble and
// keys; false when the server does not start.
inline bool StartBehindMux(Fm3::CashServer& server)
{
    if (!server.Start())
        return false;
    Fm3::MuxSettings settings;
    settings.preamble = server.GetMux().GetPreambleHex().c_str();
    settings.rsaExponent = server.GetMux().GetExponentHex().c_str();
    settings.rsaModulus = server.GetMux().GetModulusHex().c_str();
    Fm3::MuxSettings::Install(settings);
    Fm3::MuxManager::Instance().Destroy();
    return true;
}

// The game's connection reads the cash platform's pushes.
inline void InstallCashPushes()
{
    Fm3::GameConnection::SetPushEventMakers(&CashPushEventUpdate::Create, &CashPushEventGameAvailable::Create);
}

// The multiplexer ends without a listener, the connection reads no pushes,
// the server stops.
inline void StopBehindMux(Fm3::CashServer& server)
{
    Fm3::MuxManager::Instance().Destroy();
    Fm3::MuxManager::Instance().SetListener(nullptr);
    Fm3::GameConnection::SetPushEventMakers(nullptr, nullptr);
    server.Stop();
}

} // namespace CashTesting
