/*
 * Drives single connections against scripted loopback servers and checks their states, their
 * numbered errors and the lines they leave in the trace file. A connection only takes requests to
 * connect, send or disconnect; its worker thread carries them out later, so the tests poll with
 * WaitUntil for the state, error text or trace line that shows a step is over. In the checks,
 * state 1 is idle, 3 connected, 5 waiting for an answer, 6 answer ready and 7 what follows a
 * failed receive. The library is shared by the whole process, so a test that shuts it down has to
 * mind what the fixture does after it.
 */
#include "HttpTestSupport.h"

#include "compat/os/StartupFaults.h"
#include "compat/os/net/ConnectedState.h"
#include "engine/runtime/services/NetworkClientInterface.h"

#include <arpa/inet.h>
#include <cinttypes>
#include <netinet/in.h>
#include <sys/socket.h>

using namespace Fm3;
using namespace HttpTest;

namespace
{

using Server = LoopbackHttpServer;
using Step = LoopbackHttpServer::Step;

// The caller ends a connection from Connect with destroyConnection, unless the library's shutdown
// has already deleted it.
class HTTPConnectionTest : public HttpFixture
{
protected:
    // A connection to the server that has reached the connected state.
    HTTPConnection* Connect(int port)
    {
        // An empty proxy name with port 0 selects the direct road to the server.
        HTTPConnection* connection = HTTPConnection::createConnection("127.0.0.1", port, "", 0);
        if (!connection)
            return nullptr;
        // This only hands the request to the worker; the socket is connected later, hence the wait
        // that follows.
        connection->connect();
        // ADD_FAILURE marks the test as failed without leaving the function, because the fatal
        // ASSERT macros cannot be used where a value is returned. The caller still gets the
        // connection and can destroy it.
        if (!WaitUntil([&] { return connection->getState() == 3; }))
            ADD_FAILURE() << "not connected, state " << connection->getState();
        return connection;
    }

