// The multiplexer TCP transport against the loopback multiplexer server, in
// one run: round trips of encrypted 1 KB batches (sent, read and decrypted
// by the server, echoed encrypted, received and decrypted by the client),
// the same frame bytes echoed over a plain socket as the floor, and one
// encrypted open (session key, RSA block, open line, connect). Then the
// bulk directions of a plain session: a burst of 400 packets of 65,000 bytes
// queued at once and sent by updates (the server reading on a thread of its
// own), and a backlog of 16,000 packets of 1 KB that the server writes as
// fast as the client's updates take them; each against the same bytes
// written or read over a plain socket.
#include "engine/network/mux/MuxConnectionListener.h"
#include "engine/network/mux/MuxFrame.h"
#include "engine/network/mux/MuxSettings.h"
#include "engine/network/mux/MuxTcpConnection.h"
#include "tools/servers/LoopbackMuxServer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <memory>
#include <netinet/in.h>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace
{

// The plain bytes in one batch. The encrypted benchmark sends them as 1032 bytes of ciphertext,
// which PlainSocketEcho copies as its frame size.
constexpr int BatchBytes = 1024;

// Counts delivered packets and ignores the other events, so a benchmark learns that a connection
// opened or failed by polling GetState. The count is a plain int: read it only on the thread that
// runs the callbacks, as the benchmarks do between calls of Update.
class Counter : public Fm3::MuxConnectionListener
{
public:
    void OnBadConnection() override {}
    void OnConnectionClosed() override {}
    void OnServerData(const Fm3::ByteArray&) override { ++received; }
    void OnOpened() override {}
    int received = 0;
};

// Gives the client the preamble and RSA key of this very server. The callers run it after Start
// and before they construct the connection. The settings are installed globally, so each benchmark
// replaces those of the one before.
void InstallSettings(const Fm3::LoopbackMuxServer& server)
{
    Fm3::MuxSettings settings;
    settings.preamble = server.GetPreambleHex().c_str();
    settings.rsaExponent = server.GetExponentHex().c_str();
    settings.rsaModulus = server.GetModulusHex().c_str();
    Fm3::MuxSettings::Install(settings);
}

// Letters a to z repeated: byte 0 is 'a', byte 25 is 'z', byte 26 is 'a' again, and the last one,
// 1023, is 'j' (1023 % 26 = 9).
std::string Batch()
{
    std::string batch(BatchBytes, ' ');
    for (int i = 0; i < BatchBytes; ++i)
        batch[static_cast<std::size_t>(i)] = static_cast<char>('a' + i % 26);
    return batch;
}

// Client and server take turns on one thread, so each step must leave the bytes that the next one
// waits for. Swapping a client step with the server step that reads its output would leave the
// read with nothing to take.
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
    // The server's half of the handshake, in the order of the wire: accept, read the open line,
    // take the session key from that line, confirm. The key must be taken before any data is
    // exchanged, since the server decrypts and encrypts the batches with it. The first failure
    // skips the rest.
    if (!server.Accept() || !server.ReadCommand(preamble, line) || !server.TakeSessionKey(line) ||
        !server.SendConfirmOpen(1))
    {
        state.SkipWithError("no session");
        return;
    }
    // The confirmation is already on its way; updates let the client read it and leave the opening
    // state.
    while (connection.GetState() == Fm3::MuxConnection::StateOpening)
        connection.Update(1.0);

    const std::string text = Batch();
    Fm3::ByteArray batch(BatchBytes, 0);
    // memcpy writes through the raw array and cannot change the element count, so the count is set
    // by hand first.
    batch.SetQuantity(BatchBytes);
    std::memcpy(batch.GetArray(), text.data(), text.size());
    std::string echoed;
    for (auto _ : state)
    {
        // Taken before the send, so that the wait below sees this batch's echo as a change of the
        // count.
        const int before = listener.received;
        connection.Send(batch);
        // Send only queues the batch. This update writes it to the socket, and it must come before
        // the server's read on the same thread.
        connection.Update(1.0);
        if (!server.ReadData(echoed, 5000, true) || !server.SendData(echoed))
        {
            state.SkipWithError("echo failed");
            break;
        }
        // Waits for the echo before the next batch goes out, so one batch is in flight at a time
        // and the time per iteration is a full round trip.
        while (listener.received == before)
            connection.Update(1.0);
    }
    state.SetItemsProcessed(state.iterations());
    connection.Destroy();
}

