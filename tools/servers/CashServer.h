#pragma once

#include "tools/servers/CashPlatform.h"
#include "tools/servers/MuxSessionServer.h"
#include "tools/servers/MuxHttpEmulator.h"

#include <string>

namespace Fm3
{

// The cash platform behind a multiplexer port: the loopback multiplexer
// server serves TCP sessions on its thread, and the HTTP requests on the
// same port go to the "/mux" emulator; both hand the client's packets to
// the platform and tell it of each session's start and end, and its pushes
// reach the session they are for, on either. The key pair is
// the process's own; the preamble is given or made at random.
class CashServer
{
public:
    explicit CashServer(std::string preambleHex = "4d55585445535431ff");
    ~CashServer();

    CashServer(const CashServer&) = delete;
    CashServer& operator=(const CashServer&) = delete;

    // 18 random hexadecimal digits.
    static std::string MakePreamble();
    // Whether the sessions of both roads can be numbered at random (every
    // id drawn over the whole range), as a server process must: a game
    // still reconnecting to a session of the process before does not reach
    // another player's, and no id tells another. False when no random bytes
    // are to be had.
    bool NumberSessionsAtRandom();

    // 127.0.0.1 and a free port unless set.
    void SetEndpoint(const std::string& address, int port);
    // Before Start: the operator's port, a multiplexer port of its own (0 a
    // free one; TCP sessions) with the same preamble and key. Its sessions
    // alone are served the validation commands; without it, every session
    // is. Its HTTP requests are the operator's too: answered by the
    // responder when one is given (the game server's validation), else
    // closed unanswered.
    void SetOperatorEndpoint(const std::string& address, int port,
                             MuxSessionServer::HttpResponder operatorHttp = nullptr);
    // The operator's port once started; 0 without one.
    int GetOperatorPort() const { return operatorPort ? operatorMux.GetPort() : 0; }
    bool Start();
    void Stop();
    int GetPort() const { return mux.GetPort(); }

    // The platform's and the HTTP emulator's records of requests kept or
    // not (they are unless turned off).
    void KeepRecords(bool keep);

    CashPlatform& GetPlatform() { return platform; }
    MuxSessionServer& GetMux() { return mux; }
    MuxHttpEmulator& GetHttp() { return http; }

    // The client's "MuxConfig.xml" for this server: its preamble and public
    // key.
    std::string MakeMuxConfig() const;
    // Writes it into the game's run folder as an installed data file lies
    // there (scrambled with its name), where the game reads it; false when
    // it cannot.
    bool WriteMuxConfig(const std::string& folder) const;

private:
    // The platform tells the sessions of the two transports apart by this
    // bit.
    static constexpr CashPlatform::Session HttpSessions = CashPlatform::Session(1) << 32;
    static constexpr CashPlatform::Session OperatorSessions = CashPlatform::Session(1) << 33;
    static CashPlatform::Session OverHttp(MuxSessionId session);
    // A session of either transport opened or ended.
    void Tell(CashPlatform::Session session, bool opened);

    CashPlatform platform;
    MuxSessionServer mux;
    MuxHttpEmulator http;
    bool operatorPort = false;
    MuxSessionServer operatorMux;
    MuxSessionServer::HttpResponder operatorHttp;
};

} // namespace Fm3
