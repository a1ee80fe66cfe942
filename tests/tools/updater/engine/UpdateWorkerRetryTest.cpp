#include "WorkerTestSupport.h"

#include "tools/servers/LoopbackHttpServer.h"

#include <atomic>
#include <mutex>

using namespace WorkerTest;

namespace
{

using Fm3::LoopbackHttpServer;

// A proxy in front of the update host's folder: answers absolute requests
// from the folder, or closes without an answer while told to fail.
class RetryTest : public WorkerFixture
{
protected:
    void StartProxy()
    {
        proxy = std::make_unique<LoopbackHttpServer>(30000);
        proxy->AddScript({LoopbackHttpServer::Step::Respond()});
        proxy->SetPlanner([this](const std::string& raw) { return ProxyAnswer(raw); });
        ASSERT_TRUE(proxy->Start());
        ::setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(proxy->GetPort()) + "/").c_str(), 1);
    }

    LoopbackHttpServer::Script ProxyAnswer(const std::string& raw)
    {
        const Fm3::UpdateServer::Request request = Fm3::UpdateServer::ParseRequest(raw);
        std::lock_guard<std::mutex> guard(lock);
        if (request.path == failingPath && failuresLeft != 0)
        {
            --failuresLeft;
            if (failingAnswer.empty())
                return {LoopbackHttpServer::Step::Close()};
            return {LoopbackHttpServer::Step::Send(failingAnswer), LoopbackHttpServer::Step::Close()};
        }
        const std::string body = ReadFileText(host + request.path);
        if (body.empty())
            return LoopbackHttpServer::Answer(LoopbackHttpServer::MakeAnswer("none", "404 Not Found"));
        return {LoopbackHttpServer::Step::Send(LoopbackHttpServer::MakeAnswer(body)),
                LoopbackHttpServer::Step::Close()};
    }

    // The proxy fails path times: closes without an answer, or sends answer
    // and closes.
    void FailAtProxy(const std::string& path, int times, const std::string& answer = std::string())
    {
        std::lock_guard<std::mutex> guard(lock);
        failingPath = path;
        failuresLeft = times;
        failingAnswer = answer;
    }

    void TearDown() override
    {
        worker.reset();
        proxy.reset();
        WorkerFixture::TearDown();
    }

    std::unique_ptr<LoopbackHttpServer> proxy;
    std::mutex lock;
    std::string failingPath;
    int failuresLeft = 0; // -1: for ever
    std::string failingAnswer;
};

// Version file: fails twice at the proxy, then comes. Patch: fails at the
// proxy for ever and at the update host for ever. The third failure still
// retries through the proxy (the success between did not reset the count),
// the next three go to the update host directly, the seventh is offline.
TEST_F(RetryTest, ThreeRetriesWithTheProxyThreeWithoutThenOfflineAndASuccessDoesNotResetTheCount)
{
    Releases();
    InstallRelease(41);
    StartProxy();
    const std::string patch = ReleasePath + "/r42_patch.gar";
    FailAtProxy(NewestPath, 2);
    server->SetHostile(patch, Fm3::UpdateHostile::DroppedConnection);

    Fm3::UpdateWorker& updater = MakeWorker();
    EXPECT_TRUE(updater.IsUsingProxy());
    ASSERT_TRUE(RunUntil({1, 6}));
    ASSERT_EQ(updater.GetState(), 6) << ErrorText();
    EXPECT_EQ(Fm3::Updater().failureCount, 2);
    FailAtProxy(patch, -1);
    ASSERT_TRUE(RunUntil({1}));
    EXPECT_EQ(updater.GetState(), 1) << ErrorText();
    EXPECT_TRUE(saver.names.empty());

    EXPECT_EQ(LogCount("proxy 127.0.0.1:" + std::to_string(proxy->GetPort())), 1);
    EXPECT_EQ(LogCount("retry with proxy"), 3);
    EXPECT_EQ(LogCount("retry without proxy"), 3);
    EXPECT_EQ(LogCount("offline"), 1);
    const std::string log = Log();
    EXPECT_LT(log.rfind(" retry with proxy\r\n"), log.find(" retry without proxy\r\n"));
    EXPECT_LT(log.rfind(" retry without proxy\r\n"), log.find(" offline\r\n"));

    // Through the proxy: the version file three times, the previous one and
    // the patch twice, with absolute request lines; then the patch three
    // times directly.
    const std::vector<std::string> viaProxy = proxy->GetRequests();
    ASSERT_EQ(viaProxy.size(), 6u);
    const std::string absolute =
        "GET http://127.0.0.1:" + std::to_string(server->GetPort()) + NewestPath + "?r=";
    EXPECT_EQ(viaProxy[0].compare(0, absolute.size(), absolute), 0) << viaProxy[0];
    EXPECT_EQ(Fm3::UpdateServer::ParseRequest(viaProxy[2]).path, NewestPath);
    EXPECT_EQ(Fm3::UpdateServer::ParseRequest(viaProxy[3]).path, ReleasePath + "/41.txt.bin");
    EXPECT_EQ(Fm3::UpdateServer::ParseRequest(viaProxy[5]).path, patch);
    EXPECT_EQ(RequestedPaths(), (std::vector<std::string>{patch, patch, patch}));
    // Each retry paused twice around the release of the connection.
    EXPECT_EQ(UpdaterTest::Waits(), std::vector<int>(12, 100));
}

