#include "UpdateTestSupport.h"

#include "engine/network/http/HTTPConnection.h"
#include "engine/network/http/HTTPTransfer.h"
#include "tools/servers/update/HostileArchives.h"
#include "tools/servers/update/ReleaseWriter.h"
#include "tools/servers/update/UpdateServer.h"

#include <gtest/gtest.h>

#include <bzlib.h>
#include <poll.h>

#include <chrono>
#include <cstring>
#include <iostream>
#include <memory>
#include <thread>

using namespace Fm3;
using namespace UpdateTest;

namespace
{

using Clock = std::chrono::steady_clock;

const std::string VersionPath = "/alpha/live/de/_main.txt.bin";
const std::string PatchPath = "/alpha/live/de/rel_patch.gar";
const std::string InstallPath = "/alpha/live/de/rel_install_01.gar";
const std::string UpdaterPath = "/alpha/updater";
const std::string Secret = "the secret beside the release folder";

// The updater's client as it runs: the HTTP library started, a transfer
// updated as a frame loop would until it is over.
bool RunTransfer(HTTPTransfer& transfer, int limitMilliseconds = 10000)
{
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(limitMilliseconds);
    while (!transfer.Update())
    {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::string BodyOf(HTTPTransfer& transfer)
{
    const char* data = transfer.GetData();
    return data ? std::string(data, static_cast<std::size_t>(transfer.GetBodyBytes())) : std::string();
}

// A release folder "host" (release 42 of game alpha, edition de, and an
// updater file of 300 bytes) with a secret file and links beside it that
// lead out of it; the server runs on it. The test runs in a folder of its
// own, where the HTTP library writes.
class UpdateServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = MakeTempDirectory("update-server-");
        ASSERT_FALSE(root.empty());
        host = root + "/host";
        ASSERT_TRUE(WriteFileText(root + "/secret.txt", Secret));
        release.updaterHash = std::string(64, 'a');
        release.updaterAddress = "127.0.0.1/alpha/updater";
        release.updateNumber = 42;
        release.previousFile = "41.txt.bin";
        release.packetAddress = "127.0.0.1/alpha/live/de";
        release.packets = {
            {"rel_patch.gar", true, {{"data/a.txt", "patched text\n"}}},
            {"rel_install_01.gar", false, {{"game.exe", "MZ game"}, {"data/b.dat", std::string(3000, 'b')}}}};
        ASSERT_TRUE(release.Write(host + "/alpha/live/de", "_main", &SharedPublisher()));
        updater.clear();
        for (int i = 0; i < 300; ++i)
            updater.push_back(static_cast<char>('A' + i % 26));
        ASSERT_TRUE(WriteFileText(host + UpdaterPath, updater));
        ASSERT_EQ(::symlink((root + "/secret.txt").c_str(), (host + "/link").c_str()), 0);
        ASSERT_EQ(::symlink(root.c_str(), (host + "/alpha/outside").c_str()), 0);

        char current[4096];
        ASSERT_NE(::getcwd(current, sizeof current), nullptr);
        savedFolder = current;
        ASSERT_EQ(::chdir(root.c_str()), 0);
        HTTPConnection::startup(false);

        server = std::make_unique<UpdateServer>(host);
        server->SetPublisher(&SharedPublisher());
        ASSERT_TRUE(server->Start());
    }

    void TearDown() override
    {
        server.reset();
        ReleaseSharedHttpConnection();
        HTTPConnection::shutdown();
        if (::chdir(savedFolder.c_str()) != 0)
            ADD_FAILURE() << "cannot return to " << savedFolder;
    }

    std::string Stored(const std::string& path) const { return ReadFileText(host + path); }

    std::string root;
    std::string host;
    std::string savedFolder;
    std::string updater;
    ReleaseWriter release;
    std::unique_ptr<UpdateServer> server;
};

} // namespace

// ------------------------------------------------------------ serving

