/*
 * Feeds raw server packets into MmxConnection and GameConnection and checks the events, log lines
 * and outgoing packets that result. The first character of a packet selects its handling: 1
 * carries the answers to a batch, 2 a pushed message, and 3 resets the batch. Requests gather in
 * the current batch through AddRequest(), go out as one packet with SendBatch(), and get their
 * answers line by line as events to the state that asked. Many tests open on a FakeTransport,
 * which records the packets. The fixture's log, application and owner state and the static
 * CountedRequest::alive show the effects.
 */
#include "MmxTestSupport.h"

#include "engine/network/mmx/MmxResponseEvent.h"

using namespace Fm3;
using namespace MmxTest;

namespace
{

// Logged once for each undelivered request, not once per batch, so a batch of two gives a count of
// 2.
const char* const NotActive =
    "MmxClientRequest::OnServerResponse() not the active state! (no ResponseEvent propagated)";

class MmxConnectionTest : public MmxFixture
{
};

} // namespace

TEST_F(MmxConnectionTest, RegisteredCreatorMakesThePlainConnection)
{
    std::unique_ptr<MmxConnectionInterface> made(MmxConnectionInterface::Create());
    ASSERT_NE(dynamic_cast<MmxConnection*>(made.get()), nullptr);
    // Nothing has been opened yet: constructing the connection is enough to make it the
    // multiplexer's listener.
    EXPECT_EQ(MuxManager::Instance().GetListener(), dynamic_cast<MmxConnection*>(made.get()));
    made.reset();
    // Destruction has to take the registration back, or the multiplexer would go on calling a
    // deleted object.
    EXPECT_EQ(MuxManager::Instance().GetListener(), nullptr);
}

TEST_F(MmxConnectionTest, AnswerReachesTheOwnerOnlyWhileItIsTheTopState)
{
    struct Case
    {
        const char* name;
        int top; // 0 the owner, 1 a state of another type, 2 another state of the owner's type, 3 none
    };
    const Case cases[] = {
        {"owner on top", 0}, {"other type on top", 1}, {"same type on top", 2}, {"no mode", 3}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        log.lines.clear();
        Pointer<OwnerState> asker = new OwnerState();
        // The twin has the asker's type but is another object, so its case fails if delivery
        // compares types instead of identity.
        Pointer<OwnerState> twin = new OwnerState();
        Pointer<OtherState> other = new OtherState();
        Activate(asker);
        MmxConnection connection;
        connection.AddRequest(new CountedRequest(asker, "a"));
        connection.AddRequest(new CountedRequest(asker, "b"));
        if (c.top == 1)
            Activate(other);
        if (c.top == 2)
            Activate(twin);
        if (c.top == 3)
        {
            // The asker's mode is gone while its batch waited.
            delete application.SetMode(nullptr);
            // SetMode() hands back the old mode, which is deleted above, so the fixture's pointer
            // must be cleared too. The null also tells the end of the loop to build a new mode.
            mode = nullptr;
        }

        // Each line after the leading 1 belongs to the request at the same position in the batch:
        // r=1 goes to a, r=2 to b.
        connection.OnServerData(Data("1r=1\nr=2"));

        const bool delivered = c.top == 0;
        // This has to be an ASSERT, because events[0] below would read past the end of an empty
        // vector.
        ASSERT_EQ(asker->events.size(), delivered ? 2u : 0u);
        if (delivered)
        {
            EXPECT_EQ(asker->events[0], "Fm3.MmxResponseEvent");
            EXPECT_EQ(asker->answers, (std::vector<std::string>{"a:r=1", "b:r=2"}));
        }
        EXPECT_TRUE(twin->events.empty());
        EXPECT_EQ(CountLogged("network", NotActive), delivered ? 0 : 2);
        // The batch is gone with its requests either way.
        EXPECT_EQ(CountedRequest::alive, 0);
        EXPECT_EQ(connection.GetCurrentBatch(), nullptr);
        if (!mode)
        {
            mode = new TestMode();
            application.SetMode(mode);
        }
    }
}

