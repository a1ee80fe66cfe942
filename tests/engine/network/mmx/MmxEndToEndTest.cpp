#include "MmxTestSupport.h"

using namespace Fm3;
using namespace MmxTest;

namespace
{

class MmxEndToEndTest : public MmxFixture
{
protected:
    // Opens the game connection on the loopback multiplexer server over TCP.
    void OpenOverTcp(GameConnection& connection, bool encrypted)
    {
        connection.SetServer("127.0.0.1", server.GetPort(), 199);
        if (encrypted)
            connection.OpenEncrypted();
        else
            connection.Open(false);
        ASSERT_TRUE(connection.IsOpening());
        ASSERT_TRUE(server.Accept());
        ASSERT_TRUE(server.ReadCommand(preamble, openLine));
        if (encrypted)
        {
            ASSERT_TRUE(server.TakeSessionKey(openLine));
        }
        ASSERT_TRUE(server.SendConfirmOpen(41));
        ASSERT_TRUE(UpdateUntil(connection, now, [&] { return connection.IsOpen(); }));
        EXPECT_EQ(MuxManager::Instance().GetState(), MuxManager::TcpOpen);
    }

    // Sends the current batch and reads it as the server receives it.
    std::string SendAndRead(GameConnection& connection)
    {
        connection.SendBatch();
        connection.Update(now);
        std::string payload;
        EXPECT_TRUE(server.ReadData(payload, 5000, true));
        return payload;
    }
};

} // namespace

TEST_F(MmxEndToEndTest, CashRequestsAnswersPushesAndResetsTravelOverTcp)
{
    for (bool encrypted : {false, true})
    {
        SCOPED_TRACE(encrypted ? "encrypted" : "plain");
        application.received.clear();
        owner->answers.clear();
        if (encrypted)
        {
            server.ForgetSessionKey();
            server.SetDataRead(0);
        }
        GameConnection connection;
        OpenOverTcp(connection, encrypted);
        EXPECT_EQ(connection.IsEncrypted(), encrypted);
        EXPECT_EQ(application.Count("Fm3.MmxOpenedEvent"), 1);

        // A cash-style request and its answer.
        auto* login = new CountedRequest(owner, "login");
        login->GetRequestList().Add("nick", u"J\u00f6rg&Co");
        connection.AddRequest(login);
        connection.AddRequest(new CountedRequest(owner, "logout"));
        EXPECT_EQ(SendAndRead(connection), "command=login&nick=J\xc3\xb6rg\\38Co\ncommand=logout");
        ASSERT_TRUE(server.SendData("1errorcode=0&errormessage=welcome\nerrorcode=0"));
        ASSERT_TRUE(UpdateUntil(connection, now, [&] { return owner->answers.size() == 2; }));
        EXPECT_EQ(owner->answers[0], "login:errorcode=0&errormessage=welcome");
        EXPECT_EQ(owner->answers[1], "logout:errorcode=0");
        EXPECT_EQ(CountedRequest::alive, 0);

        // A pushed message arrives as the game's event.
        ASSERT_TRUE(server.SendData("2command=gameavailable&id=7"));
        ASSERT_TRUE(UpdateUntil(connection, now,
                                [&] { return application.Count("MmxTest.GameAvailableEvent") == 1; }));

        // The server resets the batch; the retry sends it again and its
        // answer reaches the request.
        connection.AddRequest(new CountedRequest(owner, "getgame"));
        const std::string first = SendAndRead(connection);
        ASSERT_TRUE(server.SendData("3"));
        ASSERT_TRUE(UpdateUntil(connection, now, [&] { return connection.IsBadConnection(); }));
        EXPECT_EQ(application.Count("Fm3.MmxBadConnectionEvent"), 1);
        connection.Resend();
        EXPECT_FALSE(connection.IsBadConnection());
        connection.Update(now);
        std::string again;
        ASSERT_TRUE(server.ReadData(again, 5000, true));
        EXPECT_EQ(again, first);
        ASSERT_TRUE(server.SendData("1errorcode=0&game=3"));
        ASSERT_TRUE(UpdateUntil(connection, now, [&] { return owner->answers.size() == 3; }));
        EXPECT_EQ(owner->answers[2], "getgame:errorcode=0&game=3");

        // Idle for 61 s: one empty packet (one block of padding when
        // encrypted, which ReadData takes off). The server has acknowledged
        // what it read: a session whose packets wait for that as long would
        // count as broken.
        ASSERT_TRUE(server.SendAck(static_cast<std::uint32_t>(server.GetDataRead())));
        ASSERT_TRUE(UpdateUntil(connection, now,
                                [&]
                                {
                                    auto* tcp = dynamic_cast<MuxTcpConnection*>(MuxManager::Instance().GetTransport());
                                    return tcp && tcp->GetSentListCount() == 0;
                                }));
        connection.Update(now + 61.0);
        std::string keepAlive = "not read";
        ASSERT_TRUE(server.ReadData(keepAlive, 5000, true));
        EXPECT_EQ(keepAlive, "");
        connection.Update(now + 62.0);
        EXPECT_FALSE(server.HasBytes(100));

        connection.Destroy();
        EXPECT_TRUE(connection.IsClosed());
    }
}

