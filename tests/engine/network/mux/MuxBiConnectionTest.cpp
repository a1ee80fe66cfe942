/*
 * Drives MuxBiConnection through whole sessions against an HTTP emulator of the multiplexer and
 * checks the bodies it posts, the answers it accepts and the way it retries. The fixture's server
 * passes each request to the test's filter if there is one, otherwise to the emulator, while the
 * test calls Update with a clock it moves by hand. Answer parsing is also tested without a server,
 * by giving bodies straight to HandleAnswer. The last test reaches the same transport through
 * MuxManager's fallback from TCP.
 */
#include "../http/HttpTestSupport.h"
#include "MuxTestSupport.h"

#include "compat/os/net/InternetSettings.h"
#include "engine/foundation/log/LogCategory.h"
#include "engine/foundation/log/ServiceLogCategories.h"
#include "engine/network/http/HTTPMuxConnection.h"
#include "engine/network/http/HTTPMuxConnectionPool.h"
#include "engine/network/mmx/MmxBatchRequest.h"
#include "engine/network/mux/MuxBiConnection.h"
#include "engine/network/mux/MuxConnectionListener.h"
#include "engine/network/mux/MuxManager.h"
#include "engine/network/mux/MuxSettings.h"
#include "engine/platform/CapturedLog.h"
#include "tools/servers/MuxHttpEmulator.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <mutex>

using namespace Fm3;
using namespace HttpTest;

namespace
{

using Server = LoopbackHttpServer;
using Step = LoopbackHttpServer::Step;

using Listener = MuxTest::RecordingListener;
using MuxTest::Bytes;

// "<prefix><decimal R>", followed by "&*" and a six-bit key of keyLength
// characters when keyLength is not 0.
bool IsOpenBody(const std::string& body, const std::string& prefix, std::size_t keyLength)
{
    if (body.rfind(prefix, 0) != 0)
        return false;
    std::size_t at = prefix.size();
    const std::size_t digits = at;
    while (at < body.size() && body[at] >= '0' && body[at] <= '9')
        ++at;
    if (at == digits)
        return false;
    // A plain open ends with the number, so anything after the digits is wrong.
    if (keyLength == 0)
        return at == body.size();
    // The order of the two tests matters: the compare fails when fewer than two characters are
    // left, so the unsigned subtraction after it cannot wrap around.
    if (body.compare(at, 2, "&*") != 0 || body.size() - at - 2 != keyLength)
        return false;
    for (at += 2; at < body.size(); ++at)
    {
        // The six-bit alphabet is the letters, the digits, '.' and '-', which makes 64 characters.
        // The cast is needed because isalnum is undefined for negative values.
        if (!std::isalnum(static_cast<unsigned char>(body[at])) && body[at] != '.' && body[at] != '-')
            return false;
    }
    return true;
}

// Reports each setting as absent, so the proxy settings of the machine running the tests play no
// part.
bool NoProxy(const char*, std::string&)
{
    return false;
}

class MuxBiConnectionTest : public HttpFixture
{
protected:
    void SetUp() override
    {
        HttpFixture::SetUp();
        networkLevel = NetworkLogCategory.GetLevel();
        NetworkLogCategory.SetLevel(3);
        SetInternetSettingSource(&NoProxy);
        MuxSettings settings;
        settings.preamble = "4d55585445535431ff";
        // The client gets the emulator's own key, so the emulator can read the session key sent
        // with an encrypted open.
        settings.rsaExponent = emulator.GetExponentHex().c_str();
        settings.rsaModulus = emulator.GetModulusHex().c_str();
        MuxSettings::Install(settings);
        // Runs on the server's threads and reads filter without a lock, so a test has to set
        // filter before it opens the connection.
        server.SetResponder([this](const std::string& request) {
            return filter ? filter(request) : emulator.Respond(request);
        });
        // One answer per HTTP connection, then the server closes it.
        server.AddScript(Server::Script{Step::Respond(), Step::Close()});
        // Exchanges run side by side, as at a real multiplexer server.
        server.SetConcurrent(true);
        ASSERT_TRUE(server.Start());
        connection = std::make_unique<MuxBiConnection>();
        connection->SetListener(&listener);
    }

    void TearDown() override
    {
        // Held answers are let go first, then the connection ends, then the server stops; the
        // carrier shuts down only when nothing uses it any more.
        emulator.HoldReceives(false);
        connection.reset();
        server.Stop();
        HTTPMuxConnection::shutdown();
        NetworkLogCategory.SetLevel(networkLevel);
        MuxSettings::Install(MuxSettings());
        HttpFixture::TearDown();
    }