TEST_F(MmxConnectionTest, AnswerWithoutABatchOrBodyIsOnlyLogged)
{
    MmxConnection connection;
    connection.OnServerData(Data("1r=1"));
    EXPECT_EQ(CountLogged("", "MmxConnection::OnServerData() mpCurrentBatchRequest==NULL"), 1);

    // An empty packet and an answer without a body leave the batch waiting.
    connection.AddRequest(new CountedRequest(owner, "a"));
    connection.OnServerData(ByteArray());
    connection.OnServerData(Data("1"));
    // Had these packets used up the batch, the real answer would find no request to go to.
    EXPECT_NE(connection.GetCurrentBatch(), nullptr);
    EXPECT_TRUE(owner->events.empty());
    EXPECT_EQ(CountedRequest::alive, 1);
}

// An answer counts as a whole. Three requests went out and two lines came back, so matching by
// position cannot be relied on, and even a and b get no event. The requests are freed all the same
// and the transport is closed exactly once.
TEST_F(MmxConnectionTest, FailedAnswerClosesTheConnectionWithoutResponses)
{
    GameConnection connection;
    OpenOnFakeTransport(connection);
    connection.AddRequest(new CountedRequest(owner, "a"));
    connection.AddRequest(new CountedRequest(owner, "b"));
    connection.AddRequest(new CountedRequest(owner, "c"));
    connection.SendBatch();
    // The packet holds one line per request in the order they were added, with newlines between
    // them and none at the end.
    ASSERT_EQ(FakeTransport::made->packets, (std::vector<std::string>{"command=a\ncommand=b\ncommand=c"}));

    connection.OnServerData(Data("1r=1\nr=2"));
    EXPECT_EQ(CountLogged("network", "Not all commands have been answered"), 1);
    EXPECT_EQ(CountLogged("network", "batch response had errors, closing connection"), 1);
    EXPECT_EQ(FakeTransport::made->closes, 1);
    EXPECT_TRUE(connection.IsClosing());
    EXPECT_TRUE(owner->events.empty());
    EXPECT_EQ(CountedRequest::alive, 0);
    EXPECT_EQ(connection.GetCurrentBatch(), nullptr);
}

TEST_F(MmxConnectionTest, AnswersReachTheirOwnBatchesInTheOrderTheyWentOut)
{
    MmxConnection connection;
    OpenOnFakeTransport(connection);
    FakeTransport& transport = *FakeTransport::made;
    connection.AddRequest(new CountedRequest(owner, "a"));
    connection.SendBatch();
    // A request added while the batch awaits its answer goes out in the next.
    connection.AddRequest(new CountedRequest(owner, "late"));
    connection.SendBatch();
    EXPECT_EQ(transport.packets, (std::vector<std::string>{"command=a", "command=late"}));
    // Two batches are unanswered here, yet the count is 1: the newest one is still the current
    // batch and is not counted.
    EXPECT_EQ(connection.GetAwaitingCount(), 1);
    connection.OnServerData(Data("1r=1"));
    connection.OnServerData(Data("1r=2"));
    EXPECT_EQ(owner->answers, (std::vector<std::string>{"a:r=1", "late:r=2"}));
    EXPECT_EQ(CountLogged("network", "MmxBatchRequest::Add() batch already sent (state 1), request dropped"),
              0);

    // A batch given up while on the line still takes its own answer off it:
    // the next batch's requests get only theirs.
    owner->answers.clear();
    connection.AddRequest(new CountedRequest(owner, "result"));
    connection.SendBatch();
    connection.ClearBatch();
    // ClearBatch() frees the requests at once; only the batch's place in the order of answers
    // remains.
    EXPECT_EQ(CountedRequest::alive, 0);
    connection.AddRequest(new CountedRequest(owner, "acquire"));
    connection.SendBatch();
    // This line answers the cancelled batch. Without the place kept for it, r=result would be
    // handed to the acquire request.
    connection.OnServerData(Data("1r=result"));
    EXPECT_TRUE(owner->answers.empty());
    EXPECT_EQ(CountLogged("network", "MmxConnection::OnServerData() answer of a cancelled batch dropped"), 1);
    connection.OnServerData(Data("1r=acquire"));
    EXPECT_EQ(owner->answers, (std::vector<std::string>{"acquire:r=acquire"}));

    // The session's end drops every batch still waiting.
    connection.AddRequest(new CountedRequest(owner, "x"));
    connection.SendBatch();
    connection.AddRequest(new CountedRequest(owner, "y"));
    connection.SendBatch();
    // The batch of x is among the waiting ones and the batch of y is current. Both were sent, so
    // both go; an unsent batch would stay, as the next test shows.
    connection.OnConnectionClosed();
    EXPECT_EQ(CountedRequest::alive, 0);
    EXPECT_EQ(connection.GetAwaitingCount(), 0);
    EXPECT_EQ(connection.GetCurrentBatch(), nullptr);
}