TEST_F(RetryTest, UnreachableHostRetriesSixTimesWithoutAProxyThenIsOffline)
{
    Releases();
    server->Stop();
    Fm3::UpdateWorker& updater = MakeWorker();
    EXPECT_FALSE(updater.IsUsingProxy());
    ASSERT_TRUE(RunUntil());
    EXPECT_EQ(updater.GetState(), 1);
    EXPECT_EQ(LogCount("retry without proxy"), 6);
    EXPECT_EQ(LogCount("retry with proxy"), 0);
    EXPECT_EQ(Fm3::Updater().failureCount, 6);
}

// An answer without a status line is a failed transfer like a dropped one:
// retried, and the run goes on once the file comes.
TEST_F(RetryTest, AnswerWithoutAStatusLineIsRetried)
{
    Releases();
    InstallRelease(42);
    StartProxy();
    FailAtProxy(NewestPath, 2, "no status line here\r\n\r\nMagicVersionFile\r\n");
    Fm3::UpdateWorker& updater = MakeWorker();
    ASSERT_TRUE(RunUntil());
    EXPECT_EQ(updater.GetState(), 8) << ErrorText();
    EXPECT_EQ(Fm3::Updater().failureCount, 2);
    EXPECT_EQ(LogCount("retry with proxy"), 2);
    EXPECT_EQ(proxy->GetRequests().size(), 3u);
}

// ------------------------------------------------ answers that end the run

TEST_F(RetryTest, NotFoundEndsWithTheAddressAndTheStatus)
{
    Releases();
    server->SetHostile(NewestPath, Fm3::UpdateHostile::NotFound);
    Fm3::UpdateWorker& updater = MakeWorker();
    ASSERT_TRUE(RunUntil());
    EXPECT_EQ(updater.GetState(), 9);
    EXPECT_EQ(ErrorText(), "Server did not have the file:\n" + updater.GetUrl() + "\nHTTP 404");
    EXPECT_EQ(
        updater.GetUrl().compare(0, address.size() + NewestPath.size() + 3, address + NewestPath + "?r="), 0);
    EXPECT_EQ(server->GetRequests().size(), 1u);
}

TEST_F(RetryTest, HtmlPageWithStatus200IsNoData)
{
    Releases();
    server->SetHostile(NewestPath, Fm3::UpdateHostile::HtmlPage);
    Fm3::UpdateWorker& updater = MakeWorker();
    ASSERT_TRUE(RunUntil());
    EXPECT_EQ(updater.GetState(), 9);
    EXPECT_EQ(ErrorText(), "no data");
    EXPECT_EQ(server->GetRequests().size(), 1u);
}

TEST_F(RetryTest, AddressWithoutSlashIsRefused)
{
    // A packet line whose address names only the host: no packet of the
    // version path's folder, refused before anything is fetched.
    Releases();
    std::string text = ReadFileText(host + ReleasePath + "/_main");
    const std::string listed = address + ReleasePath + "/r42_patch.gar";
    text.replace(text.find(listed), listed.size(), "127.0.0.1");
    ASSERT_TRUE(WriteFileText(host + NewestPath, UpdateTest::SharedPublisher().Store(text)));
    InstallRelease(41);
    Fm3::UpdateWorker& updater = MakeWorker();
    ASSERT_TRUE(RunUntil());
    EXPECT_EQ(updater.GetState(), 9);
    EXPECT_EQ(ErrorText(), "Refused version file: packet 127.0.0.1 of update 42 lies outside /alpha/live/de/");
    EXPECT_EQ(server->GetRequests().size(), 1u);
}

} // namespace
