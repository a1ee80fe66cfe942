// The multiplexer TCP transport against the loopback multiplexer server, in
// one run: round trips of encrypted 1 KB batches (sent, read and decrypted
// by the server, echoed encrypted, received and decrypted by the client),
// the same frame bytes echoed over a plain socket as the floor, and one
// encrypted open (session key, RSA block, open line, connect).
#include "engine/network/mux/MuxConnectionListener.h"
#include "engine/network/mux/MuxFrame.h"
#include "engine/network/mux/MuxSettings.h"
#include "engine/network/mux/MuxTcpConnection.h"
#include "tools/servers/LoopbackMuxServer.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

constexpr int BatchBytes = 1024;

class Counter : public Fm3::MuxConnectionListener
{
public:
    void OnBadConnection() override {}
    void OnConnectionClosed() override {}
    void OnServerData(const Fm3::ByteArray&) override { ++received; }
    void OnOpened() override {}
    int received = 0;
};

void InstallSettings(const Fm3::LoopbackMuxServer& server)
{
    Fm3::MuxSettings settings;
    settings.preamble = server.GetPreambleHex().c_str();
    settings.rsaExponent = server.GetExponentHex().c_str();
    settings.rsaModulus = server.GetModulusHex().c_str();
    Fm3::MuxSettings::Install(settings);
}

std::string Batch()
{
    std::string batch(BatchBytes, ' ');
    for (int i = 0; i < BatchBytes; ++i)
        batch[static_cast<std::size_t>(i)] = static_cast<char>('a' + i % 26);
    return batch;
}

void EncryptedRoundTrip(benchmark::State& state)
{
    Fm3::LoopbackMuxServer server;
    if (!server.Start())
    {
        state.SkipWithError("no loopback server");
        return;
    }
    InstallSettings(server);
    Counter listener;
    Fm3::MuxTcpConnection connection;
    connection.SetListener(&listener);
    connection.SetServer("127.0.0.1", server.GetPort(), 1);
    connection.Open(true);
    std::string preamble, line;
    if (!server.Accept() || !server.ReadCommand(preamble, line) || !server.TakeSessionKey(line) ||
        !server.SendConfirmOpen(1))
    {
        state.SkipWithError("no session");
        return;
    }
    while (connection.GetState() == Fm3::MuxConnection::StateOpening)
        connection.Update(1.0);

    const std::string text = Batch();
    Fm3::ByteArray batch(BatchBytes, 0);
    batch.SetQuantity(BatchBytes);
    std::memcpy(batch.GetArray(), text.data(), text.size());
    std::string echoed;
    for (auto _ : state)
    {
        const int before = listener.received;
        connection.Send(batch);
        connection.Update(1.0);
        if (!server.ReadData(echoed, 5000, true) || !server.SendData(echoed))
        {
            state.SkipWithError("echo failed");
            break;
        }
        while (listener.received == before)
            connection.Update(1.0);
    }
    state.SetItemsProcessed(state.iterations());
    connection.Destroy();
}

void PlainSocketEcho(benchmark::State& state)
{
    Fm3::LoopbackMuxServer server;
    if (!server.Start())
    {
        state.SkipWithError("no loopback server");
        return;
    }
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(server.GetPort()));
    if (client < 0 || ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        !server.Accept())
    {
        state.SkipWithError("no connection");
        return;
    }
    // The bytes of an encrypted 1 KB batch's frame (1032 bytes of ciphertext).
    const std::string frame = std::string("\0\x08\x04", 3) + std::string(1032, 'x');
    Fm3::ByteArray received;
    char back[2048];
    for (auto _ : state)
    {
        ::send(client, frame.data(), frame.size(), MSG_NOSIGNAL);
        if (!server.ReadFrame(received) || !server.SendFrame(received))
        {
            state.SkipWithError("echo failed");
            break;
        }
        std::size_t have = 0;
        while (have < frame.size())
        {
            const ssize_t got = ::recv(client, back, sizeof back, 0);
            if (got <= 0)
                break;
            have += static_cast<std::size_t>(got);
        }
    }
    state.SetItemsProcessed(state.iterations());
    ::close(client);
}

void EncryptedOpen(benchmark::State& state)
{
    Fm3::LoopbackMuxServer server;
    if (!server.Start())
    {
        state.SkipWithError("no loopback server");
        return;
    }
    InstallSettings(server);
    std::string preamble, line;
    for (auto _ : state)
    {
        Fm3::MuxTcpConnection connection;
        connection.SetServer("127.0.0.1", server.GetPort(), 1);
        connection.Open(true);
        state.PauseTiming();
        if (!server.Accept() || !server.ReadCommand(preamble, line))
            state.SkipWithError("no open line");
        connection.Destroy();
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(EncryptedRoundTrip)->Name("MuxTransport/EncryptedRoundTrip1KB");
BENCHMARK(PlainSocketEcho)->Name("MuxTransport/PlainSocketEcho1KB");
BENCHMARK(EncryptedOpen)->Name("MuxTransport/EncryptedOpen")->Unit(benchmark::kMillisecond);