    // The text of the connected-state flags in the status texts.
    static std::string ConnectedFlags()
    {
        // The call below fills the flags, so it has to be a statement of its own before they are
        // turned into text.
        std::uint32_t flags = 0;
        const bool connected = GetInternetConnectedState(flags);
        // The connected answer is folded into the number as 1000: flags of 18 give "1018" when
        // connected and "18" when not.
        return std::to_string(flags + (connected ? 1000 : 0));
    }
};

// A port on the loopback where nobody listens.
int ClosedPort()
{
    // The socket is bound but never listens, and it is closed before the number is returned, so a
    // connect to that port is refused.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero from the initialisation, which lets bind pick a free one; getsockname
    // then writes the chosen number back into this structure.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    // The port is stored in network byte order and createConnection is given a plain host number.
    return ntohs(address.sin_port);
}

// "(<hex identity>) <text> (clock:<decimal>)"
struct TraceLine
{
    // Lower-case hexadecimal without a prefix; "0" on lines that belong to no connection.
    std::string identity;
    std::string text;
    // Kept as text, so that a test can compare it without converting it.
    std::string clock;
};

// Splits a line at its first ") " and its last " (clock:". In "(1f) hello (clock:42)" these are at
// 3 and 10, which gives identity "1f" (2 characters from 1), text "hello" (5 characters from 5)
// and clock "42" (2 characters from 18). The parts are already filled when the last check fails,
// so they count only if true is returned.
bool ParseTraceLine(const std::string& line, TraceLine& parts)
{
    // The first closing mark and the last clock mark are taken, so the text between them may
    // contain either of them itself.
    const std::size_t close = line.find(") ");
    const std::size_t clock = line.rfind(" (clock:");
    // The test for an empty line comes first because line[0] and back() need at least one
    // character.
    if (line.empty() || line[0] != '(' || close == std::string::npos || clock == std::string::npos ||
        clock < close || line.back() != ')')
        return false;
    parts.identity = line.substr(1, close - 1);
    parts.text = line.substr(close + 2, clock - close - 2);
    // The mark " (clock:" is 8 characters long; the 9 leaves out the closing parenthesis as well.
    parts.clock = line.substr(clock + 8, line.size() - clock - 9);
    // Emptiness is checked apart, since find_first_not_of also returns npos for an empty text and
    // would let it pass.
    const auto all = [](const std::string& text, const char* allowed) {
        return !text.empty() && text.find_first_not_of(allowed) == std::string::npos;
    };
    // The clock may carry a minus sign; the identity may not contain upper-case digits.
    return all(parts.identity, "0123456789abcdef") && all(parts.clock, "-0123456789");
}

// Calls receive, connect, disconnect and send where the state does not allow them. Each has to
// return false and leave its own numbered text, without disturbing the state the connection is in.
TEST_F(HTTPConnectionTest, CallsInTheWrongStateAreRefusedWithNumberedErrors)
{
    Server server;
    server.AddScript(Server::Answer(Server::MakeAnswer("late")));
    ASSERT_TRUE(server.Start());
    HTTPConnection* connection = Connect(server.GetPort());
    ASSERT_NE(connection, nullptr);

    // Connected, but no answer yet.
    char* buffer = reinterpret_cast<char*>(1);
    // Buffer and length start with values that are wrong on purpose, so the null and the 0 below
    // prove that a refused receive resets both.
    int length = 7;
    EXPECT_FALSE(connection->receive(buffer, length));
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(length, 0);
    const char* error = connection->getError();
    ASSERT_NE(error, nullptr);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // What follows the first status text is left open.
    EXPECT_EQ(std::string(error).rfind("E104: cannot receive in this state (function call) (State:3, "
                                       "IntSt.(+LastAIntSt.):6(5), ConnSt.:" +
                                           ConnectedFlags() + " / ESock.:0)",
                                       0),
              0u)
        << error;
    EXPECT_EQ(connection->getError(), nullptr); // handed out once

    // The refused connect leaves the connection as it was: the disconnect below still succeeds.
    EXPECT_FALSE(connection->connect());
    error = connection->getError();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(std::string(error).rfind("E101: cannot connect in this state (function call) (State:3, ", 0), 0u)
        << error;

    // Closed without an exchange: idle again, where disconnecting waits one
    // step before it gives up.
    EXPECT_TRUE(connection->disconnect());
    // Disconnecting is done by the worker too; the next call has to find the idle state, or it
    // would not be refused.
    ASSERT_TRUE(WaitUntil([&] { return connection->getState() == 1; }));
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(connection->disconnect());
    const auto waited = std::chrono::steady_clock::now() - before;
    // Only the lower bound is checked, since a busy machine may take longer than one step.
    EXPECT_GE(waited, std::chrono::milliseconds(200));
    error = connection->getError();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(std::string(error).rfind("E102: cannot disconnect in this state (function call) (State:1, ", 0), 0u)
        << error;

    // Refused in the idle state, where there is no socket to write to.
    EXPECT_FALSE(connection->send("x", 1));
    error = connection->getError();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(std::string(error).rfind("E103: cannot send in this state (function call)", 0), 0u) << error;
    HTTPConnection::destroyConnection(connection);
}

// A failure met by the worker is reported later through getError, with the status before and after
// the change of state joined by " => ".
TEST_F(HTTPConnectionTest, FailedConnectJoinsTheStatusTextsOfBothStatesAndStaysUsable)
{
    const int port = ClosedPort();
    HTTPConnection* connection = HTTPConnection::createConnection("127.0.0.1", port, "", 0);
    ASSERT_NE(connection, nullptr);
    // True means that the request was accepted; that nobody listens is found out only by the
    // worker.
    EXPECT_TRUE(connection->connect());
    const char* error = nullptr;
    // The pointer is kept inside the condition because getError hands each text out once; a second
    // call after the wait would return null.
    ASSERT_TRUE(WaitUntil([&] { return (error = connection->getError()) != nullptr; }));
    const std::string flags = ConnectedFlags();
    // The whole text is compared here: the first half shows state 2, in which the connect failed,
    // the second state 1, to which the connection returned. 10061 is the Winsock code for a
    // refused connection.
    EXPECT_EQ(std::string(error), "E401: connection failed (socket connect) (State:2, IntSt.(+LastAIntSt.):5(5), "
                                  "ConnSt.:" +
                                      flags + " / ESock.:10061) => (State:1, IntSt.(+LastAIntSt.):4(5), ConnSt.:" +
                                      flags + " / ESock.:10061)");
    EXPECT_EQ(connection->getState(), 1);
    EXPECT_EQ(CountTrace("::closesocket"), 1); // the failed socket is not left open

    // The same object may try again.
    EXPECT_TRUE(connection->connect());
    ASSERT_TRUE(WaitUntil([&] { return connection->getError() != nullptr; }));
    HTTPConnection::destroyConnection(connection);
}

// A server that closes without sending anything still completes the exchange: it counts as an
// answer of length 0, not as an error.
TEST_F(HTTPConnectionTest, AnswerOfZeroBytesIsAnEmptyBuffer)
{
    Server server;
    server.AddScript({Step::ReadRequest(), Step::Close()});
    ASSERT_TRUE(server.Start());
    HTTPConnection* connection = Connect(server.GetPort());
    ASSERT_NE(connection, nullptr);
    const char* request = connection->buildGetHeader("/");
    ASSERT_TRUE(connection->send(request, static_cast<int>(std::strlen(request))));
    // The server's close ends the answer, and state 6 is where receive is allowed.
    ASSERT_TRUE(WaitUntil([&] { return connection->getState() == 6; }));
    EXPECT_EQ(connection->getReceivedSize(), 0);

    // The start values differ from the expected ones, so the checks show that receive has written
    // both.
    char* buffer = nullptr;
    int length = -1;
    ASSERT_TRUE(connection->receive(buffer, length));
    // Even an empty answer comes as an allocated buffer holding the terminating NUL. It belongs to
    // the caller, who frees it with delete[].
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(buffer[0], '\0');
    delete[] buffer;
    // Taking the answer brings the connection back to idle, ready for another exchange.
    EXPECT_EQ(connection->getState(), 1);
    EXPECT_EQ(connection->getError(), nullptr);
    HTTPConnection::destroyConnection(connection);
}

// The silent server: every step until the limit is the receive state's and
// is done; the wall clock decides.
TEST_F(HTTPConnectionTest, ServerThatStaysSilentEndsInE406AfterSixtySeconds)
{
    // The fake clock has to be in place before the request is sent, so that the start of the
    // waiting is measured with it.
    UseFakeWallClock();
    Server server;
    server.AddScript({Step::ReadRequest(), Step::StaySilent()});
    ASSERT_TRUE(server.Start());
    HTTPConnection* connection = Connect(server.GetPort());
    ASSERT_NE(connection, nullptr);
    const char* request = connection->buildGetHeader("/silent");
    ASSERT_TRUE(connection->send(request, static_cast<int>(std::strlen(request))));
    ASSERT_TRUE(server.WaitForRequests(1, 5000));
    // Three receive steps show that the worker is waiting for the answer before the clock is
    // moved.
    ASSERT_TRUE(WaitUntil([&] { return CountTrace("+++++ INTERNALSTATE_ONLINE_TORECEIVE +++++") >= 3; }));

    // One second below the limit of 60: nothing may happen yet.
    fakeWallSeconds += 59;
    // Counted after the clock was moved. When the second further step begins, the one before it
    // has run wholly under the new time and has not given up.
    const int before = CountTrace("+++++ INTERNALSTATE_ONLINE_TORECEIVE +++++");
    ASSERT_TRUE(WaitUntil([&] { return CountTrace("+++++ INTERNALSTATE_ONLINE_TORECEIVE +++++") >= before + 2; }));
    EXPECT_EQ(connection->getState(), 5);
    EXPECT_EQ(connection->getError(), nullptr);

    // 59 + 1 reaches the limit, and the next step has to fail.
    fakeWallSeconds += 1;
    const char* error = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (error = connection->getError()) != nullptr; }));
    EXPECT_EQ(std::string(error).rfind("E406: receiving failed (timeout) (State:5, IntSt.(+LastAIntSt.):8(8), "
                                       "ConnSt.:" +
                                           ConnectedFlags() + " / ESock.:-5) => (State:7",
                                       0),
              0u)
        << error;
    // The connection finds its way from the failure back to idle without a call from the test.
    ASSERT_TRUE(WaitUntil([&] { return connection->getState() == 1; }));

    // Each receive step, waiting or failing, ends with the done line.
    const std::vector<std::string> texts = TraceTexts();
    // Counted so that a failing check can name its step and the loop cannot pass by finding none.
    int receiveSteps = 0;
    for (std::size_t i = 0; i < texts.size(); ++i)
    {
        if (texts[i] != "+++++ INTERNALSTATE_ONLINE_TORECEIVE +++++")
            continue;
        ++receiveSteps;
        std::size_t j = i + 1;
        // Error lines may stand between the heading of a step and its done line; anything else
        // there fails the check.
        while (j < texts.size() && texts[j].rfind("[E]", 0) == 0)
            ++j;
        ASSERT_LT(j, texts.size());
        EXPECT_EQ(texts[j], "----- DONE -----") << "after receive step " << receiveSteps;
    }
    // At least three steps before the clock moved, two after the first move and the one that timed
    // out: 3 + 2 + 1.
    EXPECT_GE(receiveSteps, 6);
    HTTPConnection::destroyConnection(connection);
}