TEST_F(MmxConnectionTest, ClosedSessionDropsOnlyTheBatchAwaitingItsAnswer)
{
    GameConnection connection;
    OpenOnFakeTransport(connection);
    FakeTransport& transport = *FakeTransport::made;
    connection.AddRequest(new CountedRequest(owner, "a"));
    connection.SendBatch();
    // The state hears of the close with the sent batch already gone: what
    // it adds then goes into a new batch.
    owner->onEvent = [&](Event* event)
    {
        // The std::string makes this compare the characters, even where GetName() gives a plain C
        // string.
        if (event->GetType()->GetName() == std::string("Fm3.MmxConnectionClosedEvent"))
            connection.AddRequest(new CountedRequest(owner, "b"));
    };
    connection.OnConnectionClosed();
    // The one left is b: a was freed with the sent batch before the event went out. Clearing the
    // batch after the event would destroy b as well.
    EXPECT_EQ(CountedRequest::alive, 1);
    ASSERT_NE(connection.GetCurrentBatch(), nullptr);
    EXPECT_EQ(connection.GetCurrentBatch()->GetState(), MmxBatchRequest::StateNew);
    EXPECT_EQ(CountLogged("network", "MmxBatchRequest::Add() batch already sent (state 1), request dropped"),
              0);

    // A batch not sent yet waits for the next session.
    owner->onEvent = nullptr;
    connection.OnConnectionClosed();
    EXPECT_EQ(CountedRequest::alive, 1);
    // OnConnectionClosed() was called directly, without touching the fake transport, so the batch
    // can go out without another open.
    connection.SendBatch();
    EXPECT_EQ(transport.packets, (std::vector<std::string>{"command=a", "command=b"}));
    connection.OnServerData(Data("1r=2"));
    EXPECT_EQ(owner->answers, (std::vector<std::string>{"b:r=2"}));
}