// The floor for EncryptedRoundTrip: the client side is bare send and recv, without transport or
// encryption, while the server still reads and writes whole frames.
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
    // connect can finish before Accept is called, because the kernel completes the TCP handshake
    // for a listening socket. That is why one thread can do both.
    if (client < 0 || ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        !server.Accept())
    {
        state.SkipWithError("no connection");
        return;
    }
    // The bytes of an encrypted 1 KB batch's frame (1032 bytes of ciphertext).
    const std::string frame = std::string("\0\x08\x04", 3) + std::string(1032, 'x');
    Fm3::ByteArray received;
    // Larger than one echoed frame, which is 3 header bytes + 1032 = 1035 bytes.
    char back[2048];
    for (auto _ : state)
    {
        ::send(client, frame.data(), frame.size(), MSG_NOSIGNAL);
        if (!server.ReadFrame(received) || !server.SendFrame(received))
        {
            state.SkipWithError("echo failed");
            break;
        }
        // TCP may hand the echo over in pieces, so the bytes are added up until the whole frame is
        // back. Leftovers would otherwise count towards the next iteration.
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

// Times the client's side of opening only. The session is never confirmed, so the connection does
// not get past opening.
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
        // The clock stops for the server's accept and read and for the client's teardown. Reading
        // the open line also shows that the client really sent it.
        state.PauseTiming();
        if (!server.Accept() || !server.ReadCommand(preamble, line))
            state.SkipWithError("no open line");
        connection.Destroy();
        state.ResumeTiming();
    }
}

// ------------------------------------------------------------ bulk

constexpr int BurstPackets = 400;
// One burst is 400 x 65,000 = 26,000,000 bytes of payload.
constexpr int BurstBytes = 65000;
// One backlog is 16,000 x 1024 = 16,384,000 bytes of payload, or 16,432,000 with the 3 header
// bytes of each frame.
constexpr int BacklogPackets = 16000;

// A plain session of the transport with the server, opened. The transport
// is made once the server's settings are installed.
bool OpenPlain(Fm3::LoopbackMuxServer& server, std::unique_ptr<Fm3::MuxTcpConnection>& made, Counter& listener)
{
    if (!server.Start())
        return false;
    InstallSettings(server);
    made = std::make_unique<Fm3::MuxTcpConnection>();
    Fm3::MuxTcpConnection& connection = *made;
    connection.SetListener(&listener);
    connection.SetServer("127.0.0.1", server.GetPort(), 1);
    connection.Open(false);
    std::string preamble, line;
    // The same handshake as the encrypted one without the session key step, because Open(false)
    // asks for a plain session.
    if (!server.Accept() || !server.ReadCommand(preamble, line) || !server.SendConfirmOpen(1))
        return false;
    // The limit is real time from the steady clock and does not depend on the value passed to
    // Update.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (connection.GetState() == Fm3::MuxConnection::StateOpening && std::chrono::steady_clock::now() < end)
        connection.Update(1.0);
    return connection.GetState() == Fm3::MuxConnection::StateOpen;
}

