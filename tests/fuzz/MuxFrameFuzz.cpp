// Fuzzes the multiplexer TCP transport's receiving side: the frame assembly
// and the handling of every server frame. Each input is what a server sends
// after confirming the open of a fresh session (plain, or encrypted when the
// first byte is odd) in which the client has sent three packets; the server
// then closes the connection. Whatever the frames say, the transport must end
// in a defined state without reading or freeing out of range. With
// FM_FUZZ_SEEDS set to a directory, a few sample sessions are written there
// first as the seed corpus.

#include "engine/network/mux/MuxConnectionListener.h"
#include "engine/network/mux/MuxFrame.h"
#include "engine/network/mux/MuxSettings.h"
#include "engine/network/mux/MuxTcpConnection.h"

#include <arpa/inet.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace Fm3;

namespace
{

int listener = -1;
int port = 0;

class Sink : public MuxConnectionListener
{
public:
    void OnBadConnection() override {}
    void OnConnectionClosed() override {}
    void OnServerData(const ByteArray& bytes) override { total += bytes.GetQuantity(); }
    void OnOpened() override {}
    long total = 0;
};

bool Listen()
{
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 4) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return false;
    port = ntohs(address.sin_port);
    return true;
}

void SendAll(int socket, const std::uint8_t* bytes, std::size_t length)
{
    while (length > 0)
    {
        const ssize_t sent = ::send(socket, bytes, length, MSG_NOSIGNAL);
        if (sent <= 0)
            return;
        bytes += sent;
        length -= static_cast<std::size_t>(sent);
    }
}

// Reads what the client sent so far without waiting.
void Drain(int socket)
{
    std::uint8_t chunk[4096];
    pollfd entry{socket, POLLIN, 0};
    while (::poll(&entry, 1, 0) == 1 && ::recv(socket, chunk, sizeof chunk, MSG_DONTWAIT) > 0)
    {
    }
}

void WriteSeed(const char* folder, int number, const std::string& bytes)
{
    const std::string path = std::string(folder) + "/session" + std::to_string(number);
    if (std::FILE* file = std::fopen(path.c_str(), "wb"))
    {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (!Listen())
        std::abort();
    MuxSettings settings;
    settings.preamble = "000102030405060708";
    settings.rsaExponent = "03";
    settings.rsaModulus = std::string(256, 'f').c_str();
    MuxSettings::Install(settings);

    const char* seeds = std::getenv("FM_FUZZ_SEEDS");
    if (seeds && *seeds)
    {
        ::mkdir(seeds, 0755);
        WriteSeed(seeds, 0, std::string("\0\0\5hello\1\2\0\0\0\5\6", 15));
        WriteSeed(seeds, 1, std::string("\0\3\0\0\0\4\1\3\0\0\0\0\2\0ab", 17));
        WriteSeed(seeds, 2, std::string("\1\0\10\0deadbeef\4", 13));
        WriteSeed(seeds, 3, std::string("\0\7\0\0\0\0\0", 7));
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > (1u << 18))
        return 0;
    Sink sink;
    MuxTcpConnection connection;
    connection.SetListener(&sink);
    connection.SetServer("127.0.0.1", port, 1);
    connection.Open((data[0] & 1) != 0);
    if (connection.GetState() != MuxConnection::StateOpening)
        std::abort();
    const int server = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (server < 0)
        std::abort();
    Drain(server);

    ByteArray confirm;
    MuxFrame::MakeConfirmOpen(confirm, 5, 0);
    SendAll(server, confirm.GetArray(), static_cast<std::size_t>(confirm.GetQuantity()));
    double time = 1.0;
    for (int i = 0; i < 100 && connection.GetState() == MuxConnection::StateOpening; ++i)
    {
        connection.Update(time);
        ::usleep(100);
    }
    for (int i = 0; i < 3; ++i)
    {
        ByteArray request(4, 0);
        request.SetQuantity(3);
        connection.Send(request);
    }
    connection.Update(time);

    SendAll(server, data + 1, size - 1);
    ::shutdown(server, SHUT_WR);
    // Until the transport has seen the close (or gave up on the frames).
    for (int i = 0; i < 200; ++i)
    {
        const int state = connection.GetState();
        if (state == MuxConnection::StateBadConnection || state == MuxConnection::StateClosed)
            break;
        Drain(server);
        time += 0.5;
        connection.Update(time);
    }
    if (connection.GetSentListCount() > 3 || connection.GetSentCounter() < 0 ||
        connection.GetAcknowledgedCount() < 0 || connection.GetAcknowledgedCount() > 3)
        std::abort();
    connection.Destroy();
    ::close(server);
    return 0;
}