TEST_F(MmxConnectionTest, ResetSetsTheBatchAsideAndResendDeliversItsAnswer)
{
    GameConnection connection;
    OpenOnFakeTransport(connection);
    FakeTransport& transport = *FakeTransport::made;
    connection.AddRequest(new CountedRequest(owner, "a"));
    connection.AddRequest(new CountedRequest(owner, "b"));
    connection.SendBatch();
    EXPECT_FALSE(connection.IsBadConnection());

    // Only the leading 3 counts; the text after it has no effect.
    connection.OnServerData(Data("3ignored"));
    EXPECT_TRUE(connection.IsBadConnection());
    EXPECT_EQ(application.Count("Fm3.MmxBadConnectionEvent"), 1);
    EXPECT_EQ(connection.GetCurrentBatch(), nullptr);
    // The batch has left the current slot, but its two requests live on, held for Resend().
    EXPECT_EQ(CountedRequest::alive, 2);
    // An answer now finds no batch.
    connection.OnServerData(Data("1r=1\nr=2"));
    EXPECT_EQ(CountLogged("", "MmxConnection::OnServerData() mpCurrentBatchRequest==NULL"), 1);

    connection.Resend();
    EXPECT_FALSE(connection.IsBadConnection());
    // Resend() has two ways: a batch set aside is sent again as a new packet, and only without one
    // is the transport asked to retry. So retries stay 0 here and become 1 at the end of the test.
    EXPECT_EQ(transport.retries, 0);
    ASSERT_EQ(transport.packets.size(), 2u);
    EXPECT_EQ(transport.packets[1], transport.packets[0]);
    connection.OnServerData(Data("1r=1\nr=2"));
    EXPECT_EQ(owner->answers, (std::vector<std::string>{"a:r=1", "b:r=2"}));
    EXPECT_EQ(CountedRequest::alive, 0);

    // Without a batch set aside the transport retries its session.
    connection.Resend();
    EXPECT_EQ(transport.retries, 1);
    EXPECT_EQ(transport.packets.size(), 2u);
}

TEST_F(MmxConnectionTest, ResendTakesRequestsAddedSinceTheResetAlong)
{
    MmxConnection connection;
    OpenOnFakeTransport(connection);
    FakeTransport& transport = *FakeTransport::made;
    connection.AddRequest(new CountedRequest(owner, "a"));
    connection.SendBatch();
    connection.OnServerData(Data("3"));
    connection.AddRequest(new CountedRequest(owner, "b"));
    // The request b has not been sent yet, so both batches become one packet. The kept one must
    // come first, since the answers r=1 and r=2 are matched by position.
    connection.Resend();
    EXPECT_EQ(transport.packets.back(), "command=a\ncommand=b");
    connection.OnServerData(Data("1r=1\nr=2"));
    EXPECT_EQ(owner->answers, (std::vector<std::string>{"a:r=1", "b:r=2"}));

    // A second reset before the retry keeps both batches' requests.
    connection.AddRequest(new CountedRequest(owner, "c"));
    connection.SendBatch();
    connection.OnServerData(Data("3"));
    connection.AddRequest(new CountedRequest(owner, "d"));
    connection.SendBatch();
    // This reset finds the batch of c already set aside. The requests of d join it behind c
    // instead of replacing it, or c would never be answered.
    connection.OnServerData(Data("3"));
    // Three in total: one for the reset of the batch of a, and one each for c and d.
    EXPECT_EQ(application.Count("Fm3.MmxBadConnectionEvent"), 3);
    // While another batch awaits its answer the kept one goes out too, and
    // its answer comes after that batch's.
    connection.AddRequest(new CountedRequest(owner, "e"));
    connection.SendBatch();
    // The batch of e is already sent and can take no more requests, so c and d go out as a packet
    // of their own behind it. The answers follow that order: 5 for e, then 3 for c and 4 for d.
    connection.Resend();
    EXPECT_EQ(transport.packets.back(), "command=c\ncommand=d");
    EXPECT_FALSE(connection.IsBadConnection());
    connection.OnServerData(Data("1r=5"));
    EXPECT_EQ(owner->answers.back(), "e:r=5");
    connection.OnServerData(Data("1r=3\nr=4"));
    EXPECT_EQ(owner->answers.back(), "d:r=4");
    EXPECT_EQ(CountedRequest::alive, 0);
}