TEST_F(UpdateServerTest, ServesTheVersionFileToTheUpdatersClientAndRecordsTheQueryUnchanged)
{
    // The installation id is raw Base64, a '/' and a '+' in it.
    const std::string query = "r=1f2e3d4c5b6a&i=q83vEjRWeJ/+3q2+7wABAg==";
    HTTPTransfer transfer("127.0.0.1", server->GetPort(), (VersionPath + "?" + query).c_str(), "", "", 0);
    ASSERT_TRUE(RunTransfer(transfer));
    EXPECT_EQ(transfer.GetStatus(), 200);
    const std::string stored = Stored(VersionPath);
    ASSERT_EQ(stored.size() % 128, 0u);
    EXPECT_EQ(BodyOf(transfer), stored);
    EXPECT_EQ(VersionTextOf(SharedPublisher().GetPublicKeyText(), BodyOf(transfer)), release.VersionText());

    // The packets the version file lists, fetched the same way, open with
    // their names.
    HTTPTransfer packet("127.0.0.1", server->GetPort(), (InstallPath + "?4d3c").c_str(), "", "", 0);
    ASSERT_TRUE(RunTransfer(packet));
    std::string raw;
    ASSERT_TRUE(OpenArchive("rel_install_01.gar", BodyOf(packet), raw));
    EXPECT_EQ(raw, ReleaseWriter::RawArchive(release.packets[1].files));

    const std::vector<UpdateServer::Request> requests = server->GetRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, VersionPath);
    EXPECT_EQ(requests[0].query, query);
    EXPECT_EQ(requests[0].Value("r"), "1f2e3d4c5b6a");
    EXPECT_EQ(requests[0].Value("i"), "q83vEjRWeJ/+3q2+7wABAg==");
    EXPECT_EQ(requests[1].path, InstallPath);
    EXPECT_EQ(requests[1].query, "4d3c");
    EXPECT_EQ(requests[1].Value("r"), "");
}

TEST_F(UpdateServerTest, RequestsAreReadAsPathAndQuery)
{
    struct Case
    {
        const char* raw;
        const char* method;
        const char* path;
        const char* query;
        bool hasQuery;
    };
    const Case cases[] = {
        {"GET /a/b.bin?r=1&i=x/y== HTTP/1.0\r\n\r\n", "GET", "/a/b.bin", "r=1&i=x/y==", true},
        {"GET /a/b.bin HTTP/1.0\r\n\r\n", "GET", "/a/b.bin", "", false},
        {"GET /a/b.bin? HTTP/1.0\r\n\r\n", "GET", "/a/b.bin", "", true},
        {"GET /a?b?c HTTP/1.0\r\n\r\n", "GET", "/a", "b?c", true},
        {"GET http://127.0.0.1:8001/a/b.bin?abc HTTP/1.0\r\n\r\n", "GET", "/a/b.bin", "abc", true},
        {"POST /x HTTP/1.0\r\nContent-Length: 0\r\n\r\n", "POST", "/x", "", false},
        {"", "", "", "", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.raw);
        const UpdateServer::Request request = UpdateServer::ParseRequest(c.raw);
        EXPECT_EQ(request.method, c.method);
        EXPECT_EQ(request.path, c.path);
        EXPECT_EQ(request.query, c.query);
        EXPECT_EQ(request.hasQuery, c.hasQuery);
    }
    UpdateServer::Request request;
    request.query = "ri=5&r=&i=a=b&r=2";
    EXPECT_EQ(request.Value("r"), "");
    EXPECT_EQ(request.Value("i"), "a=b");
    EXPECT_EQ(request.Value("ri"), "5");
    EXPECT_EQ(request.Value("x"), "");
}