    // Updates at the test's time until the condition holds.
    bool UpdateUntil(const std::function<bool()>& condition, int limitMilliseconds = 8000)
    {
        // The limit is real time, while now stands still. However long the wait takes, no exchange
        // reaches its time-out unless the test moves now itself.
        return WaitUntil(
            [&] {
                connection->Update(now);
                return condition();
            },
            limitMilliseconds);
    }

    void OpenSession(bool encrypted)
    {
        // The last argument is the server index that comes back in the open body, as in
        // "open&199&".
        connection->SetServer("127.0.0.1", server.GetPort(), 199);
        connection->Open(encrypted);
        // A failed ASSERT leaves only this helper, not the calling test, so later checks in the
        // test may fail as well.
        ASSERT_EQ(connection->GetState(), MuxConnection::StateOpening);
        ASSERT_TRUE(UpdateUntil([&] { return connection->GetState() == MuxConnection::StateOpen; }));
    }

    // The first request body that starts with prefix, empty when none came.
    std::string BodyStarting(const std::string& prefix)
    {
        for (const std::string& body : emulator.GetBodies())
        {
            if (body.rfind(prefix, 0) == 0)
                return body;
        }
        return {};
    }

    // Holds the server's answers to receiving exchanges and waits until one
    // is held, so that the client's receive stays open.
    void HoldAReceive()
    {
        emulator.HoldReceives(true);
        // Counted after the hold is on, so the body waited for is one that arrived under the hold,
        // not a receive that was answered before it.
        const std::size_t before = emulator.GetBodies().size();
        ASSERT_TRUE(UpdateUntil([&] {
            const std::vector<std::string> bodies = emulator.GetBodies();
            return bodies.size() > before && bodies.back().rfind("receive&", 0) == 0;
        }));
    }

    int Logged(const std::string& line) const
    {
        return static_cast<int>(std::count(log.lines.begin(), log.lines.end(), "|network|" + line));
    }

    // The number is the connection id the emulator gives out; the expected bodies below carry it,
    // as in "close&42".
    MuxHttpEmulator emulator{42};
    std::function<std::string(const std::string&)> filter;
    // Guards droppedData, which is filled on the server's threads and read by the test.
    std::mutex filterLock;
    std::vector<std::string> droppedData;
    Server server;
    Listener listener;
    CapturedLog log;
    // Declared after the listener, the log and the server, so it is also destroyed before them if
    // TearDown has not already reset it.
    std::unique_ptr<MuxBiConnection> connection;
    // The clock given to Update, in seconds. Tests of time-outs move it forward instead of
    // waiting.
    double now = 100.0;
    int networkLevel = 1;
};

// ------------------------------------------------------------------ bodies

TEST_F(MuxBiConnectionTest, PlainOpenBringsTheIdAndTheNextExchangeReceives)
{
    OpenSession(false);
    EXPECT_EQ(listener.calls, std::vector<std::string>{"opened"});
    EXPECT_EQ(connection->GetConnectionIdText(), String("42"));
    const std::vector<std::string> lines = emulator.GetRequestLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "POST /mux HTTP/1.0");
    // The number after the index differs from run to run, so the body is checked by its form and
    // not compared as a whole.
    EXPECT_TRUE(IsOpenBody(emulator.GetBodies()[0], "open&199&", 0))
        << emulator.GetBodies()[0];
    EXPECT_EQ(Logged("MuxBiConnection: mux connection id: 42"), 1);

    // An open session keeps asking for data even with nothing to send, so the second body is a
    // plain receive with the new id.
    ASSERT_TRUE(UpdateUntil([&] { return emulator.GetBodies().size() >= 2; }));
    EXPECT_EQ(emulator.GetBodies()[1], "receive&42&0&1&2");
}

TEST_F(MuxBiConnectionTest, FirstPacketGoesWithTheReceiveAndLaterOnesAloneWhileAReceiveIsOpen)
{
    connection->SetServer("127.0.0.1", server.GetPort(), 199);
    connection->Open(false);
    // Sent while the session is still opening: the packet waits in the queue and leaves with the
    // first receive after the id has come.
    connection->Send(Bytes("hello1"));
    ASSERT_TRUE(UpdateUntil([&] { return emulator.GetPacketCount() == 1; }));
    // An "sr" body joins both jobs: the id 42, packet number 0, then the same 0&1&2 that a plain
    // receive ends with, then the data.
    EXPECT_EQ(emulator.GetBodies()[1], "sr&42&0&0&1&2&hello1");
    EXPECT_EQ(Logged("MuxBiConnection: sending data as plaintext"), 1);

    // With a receive held open there is no need for another one, so the next packet travels alone
    // in a "send" body.
    HoldAReceive();
    EXPECT_EQ(connection->GetOpenReceives(), 1);
    connection->Send(Bytes("a b"));
    connection->Update(now);
    EXPECT_EQ(connection->GetOpenSends(), 1);
    emulator.HoldReceives(false);
    ASSERT_TRUE(UpdateUntil([&] { return emulator.GetPacketCount() == 2; }));
    // "a b" is 61 20 62: six-bit values 24, 18, 1, 34.
    EXPECT_EQ(BodyStarting("send&"), "send&42&1&*OI1Y");
    // Digits stand for 0 to 9 and capital letters from A for 10 upwards, so 24, 18, 1, 34 is
    // written OI1Y. The * in front marks encoded data; "hello1" went without it.
    EXPECT_EQ(Logged("MuxBiConnection: sending data 6bit encoded"), 1);
    std::string packet;
    ASSERT_TRUE(emulator.GetPacket(1, packet));
    EXPECT_EQ(packet, "a b");
}

