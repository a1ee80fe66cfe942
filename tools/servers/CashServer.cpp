#include "tools/servers/CashServer.h"

#include "engine/network/mux/MuxSettings.h"
#include "tools/packet/InstalledForm.h"

#include <fstream>
#include <openssl/rand.h>

namespace Fm3
{

CashServer::CashServer(std::string preambleHex) : mux(std::move(preambleHex))
{
    auto handler = [this](const std::string& payload, bool& drop) { return platform.Handle(payload, drop); };
    http.SetPacketHandler(handler);
    http.SetSessionHandler([this] { platform.NewSession(); });
    platform.SetPushSink(
        [this](const std::string& packet)
        {
            mux.Push(packet);
            http.Push(packet);
        });
}

CashServer::~CashServer()
{
    Stop();
}

std::string CashServer::MakePreamble()
{
    unsigned char bytes[9] = {};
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

void CashServer::KeepRecords(bool keep)
{
    platform.KeepRecords(keep);
    http.KeepRecords(keep);
}

void CashServer::SetEndpoint(const std::string& address, int port)
{
    mux.SetEndpoint(address, port);
}

bool CashServer::Start()
{
    if (!mux.Start())
        return false;
    const bool serving =
        mux.Serve([this](const std::string& payload, bool& drop) { return platform.Handle(payload, drop); },
                  [this](const std::string& request) { return http.Respond(request); },
                  [this] { platform.NewSession(); });
    if (!serving)
        mux.Stop();
    return serving;
}

void CashServer::Stop()
{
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
    MakeInstalledForm(MuxSettings::FileName, text.data(), text.size());
    std::ofstream file(folder + "/" + MuxSettings::FileName, std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    return static_cast<bool>(file);
}

} // namespace Fm3
