/*
 * Drives a MuxTcpConnection against a scripted server on the loopback interface and checks the
 * bytes on the wire, the listener's calls, the counters and the log. The client does its work
 * inside Update, which gets the time as an argument, so a test moves its own clock forward instead
 * of sleeping through acknowledgement, retry and silence periods. A typical test opens a session,
 * queues packets with Send, pumps Update, and then reads frames from the server's end or waits
 * until a condition holds. Client and server each count data packets from zero; acknowledgements,
 * resends after a reconnect and the encryption IV rest on those counts, so both ends must agree on
 * them.
 */
#include "MuxTestSupport.h"

#include "compat/os/net/SocketErrors.h"
#include "engine/crypto/TripleDesCbc.h"
#include "engine/network/mux/MuxFrame.h"
#include "tools/servers/LoopbackHttpServer.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>


using namespace Fm3;
using namespace MuxTest;

namespace
{

// Whether line is head, decimal digits, for an encrypted open "&*" and the
// key text (returned in key), and " HTTP/1.1\r\n\r\n".
bool IsOpenLine(const std::string& line, const std::string& head, std::string* key)
{
    // The tail starts with a space, which ends the digit scan below at the latest. Once the tail
    // is known to match, at can't pass its start, so the length computed for rest doesn't wrap
    // below zero.
    const std::string tail = " HTTP/1.1\r\n\r\n";
    if (line.rfind(head, 0) != 0 || line.size() < head.size() + tail.size() ||
        line.compare(line.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    std::size_t at = head.size();
    const std::size_t digits = at;
    while (at < line.size() && line[at] >= '0' && line[at] <= '9')
        ++at;
    // At least one digit is required: "direct&199& HTTP/1.1" fails here, "direct&199&123 HTTP/1.1"
    // goes on with an empty rest.
    if (at == digits)
        return false;
    std::string rest = line.substr(at, line.size() - tail.size() - at);
    // Without a key to return, the caller expects a plain open, and anything between the digits
    // and the tail makes the line wrong.
    if (!key)
        return rest.empty();
    if (rest.rfind("&*", 0) != 0)
        return false;
    *key = rest.substr(2);
    for (char c : *key)
    {
        // Besides letters and digits only '.' and '-' may appear in the key text. The cast matters
        // because isalnum is undefined for negative char values.
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-')
            return false;
    }
    return true;
}

// Adds the two directions of data traffic to the shared fixture. The ASSERT macros inside these
// helpers leave only the helper, so after a failure the calling test still runs on, already marked
// as failed.
class MuxTcpTest : public MuxFixture
{
protected:
    // Reads the client's next frame, which must be an acknowledgement.
    int ReadAck()
    {
        // An acknowledgement is a type byte followed by a 32-bit count, hence the offset of 1. The
        // result -1 stands for no frame in time as well as for a frame of another type, and
        // matches no count a test expects.
        ByteArray frame;
        if (!server.ReadFrame(frame, 2000) || frame[0] != MuxFrame::Ack)
            return -1;
        return static_cast<int>(MuxFrame::ReadU32(frame.GetArray() + 1));
    }

    // Sends count data packets and lets the client take them.
    void ServerSends(MuxTcpConnection& connection, int count)
    {
        // The target is relative to what the client had already received, so the helper can be
        // called repeatedly in one session: 9 packets and then 1 more wait for counts of 9 and 10.
        const int before = connection.GetReceivedCounter();
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(server.SendData("push " + std::to_string(before + i)));
        ASSERT_TRUE(UpdateUntil(connection, now, [&] { return connection.GetReceivedCounter() == before + count; }));
    }

    // The client sends count packets; the server reads them.
    void ClientSends(MuxTcpConnection& connection, int count, std::vector<std::string>* frames = nullptr)
    {
        // The packet number goes into the text, so each request of a session differs and a frame
        // resent out of place can be told from its neighbours.
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(connection.Send(Bytes("request " + std::to_string(connection.GetNextPacketNumber()))));
        // Send only queues; this one update puts all the queued packets on the wire before the
        // server starts reading them.
        connection.Update(now);
        for (int i = 0; i < count; ++i)
        {
            ByteArray frame;
            ASSERT_TRUE(server.ReadFrame(frame));
            // Keeps the raw frame, header included and still encrypted in an encrypted session,
            // for a later comparison with its resent copy.
            if (frames)
                frames->push_back(Text(frame));
        }
    }
};

// ------------------------------------------------------------ plain session

TEST_F(MuxTcpTest, PlainOpenSendsThePreambleAndTheDirectLine)
{
    MuxTcpConnection connection;
    OpenSession(connection, false, 4711);
    EXPECT_EQ(preamble, server.GetPreambleHex());
    // Passing no key also demands that a plain open carries no "&*" part after its digits.
    EXPECT_TRUE(IsOpenLine(openLine, "direct&199&", nullptr)) << openLine;
    EXPECT_EQ(connection.GetState(), MuxConnection::StateOpen);
    EXPECT_EQ(connection.GetConnectionId(), 4711);
    EXPECT_EQ(listener.Count("opened"), 1);
    EXPECT_TRUE(Logged("network", "MuxTcpConnection::Open: Opening connection to MUX"));
    EXPECT_TRUE(Logged("network", "MuxTcpConnection::SetServer: host 127.0.0.1, port " +
                                      std::to_string(server.GetPort()) + ", index 199"));
    // The preamble is configuration: it never reaches the log.
    EXPECT_EQ(log.All().find(server.GetPreambleHex()), std::string::npos);
}

TEST_F(MuxTcpTest, DataTravelsBothWays)
{
    MuxTcpConnection connection;
    OpenSession(connection, false);
    ASSERT_TRUE(connection.Send(Bytes("first")));
    ASSERT_TRUE(connection.Send(Bytes("second")));
    // Nothing leaves before the update.
    EXPECT_FALSE(server.HasBytes(20));
    connection.Update(now);
    std::string payload;
    ASSERT_TRUE(server.ReadData(payload));
    EXPECT_EQ(payload, "first");
    ASSERT_TRUE(server.ReadData(payload));
    EXPECT_EQ(payload, "second");
    EXPECT_EQ(connection.GetSentCounter(), 2);
    // Sent frames stay in the list until the server acknowledges them, as a reconnect may need
    // them again. Nothing was acknowledged here, so both are still held.
    EXPECT_EQ(connection.GetSentListCount(), 2);

    ASSERT_TRUE(server.SendData("answer"));
    ASSERT_TRUE(UpdateUntil(connection, now, [&] { return listener.data.size() == 1; }));
    EXPECT_EQ(listener.data[0], "answer");
    EXPECT_EQ(connection.GetReceivedCounter(), 1);
    EXPECT_TRUE(Logged("network", "data: answer"));
    // The request's text is not logged, only its length.
    EXPECT_EQ(log.All().find("first"), std::string::npos);
}

TEST_F(MuxTcpTest, AcknowledgesAfterTenPacketsOrAfterTwentySeconds)
{
    MuxTcpConnection connection;
    OpenSession(connection, false);
    // Puts the clock 15 s into the first period. If the acknowledgement of the ten packets did not
    // restart the timer, the later step of 19 s would reach 34 s, past the 20 s, and the check for
    // silence after it would fail.
    now += 15.0;
    connection.Update(now);
    ServerSends(connection, 9);
    EXPECT_FALSE(server.HasBytes(30));
    ServerSends(connection, 1);
    // The number sent is the total received in the session, not the packets since the last
    // acknowledgement: 10 here, then 13 after three more and 14 after another one.
    EXPECT_EQ(ReadAck(), 10);
    EXPECT_TRUE(Logged("network", "Sending mux ACK, for packet 10"));

    // Fewer than ten: the acknowledgement waits for the timer, which the
    // acknowledgement of the ten started afresh.
    ServerSends(connection, 3);
    now += 19.0;
    connection.Update(now);
    EXPECT_FALSE(server.HasBytes(30));
    // 19 + 1.5 = 20.5 s since the last acknowledgement, just past the period, while the check
    // before it stood just short of it.
    now += 1.5;
    connection.Update(now);
    EXPECT_EQ(ReadAck(), 13);
    // Nothing new arrived: the next period sends nothing.
    now += 25.0;
    // The period runs out with nothing to report and still begins anew. Were it left expired, the
    // packet sent next would be acknowledged by the following update instead of a full period
    // later.
    connection.Update(now);
    EXPECT_FALSE(server.HasBytes(30));
    // The timer runs on: a packet later is acknowledged a period after.
    ServerSends(connection, 1);
    now += 19.0;
    connection.Update(now);
    EXPECT_FALSE(server.HasBytes(30));
    now += 1.5;
    connection.Update(now);
    EXPECT_EQ(ReadAck(), 14);
}

TEST_F(MuxTcpTest, PingAndConfirmUpstreamAreOnlyLogged)
{
    MuxTcpConnection connection;
    OpenSession(connection, false);
    // A copy of the calls made while opening, so that the comparison at the end covers every kind
    // of listener call and not just data.
    const std::vector<std::string> before = listener.calls;
    ASSERT_TRUE(server.SendSingle(MuxFrame::Ping));
    ASSERT_TRUE(server.SendSingle(MuxFrame::ConfirmUpstream));
    // The ping was sent first on the same stream, so once the second frame is logged the ping has
    // been handled too and its effects can be checked without another wait.
    ASSERT_TRUE(UpdateUntil(connection, now, [&] {
        return Logged("network", "MuxTcpConnection::MuxReply: confirm upstream");
    }));
    EXPECT_TRUE(Logged("network", "MuxTcpConnection::MuxReply: ping"));
    EXPECT_EQ(listener.calls, before);
    EXPECT_EQ(connection.GetState(), MuxConnection::StateOpen);
    EXPECT_EQ(connection.GetReceivedCounter(), 0);
}

TEST_F(MuxTcpTest, SplitHeaderIsAssembledAndTwoFramesInOneReadAreBothHandled)
{
    MuxTcpConnection connection;
    OpenSession(connection, false);
    const std::string first = server.MakeData("split");
    // Two bytes are the type and half of the 16-bit length. The client can't know the frame's size
    // yet and has to keep them until the rest arrives.
    ASSERT_TRUE(server.SendRaw(first.substr(0, 2)));
    UpdateAfterArrival(connection, now);
    EXPECT_TRUE(listener.data.empty());
    ASSERT_TRUE(server.SendRaw(first.substr(2)));
    UpdateAfterArrival(connection, now);
    ASSERT_EQ(listener.data.size(), 1u);
    EXPECT_EQ(listener.data[0], "split");

    // Both frames go out in a single write, so the client may find them in one read; after the
    // first it must go on with the bytes left over rather than drop them.
    ASSERT_TRUE(server.SendRaw(server.MakeData("one") + server.MakeData("two")));
    UpdateAfterArrival(connection, now);
    ASSERT_EQ(listener.data.size(), 3u);
    EXPECT_EQ(listener.data[1], "one");
    EXPECT_EQ(listener.data[2], "two");
}

TEST_F(MuxTcpTest, AcknowledgementFreesExactlyTheNewlyAcknowledgedFrames)
{
    MuxTcpConnection connection;
    OpenSession(connection, false);
    // Six frames are held. An acknowledgement names a running total, so 2 frees two and leaves 4,
    // and the following 5 frees only the three frames after those, leaving 6 - 5 = 1.
    ClientSends(connection, 6);
    ASSERT_TRUE(server.SendAck(2));
    ASSERT_TRUE(UpdateUntil(connection, now, [&] { return connection.GetAcknowledgedCount() == 2; }));
    EXPECT_EQ(connection.GetSentListCount(), 4);
    ASSERT_TRUE(server.SendAck(5));
    ASSERT_TRUE(UpdateUntil(connection, now, [&] { return connection.GetAcknowledgedCount() == 5; }));
    EXPECT_EQ(connection.GetSentListCount(), 1);
    EXPECT_TRUE(Logged("network", "MuxTcpConnection::MuxReplyAck: ccpNr to 5"));
}

TEST_F(MuxTcpTest, CloseIsConfirmedByTheServer)
{
    MuxTcpConnection connection;
    // Closing a connection that was never opened is only logged, and the same object can still be
    // opened afterwards.
    connection.Close();
    EXPECT_TRUE(Logged("network", "MuxTcpConnection::Close: Connection not in OPEN state"));
    OpenSession(connection, false);
    // A second Open on a running session is refused with a log line. The session goes on unharmed,
    // which the regular close below relies on.
    connection.Open(false);
    EXPECT_TRUE(Logged("network", "MuxTcpConnection::Open: Error, connection is not closed."));
    connection.Close();
    EXPECT_EQ(connection.GetState(), MuxConnection::StateClosing);
    ByteArray frame;
    ASSERT_TRUE(server.ReadFrame(frame));
    // The close command is the single type byte 4, with no length and no payload. The client then
    // stays in the closing state until the server answers with the same kind of frame.
    EXPECT_EQ(Text(frame), std::string(1, '\4'));
    ASSERT_TRUE(server.SendSingle(MuxFrame::Close));
    ASSERT_TRUE(UpdateUntil(connection, now, [&] { return connection.GetState() == MuxConnection::StateClosed; }));
    EXPECT_EQ(listener.Count("closed"), 1);
}

TEST_F(MuxTcpTest, PayloadAboveTheLengthFieldIsRefused)
{
    MuxTcpConnection connection;
    OpenSession(connection, false);
    // The frame's length field has 16 bits and ends at 65535, so 65536 is the smallest payload
    // that doesn't fit. Written anyway, its length would wrap to 0 and the stream would lose its
    // frame boundaries.
    ByteArray big(65537, 0);
    big.SetQuantity(65536);
    EXPECT_FALSE(connection.Send(big));
    EXPECT_EQ(connection.GetQueuedCount(), 0);
    // A refused payload must not use up a packet number: a gap would put the client's count ahead
    // of the server's for each later packet.
    EXPECT_EQ(connection.GetNextPacketNumber(), 0);
    EXPECT_TRUE(Logged("network", "MuxTcpConnection::Send: Error, request of 65536 bytes does not fit a packet"));
}

TEST_F(MuxTcpTest, FailedConnectLeavesTheTransportClosed)
{
    // The port is read while the server still runs. After Stop nothing listens there, so the
    // connect is refused at once and Open itself ends in the closed state, without an update.
    const int port = server.GetPort();
    server.Stop();
    MuxTcpConnection connection;
    connection.SetListener(&listener);
    connection.SetServer("127.0.0.1", port, 199);
    connection.Open(false);
    EXPECT_EQ(connection.GetState(), MuxConnection::StateClosed);
    // A failed first open reaches the owner through the state alone; the listener, told of
    // nothing, must not be waited on.
    EXPECT_TRUE(listener.calls.empty());
    EXPECT_TRUE(Logged("network", "MuxTcpConnection::SocketOpen: Error, could not connect to socket"));
}

// The first open of a session whose address drops every connection attempt
// unanswered: neither the open nor an update holds the frame, and the
// transport closes at the connect's limit (the manager then tries HTTP).
TEST_F(MuxTcpTest, FirstOpenToASilentAddressHoldsNoFrameAndClosesAtTheConnectLimit)
{
    LoopbackHttpServer silent;
    ASSERT_TRUE(silent.StartUnreachable());
    MuxTcpConnection connection;
    connection.SetListener(&listener);
    connection.SetServer("127.0.0.1", silent.GetPort(), 199);
    // Real time is measured here, unlike the simulated time passed to Update: it shows how long a
    // single call kept its caller, whatever the simulated clock says.
    std::chrono::steady_clock::duration longest{};
    auto timed = [&](const std::function<void()>& call)
    {
        const auto start = std::chrono::steady_clock::now();
        call();
        longest = std::max(longest, std::chrono::steady_clock::now() - start);
    };
    timed([&] { connection.Open(true); });
    EXPECT_EQ(connection.GetState(), MuxConnection::StateOpening);
    const double limit = MuxTcpConnection::ConnectTimeoutMilliseconds / 1000.0;
    // Steps through the limit without waiting for it. With a limit of 5 s, for instance, the
    // updates would run at 0, 0.25 and so on up to 4.5 s, all still opening, and the one after the
    // loop at 5.25 s would close the transport.
    for (double at = 0.0; at < limit - 0.25; at += 0.25)
    {
        timed([&] { connection.Update(now + at); });
        ASSERT_EQ(connection.GetState(), MuxConnection::StateOpening) << "at " << at;
    }
    timed([&] { connection.Update(now + limit + 0.25); });
    EXPECT_EQ(connection.GetState(), MuxConnection::StateClosed);
    // A frame of a loaded machine, far below the connect's limit.
    EXPECT_LT(longest, std::chrono::milliseconds(600));
    EXPECT_TRUE(listener.calls.empty());
    EXPECT_TRUE(Logged("network", "MuxTcpConnection::SocketOpen: Error, could not connect to socket"));
    EXPECT_TRUE(Logged("network", "Connection timed out"));
    // Only a session that was open once is reconnected. A first open that fails ends in the closed
    // state, so no retry may be announced.
    EXPECT_FALSE(Logged("network", "Retrying..."));
}

// A host given by name is looked up while the frames go on; the open line
// goes out once the connection it leads to is made.
TEST_F(MuxTcpTest, HostNameIsLookedUpWhileTheFramesGoOn)
{
    MuxTcpConnection connection;
    connection.SetListener(&listener);
    connection.SetServer("localhost", server.GetPort(), 199);
    connection.Open(false);
    ASSERT_EQ(connection.GetState(), MuxConnection::StateOpening);
    bool accepted = false;
    // Updates and accepts take turns because the lookup's result is picked up and the connection
    // started from within Update. The count of 500 rounds only bounds the wait if the lookup gives
    // nothing.
    for (int i = 0; i < 500 && !accepted; ++i)
    {
        connection.Update(now);
        accepted = server.Accept(10);
    }
    ASSERT_TRUE(accepted);
    // The server may have accepted before the client noticed that its connect is complete; one
    // more update lets the client see it and write the preamble and the open line.
    connection.Update(now);
    ASSERT_TRUE(server.ReadCommand(preamble, openLine));
    EXPECT_TRUE(IsOpenLine(openLine, "direct&199&", nullptr)) << openLine;
    ASSERT_TRUE(server.SendConfirmOpen(31, 5));
    ASSERT_TRUE(UpdateUntil(connection, now, [&] { return connection.GetState() == MuxConnection::StateOpen; }));
    EXPECT_EQ(connection.GetConnectionId(), 31);
}

// A connect whose first attempt the server dropped is made by the system's
// own repeat a moment later: the open line goes out then, and the session
// opens.
TEST_F(MuxTcpTest, OpenWhoseConnectIsMadeInALaterUpdateSendsItsLineThen)
{
    // A listener whose queue one connection fills: the next one's first
    // attempt is dropped, its repeat taken once the queue has room.
    const int listening = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The address is left with port 0, so bind picks a free one. getsockname then writes the
    // chosen port back into the same structure, from where both the filler and the tested
    // connection take it.
    ASSERT_GE(listening, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), size), 0);
    ASSERT_EQ(::listen(listening, 0), 0);
    ASSERT_EQ(::getsockname(listening, reinterpret_cast<sockaddr*>(&address), &size), 0);
    const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The kernel completes this connect without an accept, and the connection then sits in the
    // queue and fills it. A backlog of 0 leaves room for one on Linux.
    ASSERT_EQ(::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    MuxTcpConnection connection;
    connection.SetListener(&listener);
    connection.SetServer("127.0.0.1", ntohs(address.sin_port), 199);
    connection.Open(false);
    ASSERT_EQ(connection.GetState(), MuxConnection::StateOpening);
    // The queue gets room: the filler is taken.
    const int first = ::accept(listening, nullptr, nullptr);
    ASSERT_GE(first, 0);
    int client = -1;
    // Linux repeats an unanswered connect after about a second, so 400 rounds of up to 10 ms leave
    // room for it. Polling first keeps accept, which would block on this socket, from stopping the
    // updates.
    for (int i = 0; i < 400 && client < 0; ++i)
    {
        connection.Update(now);
        pollfd ready{listening, POLLIN, 0};
        if (::poll(&ready, 1, 10) == 1)
            client = ::accept(listening, nullptr, nullptr);
    }
    ASSERT_GE(client, 0) << "the system repeats a dropped connect within a few seconds";
    std::string received;
    // The command may come in pieces, so bytes are gathered until the empty line that ends an open
    // command, with an update in each round to let the client write.
    for (int i = 0; i < 200 && received.find("\r\n\r\n") == std::string::npos; ++i)
    {
        connection.Update(now);
        char bytes[512];
        pollfd ready{client, POLLIN, 0};
        if (::poll(&ready, 1, 10) == 1)
        {
            const ssize_t got = ::recv(client, bytes, sizeof bytes, 0);
            if (got <= 0)
                break;
            received.append(bytes, static_cast<std::size_t>(got));
        }
    }
    // The text is searched for rather than compared from the start because the preamble precedes
    // the open line on the stream.
    EXPECT_NE(received.find("direct&199&"), std::string::npos);
    // The line has gone out but no confirmation was sent, so being connected alone doesn't make
    // the session open.
    EXPECT_EQ(connection.GetState(), MuxConnection::StateOpening);
    connection.Destroy();
    for (int end : {client, first, filler, listening})
        ::close(end);
}

// ------------------------------------------------------------ encrypted session

TEST_F(MuxTcpTest, EncryptedOpenCarriesTheKeyAndPayloadsDecryptOnBothSides)
{
    MuxTcpConnection connection;
    OpenSession(connection, true);
    std::string key;
    ASSERT_TRUE(IsOpenLine(openLine, "cryptodirect&199&", &key)) << openLine;
    EXPECT_EQ(key.size(), 171u);
    EXPECT_TRUE(Logged("network", "Sending crypted mux open command"));
    // The key text travels in the open line but must not show up in any log line, even though the
    // sending of the command is logged.
    EXPECT_EQ(log.All().find(key), std::string::npos);

    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(connection.Send(Bytes("secret request " + std::to_string(i))));
    connection.Update(now);
    for (int i = 0; i < 3; ++i)
    {
        ByteArray frame;
        ASSERT_TRUE(server.ReadFrame(frame));
        // The payload is ciphertext under the IV 0 0 0 0 and the packet number.
        ByteArray cipher(frame.GetQuantity(), 0);
        // The three header bytes, type and 16-bit length, are not encrypted; the ciphertext is
        // what follows them.
        cipher.SetQuantity(frame.GetQuantity() - 3);
        std::memcpy(cipher.GetArray(), frame.GetArray() + 3, static_cast<std::size_t>(cipher.GetQuantity()));
        // "secret request 0" has 16 characters, a multiple of the 8-byte block. The padding then
        // takes a whole further block, which gives 24 bytes and not 16.
        EXPECT_EQ(cipher.GetQuantity(), 24);
        EXPECT_EQ(Text(cipher).find("secret"), std::string::npos);
        ByteArray plain;
        // The packet number fills the last four bytes of the IV with its low byte at the end, so
        // for packets 0 to 2 only the final byte differs. The IV is built by hand and the cipher
        // called directly, so the test doesn't lean on the frame code it checks.
        const std::uint8_t iv[8] = {0, 0, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(i)};
        ASSERT_EQ(TripleDesCbcDecrypt(server.GetSessionKey(), iv, cipher, plain, true), 0);
        EXPECT_EQ(Text(plain), "secret request " + std::to_string(i));
    }

    // The server's packets have a count of their own: the first answer is packet 0 although the
    // client has already sent three. Deriving the IV from the wrong count would garble the first
    // block of the text.
    ASSERT_TRUE(server.SendData("first answer"));
    ASSERT_TRUE(server.SendData("second answer"));
    ASSERT_TRUE(UpdateUntil(connection, now, [&] { return listener.data.size() == 2; }));
    EXPECT_EQ(listener.data[0], "first answer");
    EXPECT_EQ(listener.data[1], "second answer");
}

TEST_F(MuxTcpTest, ExponentWrittenWithoutItsLeadingZeroOpensAnEncryptedSession)
{
    ASSERT_EQ(server.GetExponentHex(), "010001");
    MuxSettings settings = MuxSettings::Get();
    // Both "010001" and "10001" are hexadecimal for 65537, but the shorter form has an odd number
    // of digits and can't be split into whole bytes as it stands.
    settings.rsaExponent = "10001";
    ASSERT_TRUE(settings.IsComplete());
    MuxSettings::Install(settings);
    MuxTcpConnection connection;
    OpenSession(connection, true);
    ASSERT_TRUE(connection.Send(Bytes("keyed with 65537")));
    connection.Update(now);
    std::string payload;
    // The server can read the text only if it recovered the same session key as the client, so
    // this also proves that the key was encrypted with the intended exponent.
    ASSERT_TRUE(server.ReadData(payload));
    EXPECT_EQ(payload, "keyed with 65537");
}

TEST_F(MuxTcpTest, EmptyBatchTravelsAsThreeBytesPlainAndAsOnePaddingBlockEncrypted)
{
    for (const bool encrypted : {false, true})
    {
        MuxTcpConnection connection;
        OpenSession(connection, encrypted);
        ASSERT_TRUE(connection.Send(ByteArray()));
        connection.Update(now);
        ByteArray frame;
        ASSERT_TRUE(server.ReadFrame(frame));
        if (!encrypted)
        {
            // Type 0 for data and a 16-bit length of 0. An empty batch is still a packet with a
            // number of its own and must not be skipped.
            EXPECT_EQ(Text(frame), std::string(3, '\0'));
            continue;
        }
        // 3 header bytes and 8 of ciphertext: the padding is added to an empty payload as well, so
        // one full block of padding is sent and the length field says 8, not 0.
        ASSERT_EQ(frame.GetQuantity(), 11);
        EXPECT_EQ(MuxFrame::ReadU16(frame.GetArray() + 1), 8);
        ByteArray cipher(9, 0);
        cipher.SetQuantity(8);
        std::memcpy(cipher.GetArray(), frame.GetArray() + 3, 8);
        ByteArray plain;
        // Packet 0, because each pass of the loop opens a new connection and with it a new count.
        // Removing the padding must leave no bytes at all.
        ASSERT_EQ(MuxFrame::DecryptPayload(server.GetSessionKey(), 0, cipher, plain), 0);
        EXPECT_EQ(plain.GetQuantity(), 0);
    }
}

TEST_F(MuxTcpTest, UndecryptablePacketIsCountedButNotDelivered)
{
    MuxTcpConnection connection;
    OpenSession(connection, true);
    // Eight bytes that do not decrypt to a valid padding under packet 0.
    std::string bad;
    // Whether a block has valid padding depends on the session key, so one is searched for with
    // that key. The padding's last byte gives its length, 1 to 8, so a block whose last decrypted
    // byte is 0 or above 8 can't pass as valid.
    for (int attempt = 0; attempt < 256; ++attempt)
    {
        std::string block(8, static_cast<char>(attempt));
        ByteArray plain;
        MuxFrame::DecryptPayload(server.GetSessionKey(), 0, Bytes(block), plain);
        if (plain.GetQuantity() == 8 && (plain[7] == 0 || plain[7] > 8))
        {
            bad = block;
            break;
        }
    }
    ASSERT_FALSE(bad.empty());
    // A data header made by hand: type 0, then the length 8 as \10 in octal with its low byte
    // first. The explicit size of 3 is needed because the literal contains zero bytes.
    ASSERT_TRUE(server.SendRaw(std::string("\0\10\0", 3) + bad));
    // The frame built here is thrown away; only the step of the count matters. Without it the
    // server would encrypt "after" as packet 0 while the client decrypts it as packet 1.
    server.MakeData(""); // the server's count moves on as the client's does
    ASSERT_TRUE(server.SendData("after"));
    // The dropped packet counts as received, so the total is 2 although only one reached the
    // listener. Otherwise every later packet would be decrypted under the wrong number.
    ASSERT_TRUE(UpdateUntil(connection, now, [&] { return connection.GetReceivedCounter() == 2; }));
    ASSERT_EQ(listener.data.size(), 1u);
    EXPECT_EQ(listener.data[0], "after");
    EXPECT_EQ(connection.GetDroppedPacketCount(), 1);
    EXPECT_TRUE(Logged("network", "MuxTcpConnection::MuxReply: Error, data packet 0 could not be decrypted, dropped"));
}

// ------------------------------------------------------------ reconnect

TEST_F(MuxTcpTest, DroppedSocketIsReportedAndReconnectedTwoSecondsLater)
{
    MuxTcpConnection connection;
    OpenSession(connection, false, 31);
    ServerSends(connection, 3);
    server.Drop();
    ASSERT_TRUE(UpdateUntil(connection, now, [&] { return connection.GetState() == MuxConnection::StateBadConnection; }));
    // The block is compared as a whole, so the order of the lines and the state they name count
    // too: "open" is the state the session had when the drop was noticed, not the one it went
    // into.
    const std::vector<std::string> expected = {
        "|network|MuxTcpConnection::SocketReceive: socket closed by remote side",
        "|network|-----Network Error, details follow-----",
        "|network|Connection reset/closed by peer",
        "|network|State: open",
        "|network|Retrying...",
        "|network|" + std::string(42, '-'),
    };
    EXPECT_EQ(LinesFrom("MuxTcpConnection::SocketReceive: socket closed by remote side"), expected) << log.All();

    // 1.9 s is just short of the retry delay, and the 0.2 s added below bring it to 2.1 s, just
    // past it.
    now += 1.9;
    connection.Update(now);
    EXPECT_FALSE(server.Accept(50));
    now += 0.2;
    connection.Update(now);
    ASSERT_TRUE(server.Accept());
    ASSERT_TRUE(server.ReadCommand(preamble, openLine));
    EXPECT_EQ(preamble, server.GetPreambleHex());
    // The reconnect names the connection id, 31, and the 3 data packets received so far, from
    // which the server can tell what to send again.
    EXPECT_EQ(openLine, "reconnect&31&3 HTTP/1.1");
    EXPECT_FALSE(server.HasBytes(50)); // no CR LF after it
    EXPECT_EQ(connection.GetState(), MuxConnection::StateOpening);
    EXPECT_EQ(connection.GetRetryCount(), 1);
}

TEST_F(MuxTcpTest, ReconnectResendsTheMissedFramesByteForByteBeforeNewOnes)
{
    // The encrypted pass shows that a resent frame keeps its old packet number: a new number would
    // mean a new IV and other ciphertext, and the comparison with the first copy would fail.
    for (const bool encrypted : {false, true})
    {
        MuxTcpConnection connection;
        OpenSession(connection, encrypted, 9);
        std::vector<std::string> first;
        ClientSends(connection, 5, &first);
        ASSERT_TRUE(server.SendAck(1));
        server.Drop();
        ASSERT_TRUE(UpdateUntil(connection, now, [&] { return connection.GetState() == MuxConnection::StateBadConnection; }));
        // Queued while the session is bad: sent after the resent ones.
        ASSERT_TRUE(connection.Send(Bytes("queued since")));
        now += 2.0;
        connection.Update(now);
        ASSERT_TRUE(server.Accept());
        ASSERT_TRUE(server.ReadCommand(preamble, openLine));
        // The server got three of the five.
        ASSERT_TRUE(server.SendConfirmReconnect(3));
        ASSERT_TRUE(UpdateUntil(connection, now, [&] { return connection.GetState() == MuxConnection::StateOpen; }));
        ByteArray frame;
        ASSERT_TRUE(server.ReadFrame(frame));
        EXPECT_EQ(Text(frame), first[3]);
        ASSERT_TRUE(server.ReadFrame(frame));
        EXPECT_EQ(Text(frame), first[4]);
        // The frames before this were read raw, which leaves the server's data count behind. It is
        // set to 5, the number of the queued packet, so that ReadData decrypts under the right IV.
        server.SetDataRead(5);
        std::string payload;
        ASSERT_TRUE(server.ReadData(payload));
        EXPECT_EQ(payload, "queued since");
        EXPECT_EQ(connection.GetSentCounter(), 6);
        // Six sent less the one acknowledged before the drop leaves 5. The 3 in the reconnect's
        // confirmation only decides where resending starts; it frees no frames, which would have
        // left 3.
        EXPECT_EQ(connection.GetSentListCount(), 5);
        EXPECT_FALSE(server.HasBytes(30));
    }
}

TEST_F(MuxTcpTest, ReconnectWithEqualCountResendsNothing)
{
    MuxTcpConnection connection;
    OpenSession(connection, false, 9);
    ClientSends(connection, 2);
    server.Drop();
    ASSERT_TRUE(UpdateUntil(connection, now, [&] { return connection.GetState() == MuxConnection::StateBadConnection; }));
    now += 2.0;
    connection.Update(now);
    ASSERT_TRUE(server.Accept());
    ASSERT_TRUE(server.ReadCommand(preamble, openLine));
    // The server reports as many packets as the client sent, so there is nothing to repeat
    // although both frames are still unacknowledged and held.
    ASSERT_TRUE(server.SendConfirmReconnect(2));
    ASSERT_TRUE(UpdateUntil(connection, now, [&] { return connection.GetState() == MuxConnection::StateOpen; }));
    EXPECT_FALSE(server.HasBytes(50));
    EXPECT_EQ(connection.GetSentCounter(), 2);
}

TEST_F(MuxTcpTest, TenDropsInOneSessionAreEachHealedWithNothingLostOrDoubled)
{
    MuxTcpConnection connection;
    OpenSession(connection, false, 12);
    // Counts what the server has really read across all connections of the session. It is reported
    // at each reconnect, so a wrong value would make the client skip a packet or send one twice.
    int serverGot = 0;
    std::vector<std::string> got;
    for (int drop = 0; drop < 10; ++drop)
    {
        SCOPED_TRACE("drop " + std::to_string(drop));
        // Two packets leave; the server reads one before the line drops.
        ASSERT_TRUE(connection.Send(Bytes("packet " + std::to_string(2 * drop))));
        ASSERT_TRUE(connection.Send(Bytes("packet " + std::to_string(2 * drop + 1))));
        connection.Update(now);
        std::string payload;
        ASSERT_TRUE(server.ReadData(payload));
        got.push_back(payload);
        ++serverGot;
        ASSERT_TRUE(server.SendData("push " + std::to_string(drop)));
        ASSERT_TRUE(UpdateUntil(connection, now, [&] { return connection.GetReceivedCounter() == drop + 1; }));
        // The second packet of the round was sent but not read by the server, so it is lost with
        // this connection and has to come back after the reconnect.
        server.Drop();
        ASSERT_TRUE(UpdateUntil(connection, now, [&] {
            return connection.GetState() == MuxConnection::StateBadConnection;
        }));

        now += 2.0;
        connection.Update(now);
        ASSERT_TRUE(server.Accept());
        ASSERT_TRUE(server.ReadCommand(preamble, openLine));
        EXPECT_EQ(openLine, "reconnect&12&" + std::to_string(drop + 1) + " HTTP/1.1");
        // In the first round the server has read packet 0 and reports 1, so packet 1 is resent. In
        // the second it has read packets 0 to 2 and reports 3, so packet 3 is.
        ASSERT_TRUE(server.SendConfirmReconnect(static_cast<std::uint32_t>(serverGot)));
        ASSERT_TRUE(UpdateUntil(connection, now, [&] { return connection.GetState() == MuxConnection::StateOpen; }));
        // The packet the server missed comes again, and only it.
        ASSERT_TRUE(server.ReadData(payload, 5000, true));
        got.push_back(payload);
        ++serverGot;
        // Nothing may follow the one missed packet; a frame here would be a packet the server
        // already has.
        EXPECT_FALSE(server.HasBytes(20));
    }
    ASSERT_EQ(got.size(), 20u);
    // Two packets a round make 20. Their numbers in strict order rule out a loss, a double and a
    // swap at once, which the size alone would not.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(got[static_cast<std::size_t>(i)], "packet " + std::to_string(i));
    EXPECT_EQ(listener.data.size(), 10u);
    EXPECT_EQ(connection.GetSentCounter(), 20);
    EXPECT_EQ(connection.GetState(), MuxConnection::StateOpen);
}

TEST_F(MuxTcpTest, WithTheServerGoneTheTransportStopsAfterThreeReconnectsAndTellsItsListenerOnce)
{
    MuxTcpConnection connection;
    OpenSession(connection, false);
    server.Stop();
    ASSERT_TRUE(UpdateUntil(connection, now, [&] { return connection.GetState() == MuxConnection::StateBadConnection; }));
    // Going bad is not news yet: the tries may heal it unseen.
    EXPECT_EQ(listener.Count("bad"), 0);
    // Being in the bad state and having given up are different things: while tries remain, the
    // transport is bad but not given up.
    EXPECT_FALSE(connection.HasGivenUp());
    // Three tries 2 s apart; the last one failed 2 s later as well.
    for (int i = 0; i < 3; ++i)
    {
        now += 2.0;
        connection.Update(now);
        EXPECT_EQ(listener.Count("bad"), 0) << "try " << i + 1;
    }
    // The third try has failed, but that alone doesn't end the effort. The transport gives up when
    // a fourth would be due, one more delay later.
    now += 2.0;
    connection.Update(now);
    EXPECT_EQ(listener.Count("bad"), 1);
    EXPECT_TRUE(connection.HasGivenUp());
    EXPECT_TRUE(Logged("network", "MuxTcpConnection::Update: Error, no reconnect after 3 tries, giving up"));
    // Another 12 s pass, time for six more tries, yet neither the retry count nor the number of
    // listener calls may move.
    for (int i = 0; i < 6; ++i)
    {
        now += 2.0;
        connection.Update(now);
    }
    EXPECT_EQ(listener.Count("bad"), 1) << "told once";
    EXPECT_EQ(connection.GetRetryCount(), 3);
    EXPECT_EQ(connection.GetState(), MuxConnection::StateBadConnection);
    int reconnects = 0;
    // Compares whole lines, since the error block logs a "Retrying..." of its own that would
    // otherwise be counted as well.
    for (const std::string& line : log.lines)
        reconnects += line == "|network|MuxTcpConnection::RetryInternal: Retrying..." ? 1 : 0;
    EXPECT_EQ(reconnects, 3);

    // Retry clears the count: three more attempts.
    connection.Retry();
    // 20 s are enough for three tries and the step that gives up. The total of logged tries goes
    // from 3 to 6, while the retry count, which was cleared, ends at 3 again.
    for (int i = 0; i < 10; ++i)
    {
        now += 2.0;
        connection.Update(now);
    }
    EXPECT_EQ(connection.GetRetryCount(), 3);
    reconnects = 0;
    for (const std::string& line : log.lines)
        reconnects += line == "|network|MuxTcpConnection::RetryInternal: Retrying..." ? 1 : 0;
    EXPECT_EQ(reconnects, 6);
    // ... and gives up again, told once more.
    EXPECT_EQ(listener.Count("bad"), 2);
}

TEST_F(MuxTcpTest, ReconnectThatGetsNoAnswerCountsAsAFailedTry)
{
    MuxTcpConnection connection;
    OpenSession(connection, false, 8);
    server.Drop();
    ASSERT_TRUE(UpdateUntil(connection, now, [&] { return connection.GetState() == MuxConnection::StateBadConnection; }));
    now += 2.0;
    connection.Update(now);
    ASSERT_TRUE(server.Accept());
    ASSERT_TRUE(server.ReadCommand(preamble, openLine));
    ASSERT_EQ(connection.GetState(), MuxConnection::StateOpening);
    // The connection itself was made; only the answer to the command is missing. At exactly 40 s
    // the transport still waits, and the update half a second beyond it fails the try.
    connection.Update(now + 40.0);
    EXPECT_EQ(connection.GetState(), MuxConnection::StateOpening);
    now += 40.5;
    connection.Update(now);
    EXPECT_EQ(connection.GetState(), MuxConnection::StateBadConnection);
    EXPECT_TRUE(Logged("network", "MuxTcpConnection::Update: Error, no answer to the reconnect command within 40 s"));
    EXPECT_TRUE(Logged("network", "Connection timed out"));
    // The next try follows two seconds later.
    now += 2.0;
    connection.Update(now);
    ASSERT_TRUE(server.Accept());
    ASSERT_TRUE(server.ReadCommand(preamble, openLine));
    // The received count is 0 because this session got no data, and the id is still the one given
    // when it was opened: a failed try doesn't change either.
    EXPECT_EQ(openLine, "reconnect&8&0 HTTP/1.1");
    EXPECT_EQ(connection.GetRetryCount(), 2);
}

TEST_F(MuxTcpTest, ReconnectsThatGetNoAnswerHoldNoFrameAndFailAtTheConnectLimitUntilTheTransportGivesUp)
{
    // The session's server falls silent: its address now drops every
    // connection attempt unanswered.
    MuxTcpConnection connection;
    OpenSession(connection, false, 12);
    LoopbackHttpServer silent;
    ASSERT_TRUE(silent.StartUnreachable());
    // Changing the server leaves the running connection alone and takes effect at the next
    // connect, so the reconnects go to the silent address after the drop below.
    connection.SetServer("127.0.0.1", silent.GetPort(), 199);
    server.Drop();
    ASSERT_TRUE(UpdateUntil(connection, now, [&] { return connection.GetState() == MuxConnection::StateBadConnection; }));

    // Every update returns at once while a try's connection is under way;
    // the try fails when the limit has passed, and the next one follows the
    // delay later. The listener learns after the third.
    const double limit = MuxTcpConnection::ConnectTimeoutMilliseconds / 1000.0;
    EXPECT_LE(limit, 5.0);
    auto update = [&](double step)
    {
        now += step;
        // The step is simulated time, while the limit of 600 ms is real time: an update that
        // waited for the connect itself would be caught here.
        const auto start = std::chrono::steady_clock::now();
        connection.Update(now);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(600)) << "at " << now;
    };
    for (int attempt = 1; attempt <= 3; ++attempt)
    {
        SCOPED_TRACE(attempt);
        update(MuxTcpConnection::RetryDelay);
        EXPECT_EQ(connection.GetState(), MuxConnection::StateOpening);
        EXPECT_EQ(connection.GetRetryCount(), attempt);
        // Counted from the start of the try: 0.5 s before the limit it is still under way, and the
        // next step of 1 s takes it 0.5 s beyond, where it has failed.
        update(limit - 0.5);
        EXPECT_EQ(connection.GetState(), MuxConnection::StateOpening) << "within the limit";
        update(1.0);
        EXPECT_EQ(connection.GetState(), MuxConnection::StateBadConnection);
        EXPECT_EQ(listener.Count("bad"), 0);
    }
    // All three tries are used up, so this further delay brings the end of the effort instead of a
    // fourth try, and the listener's one call.
    update(MuxTcpConnection::RetryDelay);
    EXPECT_TRUE(connection.HasGivenUp());
    EXPECT_EQ(listener.Count("bad"), 1);
    EXPECT_TRUE(Logged("network", "MuxTcpConnection::SocketOpen: Error, could not connect to socket"));
    EXPECT_TRUE(Logged("network", "Connection timed out"));

    // The server answers again: the next reconnect is made within the
    // update that starts it and resends the session's line.
    connection.SetServer("127.0.0.1", server.GetPort(), 199);
    // Retry revives a transport that has given up, and the session survives with it: the line
    // below still names id 12, so the server can carry on where it was.
    connection.Retry();
    update(MuxTcpConnection::RetryAfterCall);
    ASSERT_TRUE(server.Accept());
    ASSERT_TRUE(server.ReadCommand(preamble, openLine));
    EXPECT_EQ(openLine, "reconnect&12&0 HTTP/1.1");
}

// An open session whose way to the server silently drops everything: a
// packet waits for its acknowledgement while nothing comes. The session
// counts as broken once the server has been silent that long, reconnects
// (to an address that drops the connects too) and, its tries used up,
// tells its listener, within a minute of the packet.
TEST_F(MuxTcpTest, PacketsUnansweredByASilentServerBreakTheSessionAndTheTransportGivesUp)
{
    struct Case
    {
        const char* what;
        bool packet;      // a packet waits for its acknowledgement
        bool heardAt30;   // the server sends a packet 30 s after it
        bool broken;      // bad 40.5 s after the packet
    } cases[] = {
        {"a packet and silence", true, false, true},
        {"a packet and a push 30 s later", true, true, false},
        {"no packet, only silence", false, false, false},
    };
    // Silence alone breaks nothing; it takes a packet that waits for its acknowledgement. The
    // period is counted from the last sign of life, so a push 30 s after the packet moves the end
    // from 40 s to 70 s.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The listener is shared by all the cases, and the counts below are meant for one session
        // only.
        listener.calls.clear();
        MuxTcpConnection connection;
        OpenSession(connection, false, 21);
        const double sent = now;
        if (c.packet)
        {
            ClientSends(connection, 1);
        }
        if (c.heardAt30)
        {
            ASSERT_TRUE(server.SendData("push"));
            ASSERT_TRUE(UpdateUntil(connection, sent + 30.0, [&] { return listener.Count("data") == 1; }));
        }
        connection.Update(sent + 40.0);
        EXPECT_EQ(connection.GetState(), MuxConnection::StateOpen);
        connection.Update(sent + 40.5);
        EXPECT_EQ(connection.GetState(), c.broken ? MuxConnection::StateBadConnection : MuxConnection::StateOpen);
        if (!c.broken)
        {
            // At 100 s the case with a push has been silent for 70 s with its packet still
            // unacknowledged and is broken by now. The case without a packet stays open, however
            // long the silence.
            connection.Update(sent + 100.0);
            EXPECT_EQ(connection.GetState(), c.heardAt30 ? MuxConnection::StateBadConnection
                                                         : MuxConnection::StateOpen);
            connection.Destroy();
            continue;
        }
        EXPECT_TRUE(Logged("network",
                           "MuxTcpConnection::Update: Error, no answer from the server within 40 s to 1 packets"));

        // The reconnects meet a silent address: each fails at the connect's
        // limit, and the listener learns once the last has.
        LoopbackHttpServer silent;
        ASSERT_TRUE(silent.StartUnreachable());
        connection.SetServer("127.0.0.1", silent.GetPort(), 199);
        double at = sent + 40.5;
        // Steps the simulated clock by half a second. The bound of 120 s only ends the loop if the
        // listener is not told at all; the real demand, less than 60 s after the packet, is
        // checked below.
        while (listener.Count("bad") == 0 && at < sent + 120.0)
        {
            at += 0.5;
            connection.Update(at);
        }
        EXPECT_EQ(listener.Count("bad"), 1);
        EXPECT_TRUE(connection.HasGivenUp());
        EXPECT_LT(at - sent, 60.0);
        connection.Destroy();
        server.Drop();
    }
}