TEST_F(MuxBiConnectionTest, BatchesGoOutBeforeRawPacketsOnePerUpdate)
{
    connection->SetServer("127.0.0.1", server.GetPort(), 199);
    connection->Open(false);
    // The raw packet is queued first on purpose: the batch still overtakes it.
    connection->Send(Bytes("raw1"));
    connection->QueueBatch(Bytes("batch1"));
    ASSERT_TRUE(UpdateUntil([&] { return connection->GetState() == MuxConnection::StateOpen; }));
    // The update that opened the session sent the batch only.
    EXPECT_EQ(connection->GetOpenSends(), 1);
    // Until this call no further update has run since the session opened, so the check above sees
    // one single update's work. The raw packet follows in a later one.
    ASSERT_TRUE(UpdateUntil([&] { return emulator.GetPacketCount() == 2; }));
    std::string packet;
    ASSERT_TRUE(emulator.GetPacket(0, packet));
    EXPECT_EQ(packet, "batch1");
    ASSERT_TRUE(emulator.GetPacket(1, packet));
    EXPECT_EQ(packet, "raw1");
}

TEST_F(MuxBiConnectionTest, EncryptedSessionSendsTheKeyAndCiphersPacketsBothWays)
{
    OpenSession(true);
    // 171 six-bit characters hold 1026 bits, just enough for a block of 128 bytes.
    EXPECT_TRUE(IsOpenBody(emulator.GetBodies()[0], "cryptoopen&199&", 171))
        << emulator.GetBodies()[0];
    ASSERT_TRUE(emulator.HasSessionKey());

    connection->Send(Bytes("cash request"));
    ASSERT_TRUE(UpdateUntil([&] { return emulator.GetPacketCount() == 1; }));
    std::string packet;
    ASSERT_TRUE(emulator.GetPacket(0, packet));
    EXPECT_EQ(packet, "cash request");
    // The emulator could read the packet, yet its plain text must not appear in the posted body.
    EXPECT_EQ(BodyStarting("sr&").find("cash"), std::string::npos);

    // Pushed packets reach the client in answers to its receives. They must arrive in the order
    // pushed, and the received counter goes up by one for each.
    emulator.Push("pushed over http");
    emulator.Push("and another");
    ASSERT_TRUE(UpdateUntil([&] { return listener.data.size() == 2; }));
    EXPECT_EQ(listener.data, (std::vector<std::string>{"pushed over http", "and another"}));
    EXPECT_EQ(connection->GetReceivedCounter(), 2);
}

TEST_F(MuxBiConnectionTest, CloseAsksTheServerAndItsAnswerEndsTheSession)
{
    OpenSession(false);
    connection->Close();
    // Close only starts the farewell; the session counts as closed when the server's answer has
    // been handled by an update.
    EXPECT_EQ(connection->GetState(), MuxConnection::StateClosing);
    ASSERT_TRUE(UpdateUntil([&] { return connection->GetState() == MuxConnection::StateClosed; }));
    EXPECT_EQ(BodyStarting("close&"), "close&42");
    EXPECT_EQ(listener.calls.back(), "closed");
    EXPECT_EQ(connection->GetTransferCount(), 0);
}

TEST_F(MuxBiConnectionTest, DestroyEndsEveryExchangeAndTellsTheListener)
{
    OpenSession(false);
    connection->Send(Bytes("x"));
    // Unlike Close this waits for nothing: the packet just queued is given up, and the listener
    // hears "closed" before the call returns.
    connection->Destroy();
    EXPECT_EQ(connection->GetState(), MuxConnection::StateClosed);
    EXPECT_EQ(connection->GetTransferCount(), 0);
    EXPECT_EQ(listener.calls.back(), "closed");
}