// Each trace line has to parse as identity, text and clock; those of the library carry identity 0,
// those of a connection its address.
TEST_F(HTTPConnectionTest, TraceLinesCarryIdentityTextAndMonotonicClock)
{
    // The clock is fixed before the second start-up, so the lines from here on are stamped 4242.
    UseFakeTicks();
    fakeMilliseconds = 4242;
    // The fixture has started the library already, so this call gets E901.
    HTTPConnection::startup(true);
    Server server;
    server.AddScript(Server::Answer(Server::MakeAnswer("x")));
    ASSERT_TRUE(server.Start());
    HTTPConnection* connection = Connect(server.GetPort());
    ASSERT_NE(connection, nullptr);

    const std::vector<std::string> lines = TraceLines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0].rfind("(0) ============================== LOGFILE OPENED ============================== "
                             "(clock:",
                             0),
              0u)
        << lines[0];
    char identity[32];
    // The identity in the trace is the object's address in the same hexadecimal form.
    std::snprintf(identity, sizeof identity, "%" PRIxPTR, reinterpret_cast<std::uintptr_t>(connection));
    // The two flags make the test fail when a wanted line is missing; the loop alone would pass
    // over its absence.
    bool sawStartupAgain = false;
    bool sawConnectionLine = false;
    for (const std::string& line : lines)
    {
        TraceLine parts;
        ASSERT_TRUE(ParseTraceLine(line, parts)) << line;
        if (parts.text == "E901: already started up")
        {
            EXPECT_EQ(parts.identity, "0");
            EXPECT_EQ(parts.clock, "4242");
            sawStartupAgain = true;
        }
        if (parts.text == "########## CONNECTION CREATED ##########")
        {
            EXPECT_EQ(parts.identity, identity);
            EXPECT_EQ(parts.clock, "4242");
            sawConnectionLine = true;
        }
    }
    EXPECT_TRUE(sawStartupAgain);
    EXPECT_TRUE(sawConnectionLine);
    EXPECT_EQ(CountTrace(">HTTPConnection::startup"), 2);
    EXPECT_EQ(CountTrace("::WSAStartup"), 1); // the second start-up changed nothing
    HTTPConnection::destroyConnection(connection);
}

