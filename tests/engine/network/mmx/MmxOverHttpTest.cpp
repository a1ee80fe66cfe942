// The game connection end to end over the multiplexer's HTTP transport: the
// TCP attempt reaches an HTTP server that does not speak it, the manager
// falls back to HTTP, and batches, answers, pushes and the keep-alive travel
// through the "/mux" emulator, encrypted.

#include "MmxTestSupport.h"

#include "compat/os/net/InternetSettings.h"
#include "engine/network/http/HTTPMuxConnection.h"
#include "tools/servers/LoopbackHttpServer.h"
#include "tools/servers/MuxHttpEmulator.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

using namespace Fm3;
using namespace MmxTest;

namespace
{

class MmxOverHttpTest : public MmxHttpFixture
{
protected:
    void SetUp() override
    {
        MmxHttpFixture::SetUp();
        http.SetResponder([this](const std::string& request) { return emulator.Respond(request); });
        http.AddScript(LoopbackHttpServer::Script{LoopbackHttpServer::Step::Respond(),
                                                  LoopbackHttpServer::Step::Close()});
        http.SetConcurrent(true);
        ASSERT_TRUE(http.Start());
    }

    void StopServer() override { http.Stop(); }

    MuxHttpEmulator emulator;
    LoopbackHttpServer http;
};

TEST_F(MmxOverHttpTest, EncryptedBatchesAnswersPushesAndKeepAliveTravelOverHttp)
{
    GameConnection connection;
    connection.SetServer("127.0.0.1", http.GetPort(), 199);
    connection.OpenEncrypted();
    ASSERT_TRUE(UpdateUntil(
        connection, now, [&] { return connection.IsOpen(); }, std::chrono::seconds(10)));
    EXPECT_EQ(MuxManager::Instance().GetState(), MuxManager::HttpOpen);
    ASSERT_TRUE(emulator.HasSessionKey());

    connection.AddRequest(new CountedRequest(owner, "login"));
    connection.SendBatch();
    ASSERT_TRUE(UpdateUntil(
        connection, now, [&] { return emulator.GetPacketCount() == 1; }, std::chrono::seconds(10)));
    std::string packet;
    ASSERT_TRUE(emulator.GetPacket(0, packet));
    EXPECT_EQ(packet, "command=login");

    emulator.Push("1errorcode=0&errormessage=welcome");
    ASSERT_TRUE(UpdateUntil(
        connection, now, [&] { return owner->answers.size() == 1; }, std::chrono::seconds(10)));
    EXPECT_EQ(owner->answers[0], "login:errorcode=0&errormessage=welcome");
    EXPECT_EQ(CountedRequest::alive, 0);

    emulator.Push("2command=gameavailable&id=7");
    ASSERT_TRUE(UpdateUntil(
        connection, now, [&] { return application.Count("MmxTest.GameAvailableEvent") == 1; },
        std::chrono::seconds(10)));

    // Idle for 61 s: the keep-alive's empty packet goes out whole.
    ASSERT_TRUE(UpdateUntil(
        connection, now + 61.0, [&] { return emulator.GetPacketCount() == 2; }, std::chrono::seconds(10)));
    ASSERT_TRUE(emulator.GetPacket(1, packet));
    EXPECT_EQ(packet, "");

    connection.Destroy();
    EXPECT_TRUE(connection.IsClosed());
}

} // namespace