// A connected pair of plain sockets through the server's listener: the
// client's end, and the server's (accepted) end in the server.
int ConnectPlain(Fm3::LoopbackMuxServer& server)
{
    // Returns the client's descriptor, which the caller must close, or -1 on failure with nothing
    // left open on the client's side.
    if (!server.Start())
        return -1;
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(server.GetPort()));
    if (client < 0 || ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        !server.Accept())
    {
        // A failed connect or accept still leaves a valid descriptor to close; a failed socket
        // call does not.
        if (client >= 0)
            ::close(client);
        return -1;
    }
    return client;
}

// 65,000 is 26 x 2500, so the packet holds 2500 whole alphabets and ends in 'z'.
Fm3::ByteArray BurstPacket()
{
    Fm3::ByteArray packet(BurstBytes, 0);
    packet.SetQuantity(BurstBytes);
    for (int i = 0; i < BurstBytes; ++i)
        packet[i] = static_cast<std::uint8_t>('a' + i % 26);
    return packet;
}

// The server reads count frames on a thread of its own.
std::thread ReadFrames(Fm3::LoopbackMuxServer& server, int count, std::atomic<int>& read)
{
    // The thread keeps references to server and read, so the caller must join it before either
    // goes out of scope. It stops at the first failed read, which the caller sees as a count below
    // the expected one.
    return std::thread([&server, count, &read] {
        Fm3::ByteArray frame;
        for (int i = 0; i < count && server.ReadFrame(frame, 10000); ++i)
            ++read;
    });
}

void UpstreamBurst(benchmark::State& state)
{
    Fm3::LoopbackMuxServer server;
    Counter listener;
    std::unique_ptr<Fm3::MuxTcpConnection> made;
    if (!OpenPlain(server, made, listener))
    {
        state.SkipWithError("no session");
        return;
    }
    Fm3::MuxTcpConnection& connection = *made;
    // Built once outside the timed loop; every send of every iteration uses the same packet.
    const Fm3::ByteArray packet = BurstPacket();
    for (auto _ : state)
    {
        std::atomic<int> read{0};
        // The reader starts before the first packet is queued, so the server drains the socket
        // while the updates fill it.
        std::thread reader = ReadFrames(server, BurstPackets, read);
        for (int i = 0; i < BurstPackets; ++i)
            connection.Send(packet);
        // The updates go on until the server has counted the whole burst, not just until the
        // client has written it. Leaving the open state ends the loop too, so a lost connection
        // cannot spin here.
        while (read < BurstPackets && connection.GetState() == Fm3::MuxConnection::StateOpen)
            connection.Update(1.0);
        reader.join();
        // A retry fails the run even if all 400 frames arrived, since the time would then include
        // more than the burst.
        if (read != BurstPackets || connection.GetRetryCount() != 0)
        {
            state.SkipWithError("burst not taken whole");
            break;
        }
    }
    // Counts payload without frame headers, as the plain socket version does, so the two rates
    // compare directly.
    state.SetBytesProcessed(state.iterations() * BurstPackets * static_cast<std::int64_t>(BurstBytes));
    connection.Destroy();
}