TEST_F(MuxBiConnectionTest, PacketsQueuedInOneFrameArriveOnceInOrder)
{
    OpenSession(false);
    // Runs on across both rounds, so the second round expects 206 packets in all and its data
    // starts at packet6.
    int queued = 0;
    for (const int count : {6, 200})
    {
        SCOPED_TRACE(count);
        for (int i = 0; i < count; ++i, ++queued)
            connection->Send(Bytes("packet" + std::to_string(queued)));
        // The long limit leaves room for 200 packets that go out one at a time.
        ASSERT_TRUE(UpdateUntil([&] { return emulator.GetPacketCount() == queued; }, 60000))
            << emulator.GetPacketCount() << " of " << queued;
    }
    for (int number = 0; number < queued; ++number)
    {
        std::string packet;
        ASSERT_TRUE(emulator.GetPacket(number, packet)) << number;
        EXPECT_EQ(packet, "packet" + std::to_string(number));
    }
    EXPECT_TRUE(emulator.GetRefused().empty());
    EXPECT_EQ(Logged("MuxBiConnection: wrong packet order"), 0);
    // Each packet went once.
    std::map<std::string, int> sends;
    for (const std::string& body : emulator.GetBodies())
    {
        // The data is the part after the last '&', which packet texts do not contain. A packet
        // posted twice would raise its count to 2, and a lost one would make the map too small.
        if (body.rfind("send&", 0) == 0 || body.rfind("sr&", 0) == 0)
            ++sends[body.substr(body.rfind('&') + 1)];
    }
    EXPECT_EQ(sends.size(), static_cast<std::size_t>(queued));
    for (const auto& [data, times] : sends)
        EXPECT_EQ(times, 1) << data;
    EXPECT_EQ(connection->GetState(), MuxConnection::StateOpen);
}

TEST_F(MuxBiConnectionTest, PacketRefusedAsOutOfOrderMakesTheSessionBadAndGoesAgainOnRetry)
{
    OpenSession(false);
    // The open receive makes the packet travel in its own "send" body, so the answer queued below
    // meets that exchange.
    HoldAReceive();
    // The server takes the packet but answers that one before it is missing.
    emulator.QueueBody("wrongsorted");
    connection->Send(Bytes("first"));
    ASSERT_TRUE(UpdateUntil([&] { return connection->GetState() == MuxConnection::StateBadConnection; }));
    EXPECT_EQ(Logged("MuxBiConnection: wrong packet order"), 1);
    EXPECT_EQ(Logged("MuxBiConnection: packet 0 refused as out of order, giving up"), 1);
    // One refusal is enough here: the session turns bad at once, without the four tries that a
    // failed transfer gets.
    EXPECT_EQ(listener.Count("bad"), 1);
    // In a bad session packets are still accepted but stay in the queue, so no send is open after
    // the update.
    connection->Send(Bytes("second"));
    connection->Update(now);
    EXPECT_EQ(connection->GetOpenSends(), 0);

    // Released before the retry, so receives are answered again when the session resumes.
    emulator.HoldReceives(false);
    connection->Retry();
    EXPECT_EQ(connection->GetState(), MuxConnection::StateOpen);
    ASSERT_TRUE(UpdateUntil([&] { return emulator.GetPacketCount() == 2; }));
    std::string packet;
    ASSERT_TRUE(emulator.GetPacket(0, packet));
    EXPECT_EQ(packet, "first");
    ASSERT_TRUE(emulator.GetPacket(1, packet));
    EXPECT_EQ(packet, "second");
    // Both tries carry packet number 0. The retry repeats the refused packet under its old number
    // and only then sends "second", which keeps the order intact.
    const std::vector<std::string> bodies = emulator.GetBodies();
    EXPECT_EQ(std::count_if(bodies.begin(), bodies.end(),
                            [](const std::string& body) { return body.rfind("send&42&0&", 0) == 0; }),
              2);
    EXPECT_EQ(connection->GetState(), MuxConnection::StateOpen);
}

// ----------------------------------------------------------------- answers

struct MuxAnswerCase
{
    const char* name;
    std::string body;
    // The packets the listener must get, which can be fewer than those counted: a lone empty
    // packet is counted but not delivered.
    std::vector<std::string> delivered;
    int counted;
    const char* line; // a line the answer must log
};

// googletest finds this overload by argument lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const MuxAnswerCase& c, std::ostream* out)
{
    *out << c.name;
}

class MuxBiAnswerTest : public ::testing::TestWithParam<MuxAnswerCase>
{
};