// The answered batch must be detached from the connection before its events go out. If it were
// still current, b would meet a batch already sent, or be cleared along with a once the handler
// returns.
TEST_F(MmxConnectionTest, StateMayStartTheNextBatchWhileHandlingAnAnswer)
{
    MmxConnection connection;
    OpenOnFakeTransport(connection);
    connection.AddRequest(new CountedRequest(owner, "a"));
    connection.SendBatch();
    owner->onAnswer = [&](MmxClientRequest*)
    {
        owner->onAnswer = nullptr;
        connection.AddRequest(new CountedRequest(owner, "b"));
        connection.SendBatch();
    };
    connection.OnServerData(Data("1r=1"));
    EXPECT_EQ(FakeTransport::made->packets.back(), "command=b");
    ASSERT_NE(connection.GetCurrentBatch(), nullptr);
    EXPECT_EQ(connection.GetCurrentBatch()->GetRequestCount(), 1);
    connection.OnServerData(Data("1r=2"));
    EXPECT_EQ(owner->answers, (std::vector<std::string>{"a:r=1", "b:r=2"}));
}

// The limit is strict: 60 s of idling send nothing, 61 s do. The packet restarts the count at 61,
// so the update at 121, just 60 s later, stays silent and the one at 121.5 sends.
TEST_F(MmxConnectionTest, IdleOpenSessionSendsOneEmptyPacketAfterSixtySeconds)
{
    MmxConnection connection;
    OpenOnFakeTransport(connection);
    FakeTransport& transport = *FakeTransport::made;
    for (double t : {now + 30.0, now + 59.0, now + 60.0})
        connection.Update(t);
    EXPECT_TRUE(transport.packets.empty());
    connection.Update(now + 61.0);
    EXPECT_EQ(transport.packets, (std::vector<std::string>{""}));
    connection.Update(now + 62.0);
    connection.Update(now + 121.0);
    EXPECT_EQ(transport.packets.size(), 1u);
    connection.Update(now + 121.5);
    EXPECT_EQ(transport.packets.size(), 2u);
}

TEST_F(MmxConnectionTest, SendBatchPostponesTheKeepAlive)
{
    MmxConnection connection;
    OpenOnFakeTransport(connection);
    FakeTransport& transport = *FakeTransport::made;
    connection.AddRequest(new CountedRequest(owner, "a"));
    connection.Update(now + 59.0);
    connection.SendBatch();
    // Zero makes the idle time start afresh at the next Update(), here at 59.5. So 61 stays
    // silent, where counting from the open would have sent; 119 is 59.5 s idle, and 120 is 60.5 s
    // and sends.
    EXPECT_EQ(connection.GetKeepAliveTime(), 0.0);
    connection.Update(now + 59.5);
    connection.Update(now + 61.0);
    connection.Update(now + 119.0);
    EXPECT_EQ(transport.packets, (std::vector<std::string>{"command=a"}));
    connection.Update(now + 120.0);
    EXPECT_EQ(transport.packets, (std::vector<std::string>{"command=a", ""}));

    // A session no longer open sends nothing; once it is closed the
    // multiplexer lets its transport go.
    transport.SetState(MuxConnection::StateClosing);
    // The idle limit is long past, so only the transport's state holds the packet back.
    connection.Update(now + 1000.0);
    EXPECT_EQ(transport.packets.size(), 2u);
    transport.SetState(MuxConnection::StateClosed);
    connection.Update(now + 2000.0);
    // The transport object is gone after this update, so the reference to it must not be used any
    // more; the static pointer can still be asked.
    EXPECT_EQ(FakeTransport::made, nullptr);
    EXPECT_TRUE(connection.IsClosed());
}