void UpstreamBurstPlainSocket(benchmark::State& state)
{
    Fm3::LoopbackMuxServer server;
    const int client = ConnectPlain(server);
    if (client < 0)
    {
        state.SkipWithError("no connection");
        return;
    }
    Fm3::ByteArray frame;
    // Framed once before timing, so the loop measures the socket and the server's reading, not the
    // building of frames.
    Fm3::MuxFrame::MakeData(frame, BurstPacket());
    for (auto _ : state)
    {
        std::atomic<int> read{0};
        std::thread reader = ReadFrames(server, BurstPackets, read);
        // These sends block when the socket buffers are full and go on as the reader thread
        // empties them.
        for (int i = 0; i < BurstPackets; ++i)
            ::send(client, frame.GetArray(), static_cast<std::size_t>(frame.GetQuantity()), MSG_NOSIGNAL);
        reader.join();
        if (read != BurstPackets)
        {
            state.SkipWithError("burst not taken whole");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * BurstPackets * static_cast<std::int64_t>(BurstBytes));
    ::close(client);
}

// The backlog's bytes: BacklogPackets data frames of 1 KB.
std::string BacklogBytes(Fm3::LoopbackMuxServer& server)
{
    const std::string batch = Batch();
    std::string bytes;
    // Reserves 16,000 x 1027 bytes at once, so the string does not grow and copy itself while it
    // is filled.
    bytes.reserve(static_cast<std::size_t>(BacklogPackets) * (batch.size() + 3));
    for (int i = 0; i < BacklogPackets; ++i)
        bytes += server.MakeData(batch);
    return bytes;
}

void DownstreamBacklog(benchmark::State& state)
{
    Fm3::LoopbackMuxServer server;
    Counter listener;
    std::unique_ptr<Fm3::MuxTcpConnection> made;
    if (!OpenPlain(server, made, listener))
    {
        state.SkipWithError("no session");
        return;
    }
    Fm3::MuxTcpConnection& connection = *made;
    // The largest number of packets that a single Update delivered, over all iterations.
    int most = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        const std::string bytes = BacklogBytes(server);
        const int before = listener.received;
        state.ResumeTiming();
        // The backlog is far larger than the socket buffers usually are, so writing it on this
        // thread could block with nobody reading. The thread uses bytes by reference and is joined
        // before the string goes away.
        std::thread writer([&server, &bytes] { server.SendRaw(bytes); });
        while (listener.received - before < BacklogPackets && connection.GetState() == Fm3::MuxConnection::StateOpen)
        {
            const int had = listener.received;
            connection.Update(1.0);
            most = std::max(most, listener.received - had);
        }
        writer.join();
        if (listener.received - before != BacklogPackets)
        {
            state.SkipWithError("backlog not drained");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * BacklogPackets);
    state.counters["most_per_update"] = most;
    connection.Destroy();
}

void DownstreamBacklogPlainSocket(benchmark::State& state)
{
    Fm3::LoopbackMuxServer server;
    const int client = ConnectPlain(server);
    if (client < 0)
    {
        state.SkipWithError("no connection");
        return;
    }
    // Room for about 63 frames of 1027 bytes per call.
    std::vector<char> chunk(65536);
    for (auto _ : state)
    {
        state.PauseTiming();
        const std::string bytes = BacklogBytes(server);
        state.ResumeTiming();
        std::thread writer([&server, &bytes] { server.SendRaw(bytes); });
        std::size_t have = 0;
        // Counts raw bytes and does not look for frame borders, so this is the cost of reading
        // alone.
        while (have < bytes.size())
        {
            const ssize_t got = ::recv(client, chunk.data(), chunk.size(), 0);
            if (got <= 0)
                break;
            have += static_cast<std::size_t>(got);
        }
        writer.join();
        if (have != bytes.size())
        {
            state.SkipWithError("backlog not read");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * BacklogPackets);
    ::close(client);
}

} // namespace

// The bulk benchmarks go by the clock, because part of the work is done on the server's thread,
// which the main thread's CPU time leaves out.
BENCHMARK(UpstreamBurst)->Name("MuxTransport/UpstreamBurst64KB")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(UpstreamBurstPlainSocket)
    ->Name("MuxTransport/UpstreamBurstPlainSocket64KB")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(DownstreamBacklog)->Name("MuxTransport/DownstreamBacklog1KB")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DownstreamBacklogPlainSocket)
    ->Name("MuxTransport/DownstreamBacklogPlainSocket1KB")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// Client and server share the main thread here, so the default CPU time covers both sides.
BENCHMARK(EncryptedRoundTrip)->Name("MuxTransport/EncryptedRoundTrip1KB");
BENCHMARK(PlainSocketEcho)->Name("MuxTransport/PlainSocketEcho1KB");
BENCHMARK(EncryptedOpen)->Name("MuxTransport/EncryptedOpen")->Unit(benchmark::kMillisecond);
