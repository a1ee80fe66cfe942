#pragma once

// Test support: the gameserver program started on free ports with a data
// folder, a seed and an operator's port, and a client's roads to it (the
// batch port, the multiplexer's TCP and HTTP roads).

#include "tools/servers/BatchCodec.h"

#include "LoopbackClient.h"
#include "compat/os/ChildProcess.h"
#include "engine/foundation/core/SystemCalls.h"
#include "engine/network/mux/MuxSettings.h"
#include "engine/platform/TempDirectory.h"
#include "engine/services/files/FileIO.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using Fm3::BatchCodec;

namespace
{

std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The body of the answer to an HTTP/1.0 POST.
std::string PostTo(int port, const std::string& path, const std::string& body)
{
    const std::string whole =
        ExchangeRaw(port, "POST " + path + " HTTP/1.0\r\nContent-Length: " + std::to_string(body.size()) +
                              "\r\n\r\n" + body)
            .bytes;
    const std::size_t at = whole.find("\r\n\r\n");
    return at == std::string::npos ? "no answer: " + whole : whole.substr(at + 4);
}

// One plain session on the multiplexer's HTTP road: a request line's answer
// and the pushes after it.
class HttpMuxSession
{
public:
    explicit HttpMuxSession(int muxPort) : port(muxPort)
    {
        const std::string opened = PostTo(port, "/mux", "open&199&5");
        id = opened.compare(0, 4, "open") == 0 ? opened.substr(4) : "";
    }

    std::string Ask(const std::string& line, std::vector<std::string>* pushes = nullptr)
    {
        if (PostTo(port, "/mux", "send&" + id + "&" + std::to_string(sent) + "&*" + SixBitText(line)) != "ok")
            return "not taken";
        ++sent;
        const std::string data =
            PostTo(port, "/mux", "receive&" + id + "&" + std::to_string(received) + "&0&0");
        if (data.compare(0, 4, "data") != 0)
            return "receive: " + data;
        std::vector<std::string> packets;
        for (std::size_t at = 4; at + 2 <= data.size();)
        {
            const std::size_t size =
                static_cast<unsigned char>(data[at]) | static_cast<unsigned char>(data[at + 1]) << 8;
            packets.push_back(data.substr(at + 2, size));
            at += 2 + size;
        }
        received += static_cast<int>(packets.size());
        if (packets.empty() || packets[0].empty() || packets[0][0] != '1')
            return "no answer";
        if (pushes)
            for (std::size_t i = 1; i < packets.size(); ++i)
                pushes->push_back(packets[i].substr(1));
        return packets[0].substr(1);
    }

    bool IsOpen() const { return !id.empty(); }

private:
    int port;
    std::string id;
    int sent = 0;
    int received = 0;
};

// One plain session on a multiplexer TCP port: the answer to each request.
class TcpMuxSession
{
public:
    TcpMuxSession(int port, const std::string& preamble)
        : socket(ConnectLoopback(port)), port(port), preamble(preamble)
    {
        const std::string open = preamble + "direct&199&5 HTTP/1.1\r\n\r\n";
        (void)!::send(socket, open.data(), open.size(), MSG_NOSIGNAL);
        const std::string confirm = Read(9);
        opened = confirm.size() == 9;
        for (int i = 4; opened && i >= 1; --i)
            id = id << 8 | static_cast<unsigned char>(confirm[static_cast<std::size_t>(i)]);
    }
    // A new connection to the session, saying what it received: whether the
    // server confirms it.
    bool Reconnect()
    {
        ::close(socket);
        socket = ConnectLoopback(port);
        const std::string line =
            preamble + "reconnect&" + std::to_string(id) + "&" + std::to_string(received) + " HTTP/1.1";
        (void)!::send(socket, line.data(), line.size(), MSG_NOSIGNAL);
        const std::string confirm = Read(5);
        return confirm.size() == 5 && confirm[0] == 3;
    }
    ~TcpMuxSession() { ::close(socket); }
    TcpMuxSession(const TcpMuxSession&) = delete;
    TcpMuxSession& operator=(const TcpMuxSession&) = delete;

    // The answer packet; acknowledgements and pushes before it are passed
    // over.
    std::string Ask(const std::string& line)
    {
        const std::string frame = std::string(1, '\0') + static_cast<char>(line.size() & 0xff) +
                                  static_cast<char>(line.size() >> 8) + line;
        (void)!::send(socket, frame.data(), frame.size(), MSG_NOSIGNAL);
        for (;;)
        {
            const std::string type = Read(1);
            if (type.empty())
                return "closed";
            if (type[0] != 0)
            {
                Read(4);
                continue;
            }
            const std::string length = Read(2);
            if (length.size() != 2)
                return "closed";
            const std::string payload =
                Read(static_cast<unsigned char>(length[0]) | static_cast<unsigned char>(length[1]) << 8);
            ++received;
            if (!payload.empty() && payload[0] == '1')
                return payload.substr(1);
        }
    }

    bool IsOpen() const { return opened; }

private:
    std::string Read(std::size_t count)
    {
        std::string bytes(count, '\0');
        const ssize_t got = count ? ::recv(socket, bytes.data(), count, MSG_WAITALL) : 0;
        bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        return bytes;
    }