TEST_P(MuxBiAnswerTest, DeliversWhatTheBodyHolds)
{
    const MuxAnswerCase& c = GetParam();
    const int level = NetworkLogCategory.GetLevel();
    NetworkLogCategory.SetLevel(3);
    CapturedLog log;
    Listener listener;
    // Never opened: HandleAnswer can be called on a closed connection, and none of these bodies
    // may change its state.
    MuxBiConnection connection;
    connection.SetListener(&listener);
    const bool kept = connection.HandleAnswer(c.body.data(), static_cast<int>(c.body.size()));
    // Put back before the checks, so a failing one cannot leave the raised level to later tests.
    NetworkLogCategory.SetLevel(level);

    // True means that the session goes on; even a broken packet does not end it.
    EXPECT_TRUE(kept);
    EXPECT_EQ(listener.data, c.delivered);
    EXPECT_EQ(connection.GetReceivedCounter(), c.counted);
    EXPECT_NE(std::find(log.lines.begin(), log.lines.end(), std::string("|network|") + c.line), log.lines.end())
        << log.All();
    EXPECT_EQ(connection.GetState(), MuxConnection::StateClosed);
}

// The length is given because the bodies contain null bytes, at which a string built from the bare
// literal would stop.
const std::string Data(const char* bytes, std::size_t length)
{
    return std::string(bytes, length);
}

// After the four-letter word come packets, each a two-byte length with the low byte first and then
// its data. "data\3\0abc\0\0" is 4 + 2 + 3 + 2 = 11 bytes: abc and an empty packet. In
// "data\2\0hi\7\0abc" the second packet starts at byte 8 and would need 17 bytes of 13, so only hi
// is delivered. A body of exactly six bytes is a case of its own, and a single byte left over is
// logged with length -1.
INSTANTIATE_TEST_SUITE_P(
    Bodies, MuxBiAnswerTest,
    ::testing::Values(
        MuxAnswerCase{"ThreeBytesThenAnEmptyPacket", Data("data\3\0abc\0\0", 11), {"abc", ""}, 2,
                   "MuxBiConnection: recieved DATA"},
        MuxAnswerCase{"MoreIsDataToo", Data("more\2\0hi", 8), {"hi"}, 1, "MuxBiConnection: recieved DATA"},
        MuxAnswerCase{"FourBytesHoldNoPacket", "data", {}, 0, "MuxBiConnection: no packet >DATA<"},
        MuxAnswerCase{"SixBytesAreOneEmptyPacket", Data("data\0\0", 6), {}, 1,
                   "MuxBiConnection: empty packet >DATA00<"},
        MuxAnswerCase{"SixBytesWithALength", Data("data\1\0", 6), {}, 1, "MuxBiConnection: ERROR: length field is not 0"},
        MuxAnswerCase{"LengthPastTheBody", Data("data\5\0abc", 9), {}, 0,
                   "MuxBiConnection: ERROR: packet at byte 4 runs past the end of the answer (length 5 of 9 bytes), "
                   "dropped"},
        MuxAnswerCase{"WholePacketThenOnePastTheBody", Data("data\2\0hi\7\0abc", 13), {"hi"}, 1,
                   "MuxBiConnection: ERROR: packet at byte 8 runs past the end of the answer (length 7 of 13 bytes), "
                   "dropped"},
        MuxAnswerCase{"HalfALengthField", Data("data\2\0hi\1", 9), {"hi"}, 1,
                   "MuxBiConnection: ERROR: packet at byte 8 runs past the end of the answer (length -1 of 9 bytes), "
                   "dropped"},
        MuxAnswerCase{"WrongOrder", "wrongsorted", {}, 0, "MuxBiConnection: wrong packet order"},
        MuxAnswerCase{"TooLong", "toolong", {}, 0, "MuxBiConnection: packet was too long"},
        MuxAnswerCase{"NoBody", "", {}, 0, "MuxBiConnection: empty"},
        MuxAnswerCase{"Ok", "ok", {}, 0, "MuxBiConnection: Ok"},
        MuxAnswerCase{"Unknown", "hello", {}, 0, "hello"}),
    [](const ::testing::TestParamInfo<MuxAnswerCase>& info) { return std::string(info.param.name); });

TEST(MuxBiAnswers, OpenTakesTheIdAndCloseEndsTheSession)
{
    Listener listener;
    MuxBiConnection connection;
    connection.SetListener(&listener);
    // The id follows the word directly, with no separator, and is kept both as text and as a
    // number.
    EXPECT_TRUE(connection.HandleAnswer("open1234", 8));
    EXPECT_EQ(connection.GetState(), MuxConnection::StateOpen);
    EXPECT_EQ(connection.GetConnectionIdText(), String("1234"));
    EXPECT_EQ(connection.GetConnectionId(), 1234);
    // False is the sign that the session has ended; the other answers tried here return true.
    EXPECT_FALSE(connection.HandleAnswer("close", 5));
    EXPECT_EQ(connection.GetState(), MuxConnection::StateClosed);
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"opened", "closed"}));
}

