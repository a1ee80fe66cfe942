#include "tools/servers/CashServer.h"

#include "LoopbackClient.h"
#include "engine/foundation/core/SystemCalls.h"
#include "engine/network/mux/MuxSettings.h"
#include "engine/services/files/FileIO.h"
#include "engine/platform/TempDirectory.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sstream>
#include <vector>
#include <sys/socket.h>
#include <unistd.h>

using Fm3::CashServer;

namespace
{

// Sends the bytes and reads until the server closes.
std::string ExchangeBytes(int port, const std::string& bytes)
{
    const RawAnswer raw = ExchangeRaw(port, bytes);
    return raw.connected ? raw.bytes : "refused";
}

// The preamble's bytes.
std::string PreambleBytes(const std::string& hex)
{
    std::string bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2)
        bytes += static_cast<char>(std::strtol(hex.substr(i, 2).c_str(), nullptr, 16));
    return bytes;
}

// Exactly count bytes, or what came before a close or five seconds.
std::string ReadBytes(int socket, std::size_t count)
{
    timeval wait{5, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    std::string bytes(count, '\0');
    const ssize_t got = ::recv(socket, bytes.data(), count, MSG_WAITALL);
    bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return bytes;
}

// The session id of a confirm open frame ([2][id][0]); 0 for another frame.
std::uint32_t ConfirmedId(const std::string& frame)
{
    if (frame.size() < 9 || frame[0] != 2)
        return 0;
    std::uint32_t id = 0;
    for (int i = 4; i >= 1; --i)
        id = id << 8 | static_cast<unsigned char>(frame[static_cast<std::size_t>(i)]);
    return id;
}

// The id of an "open<id>" answer's body after the HTTP header; 0 for none.
std::uint32_t OpenedId(const std::string& answer)
{
    const std::size_t body = answer.find("\r\n\r\nopen");
    return body == std::string::npos ? 0 : static_cast<std::uint32_t>(std::strtoul(answer.c_str() + body + 8, nullptr, 10));
}

std::string XmlAttribute(const std::string& xml, const std::string& name)
{
    const std::size_t at = xml.find(name + "=\"");
    if (at == std::string::npos)
        return {};
    const std::size_t start = at + name.size() + 2;
    return xml.substr(start, xml.find('"', start) - start);
}

} // namespace

TEST(CashServerTest, StartsQuicklyOnAFreePortAndStopsCleanly)
{
    // The fastest of three starts counts: a single start can lose its core
    // to whatever else the machine runs, a slow start is slow every time.
    std::unique_ptr<CashServer> started;
    long long fastest = -1;
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        if (started)
            started->Stop();
        const auto begin = std::chrono::steady_clock::now();
        started = std::make_unique<CashServer>(CashServer::MakePreamble());
        ASSERT_TRUE(started->Start());
        const long long took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin).count();
        fastest = fastest < 0 || took < fastest ? took : fastest;
    }
    std::printf("cash server started in %lld ms\n", fastest);
    EXPECT_LT(fastest, 100);
    CashServer& server = *started;
    const int port = server.GetPort();
    EXPECT_GT(port, 0);

    // A session's open is confirmed on the serving thread: [2][id][0].
    const std::string start = PreambleBytes(server.GetMux().GetPreambleHex());
    const int session = ConnectLoopback(port);
    ASSERT_GE(session, 0);
    const std::string open = start + "direct&199&5 HTTP/1.1\r\n\r\n";
    ASSERT_EQ(::send(session, open.data(), open.size(), MSG_NOSIGNAL), static_cast<ssize_t>(open.size()));
    char confirm[9] = {};
    timeval wait{5, 0};
    ::setsockopt(session, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    ASSERT_EQ(::recv(session, confirm, sizeof confirm, MSG_WAITALL), 9);
    EXPECT_EQ(confirm[0], 2);
    EXPECT_EQ(server.GetMux().GetSessionCount(), 1);

    // Stopping with a session connected ends the thread; the port is shut.
    const auto stopBegin = std::chrono::steady_clock::now();
    server.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - stopBegin, std::chrono::seconds(1));
    EXPECT_EQ(::recv(session, confirm, 1, 0), 0);
    ::close(session);
    EXPECT_EQ(ConnectLoopback(port), -1);
}