TEST_F(UpdateServerTest, NothingOutsideTheFolderIsServed)
{
    const int port = server->GetPort();
    // What lies inside is served, the plain version text included.
    EXPECT_EQ(Get(port, "/alpha/live/de/_main").body, release.VersionText());
    EXPECT_EQ(Get(port, UpdaterPath + "?r=1").body, updater);
    for (const char* target :
         {"/../secret.txt", "/alpha/../../secret.txt", "/alpha/..", "/./secret.txt", "/alpha/./live/de/_main",
          "//secret.txt", "/alpha//live/de/_main", "/link", "/alpha/outside/secret.txt",
          "/alpha\\..\\..\\secret.txt", "/%2e%2e/secret.txt", "/", "/alpha", "/alpha/live/de/", "/missing",
          "secret.txt", "http://127.0.0.1/../secret.txt", "/../host/alpha/updater"})
    {
        SCOPED_TRACE(target);
        const Answer answer = Get(port, target);
        EXPECT_EQ(answer.status, 404);
        EXPECT_EQ(answer.body.find(Secret), std::string::npos);
    }
    // Only GET is served.
    const Answer post =
        UpdateTest::Exchange(port, "POST " + UpdaterPath + " HTTP/1.0\r\nContent-Length: 1\r\n\r\nx");
    EXPECT_EQ(post.status, 404);
}

TEST_F(UpdateServerTest, StartsWithinAHundredMillisecondsAndStopsCleanly)
{
    server.reset();
    const Clock::time_point start = Clock::now();
    UpdateServer fresh(host);
    ASSERT_TRUE(fresh.Start());
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
    std::cout << "update server start: " << took.count() << " us\n";
    RecordProperty("StartMicroseconds", static_cast<int>(took.count()));
    EXPECT_LT(took, std::chrono::milliseconds(100));
    EXPECT_NE(fresh.GetPort(), 0);
    EXPECT_EQ(Get(fresh.GetPort(), UpdaterPath).body, updater);

    const int port = fresh.GetPort();
    const Clock::time_point stop = Clock::now();
    fresh.Stop();
    EXPECT_LT(Clock::now() - stop, std::chrono::milliseconds(1000));
    EXPECT_EQ(ConnectLoopback(port), -1);
    fresh.Stop(); // a second stop does nothing

    EXPECT_FALSE(UpdateServer(root + "/missing").Start());
    EXPECT_FALSE(UpdateServer(root + "/secret.txt").Start());
}