    int socket;
    int port;
    std::string preamble;
    bool opened = false;
    std::uint32_t id = 0;
    // The server's data packets read.
    int received = 0;
};

// The seed's pilots and their runs, as a seed file holds them.
const char* const PilotSeed = "run\tBirch\t18\t3\t-1\t2\t35000\tbirch-data\n"
                              "opponent\tBirch\t50000\tbirch-cash\n"
                              "opponent\tCornice\t90000\tcornice-cash\n";

// A registration of the nickname (and e-mail address), its fields otherwise
// good.
std::string RegistrationOf(const std::string& nickname, const std::string& email = "skier@example.org")
{
    return BatchCodec::SignedBody(
        {BatchCodec::CommandLine("register", {{"nick", nickname},
                                              {"pass", "0123456789abcdef0123456789abcdef"},
                                              {"email", email},
                                              {"firstname", "Fi"},
                                              {"lastname", "La"},
                                              {"birthyear", "1990"},
                                              {"fk_country", "1"},
                                              {"zipcode", "1234"},
                                              {"male", "1"}})});
}

// The program started on free ports with a data folder (whose database an
// earlier server may have written), the seed and an operator's port.
class GameServerProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = MakeTempDirectory("gameserverprogram");
        ASSERT_FALSE(folder.empty());
        std::ofstream(folder + "/seed.txt", std::ios::binary) << PilotSeed;
    }

    void TearDown() override { Stop(); }

    // Ended as an operator ends it; it ends cleanly.
    void Stop()
    {
        if (!server)
            return;
        ::kill(server->GetId(), SIGTERM);
        int code = -1;
        EXPECT_TRUE(server->Wait(10000, code));
        EXPECT_EQ(code, 0);
        server.reset();
    }

    void Start()
    {
        const std::string output = folder + "/stdout";
        const int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        const int log = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        int error = 0;
        server.reset(Fm3::ChildProcess::Spawn({GAMESERVER_PROGRAM, "--port", "0", "--mux-port", "0",
                                               "--validation-port", "0", "--data", folder + "/data", "--seed",
                                               folder + "/seed.txt", "--mux-config", folder},
                                              input, log, error));
        ::close(input);
        ::close(log);
        ASSERT_TRUE(server) << error;
        const std::regex started("listening on [0-9.]+:([0-9]+)/[^\n]*\nvalidation on [0-9.]+:([0-9]+)\n"
                                 "multiplexer on [0-9.]+:([0-9]+)\n");
        std::smatch found;
        std::string text;
        for (int wait = 0; wait < 400 && !std::regex_search(text, found, started); ++wait)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
            text = ReadWhole(output);
        }
        ASSERT_TRUE(std::regex_search(text, found, started)) << text;
        port = std::stoi(found[1]);
        operatorPort = std::stoi(found[2]);
        muxPort = std::stoi(found[3]);
    }

    // The preamble of the sessions, from the "MuxConfig.xml" written for the
    // game (scrambled as the game's run folder holds it).
    std::string Preamble()
    {
        Fm3::FileIO files;
        files.AddSearchPath(Fm3::String((folder + "/").c_str()), true);
        char* data = nullptr;
        int length = 0;
        if (!files.Load(Fm3::String(Fm3::MuxSettings::FileName), data, length))
            return {};
        const std::string xml(data, static_cast<std::size_t>(length));
        Fm3::SystemCalls::Deallocate(data);
        const std::size_t at = xml.find("preamble=\"") + 10;
        const std::string hex = xml.substr(at, xml.find('"', at) - at);
        std::string bytes;
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
            bytes += static_cast<char>(std::strtol(hex.substr(i, 2).c_str(), nullptr, 16));
        return bytes;
    }

    // A batch POSTed to the batch port, or to the port given (the operator's
    // road: the operator's port).
    std::string Batch(const std::string& body, int toPort = 0)
    {
        return PostTo(toPort ? toPort : port, "/qv47/server", body);
    }

    // A batch session id for the next authorize.
    std::string NewSession()
    {
        const std::string answer =
            Batch(BatchCodec::SignedBody({BatchCodec::CommandLine("authorize", {{"sessionid", "0"}})}));
        return answer.compare(0, 12, "authorize;2;") == 0 ? answer.substr(12, answer.size() - 13) : "";
    }

    // The answers to the commands after an authorize of the player, on the
    // batch port or the port given.
    std::string AsPlayer(const std::string& nickname, const std::string& password,
                         const std::vector<std::string>& commands, int toPort = 0)
    {
        if (batchSession.empty())
            batchSession = NewSession();
        std::vector<std::string> lines = {
            BatchCodec::CommandLine("authorize", {{"clientedition", "full"},
                                                  {"nickname", nickname},
                                                  {"password", password},
                                                  {"passwordlegacy", password},
                                                  {"sessionid", batchSession},
                                                  {"timestamp", std::to_string(++timestamp)}})};
        lines.insert(lines.end(), commands.begin(), commands.end());
        return Batch(BatchCodec::SignedBody(lines), toPort);
    }

    std::string folder;
    std::unique_ptr<Fm3::ChildProcess> server;
    int port = 0;
    int operatorPort = 0;
    int muxPort = 0;
    std::string batchSession;
    int timestamp = 0;
};

const char* const PlayerDigest = "0123456789abcdef0123456789abcdef";

} // namespace