TEST_F(MuxBiConnectionTest, WrongOrderAndTooLongEndTheirExchange)
{
    OpenSession(false);
    // No packet is waiting, so both answers go to receives. The same "wrongsorted" in answer to a
    // send would turn the session bad, as the refused packet above shows.
    emulator.QueueBody("wrongsorted");
    emulator.QueueBody("toolong");
    ASSERT_TRUE(UpdateUntil([&] {
        return Logged("MuxBiConnection: wrong packet order") == 1 && Logged("MuxBiConnection: packet was too long") == 1;
    }));
    // Both exchanges were finished, not retried.
    EXPECT_EQ(Logged("MuxBiConnection: increasing retry count"), 0);
    // These answers end their exchange but leave the session open, and new receives follow.
    EXPECT_EQ(connection->GetState(), MuxConnection::StateOpen);
}

// ---------------------------------------------------------------- failures

struct OfflineCase
{
    const char* name;
    bool proxy;
    // Failed tries until the session turns bad for the first time.
    int failures;
};

void PrintTo(const OfflineCase& c, std::ostream* out)
{
    *out << c.name;
}

// Joins the full fixture with a parameter, so each case runs with and without a proxy on a fresh
// connection.
class MuxBiOfflineTest : public MuxBiConnectionTest, public ::testing::WithParamInterface<OfflineCase>
{
};

TEST_P(MuxBiOfflineTest, ExchangeIsTriedFourTimesAndFourMoreWithoutTheProxy)
{
    const OfflineCase& c = GetParam();
    // Host names the carrier refuses: every exchange is offline at once.
    const String server(std::string(1100, 's').c_str());
    const String proxy(std::string(1100, 'p').c_str());
    connection->SetServerWithProxy(server, 80, 199, c.proxy ? proxy : String(), c.proxy ? 8080 : 0);
    EXPECT_EQ(connection->GetUseProxy(), c.proxy);
    connection->Open(false);
    // The refused names fail inside the update, so no waiting is needed. The bound of 20 makes a
    // connection that never gives up fail the test instead of hanging it.
    for (int update = 0; update < 20 && connection->GetState() != MuxConnection::StateBadConnection; ++update)
        connection->Update(now);

    EXPECT_EQ(connection->GetState(), MuxConnection::StateBadConnection);
    EXPECT_EQ(Logged("MuxBiConnection: Transfer failed, offline"), c.failures);
    // With a proxy, four failures switch it off and the count starts again, so four direct tries
    // follow: 8 failures, one switch and a single "bad" for the listener. Without one it ends
    // after 4.
    EXPECT_EQ(Logged("MuxBiConnection: switching off proxy"), c.proxy ? 1 : 0);
    EXPECT_EQ(listener.Count("bad"), 1);
    EXPECT_FALSE(connection->GetUseProxy());
    // The pool has its own proxy flag, which must go off together with the connection's.
    EXPECT_FALSE(connection->GetPool()->GetUseProxy());

    // A retry tries four more times, the proxy still off.
    connection->Retry();
    // The session had never opened, so the retry goes back to opening and not to open.
    EXPECT_EQ(connection->GetState(), MuxConnection::StateOpening);
    for (int update = 0; update < 20 && connection->GetState() != MuxConnection::StateBadConnection; ++update)
        connection->Update(now);
    // The proxy stays off for good, so a retry adds four failures in both cases: 8 in all without
    // a proxy, 12 with one.
    EXPECT_EQ(Logged("MuxBiConnection: Transfer failed, offline"), c.failures + 4);
    EXPECT_EQ(Logged("MuxBiConnection: switching off proxy"), c.proxy ? 1 : 0);
    EXPECT_EQ(listener.Count("bad"), 2);
}

INSTANTIATE_TEST_SUITE_P(Proxies, MuxBiOfflineTest,
                         ::testing::Values(OfflineCase{"WithoutProxy", false, 4}, OfflineCase{"WithProxy", true, 8}),
                         [](const ::testing::TestParamInfo<OfflineCase>& info) { return std::string(info.param.name); });