// A client that holds an endless body open without reading does not keep
// the server from stopping.
TEST_F(UpdateServerTest, StopEndsAnEndlessBodyTheClientHoldsOpen)
{
    server->SetHostile(UpdaterPath, UpdateHostile::EndlessBody);
    const int fd = ConnectLoopback(server->GetPort());
    ASSERT_GE(fd, 0);
    const std::string request = "GET " + UpdaterPath + " HTTP/1.0\r\n\r\n";
    ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    char buffer[4096];
    ASSERT_GT(::recv(fd, buffer, sizeof buffer, 0), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the socket buffers fill
    const Clock::time_point start = Clock::now();
    server->Stop();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
    ::close(fd);
}

// ------------------------------------------------------------ hostile answers

TEST_F(UpdateServerTest, EveryHostileModeAnswersAsListed)
{
    const int port = server->GetPort();
    const std::string key = SharedPublisher().GetPublicKeyText();
    const std::string text = release.VersionText();
    const std::string stored = Stored(InstallPath);
    // The genuine files the version-file modes serve in place of the one
    // asked for: the previous release's and the test branch's.
    const std::string previous = "the stored file of release 41";
    const std::string testBranch = "the stored file of the test branch";
    ASSERT_TRUE(WriteFileText(host + "/alpha/live/de/41.txt.bin", previous));
    ASSERT_EQ(::mkdir((host + "/alpha/test").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((host + "/alpha/test/de").c_str(), 0700), 0);
    ASSERT_TRUE(WriteFileText(host + "/alpha/test/de/_main.txt.bin", testBranch));
    int index = 0;
    for (const UpdateHostileCase& c : UpdateHostileTable)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(static_cast<int>(c.mode), index++) << "the table follows the enumeration";
        std::string path;
        switch (c.target)
        {
            case UpdateHostileTarget::VersionFile:
                path = VersionPath;
                break;
            case UpdateHostileTarget::Packet:
                path =
                    c.mode == UpdateHostile::TamperedPacket || c.mode == UpdateHostile::PathControlCharacter
                        ? InstallPath
                        : PatchPath;
                break;
            case UpdateHostileTarget::AnyFile:
                path = UpdaterPath;
                break;
        }
        if (c.mode == UpdateHostile::SilentHost || c.mode == UpdateHostile::TrickleBody ||
            c.mode == UpdateHostile::EndlessTrickle)
        {
            // These hold the server's one thread: each on a server of its own.
            UpdateServer own(host);
            ASSERT_TRUE(own.Start());
            own.SetHostile(path, c.mode);
            const int fd = ConnectLoopback(own.GetPort());
            ASSERT_GE(fd, 0);
            const std::string request = "GET " + path + " HTTP/1.0\r\n\r\n";
            ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL),
                      static_cast<ssize_t>(request.size()));
            const Clock::time_point start = Clock::now();
            // Silent: nothing in 300 ms. Trickle: the header at once, then
            // the first byte of the body a second later.
            std::string got;
            char byte = 0;
            pollfd poll{fd, POLLIN, 0};
            while (Clock::now() - start < std::chrono::milliseconds(1500) &&
                   got.find("\r\n\r\n") == std::string::npos && ::poll(&poll, 1, 300) > 0 &&
                   ::recv(fd, &byte, 1, 0) == 1)
                got += byte;
            if (c.mode == UpdateHostile::SilentHost)
            {
                EXPECT_EQ(got, "");
            }
            else if (c.mode == UpdateHostile::EndlessTrickle)
            {
                // No length, then blanks at about 600 bytes a second.
                EXPECT_EQ(got, "HTTP/1.0 200 OK\r\n\r\n");
                std::string body;
                char piece[256];
                ssize_t read = 0;
                while (Clock::now() - start < std::chrono::milliseconds(1000) && ::poll(&poll, 1, 300) > 0 &&
                       (read = ::recv(fd, piece, sizeof piece, 0)) > 0)
                    body.append(piece, static_cast<std::size_t>(read));
                EXPECT_EQ(body.find_first_not_of(' '), std::string::npos);
                EXPECT_GE(body.size(), 300u);
                EXPECT_LE(body.size(), 700u);
            }
            else
            {
                EXPECT_EQ(Split(got).length, static_cast<long>(updater.size()));
                EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
                ASSERT_EQ(::recv(fd, &byte, 1, 0), 1);
                EXPECT_EQ(byte, updater[0]);
                EXPECT_GE(Clock::now() - start,
                          std::chrono::milliseconds(UpdateServer::TricklePauseMilliseconds - 50));
            }
            ::close(fd);
            const Clock::time_point stop = Clock::now();
            own.Stop();
            EXPECT_LT(Clock::now() - stop, std::chrono::milliseconds(1500));
            continue;
        }
        server->SetHostile(path, c.mode);
        const Clock::time_point start = Clock::now();
        const Answer answer =
            Get(port, path + "?r=5", c.mode == UpdateHostile::EndlessBody ? 4u << 20 : 64u << 20);
        const auto took = Clock::now() - start;
        server->ClearHostile(path);
        // The version text, changed in one line, stored anew.
        const auto versionLines = [&](const std::string& body)
        {
            std::string opened = VersionTextOf(key, body);
            std::vector<std::string> lines;
            for (std::size_t at = 0, end; (end = opened.find("\r\n", at)) != std::string::npos; at = end + 2)
                lines.push_back(opened.substr(at, end - at));
            return lines;
        };
        std::vector<std::string> original;
        for (std::size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
            original.push_back(text.substr(at, end - at));
        const auto expectOneLineChanged = [&](std::size_t line, const std::string& value)
        {
            EXPECT_EQ(answer.status, 200);
            std::vector<std::string> expected = original;
            expected[line] = value;
            EXPECT_EQ(versionLines(answer.body), expected);
        };
        const auto expectArchiveOf = [&](const std::string& name)
        {
            EXPECT_EQ(answer.status, 200);
            std::string raw;
            ASSERT_TRUE(OpenArchive("rel_patch.gar", answer.body, raw));
            EXPECT_EQ(raw, ReleaseWriter::RawArchive({{name, "escaped\n"}}));
        };
        switch (c.mode)
        {
            case UpdateHostile::TamperedPacket:
            {
                ASSERT_EQ(answer.body.size(), stored.size());
                int changed = 0;
                for (std::size_t i = 0; i < stored.size(); ++i)
                    changed += answer.body[i] != stored[i] ? 1 : 0;
                EXPECT_EQ(changed, 1);
                EXPECT_NE(answer.body[stored.size() / 2], stored[stored.size() / 2]);
                break;
            }
            case UpdateHostile::PacketHashMismatch:
                expectOneLineChanged(5, (original[5][0] == '0' ? "1" : "0") + original[5].substr(1));
                break;
            case UpdateHostile::UpdaterHashMismatch:
                expectOneLineChanged(1, "0" + original[1].substr(1));
                break;
            case UpdateHostile::ReplayedOlderVersion:
                expectOneLineChanged(2, "41");
                break;
            case UpdateHostile::SelfNamedPrevious:
                expectOneLineChanged(3, "_main.txt.bin");
                break;
            case UpdateHostile::OversizedBody:
                EXPECT_EQ(answer.length, static_cast<long>(updater.size()));
                EXPECT_EQ(answer.body.size(), updater.size() + UpdateServer::OversizeBytes);
                EXPECT_EQ(answer.body.compare(0, updater.size(), updater), 0);
                break;
            case UpdateHostile::EndlessBody:
                // Read 4 MiB, then closed by us; the server goes on below.
                EXPECT_EQ(answer.length, static_cast<long>(updater.size()));
                EXPECT_GE(answer.body.size(), (4u << 20) - 200);
                EXPECT_EQ(answer.body.compare(0, updater.size(), updater), 0);
                break;
            case UpdateHostile::PathParent:
                expectArchiveOf("../x");
                break;
            case UpdateHostile::PathAbsolute:
                expectArchiveOf("/abs");
                break;
            case UpdateHostile::PathClimbing:
                expectArchiveOf("a/../../x");
                break;
            case UpdateHostile::PathBackslash:
                expectArchiveOf("a\\b");
                break;
            case UpdateHostile::PathDrive:
                expectArchiveOf("C:x");
                break;
            case UpdateHostile::PathEmptyComponent:
                expectArchiveOf("a//b");
                break;
            case UpdateHostile::OffsetBeyondData:
            {
                std::string raw;
                ASSERT_TRUE(OpenArchive("rel_patch.gar", answer.body, raw));
                EXPECT_GT(Little32(raw, 0), raw.size());
                EXPECT_EQ(raw.substr(4, 11), std::string("data/a.txt") + '\0');
                break;
            }
            case UpdateHostile::NameWithoutNul:
            {
                std::string raw;
                ASSERT_TRUE(OpenArchive("rel_patch.gar", answer.body, raw));
                ASSERT_GT(raw.size(), 4u);
                EXPECT_EQ(Little32(raw, 0), raw.size());
                EXPECT_EQ(raw.find('\0', 4), std::string::npos);
                break;
            }
            case UpdateHostile::NotFound:
                EXPECT_EQ(answer.status, 404);
                break;
            case UpdateHostile::HtmlPage:
                EXPECT_EQ(answer.status, 200);
                EXPECT_EQ(answer.body.compare(0, 9, "<!DOCTYPE"), 0);
                break;
            case UpdateHostile::DroppedConnection:
                EXPECT_EQ(answer.length, static_cast<long>(updater.size()));
                EXPECT_EQ(answer.body, updater.substr(0, updater.size() / 2));
                EXPECT_TRUE(answer.reset);
                break;
            case UpdateHostile::SlowBody:
                EXPECT_EQ(answer.status, 200);
                EXPECT_EQ(answer.body, updater);
                // 300 bytes: five pieces, four pauses.
                EXPECT_GE(took, std::chrono::milliseconds(4 * UpdateServer::SlowPauseMilliseconds - 20));
                break;
            case UpdateHostile::ForgedXorPacket:
                // Too few files to keep the XOR (the test below has enough).
                EXPECT_EQ(answer.status, 404);
                break;
            case UpdateHostile::BombPacket:
            {
                // The patch's size, and a stream that unpacks to 512 MiB,
                // counted here piece by piece.
                EXPECT_EQ(answer.status, 200);
                const std::string patch = Stored(PatchPath);
                ASSERT_GE(answer.body.size(), patch.size());
                std::string data = answer.body;
                ScrambleData(String("rel_patch.gar"), data.data(), static_cast<int>(data.size()));
                EXPECT_EQ(Little32(data, 0), HostileArchives::BombRawBytes);
                bz_stream bz{};
                ASSERT_EQ(BZ2_bzDecompressInit(&bz, 0, 0), BZ_OK);
                bz.next_in = data.data() + 4;
                bz.avail_in = static_cast<unsigned int>(data.size() - 4);
                std::vector<char> piece(1 << 20);
                std::uint64_t unpacked = 0;
                int result = BZ_OK;
                while (result == BZ_OK)
                {
                    bz.next_out = piece.data();
                    bz.avail_out = static_cast<unsigned int>(piece.size());
                    result = BZ2_bzDecompress(&bz);
                    unpacked += piece.size() - bz.avail_out;
                }
                const unsigned int padding = bz.avail_in;
                BZ2_bzDecompressEnd(&bz);
                EXPECT_EQ(result, BZ_STREAM_END);
                EXPECT_EQ(unpacked, HostileArchives::BombRawBytes);
                EXPECT_LT(data.size() - 4 - padding, 1000u);
                // Padded only up to the file's size.
                EXPECT_TRUE(padding == 0 || data.size() == patch.size());
                break;
            }
            case UpdateHostile::SkippedRelease:
                EXPECT_EQ(answer.status, 200);
                EXPECT_EQ(answer.body, previous);
                break;
            case UpdateHostile::OtherBranch:
                EXPECT_EQ(answer.status, 200);
                EXPECT_EQ(answer.body, testBranch);
                break;
            case UpdateHostile::PathControlCharacter:
            {
                // The install chunk's files and one more named with a line
                // end.
                EXPECT_EQ(answer.status, 200);
                EXPECT_GT(answer.body.size(), stored.size());
                std::string raw;
                ASSERT_TRUE(OpenArchive("rel_install_01.gar", answer.body, raw));
                EXPECT_NE(raw.find(std::string("data/b.dat") + '\0'), std::string::npos);
                EXPECT_NE(raw.find(std::string("fake\nforged log line") + '\0'), std::string::npos);
                break;
            }
            case UpdateHostile::SilentHost:
            case UpdateHostile::TrickleBody:
            case UpdateHostile::EndlessTrickle:
                break;
        }
        // Cleared, the path is served as it is again.
        EXPECT_EQ(Get(port, path).body, Stored(path));
    }
    EXPECT_EQ(index, static_cast<int>(UpdateHostile::EndlessTrickle) + 1);
}