TEST_F(MmxConnectionTest, PushedMessagesBecomeTheGamesEvents)
{
    struct Case
    {
        std::string data;
        const char* event; // the event the application receives, or null
        const char* error; // the error line, or null
    };
    // A leading 7 is handled like a 2. A broken pair is logged and left out, yet the event is
    // still made from the good pair before it. A missing or unknown command gives an error line
    // and no event.
    const Case cases[] = {
        {"2command=update&credit=12", "MmxTest.UpdateEvent command=update&credit=12", nullptr},
        {"2command=gameavailable&id=7", "MmxTest.GameAvailableEvent command=gameavailable&id=7", nullptr},
        {"7command=update", "MmxTest.UpdateEvent command=update", nullptr},
        {"2command=update&broken", "MmxTest.UpdateEvent command=update",
         "Could not decode response, expected name=value pair"},
        {"2command=lobby", nullptr, "GameConnection::CreateCashEvent() unknown command: 'lobby'"},
        {"2credit=12", nullptr, "GameConnection::CreatePushEvent() command name missing!"},
        {"2", nullptr, "GameConnection::CreatePushEvent() command name missing!"},
    };
    GameConnection connection;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.data);
        application.received.clear();
        owner->events.clear();
        log.lines.clear();
        connection.OnServerData(Data(c.data));
        if (c.event)
        {
            EXPECT_EQ(application.received, (std::vector<std::string>{c.event}));
            // The application hands it on to the active state.
            EXPECT_EQ(owner->events.size(), 1u);
        }
        else
        {
            EXPECT_TRUE(application.received.empty());
        }
        if (c.error)
        {
            EXPECT_EQ(CountLogged("network", c.error), 1) << log.All();
        }
    }

    // The plain connection makes no events of pushed messages.
    MmxConnection plain;
    application.received.clear();
    plain.OnServerData(Data("2command=update"));
    EXPECT_TRUE(application.received.empty());

    // Without the game's event makers the message is only logged.
    GameConnection::SetPushEventMakers(nullptr, nullptr);
    // The makers are static, so taking them away also affects the connection made earlier. The
    // command update was known above; now it ends in the line about no event, not in the one about
    // an unknown command.
    connection.OnServerData(Data("2command=update"));
    EXPECT_TRUE(application.received.empty());
    EXPECT_EQ(CountLogged("network", "GameConnection::CreatePushEvent() no event for 'update'"), 1);
}

TEST_F(MmxConnectionTest, TransportNewsReachesTheApplicationAsEvents)
{
    GameConnection connection;
    connection.OnOpened();
    connection.OnConnectionClosed();
    connection.OnBadConnection();
    EXPECT_EQ(application.received,
              (std::vector<std::string>{"Fm3.MmxOpenedEvent", "Fm3.MmxConnectionClosedEvent",
                                        "Fm3.MmxBadConnectionEvent"}));
    // The notifications only pass the news on and leave no state behind. With no transport the
    // connection counts as closed, even after OnOpened(), and OnBadConnection() does not make it
    // bad.
    EXPECT_TRUE(connection.IsClosed());
    EXPECT_FALSE(connection.IsOpen());
    EXPECT_FALSE(connection.IsBadConnection());
}

TEST_F(MmxConnectionTest, OpenGoesThroughTheManagerWithTheServerAndFlag)
{
    GameConnection connection;
    OpenOnFakeTransport(connection, true);
    FakeTransport& transport = *FakeTransport::made;
    EXPECT_STREQ(transport.GetHost().GetText(), "127.0.0.1");
    EXPECT_EQ(transport.GetIndex(), 199);
    EXPECT_TRUE(transport.IsEncrypted());
    EXPECT_TRUE(connection.IsEncrypted());

    transport.SetState(MuxConnection::StateBadConnection);
    // No batch is set aside yet, so this result comes from the transport's state alone.
    EXPECT_TRUE(connection.IsBadConnection());
    // Back to open, so that the bad connection seen further down can only come from the batch the
    // server reset.
    transport.SetState(MuxConnection::StateOpen);

    // Destroy drops the current batch and one set aside, with their
    // requests, and ends the session.
    connection.AddRequest(new CountedRequest(owner, "a"));
    connection.SendBatch();
    connection.OnServerData(Data("3"));
    connection.AddRequest(new CountedRequest(owner, "b"));
    ASSERT_TRUE(connection.IsBadConnection());
    connection.Destroy();
    EXPECT_FALSE(connection.IsBadConnection());
    EXPECT_EQ(connection.GetKeptBatch(), nullptr);
    EXPECT_EQ(CountedRequest::alive, 0);
    EXPECT_EQ(connection.GetCurrentBatch(), nullptr);
    EXPECT_TRUE(connection.IsClosed());
    EXPECT_EQ(MuxManager::Instance().GetState(), MuxManager::Closed);
}