// Checks both sides of the length limit, 1023 and 1024 characters, for the name of the server and
// for that of the proxy.
TEST_F(HTTPConnectionTest, HostNamesOfOneThousandTwentyFourCharactersAreRefused)
{
    const std::string longest(1023, 'h');
    const std::string tooLong(1024, 'h');
    HTTPConnection* fits = HTTPConnection::createConnection(longest.c_str(), 80, "", 0);
    ASSERT_NE(fits, nullptr);
    EXPECT_EQ(std::string(fits->getServerHost()), longest);
    HTTPConnection::destroyConnection(fits);
    EXPECT_EQ(HTTPConnection::createConnection(tooLong.c_str(), 80, "", 0), nullptr);
    EXPECT_EQ(HTTPConnection::createConnection("127.0.0.1", 80, tooLong.c_str(), 3128), nullptr);
    // One refusal for the server name and one for the proxy name, counted before the transfer
    // below is built with a name that is too long as well.
    EXPECT_EQ(CountTrace("E903: host name too long (function call)"), 2);

    // A transfer left without a connection is over at once, offline.
    HTTPTransfer transfer(tooLong.c_str(), 80, "/", "", "", 0);
    EXPECT_TRUE(transfer.Update());
    EXPECT_TRUE(transfer.IsOffline());
    EXPECT_EQ(transfer.GetData(), nullptr);
    EXPECT_STREQ(transfer.GetErrorText(), "an unspecified error occured.");
}