// A transfer's body limit holds in the receive: a body of the limit is
// taken whole, one byte more ends the exchange without data, as does an
// endless body (after little more than the limit) and a header that does
// not end.
TEST_F(UpdateServerTest, TheClientsReceiveStopsAtTheFirstBytePastItsLimit)
{
    const int port = server->GetPort();
    const int size = static_cast<int>(updater.size());
    {
        HTTPTransfer exact("127.0.0.1", port, UpdaterPath.c_str(), "", "", 0);
        exact.SetBodyLimit(size);
        ASSERT_TRUE(RunTransfer(exact));
        EXPECT_FALSE(exact.IsOverLimit());
        EXPECT_EQ(BodyOf(exact), updater);
    }
    // What was read: the header and the body up to its first byte past the
    // limit, not a byte more.
    const long long header = static_cast<long long>(
        ("HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n").size());
    {
        HTTPTransfer over("127.0.0.1", port, UpdaterPath.c_str(), "", "", 0);
        over.SetBodyLimit(size - 1);
        ASSERT_TRUE(RunTransfer(over));
        EXPECT_TRUE(over.IsOverLimit());
        EXPECT_EQ(over.GetData(), nullptr);
        EXPECT_EQ(over.GetArrivedBytes(), header + size);
    }
    server->SetHostile(UpdaterPath, UpdateHostile::EndlessBody);
    {
        HTTPTransfer endless("127.0.0.1", port, UpdaterPath.c_str(), "", "", 0);
        endless.SetBodyLimit(1 << 20);
        ASSERT_TRUE(RunTransfer(endless));
        EXPECT_TRUE(endless.IsOverLimit());
        EXPECT_EQ(endless.GetData(), nullptr);
        EXPECT_EQ(endless.GetArrivedBytes(), header + (1 << 20) + 1);
    }
    server->ClearHostile(UpdaterPath);
    // The next transfer starts without a limit.
    {
        HTTPTransfer next("127.0.0.1", port, UpdaterPath.c_str(), "", "", 0);
        ASSERT_TRUE(RunTransfer(next));
        EXPECT_FALSE(next.IsOverLimit());
        EXPECT_EQ(BodyOf(next), updater);
    }
    // What the server sent beyond that is what the socket buffers held.
    EXPECT_LT(server->GetEndlessBytesSent(), 16LL << 20);
}