TEST_F(MuxBiConnectionTest, ExchangeOfMoreThanFortySecondsTimesOutFourTimes)
{
    Server silent(20000);
    // Reads the request and never answers, so only the client's clock can end the exchange.
    silent.AddScript(Server::Script{Step::ReadRequest(), Step::StaySilent()});
    ASSERT_TRUE(silent.Start());
    connection->SetServer("127.0.0.1", silent.GetPort(), 199);
    connection->Open(false);
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        connection->Update(now); // the exchange's start
        // The limit itself is still in time. In the first round the exchange starts at 100.0, is
        // alive at 140.0 and times out at 140.5.
        connection->Update(now + 40.0);
        EXPECT_EQ(Logged("MuxBiConnection: Transfer timeout"), attempt) << "forty seconds are still in time";
        now += 40.5;
        connection->Update(now);
        EXPECT_EQ(Logged("MuxBiConnection: Transfer timeout"), attempt + 1);
    }
    EXPECT_EQ(connection->GetState(), MuxConnection::StateBadConnection);
    EXPECT_EQ(listener.Count("bad"), 1);
    // Three increases for four time-outs: the last failure gives up instead of starting another
    // try.
    EXPECT_EQ(Logged("MuxBiConnection: increasing retry count"), 3);
    // The silent server is local to this test and gone before TearDown, so the connection has to
    // end first.
    connection.reset();
    silent.Stop();
}

TEST_F(MuxBiConnectionTest, AnswersWithoutDataAreTriedFourTimes)
{
    // An empty response makes the server close without sending a byte, which the client counts as
    // a failed transfer.
    filter = [](const std::string&) { return std::string(); };
    connection->SetServer("127.0.0.1", server.GetPort(), 199);
    connection->Open(false);
    ASSERT_TRUE(UpdateUntil([&] { return connection->GetState() == MuxConnection::StateBadConnection; }, 20000));
    EXPECT_EQ(Logged("MuxBiConnection: Transfer failed, got no data"), 4);
    EXPECT_EQ(listener.Count("bad"), 1);
}

TEST_F(MuxBiConnectionTest, ProxyThatFailsIsSwitchedOffAndTheServerReachedDirectly)
{
    // A port nobody listens on.
    Server gone;
    ASSERT_TRUE(gone.Start());
    // Read before Stop: the port was just in use and is now free, so a connection to it finds no
    // proxy.
    const int deadPort = gone.GetPort();
    gone.Stop();
    connection->SetServerWithProxy("127.0.0.1", server.GetPort(), 199, "127.0.0.1", deadPort);
    connection->Open(false);
    ASSERT_TRUE(UpdateUntil([&] { return connection->GetState() == MuxConnection::StateOpen; }, 20000));
    // The four tries through the proxy use up its chances; the next one goes straight to the
    // server and succeeds, so the listener never hears of trouble.
    EXPECT_EQ(Logged("MuxBiConnection: Transfer failed, got no data"), 4);
    EXPECT_EQ(Logged("MuxBiConnection: switching off proxy"), 1);
    EXPECT_FALSE(connection->GetUseProxy());
    // The first request the emulator sees names only the path, the form used when talking to a
    // server directly.
    EXPECT_EQ(emulator.GetRequestLines()[0], "POST /mux HTTP/1.0");
    EXPECT_EQ(listener.Count("bad"), 0);
}

TEST_F(MuxBiConnectionTest, RetryRestartsEveryExchangeThatGaveUp)
{
    OpenSession(false);
    // A receive that stays open is the exchange which will run out of tries first.
    HoldAReceive();
    // One round: every running exchange passes its 40 s, fails and starts
    // again; the next update is the new try's start.
    auto timeOutRound = [&] {
        now += 41.0;
        connection->Update(now);
        connection->Update(now);
    };
    // Two rounds before the packet is queued give the receive a lead of two failures over the
    // send.
    timeOutRound();
    timeOutRound();
    connection->Send(Bytes("abc"));
    connection->Update(now);
    connection->Update(now);
    ASSERT_EQ(connection->GetTransferCount(), 2);
    // The receive gives up with its fourth failure; the send, failing for
    // the second time while the session is already bad, is left waiting.
    timeOutRound();
    timeOutRound();
    ASSERT_EQ(connection->GetState(), MuxConnection::StateBadConnection);
    EXPECT_EQ(listener.Count("bad"), 1);
    // Only the receive gives up. After the two later rounds it has failed four times, the send
    // twice, which is the count of 2 read from position 1.
    EXPECT_EQ(Logged("MuxBiConnection: bad connection, giving up"), 1);
    EXPECT_EQ(connection->GetRetryCount(1), 2);
    EXPECT_EQ(connection->GetOpenSends() + connection->GetOpenReceives(), 0);

    emulator.HoldReceives(false);
    // Both exchanges are still queued, the one that gave up and the one left waiting. Retry starts
    // them together and clears their counts, so each has its full four tries again.
    connection->Retry();
    EXPECT_EQ(connection->GetState(), MuxConnection::StateOpen);
    EXPECT_EQ(Logged("MuxBiConnection: Queue lengh is 2"), 1);
    EXPECT_EQ(connection->GetRetryCount(0), 0);
    EXPECT_EQ(connection->GetRetryCount(1), 0);
    EXPECT_EQ(connection->GetOpenSends(), 1);
    EXPECT_EQ(connection->GetOpenReceives(), 1);
    ASSERT_TRUE(UpdateUntil([&] { return emulator.GetPacketCount() == 1; }, 12000));
    std::string packet;
    ASSERT_TRUE(emulator.GetPacket(0, packet));
    EXPECT_EQ(packet, "abc");
}