TEST(CashServerTest, ReconnectGetsThePacketsTheClientMissedWithTheirNumbers)
{
    CashServer server;
    ASSERT_TRUE(server.Start());
    const std::string start = PreambleBytes(server.GetMux().GetPreambleHex());
    const int first = ConnectLoopback(server.GetPort());
    ASSERT_GE(first, 0);
    const std::string open =
        start + "direct&199&5 HTTP/1.1\r\n\r\n" + std::string("\0\x0e\0command=logout", 17);
    ASSERT_EQ(::send(first, open.data(), open.size(), MSG_NOSIGNAL), static_cast<ssize_t>(open.size()));
    const std::string answer = std::string("\0\x0c\0", 3) + "1errorcode=0";
    // Confirm open, the acknowledgement of one packet, the answer.
    const std::uint32_t id = ConfirmedId(ReadBytes(first, 9));
    ASSERT_NE(id, 0u);
    EXPECT_EQ(ReadBytes(first, 5 + answer.size()), std::string("\x01\x01\0\0\0", 5) + answer);

    // The client says it got nothing: the server counts the packet it read
    // and sends the answer again.
    const int second = ConnectLoopback(server.GetPort());
    const std::string reconnect = start + "reconnect&" + std::to_string(id) + "&0 HTTP/1.1";
    ASSERT_EQ(::send(second, reconnect.data(), reconnect.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(reconnect.size()));
    EXPECT_EQ(ReadBytes(second, 5 + answer.size()), std::string("\x03\x01\0\0\0", 5) + answer);
    EXPECT_EQ(server.GetMux().GetReconnectCount(), 1);

    // A reconnect to a session that does not exist (the ids next to it
    // among them) is closed unanswered; the session's connection stays.
    for (const std::uint32_t foreignId : {id + 1, id - 1, 1u})
    {
        const int third = ConnectLoopback(server.GetPort());
        const std::string foreign = start + "reconnect&" + std::to_string(foreignId) + "&0 HTTP/1.1";
        ASSERT_EQ(::send(third, foreign.data(), foreign.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(foreign.size()));
        EXPECT_EQ(ReadBytes(third, 1), "");
        ::close(third);
    }
    EXPECT_EQ(server.GetMux().GetReconnectCount(), 1);
    server.GetMux().Push("2command=update");
    EXPECT_EQ(ReadBytes(second, 18), std::string("\0\x0f\0", 3) + "2command=update");
    for (int socket : {first, second})
        ::close(socket);
}

TEST(CashServerTest, HttpOnTheSamePortReachesTheMuxEmulatorAndRefusedSessionsAreClosed)
{
    CashServer server;
    ASSERT_TRUE(server.Start());
    const std::string body = "open&199&5";
    const std::string opened = ExchangeBytes(server.GetPort(), "POST /mux HTTP/1.0\r\nContent-Length: " +
                                                                   std::to_string(body.size()) + "\r\n\r\n" + body);
    EXPECT_EQ(opened.rfind("HTTP/1.0 200 OK\r\n", 0), 0u) << opened;
    EXPECT_NE(OpenedId(opened), 0u) << opened;
    EXPECT_EQ(ExchangeBytes(server.GetPort(), "GET /other HTTP/1.0\r\n\r\n"),
              "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n");

    server.GetMux().RefuseSessions(true);
    EXPECT_EQ(ExchangeBytes(server.GetPort(), "MUXTEST1\xff"
                                              "direct&199&5 HTTP/1.1\r\n\r\n"),
              "");
    EXPECT_EQ(server.GetMux().GetSessionCount(), 0);
}

TEST(CashServerTest, WrittenMuxConfigHoldsThePreambleAndPublicKeyAsTheGameReadsItFromItsRunFolder)
{
    const std::string folder = MakeTempDirectory("cashconfig");
    ASSERT_FALSE(folder.empty());
    CashServer server(CashServer::MakePreamble());
    ASSERT_TRUE(server.WriteMuxConfig(folder));
    // The run folder's files are read as scrambled ones.
    Fm3::FileIO files;
    files.AddSearchPath(Fm3::String((folder + "/").c_str()), true);
    char* data = nullptr;
    int length = 0;
    ASSERT_TRUE(files.Load(Fm3::String(Fm3::MuxSettings::FileName), data, length));
    std::stringstream text;
    text << std::string(data, static_cast<std::size_t>(length));
    Fm3::SystemCalls::Deallocate(data);
    EXPECT_EQ(text.str(), server.MakeMuxConfig());
    Fm3::MuxSettings settings;
    settings.preamble = XmlAttribute(text.str(), "preamble").c_str();
    settings.rsaExponent = XmlAttribute(text.str(), "exponent").c_str();
    settings.rsaModulus = XmlAttribute(text.str(), "modulus").c_str();
    EXPECT_TRUE(settings.IsComplete());
    EXPECT_EQ(XmlAttribute(text.str(), "preamble"), server.GetMux().GetPreambleHex());
    EXPECT_EQ(XmlAttribute(text.str(), "modulus"), server.GetMux().GetModulusHex());
    EXPECT_NE(CashServer::MakePreamble(), CashServer::MakePreamble());
    EXPECT_FALSE(server.WriteMuxConfig(folder + "/missing"));
}

// Connections that send nothing, or only part of an open line or of an HTTP
// request, keep neither an HTTP exchange nor a session's open waiting; they
// are closed once their time is up, and an HTTP body announced far longer
// than any packet is refused before it is read.
TEST(CashServerTest, SilentAndSlowConnectionsKeepNobodyWaitingAndAnOverlongRequestIsRefused)
{
    CashServer server;
    ASSERT_TRUE(server.Start());
    const int port = server.GetPort();
    const std::string start = PreambleBytes(server.GetMux().GetPreambleHex());
    std::vector<int> idle;
    for (const std::string& first : {std::string(), std::string(), start.substr(0, 4), start + "direct&1",
                                     std::string("POST /mux HTTP/1.0\r\nContent-Le")})
    {
        const int socket = ConnectLoopback(port);
        ASSERT_GE(socket, 0);
        (void)!::send(socket, first.data(), first.size(), MSG_NOSIGNAL);
        idle.push_back(socket);
    }
    const auto begin = std::chrono::steady_clock::now();
    const std::string body = "open&199&5";
    EXPECT_NE(OpenedId(ExchangeBytes(port, "POST /mux HTTP/1.0\r\nContent-Length: " + std::to_string(body.size()) +
                                               "\r\n\r\n" + body)),
              0u);
    const int session = ConnectLoopback(port);
    const std::string open = start + "direct&199&5 HTTP/1.1\r\n\r\n";
    ASSERT_EQ(::send(session, open.data(), open.size(), MSG_NOSIGNAL), static_cast<ssize_t>(open.size()));
    EXPECT_NE(ConfirmedId(ReadBytes(session, 9)), 0u);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(1000));

    const std::string huge = "POST /mux HTTP/1.0\r\nContent-Length: 1073741824\r\n\r\nsend&42&0&";
    EXPECT_EQ(ExchangeBytes(port, huge).substr(0, 37), "HTTP/1.0 413 Request Entity Too Large");

    // The idle ones are closed by the server: those it cannot tell apart
    // after two seconds, the half HTTP request after five.
    for (int socket : idle)
    {
        EXPECT_EQ(ReadBytes(socket, 1), "");
        ::close(socket);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(6500));
    EXPECT_EQ(server.GetMux().GetSessionCount(), 1);
    ::close(session);
}

// A login of an account with 500 matches: its update lists the newest
// five, those the lobby shows, and fewer when they do not fit one frame
// (long nicknames), over TCP and over HTTP alike, and the packets after it
// keep their numbers.
TEST(CashServerTest, AnUpdateListsTheNewestMatchesThatFitOneFrameOnBothRoads)
{
    CashServer server;
    for (const char* nick : {"Busy", "Many"})
    {
        Fm3::CashPlatform::Account account;
        account.nick = nick;
        account.password = "p";
        for (int i = 0; i < 500; ++i)
        {
            Fm3::CashPlatform::Match match;
            match.id = std::to_string(10000 - i);
            match.opponentNick = std::string(account.nick == "Busy" ? 15000 : 10, 'o') + std::to_string(i);
            match.data0 = match.data1 = std::string(100, 'd');
            account.matches.push_back(match);
        }
        server.GetPlatform().AddAccount(account);
    }
    ASSERT_TRUE(server.Start());
    const std::string many = server.GetPlatform().MakeUpdate("Many");
    EXPECT_NE(many.find("&matchid4=9996&"), std::string::npos);
    EXPECT_EQ(many.find("&matchid5="), std::string::npos);
    const std::string update = server.GetPlatform().MakeUpdate("Busy");
    ASSERT_LE(update.size(), Fm3::CashPlatform::MaxPacketSize);
    EXPECT_GT(update.size(), Fm3::CashPlatform::MaxPacketSize - 15300);
    EXPECT_NE(update.find("&matchid0=10000&"), std::string::npos);
    EXPECT_NE(update.find("&matchid3=9997&"), std::string::npos);
    EXPECT_EQ(update.find("&matchid4="), std::string::npos);
    const std::string login = "command=login&nick=Busy&password=p";
    const std::string logout = "command=logout";
    const std::string answer = "1errorcode=0&motd=&depositurl=";

    // TCP: the answer (packet 0), the update (1), then the next answer (2).
    const int session = ConnectLoopback(server.GetPort());
    const auto frame = [](const std::string& payload)
    {
        return std::string(1, '\0') + static_cast<char>(payload.size() & 0xff) +
               static_cast<char>(payload.size() >> 8) + payload;
    };
    const std::string open = PreambleBytes(server.GetMux().GetPreambleHex()) + "direct&199&5 HTTP/1.1\r\n\r\n" +
                             frame(login) + frame(logout);
    ASSERT_EQ(::send(session, open.data(), open.size(), MSG_NOSIGNAL), static_cast<ssize_t>(open.size()));
    // Both packets are acknowledged as they are read, before their answers.
    const std::string expected = std::string("\x01\x01\0\0\0\x01\x02\0\0\0", 10) + frame(answer) +
                                 frame(update) + frame("1errorcode=0");
    EXPECT_NE(ConfirmedId(ReadBytes(session, 9)), 0u);
    EXPECT_EQ(ReadBytes(session, expected.size()), expected);
    ::close(session);

    // HTTP: the answer of the sent packet and the update, each with its
    // 16-bit length.
    const auto post = [&](const std::string& body)
    {
        const std::string whole = ExchangeBytes(server.GetPort(), "POST /mux HTTP/1.0\r\nContent-Length: " +
                                                                      std::to_string(body.size()) + "\r\n\r\n" +
                                                                      body);
        return whole.substr(std::min(whole.size(), whole.find("\r\n\r\n") + 4));
    };
    const std::string opened = post("open&199&5");
    ASSERT_EQ(opened.rfind("open", 0), 0u);
    const std::string id = opened.substr(4);
    const std::string data = post("sr&" + id + "&0&0&1&1&*" + SixBitText(login));
    const auto piece = [](const std::string& payload)
    { return std::string(1, static_cast<char>(payload.size() & 0xff)) + static_cast<char>(payload.size() >> 8) + payload; };
    EXPECT_EQ(data, "data" + piece(answer) + piece(update));
    EXPECT_EQ(post("sr&" + id + "&2&1&1&2&*" + SixBitText(logout)), "data" + piece("1errorcode=0"));
}