// A connection whose worker thread cannot start is refused, its object
// freed once; the next one starts, and a transfer without one is offline.
TEST_F(HTTPConnectionTest, AConnectionWithoutAThreadIsRefusedAndTheNextStarts)
{
    // Armed for one creation and disarmed before the next, which has to succeed.
    StartupFaults::Arm("network", StartupFaults::ThreadStart);
    EXPECT_EQ(HTTPConnection::createConnection("127.0.0.1", 80, "", 0), nullptr);
    StartupFaults::Disarm();
    // Cause 11 is EAGAIN on Linux, the error of a thread creation that lacks resources.
    EXPECT_EQ(CountTrace("E001: failed to create thread (cause 11)"), 1);
    HTTPConnection* next = HTTPConnection::createConnection("127.0.0.1", 80, "", 0);
    EXPECT_NE(next, nullptr);
    HTTPConnection::destroyConnection(next);

    // Stays armed until the transfer has been updated, so it cannot get a connection in between.
    StartupFaults::Arm("network", StartupFaults::ThreadStart);
    HTTPTransfer transfer("127.0.0.1", 80, "/", "", "", 0);
    EXPECT_TRUE(transfer.Update());
    StartupFaults::Disarm();
    EXPECT_TRUE(transfer.IsOffline());
    EXPECT_EQ(transfer.GetData(), nullptr);
}

// One worker waits for an answer and one inside connect; shutdown has to end both quickly instead
// of sitting out their time limits.
TEST_F(HTTPConnectionTest, ShutdownStopsWorkersWaitingInConnectOrForAnAnswer)
{
    Server unreachable;
    ASSERT_TRUE(unreachable.StartUnreachable());
    Server silent;
    silent.AddScript({Step::ReadRequest(), Step::StaySilent()});
    ASSERT_TRUE(silent.Start());

    // This connection has to be set up and its request sent first, because the stuck connect below
    // blocks its steps.
    HTTPConnection* waiting = Connect(silent.GetPort());
    ASSERT_NE(waiting, nullptr);
    const char* request = waiting->buildGetHeader("/");
    waiting->send(request, static_cast<int>(std::strlen(request)));
    ASSERT_TRUE(silent.WaitForRequests(1, 5000));
    // The waiting connect holds the socket lock: the other connection's
    // steps wait for it too.
    HTTPConnection* stuck = HTTPConnection::createConnection("127.0.0.1", unreachable.GetPort(), "", 0);
    ASSERT_NE(stuck, nullptr);
    stuck->connect();
    // The first ::connect was made for the silent server; the second shows that the other worker
    // has entered its own.
    ASSERT_TRUE(WaitUntil([&] { return CountTrace("::connect") == 2; }));

    const auto before = std::chrono::steady_clock::now();
    // Both pointers are dead after this call, so neither connection is destroyed by hand.
    HTTPConnection::shutdown();
    // Far below the 60 seconds after which a silent server is given up.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(1500));

    // Both workers deleted their connections; the library is down.
    EXPECT_EQ(CountTrace("########## CONNECTION DESTROYED ##########"), 2);
    EXPECT_EQ(CountTrace("============================== LOGFILE CLOSED =============================="), 1);
    EXPECT_EQ(HTTPConnection::createConnection("127.0.0.1", 80, "", 0), nullptr);
}