TEST_F(MuxBiConnectionTest, QueuedBatchGoesOutWholeAfterThreeRetries)
{
    // The first three exchanges that carry a packet get no answer. What the
    // filter touches belongs to the fixture: the server's threads may still
    // answer after the test's body.
    filter = [this](const std::string& request) {
        // The blank line that ends the header is four characters long, and the body begins behind
        // it.
        const std::string body = request.substr(request.find("\r\n\r\n") + 4);
        {
            // Held only while droppedData is looked at and changed, not during the emulator's
            // answer, so exchanges on other threads are not held up.
            std::lock_guard<std::mutex> guard(filterLock);
            // Opens and receives pass untouched; just the first three bodies with a packet are
            // lost, so the fourth and last allowed try gets through.
            if ((body.rfind("send&", 0) == 0 || body.rfind("sr&", 0) == 0) && droppedData.size() < 3)
            {
                droppedData.push_back(body.substr(body.rfind('&') + 1));
                return std::string();
            }
        }
        return emulator.Respond(request);
    };
    OpenSession(true);
    {
        // The keep-alive's batch: empty, and gone as soon as it is handed
        // over.
        MmxBatchRequest keepAlive;
        // The batch dies at the end of this block while its packet is tried for much longer, so
        // the connection must not need the batch after this call.
        EXPECT_TRUE(connection->SendRequest(&keepAlive));
    }
    ASSERT_TRUE(UpdateUntil([&] { return emulator.GetPacketCount() == 1; }, 15000));
    std::string packet;
    ASSERT_TRUE(emulator.GetPacket(0, packet));
    // An empty batch still counts as a packet, and the emulator gets it with no content.
    EXPECT_EQ(packet, "");
    EXPECT_EQ(Logged("MuxBiConnection: increasing retry count"), 3);
    // Each try carried the same ciphertext.
    const std::string sent = BodyStarting("s");
    // The dropped tries never reached the emulator, so sent is the body of the successful one. The
    // lock is taken because a server thread may still be inside the filter.
    std::lock_guard<std::mutex> guard(filterLock);
    ASSERT_EQ(droppedData.size(), 3u);
    for (const std::string& data : droppedData)
        EXPECT_EQ(data, sent.substr(sent.rfind('&') + 1));
}

// ----------------------------------------------------------------- manager

TEST_F(MuxBiConnectionTest, ManagerFallsBackToThisTransportWhenTcpFails)
{
    const MuxManager::TransportCreator creator = MuxManager::GetHttpTransportCreator();
    ASSERT_NE(creator, nullptr);
    {
        // Made only to look at its type, and deleted at the end of the block before the manager
        // makes one of its own.
        std::unique_ptr<MuxConnection> made(creator());
        EXPECT_NE(dynamic_cast<MuxBiConnection*>(made.get()), nullptr);
    }

    MuxManager& manager = MuxManager::Instance();
    // The manager is shared by the whole process, so anything left from earlier use is dropped
    // before it is set up.
    manager.Destroy();
    manager.SetListener(&listener);
    manager.SetServerName("127.0.0.1");
    manager.SetPort(server.GetPort());
    manager.SetIndex(199);
    manager.SetEncrypted(true);
    // The TCP attempt reaches the HTTP server, which does not speak it.
    manager.OpenConnection();
    const bool opened = WaitUntil([&] {
        // The manager is updated directly here; the fixture's own connection is never opened in
        // this test.
        manager.Update(now);
        return manager.GetState() == MuxManager::HttpOpen;
    });
    EXPECT_TRUE(opened);
    // An if and not an ASSERT, so that the clean-up below runs even when opening fails. The
    // manager outlives the fixture and must not keep a pointer to its listener.
    if (opened)
    {
        emulator.Push("over http");
        EXPECT_TRUE(WaitUntil([&] {
            manager.Update(now);
            return !listener.data.empty();
        }));
        EXPECT_EQ(listener.data, std::vector<std::string>{"over http"});
    }
    manager.Destroy();
    manager.SetListener(nullptr);
}

} // namespace