TEST_F(MmxEndToEndTest, RefusedTcpCarriesTheBatchOverTheHttpTransport)
{
    GameConnection connection;
    OpenOnFakeTransport(connection, true);
    connection.AddRequest(new CountedRequest(owner, "login"));
    connection.SendBatch();
    EXPECT_EQ(FakeTransport::made->packets, (std::vector<std::string>{"command=login"}));
    // The HTTP transport hands its data to the same listener.
    FakeTransport::made->GetListener()->OnServerData(Data("1errorcode=0"));
    FakeTransport::made->GetListener()->OnServerData(Data("2command=update"));
    EXPECT_EQ(owner->answers, (std::vector<std::string>{"login:errorcode=0"}));
    EXPECT_EQ(application.Count("MmxTest.UpdateEvent"), 1);
}

TEST_F(MmxEndToEndTest, StateMayEndTheSessionFromInsideItsAnswer)
{
    GameConnection connection;
    OpenOverTcp(connection, false);
    connection.AddRequest(new CountedRequest(owner, "logout"));
    SendAndRead(connection);
    // The transport is still inside its update when the answer arrives.
    owner->onAnswer = [&](MmxClientRequest*) { connection.Destroy(); };
    ASSERT_TRUE(server.SendData("1errorcode=0"));
    ASSERT_TRUE(UpdateUntil(connection, now, [&] { return owner->answers.size() == 1; }));
    EXPECT_TRUE(connection.IsClosed());
    EXPECT_EQ(MuxManager::Instance().GetState(), MuxManager::Closed);
    connection.Update(now);
}

TEST_F(MmxEndToEndTest, LoginOfASessionClosedBeforeItsAnswerIsSentAgainAfterTheReopen)
{
    GameConnection connection;
    OpenOverTcp(connection, true);
    auto* first = new CountedRequest(owner, "login");
    first->GetRequestList().Add("nick", u"first");
    connection.AddRequest(first);
    EXPECT_EQ(SendAndRead(connection), "command=login&nick=first");

    // The server ends the session instead of answering.
    ASSERT_TRUE(server.SendSingle(MuxFrame::Close));
    ASSERT_TRUE(UpdateUntil(connection, now, [&] { return application.Count("Fm3.MmxConnectionClosedEvent") == 1; }));
    EXPECT_TRUE(connection.IsClosed());
    EXPECT_EQ(connection.GetCurrentBatch(), nullptr);
    EXPECT_EQ(CountedRequest::alive, 0);

    // Opened again, the state sends its login once more: it goes out and its
    // answer comes back to it.
    server.ForgetSessionKey();
    OpenOverTcp(connection, true);
    auto* second = new CountedRequest(owner, "login");
    second->GetRequestList().Add("nick", u"second");
    connection.AddRequest(second);
    EXPECT_EQ(SendAndRead(connection), "command=login&nick=second");
    std::string answeredNick;
    owner->onAnswer = [&](MmxClientRequest* request)
    { answeredNick = Narrow(request->GetRequestList().GetValue("nick")); };
    ASSERT_TRUE(server.SendData("1errorcode=0&motd=hello"));
    ASSERT_TRUE(UpdateUntil(connection, now, [&] { return owner->answers.size() == 1; }));
    EXPECT_EQ(owner->answers[0], "login:errorcode=0&motd=hello");
    EXPECT_EQ(answeredNick, "second");
    EXPECT_EQ(CountLogged("network", "MmxBatchRequest::Add() batch already sent (state 1), request dropped"), 0);
    EXPECT_EQ(CountedRequest::alive, 0);
    connection.Destroy();
}