// The library functions on a state of the test's own.
class LibraryProbe : public HTTPConnection
{
public:
    using HTTPConnection::shutdownLibrary;
    using HTTPConnection::startupLibrary;
};

// Compares the exact lines written by start-up queries and shutdowns, in a working library, one
// already down, one whose socket cleanup fails and one never started.
TEST_F(HTTPConnectionTest, StartedUpFlagAndTheLinesOfShutdown)
{
    // Returns the lines added after the given count, so each call is checked apart from what was
    // written before it.
    const auto since = [&](std::size_t first)
    {
        const std::vector<std::string> texts = TraceTexts();
        return std::vector<std::string>(texts.begin() + static_cast<std::ptrdiff_t>(first), texts.end());
    };
    const std::string closed = "============================== LOGFILE CLOSED ==============================";

    std::size_t mark = TraceTexts().size();
    EXPECT_TRUE(HTTPConnection::isStartedUp());
    EXPECT_EQ(since(mark), (std::vector<std::string>{">HTTPConnection::isStartedUp", "started up"}));

    mark = TraceTexts().size();
    HTTPConnection::shutdown();
    EXPECT_EQ(since(mark), (std::vector<std::string>{">HTTPConnection::shutdown", "::WSACleanup", closed}));

    // With the trace closed the answer is given without a line.
    EXPECT_FALSE(HTTPConnection::isStartedUp());
    // With the file gone, a shutdown that wrote anything would have to create it again.
    ASSERT_EQ(::remove("logNet.txt"), 0);
    HTTPConnection::shutdown();
    EXPECT_NE(::access("logNet.txt", F_OK), 0) << "nothing written without an open trace";

    HTTPConnection::startup(true);
    EXPECT_TRUE(HTTPConnection::isStartedUp());

    // A failing socket cleanup is reported with its cause, and the library
    // is down all the same. The counts of the socket layer's other users are
    // given back afterwards.
    int drained = 0;
    // Winsock counts its start-ups, and each cleanup takes one back. The loop runs until none is
    // left, so the cleanup made by shutdown has to fail with 10093, the code for sockets not
    // started.
    while (CleanupSockets() == 0)
        ++drained;
    mark = TraceTexts().size();
    HTTPConnection::shutdown();
    // Starts at 1 because one of the drained counts was the library's own, which shutdown would
    // have given back anyway: of 3 drained, 2 are restored.
    for (int i = 1; i < drained; ++i)
        StartSockets(1);
    EXPECT_EQ(since(mark), (std::vector<std::string>{
                               ">HTTPConnection::shutdown", "::WSACleanup",
                               "E912: error during shutdown (socket cleanup) (cause: 10093)", closed}));
    EXPECT_FALSE(HTTPConnection::isStartedUp());

    // A library that never started says so and still closes its trace.
    HTTPLibraryState state("HTTPConnection");
    ASSERT_TRUE(state.trace.Open("logNet.txt"));
    // Marked after the opening, since opening a file that nobody else holds empties it.
    mark = TraceTexts().size();
    LibraryProbe::shutdownLibrary(state);
    EXPECT_FALSE(state.trace.IsOpen());
    EXPECT_EQ(since(mark),
              (std::vector<std::string>{">HTTPConnection::shutdown", "E902: not started up", closed}));

    HTTPConnection::startup(true); // for the fixture's own shutdown
}

// Shutdown and removal come first, so the first lines of the new file can only stem from
// StartLibrary.
TEST_F(HTTPConnectionTest, SystemStartsTheLibraryThroughTheRequestChannelSeam)
{
    HTTPConnection::shutdown();
    ASSERT_EQ(::remove("logNet.txt"), 0);
    NetworkClientInterface::StartLibrary(1);
    const std::vector<std::string> texts = TraceTexts();
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts[0], "============================== LOGFILE OPENED ==============================");
    EXPECT_EQ(texts[1], ">HTTPConnection::startup");
    EXPECT_EQ(texts[2], "::WSAStartup");
    HTTPConnection* connection = HTTPConnection::createConnection("127.0.0.1", 80, "", 0);
    EXPECT_NE(connection, nullptr);
    HTTPConnection::destroyConnection(connection);
}

} // namespace