// ------------------------------------------------------------ bursts, backlogs

TEST_F(MuxTcpTest, BurstBeyondTheSocketBufferArrivesWholeInOrderWithoutAReconnect)
{
    // 400 payloads of 65000 bytes are 26 million bytes, so the client meets a full socket again
    // and again. It has to keep the unsent rest of a frame and go on with it in a later update.
    constexpr int Count = 400;
    constexpr int Size = 65000;
    auto payloadOf = [](int i) {
        // Filled with one letter and headed by its number: payload 27 is "27:" followed by b's.
        // The letters repeat every 26 payloads, so the number is what tells 1 from 27.
        std::string payload(Size, static_cast<char>('a' + i % 26));
        const std::string number = std::to_string(i) + ":";
        payload.replace(0, number.size(), number);
        return payload;
    };
    MuxTcpConnection connection;
    OpenSession(connection, false);
    Fm3::NetworkLogCategory.SetLevel(1);
    for (int i = 0; i < Count; ++i)
        ASSERT_TRUE(connection.Send(Bytes(payloadOf(i))));

    std::atomic<int> read{0};
    std::atomic<bool> wrong{false};
    // The server reads in a thread of its own because the two ends depend on each other: the
    // client can go on writing only while the server empties the socket. The thread reports
    // through the atomics and leaves the expectations to the test's own thread.
    std::thread reader([&] {
        for (int i = 0; i < Count; ++i)
        {
            std::string payload;
            if (!server.ReadData(payload, 20000, true) || payload != payloadOf(i))
            {
                wrong = true;
                return;
            }
            ++read;
        }
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Ends on success, on a wrong payload, on a lost session, or after 60 s of real time, so a
    // stalled transfer fails the test instead of hanging it.
    while (read < Count && !wrong && connection.GetState() == MuxConnection::StateOpen &&
           std::chrono::steady_clock::now() < end)
    {
        connection.Update(now);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const int state = connection.GetState();
    if (state != MuxConnection::StateOpen)
        server.Drop(); // the reader gives up at once
    // The thread refers to local variables and to the server, so it must have ended before the
    // results are judged and the test returns.
    reader.join();
    EXPECT_EQ(state, MuxConnection::StateOpen);
    EXPECT_FALSE(wrong);
    EXPECT_EQ(read, Count);
    EXPECT_EQ(connection.GetSentCounter(), Count);
    EXPECT_EQ(connection.GetQueuedCount(), 0);
    // Without this a full socket could be mistaken for an error and healed by a reconnect, and the
    // payloads would still arrive whole.
    EXPECT_EQ(connection.GetRetryCount(), 0);
    EXPECT_FALSE(Logged("network", "MuxTcpConnection::SocketSend: Error, send failed"));
}

TEST_F(MuxTcpTest, BacklogIsDrainedInOrderWithBoundedWorkPerUpdate)
{
    constexpr int Count = 10000;
    MuxTcpConnection connection;
    OpenSession(connection, false);
    Fm3::NetworkLogCategory.SetLevel(1);
    // Small frames, all in the client's socket before its next update.
    std::string backlog;
    // Each payload is the frame's number in two bytes, low byte first: 300 becomes 0x2c 0x01. With
    // the three header bytes a frame has 5 bytes, 50000 in all.
    for (int i = 0; i < Count; ++i)
        backlog += server.MakeData(std::string{static_cast<char>(i & 0xff), static_cast<char>(i >> 8)});
    ASSERT_TRUE(server.SendRaw(backlog));
    std::size_t most = 0;
    std::size_t before = 0;
    ASSERT_TRUE(UpdateUntil(connection, now, [&] {
        // Keeps the largest number of packets delivered between two calls of this condition. It is
        // compared with FramesPerUpdate below, the limit that stops a backlog from taking up one
        // long update.
        most = std::max(most, listener.data.size() - before);
        before = listener.data.size();
        return listener.data.size() == static_cast<std::size_t>(Count);
    }));
    EXPECT_LE(most, static_cast<std::size_t>(MuxTcpConnection::FramesPerUpdate));
    // Guards the check above it, which would also hold if no delivery had been measured.
    EXPECT_GT(most, 0u);
    for (int i = 0; i < Count; ++i)
    {
        const std::string& payload = listener.data[static_cast<std::size_t>(i)];
        ASSERT_EQ(payload, (std::string{static_cast<char>(i & 0xff), static_cast<char>(i >> 8)})) << i;
    }
    EXPECT_EQ(connection.GetReceivedCounter(), Count);
    EXPECT_EQ(connection.GetState(), MuxConnection::StateOpen);
}

// ------------------------------------------------------------ hostile frames

struct HostileCase
{
    const char* name;
    // A std::string built with an explicit size, because most of these frames contain zero bytes
    // that would end a plain C string early.
    std::string bytes;
};

TEST_F(MuxTcpTest, HostileFramesEndInBadConnectionWithoutACrash)
{
    // The counts are low byte first: fb ff ff ff is -5 as a signed number, and 9 and 7 both exceed
    // the two packets that each session sends before. For an unknown type the length can't be
    // known, so there is no way to find the next frame and the connection has to end.
    const HostileCase cases[] = {
        {"acknowledgement of -5", std::string("\1\xfb\xff\xff\xff", 5)},
        {"acknowledgement beyond the sent list", std::string("\1\x09\0\0\0", 5)},
        {"reconnect count above the sent counter", std::string("\3\x07\0\0\0", 5)},
        {"frame of type 7", std::string("\7\0\0\0\0\0", 6)},
        {"frame of type 255", std::string("\xff", 1)},
    };
    for (const HostileCase& c : cases)
    {
        MuxTcpConnection connection;
        OpenSession(connection, false);
        ClientSends(connection, 2);
        ASSERT_TRUE(server.SendRaw(c.bytes));
        ASSERT_TRUE(UpdateUntil(connection, now, [&] {
            return connection.GetState() == MuxConnection::StateBadConnection;
        })) << c.name;
        // A refused count must leave the books as they were. Frames freed or counters moved by it
        // would make the resend after a reconnect start at the wrong packet.
        EXPECT_EQ(connection.GetSentListCount(), 2) << c.name;
        EXPECT_EQ(connection.GetSentCounter(), 2) << c.name;
        connection.Destroy();
    }
    EXPECT_TRUE(Logged("network", "MuxTcpConnection::MuxReply: unknown reply from mux (7)"));
}

// ------------------------------------------------------------ socket layer

TEST(MuxConnectBoundTest, ConnectToAHostThatNeverAnswersGivesUpAtTheBound)
{
    LoopbackHttpServer unreachable;
    ASSERT_TRUE(unreachable.StartUnreachable());
    // Works on the socket functions directly and without the fixture, so it starts the socket
    // layer itself and pairs that with the cleanup at the end.
    ASSERT_EQ(StartSockets(1), 0);
    std::uint32_t address = 0;
    ASSERT_TRUE(ResolveHostAddress("127.0.0.1", address));
    const auto start = std::chrono::steady_clock::now();
    const SocketHandle socket = OpenStreamSocket();
    ASSERT_NE(socket, InvalidSocket);
    // The last argument is the bound in milliseconds. The call has to return within it on its own,
    // as the system's own connect timeout is far longer.
    EXPECT_EQ(ConnectSocket(socket, address, unreachable.GetPort(), nullptr, 300), -1);
    // The error is read before any other socket call, which could replace it.
    EXPECT_EQ(GetSocketError(), SocketError::TimedOut);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_LT(waited, std::chrono::seconds(5));
    // A little less than the 300 ms asked for, to allow for the coarseness of timers. The lower
    // bound shows that the call really waited and was not refused at once.
    EXPECT_GE(waited, std::chrono::milliseconds(250));
    CloseSocket(socket);
    CleanupSockets();
}

} // namespace