TEST_F(MmxConnectionTest, StartUpInstallsTheDeploymentsMultiplexerSettings)
{
    // Blank settings go in first, so that the checks in the block prove that the constructor
    // installed the file's values.
    MuxSettings::Install(MuxSettings{});
    {
        MmxConnection connection;
        EXPECT_EQ(MuxSettings::Get().preamble.GetText(), server.GetPreambleHex());
        EXPECT_EQ(MuxSettings::Get().rsaExponent.GetText(), server.GetExponentHex());
        EXPECT_EQ(MuxSettings::Get().rsaModulus.GetText(), server.GetModulusHex());
    }
    const std::string good = fileIO->files[MuxSettings::FileName];
    const std::string modulus = server.GetModulusHex();
    struct Case
    {
        const char* name;
        std::string file; // empty: no file
    };
    // Each entry spoils the file in one way. The 255 f's and one g make 256 characters of which
    // only the last is no hex digit, and substr(2) cuts two digits, one byte, off a good modulus.
    const Case cases[] = {
        {"no file", ""},
        {"not XML", "<muxconfig preamble="},
        {"short preamble", "<muxconfig preamble=\"4d55\" exponent=\"010001\" modulus=\"" + modulus + "\"/>"},
        {"no exponent", "<muxconfig preamble=\"4d55585445535431ff\" modulus=\"" + modulus + "\"/>"},
        {"modulus not hex", "<muxconfig preamble=\"4d55585445535431ff\" exponent=\"010001\" modulus=\"" +
                                std::string(255, 'f') + "g\"/>"},
        {"short modulus", "<muxconfig preamble=\"4d55585445535431ff\" exponent=\"010001\" modulus=\"" +
                              modulus.substr(2) + "\"/>"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        log.lines.clear();
        fileIO->files.erase(MuxSettings::FileName);
        if (!c.file.empty())
            fileIO->files[MuxSettings::FileName] = c.file;
        // The constructor is what reads the file, so each case needs a new connection after its
        // file is in place.
        MmxConnection connection;
        EXPECT_EQ(CountLogged("network",
                              "MuxSettings: 'MuxConfig.xml' missing or incomplete, settings not installed"),
                  1);
        // What was installed stays.
        EXPECT_EQ(MuxSettings::Get().rsaModulus.GetText(), modulus);
        // The values never reach the log.
        EXPECT_EQ(log.All().find(modulus.substr(0, 32)), std::string::npos);
    }
    fileIO->files[MuxSettings::FileName] = good;
}

TEST_F(MmxConnectionTest, ANewSessionReadsTheDeploymentsSettingsAgain)
{
    const std::string good = fileIO->files[MuxSettings::FileName];
    const std::string modulus = server.GetModulusHex();
    {
        // The start reads the deployment's file: its settings count from now.
        MmxConnection start;
    }
    // Then the file is gone until the server writes it again.
    fileIO->files.erase(MuxSettings::FileName);
    MmxConnection connection;
    EXPECT_EQ(MuxSettings::Get().rsaModulus.GetText(), modulus) << "installed before, kept";
    fileIO->files[MuxSettings::FileName] = good;
    connection.SetServer("127.0.0.1", server.GetPort(), 199);
    connection.Open(false);
    EXPECT_EQ(MuxSettings::Get().preamble.GetText(), server.GetPreambleHex());
    connection.Destroy();

    // A server that came back with another preamble rewrote the file: the
    // next session reads it, a session still alive keeps what it has.
    const std::string rewritten =
        "<muxconfig preamble=\"0102030405060708ff\" exponent=\"010001\" modulus=\"" + modulus + "\"/>";
    fileIO->files[MuxSettings::FileName] = rewritten;
    // Destroy() ended the last session, so this Open() starts a new one and reads the file again.
    connection.Open(false);
    EXPECT_EQ(std::string(MuxSettings::Get().preamble.GetText()), "0102030405060708ff");
    EXPECT_TRUE(Logged("network", "MuxSettings: 'MuxConfig.xml' holds new settings"));
    fileIO->files[MuxSettings::FileName] = good;
    // No Destroy() came before this Open(), so the session is still alive and the file is not
    // taken over: the preamble stays the rewritten one although the file holds the good one again.
    connection.Open(false);
    EXPECT_EQ(std::string(MuxSettings::Get().preamble.GetText()), "0102030405060708ff");
    connection.Destroy();

    // Settings installed by hand are not replaced by the file.
    InstallSettings();
    fileIO->files[MuxSettings::FileName] = rewritten;
    // No session is alive here, so the file's preamble would be taken as it was above; only the
    // installation by hand prevents it.
    connection.Open(false);
    EXPECT_EQ(MuxSettings::Get().preamble.GetText(), server.GetPreambleHex());
    connection.Destroy();
    fileIO->files[MuxSettings::FileName] = good;
}

TEST_F(MmxConnectionTest, FrameStepsTheSystemsConnectionWithTheRunningTime)
{
    // The application's own connection, the registered plain one, kept by
    // the system as its start does.
    system->AdoptConnection(application.Application::CreateConnection());
    // The system owns the connection. This pointer is left dangling once the system is reset and
    // must not be followed after that.
    auto* connection = dynamic_cast<MmxConnection*>(system->GetConnection());
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(MuxManager::Instance().GetListener(), connection);
    OpenOnFakeTransport(*connection);
    FakeTransport& transport = *FakeTransport::made;

    // The frame's network section updates it with the sum of the frame
    // times: idle from 100 s, the keep-alive goes out after 161 s.
    application.Update(100.0);
    // The sum is now 160 s, which is exactly 60 s of idling and not yet over the limit.
    application.Update(60.0);
    EXPECT_TRUE(transport.packets.empty());
    application.Update(1.0);
    EXPECT_EQ(transport.packets, (std::vector<std::string>{""}));

    // The system deletes it at the end and the multiplexer forgets it.
    system.reset();
    EXPECT_EQ(MuxManager::Instance().GetListener(), nullptr);
    // The transport outlives the connection here, so its listener must be cleared, or its next
    // packet would go to a deleted object.
    EXPECT_EQ(transport.GetListener(), nullptr);
}

// The connection's Update() runs the transport, which breaks and reports it. The report reaches
// the owner state through the application, and its handler calls Close() while the transport's
// update is still on the call stack. Deleting the transport there would return into a freed
// object, so the close is carried out only after the update returns.
TEST_F(MmxConnectionTest, CloseAskedForInsideTheTransportsUpdateWaitsUntilItReturns)
{
    MmxConnection connection;
    OpenOnFakeTransport(connection);
    FakeTransport::made->breakOnUpdate = true;
    int closedSeen = 0;
    owner->onEvent = [&](Event* event)
    {
        if (event->GetType()->GetName() == std::string("Fm3.MmxBadConnectionEvent"))
        {
            connection.Close();
            // Not yet: the transport is still in its update.
            EXPECT_NE(FakeTransport::made, nullptr);
        }
        if (event->GetType()->GetName() == std::string("Fm3.MmxConnectionClosedEvent"))
            ++closedSeen;
    };
    connection.Update(now);
    // Close of a bad transport ends it at once after the update.
    EXPECT_EQ(FakeTransport::made, nullptr);
    EXPECT_EQ(MuxManager::Instance().GetState(), MuxManager::Closed);
    // The close is asked for in one place and carried out in another, but the state must hear of
    // it only once.
    EXPECT_EQ(closedSeen, 1);
    EXPECT_TRUE(connection.IsClosed());
}