// An answer without a length that trickles on: the client counts its body's
// bytes as they arrive, while the exchange runs (the header among them until
// the connection hands it over).
TEST_F(UpdateServerTest, ATrickleWithoutALengthIsCountedAsItsBodyArrives)
{
    // The trickle holds the server's one thread: a server of its own.
    UpdateServer own(host);
    ASSERT_TRUE(own.Start());
    own.SetHostile(UpdaterPath, UpdateHostile::EndlessTrickle);
    HTTPTransfer trickle("127.0.0.1", own.GetPort(), UpdaterPath.c_str(), "", "", 0);
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(700);
    bool over = false;
    while (!over && Clock::now() < end)
    {
        over = trickle.Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(over);
    const long long header = static_cast<long long>(std::strlen("HTTP/1.0 200 OK\r\n\r\n"));
    EXPECT_GE(trickle.GetArrivedBodyBytes(), trickle.GetArrivedBytes() - header);
    EXPECT_LE(trickle.GetArrivedBodyBytes(), trickle.GetArrivedBytes());
    // About 600 bytes a second.
    EXPECT_GE(trickle.GetArrivedBodyBytes(), 240);
    EXPECT_LE(trickle.GetArrivedBodyBytes(), 600);
}

// The updater's client against answers that never end, end early or come
// slowly: it can let go of an endless or a slow body at any time, it ends on
// a dropped connection, and the server serves the next request at once.
TEST_F(UpdateServerTest, TheUpdatersClientLetsGoOfEndlessSlowAndDroppedBodies)
{
    const int port = server->GetPort();
    server->SetHostile(UpdaterPath, UpdateHostile::EndlessBody);
    {
        HTTPTransfer endless("127.0.0.1", port, UpdaterPath.c_str(), "", "", 0);
        const Clock::time_point end = Clock::now() + std::chrono::seconds(20);
        while (!endless.Update() && endless.GetReceivedBytes() < (2 << 20) && Clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_GE(endless.GetReceivedBytes(), 2 << 20);
    } // deleting the transfer closes the connection
    server->SetHostile(UpdaterPath, UpdateHostile::SlowBody);
    {
        HTTPTransfer slow("127.0.0.1", port, UpdaterPath.c_str(), "", "", 0);
        for (int i = 0; i < 5; ++i)
        {
            EXPECT_FALSE(slow.Update());
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    } // cancelled half-way
    server->SetHostile(UpdaterPath, UpdateHostile::DroppedConnection);
    {
        HTTPTransfer dropped("127.0.0.1", port, UpdaterPath.c_str(), "", "", 0);
        ASSERT_TRUE(RunTransfer(dropped));
        EXPECT_LT(dropped.GetBodyBytes(), static_cast<int>(updater.size()));
    }
    server->ClearHostile(UpdaterPath);
    const Clock::time_point start = Clock::now();
    HTTPTransfer next("127.0.0.1", port, VersionPath.c_str(), "", "", 0);
    ASSERT_TRUE(RunTransfer(next));
    EXPECT_EQ(BodyOf(next), Stored(VersionPath));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
    EXPECT_TRUE(server->WaitForRequests(4, 1000));
    EXPECT_EQ(server->GetRequests().back().path, VersionPath);
    // The client stopped reading the endless body when it let go of it,
    // rather than first taking in what a length can hold (nearly 2 GiB).
    EXPECT_LT(server->GetEndlessBytesSent(), 256LL << 20);
}

// The forgery the XOR of digests allowed: with about 256 other files whose
// contents it may vary, the host swaps the program for a script of its own
// and keeps both the XOR and the archive's size, which the version file
// lists. (The updater now refuses it: the packet hash binds paths, sizes and
// contents.)
TEST(HostileArchives, ForgedXorPacketKeepsTheXorAndTheSizeWithItsProgramReplaced)
{
    // A program of 8 KiB that does not compress: the script in its place
    // leaves room for the forgery's changes.
    std::string program;
    std::uint32_t seed = 12345;
    for (int i = 0; i < 8192; ++i)
    {
        seed = seed * 1103515245u + 12345u;
        program += static_cast<char>(seed >> 24);
    }
    std::vector<ReleaseWriter::File> files = {{"plugins/helper.so", program}};
    for (int i = 0; i < 300; ++i)
        files.push_back({"data/text" + std::to_string(i) + ".txt", "line " + std::to_string(i) + "\n"});
    const std::string stored = ReleaseWriter::StoreArchive("r_patch.gar", ReleaseWriter::RawArchive(files));
    ASSERT_FALSE(stored.empty());

    const std::string forged = HostileArchives::ForgedXorPacket(stored, "r_patch.gar");
    ASSERT_FALSE(forged.empty());
    EXPECT_EQ(forged.size(), stored.size());
    std::vector<std::string> listed;
    for (const ReleaseWriter::File& file : files)
        listed.push_back(file.path);
    EXPECT_EQ(HostileArchives::XorOfInstalledDigests(forged, "r_patch.gar", listed),
              HostileArchives::XorOfInstalledDigests(stored, "r_patch.gar", listed));
    std::string raw;
    ASSERT_TRUE(OpenArchive("r_patch.gar", forged, raw));
    EXPECT_NE(raw.find(HostileArchives::PlantedProgram), std::string::npos);
    EXPECT_EQ(raw.find(program), std::string::npos);

    // With few files the XOR cannot be kept: nothing is forged.
    files.resize(20);
    EXPECT_EQ(
        HostileArchives::ForgedXorPacket(
            ReleaseWriter::StoreArchive("r_patch.gar", ReleaseWriter::RawArchive(files)), "r_patch.gar"),
        "");
}
