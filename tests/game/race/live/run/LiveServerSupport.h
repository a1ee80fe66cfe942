#pragma once

// The live race's tests against the loopback game server: the server, the
// game's client pointed at it and the login, with every network event
// handed to the login first and then to the mode, as the game does.

#include "game/race/live/run/LiveRunSupport.h"

#include "compat/os/net/InternetSettings.h"
#include "engine/network/http/HTTPConnection.h"
#include "engine/network/http/HTTPTransfer.h"
#include "engine/network/server/NetworkClient.h"
#include "engine/network/server/NetworkSession.h"
#include "tools/servers/GameServer.h"

#include <chrono>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>

namespace LiveServerTesting
{

inline bool NoProxy(const char*, std::string&)
{
    return false;
}

// Base is the live fixture the test runs on (LiveRunFixture or one derived
// from it). The test adds its accounts and runs to the server, then calls
// Connect.
template <class Base>
class LiveServerFixture : public Base
{
protected:
    void SetUp() override
    {
        Base::SetUp();
        if (this->HasFatalFailure())
            return;
        Fm3::HTTPConnection::startup(true);
        Fm3::SetInternetSettingSource(&NoProxy);
        server.SetVersionHashes({"1.2.3"});
    }

    void TearDown() override
    {
        this->application.onEvent = nullptr;
        this->host.session = nullptr;
        Base::TearDown();
        session.reset();
        server.Stop();
        Fm3::ReleaseSharedHttpConnection();
        Fm3::HTTPConnection::shutdown();
        Fm3::SetInternetSettingSource(nullptr);
    }

    // Accounts of the nicknames, each with the password digest.
    void AddAccounts(std::initializer_list<const char*> nicknames, const std::string& digest)
    {
        for (const char* nickname : nicknames)
        {
            Fm3::GameServer::Account account;
            account.nickname = nickname;
            account.password = digest;
            server.AddAccount(account);
        }
    }

    // A run of the player on the server, at track 7 in weather 2.
    void AddServerRun(const char* nickname, int raceType, int time)
    {
        AddTrackRun(nickname, 2, time,
                    LiveRunTesting::LiveRunText(
                        LiveRunTesting::LiveRunRecord(nickname, raceType, 2, {30000, 60000, time}, time)));
    }

    // A run of the player on the server with that race-data text, at track
    // 7 in the weather.
    void AddTrackRun(const char* nickname, int weather, int time, const std::string& data)
    {
        Fm3::GameServer::Run run;
        run.nickname = nickname;
        run.place.track = 7;
        run.place.weather = weather;
        run.time = time;
        run.credit = 1;
        run.data = data;
        server.AddRun(run);
    }

    // Starts the server and logs "Anna" in with the digest through the
    // game's client.
    void Connect(const char* digest)
    {
        ASSERT_TRUE(server.Start());
        client.SetServer("127.0.0.1", server.GetPort(), "/qv47/server");
        session = std::make_unique<Fm3::NetworkSession>(&client);
        session->SetLogin("demo", "en", u"Anna", digest, "legacydigest", "1.2.3");
        this->host.session = session.get();
        this->application.onEvent = [this](Fm3::Event* event)
        {
            if (session && session->OnNetworkEvent(event))
                return;
            if (this->live)
                this->live->OnEvent(event);
        };
    }

    Fm3::GameServer server;
    Fm3::NetworkClient client;
    std::unique_ptr<Fm3::NetworkSession> session;
};

} // namespace LiveServerTesting
