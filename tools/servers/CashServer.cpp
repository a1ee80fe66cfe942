/*
 * Serves one cash platform over three transports: the multiplexer, HTTP requests arriving on the
 * multiplexer's port, and an optional operator port. Each transport numbers its own sessions, so
 * the platform sees those numbers with a mark bit added for HTTP or operator sessions and none for
 * plain ones. Packets, session openings and endings go in under that marked number, and pushes
 * find their way back by it. Endpoints are set before Start, which reads them once.
 */
#include "tools/servers/CashServer.h"

#include "engine/network/mux/MuxSettings.h"
#include "tools/packet/InstalledForm.h"
#include "tools/servers/MuxSessionIds.h"

#include <fstream>
#include <openssl/rand.h>

namespace Fm3
{

CashServer::CashServer(std::string preambleHex) : mux(preambleHex), operatorMux(preambleHex)
{
    http.SetPacketHandler([this](MuxSessionId session, const std::string& payload, bool& drop)
                          { return platform.Handle(OverHttp(session), payload, drop); });
    http.SetSessionHandler([this](MuxSessionId session, bool opened) { Tell(OverHttp(session), opened); });
    // The way back for pushes: the mark picks the transport and the cast cuts the number down to
    // the transport's own, so the marks must lie above the bits of a MuxSessionId.
    platform.SetPushSink(
        [this](CashPlatform::Session session, const std::string& packet)
        {
            if (session & OperatorSessions)
                operatorMux.Push(static_cast<MuxSessionId>(session), packet);
            else if (session & HttpSessions)
                http.Push(static_cast<MuxSessionId>(session), packet);
            else
                mux.Push(static_cast<MuxSessionId>(session), packet);
        });
}

CashPlatform::Session CashServer::OverHttp(MuxSessionId session)
{
    return HttpSessions | session;
}

void CashServer::Tell(CashPlatform::Session session, bool opened)
{
    if (opened)
        platform.NewSession(session);
    else
        platform.EndSession(session);
}

CashServer::~CashServer()
{
    // The serving handlers capture this, so serving ends before the members are destroyed.
    Stop();
}

std::string CashServer::MakePreamble()
{
    unsigned char bytes[9] = {};
    // RAND_bytes gives 1 only on success; otherwise the preamble is empty. Nine bytes make 18
    // digits, high half first: 0x3f becomes "3f".
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        return {};
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char b : bytes)
    {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

bool CashServer::NumberSessionsAtRandom()
{
    return MuxSessionIds::Available();
}

void CashServer::KeepRecords(bool keep)
{
    platform.KeepRecords(keep);
    http.KeepRecords(keep);
}

void CashServer::SetEndpoint(const std::string& address, int port)
{
    mux.SetEndpoint(address, port);
}

void CashServer::SetOperatorEndpoint(const std::string& address, int port,
                                     MuxSessionServer::HttpResponder responder)
{
    operatorPort = true;
    operatorHttp = std::move(responder);
    operatorMux.SetEndpoint(address, port);
    // From here on only sessions with the operator mark may validate; without this call the
    // platform lets every session do so.
    platform.SetOperatorSessions([](CashPlatform::Session session)
                                 { return (session & OperatorSessions) != 0; });
}

bool CashServer::Start()
{
    if (!mux.Start())
        return false;
    bool serving = mux.Serve([this](MuxSessionId session, const std::string& payload, bool& drop)
                             { return platform.Handle(session, payload, drop); },
                             [this](const std::string& request, std::uint32_t peer) { return http.Respond(request, peer); },
                             [this](MuxSessionId session, bool opened) { Tell(session, opened); });
    if (serving && operatorPort)
    {
        serving = operatorMux.Start() &&
                  operatorMux.Serve([this](MuxSessionId session, const std::string& payload, bool& drop)
                                    { return platform.Handle(OperatorSessions | session, payload, drop); },
                                    operatorHttp,
                                    [this](MuxSessionId session, bool opened)
                                    { Tell(OperatorSessions | session, opened); });
    }
    // If the operator port fails, the client port already started is stopped too.
    if (!serving)
        Stop();
    return serving;
}

void CashServer::Stop()
{
    operatorMux.Stop();
    mux.Stop();
}

std::string CashServer::MakeMuxConfig() const
{
    return "<muxconfig preamble=\"" + mux.GetPreambleHex() + "\" exponent=\"" + mux.GetExponentHex() +
           "\" modulus=\"" + mux.GetModulusHex() + "\"/>\n";
}

bool CashServer::WriteMuxConfig(const std::string& folder) const
{
    std::string text = MakeMuxConfig();
    // Works on the text in place and at its length, hence the binary mode below, which keeps the
    // bytes unchanged.
    MakeInstalledForm(MuxSettings::FileName, text.data(), text.size());
    std::ofstream file(folder + "/" + MuxSettings::FileName, std::ios::binary | std::ios::trunc);
    file << text;
    // Closed before the check, so that a failed flush also gives false.
    file.close();
    return static_cast<bool>(file);
}

} // namespace Fm3
