/*
 * Provides the fixture and doubles that the server tests run in. ServerFixture starts a
 * ServerSystem with a ServerApplication; a test then sends requests and calls Pump, which updates
 * the client until enough events have passed through OnEvent into the delivered list. Log lines
 * are collected alongside and searched with CountLog and LogStartingWith. The application also
 * plays the store of offline statistics, which it appends to a request and later clears.
 */
#pragma once

// Test support: a started test system whose application hands every event
// first to the game's session (as the game does) and records what reaches
// the modes; the loopback server plays the game server, or the game server
// runs over it.

#include "../http/HttpTestSupport.h"
#include "engine/foundation/LineCapture.h"
#include "engine/runtime/SystemDoubles.h"

#include "engine/foundation/log/ServiceLogCategories.h"
#include "engine/network/server/GameSession.h"
#include "engine/network/server/NetworkClient.h"
#include "engine/network/server/NetworkRequest.h"
#include "engine/services/config/SystemConfig.h"
#include "engine/services/machine/SystemInfo.h"
#include "engine/runtime/event/SessionEvent.h"
#include "tools/servers/BatchCodec.h"

#include <map>
#include <memory>
#include <tinyxml.h>

namespace ServerTest
{

using Fm3::BatchCodec;
using Fm3::LoopbackHttpServer;

// What reached the modes, read at delivery.
struct Delivered
{
    std::string type;
    Fm3::NetworkRequest* request = nullptr;
    // Stays 0 for an event that is no NetworkEvent and is -1 for a NetworkEvent without a request.
    int status = 0;
    int result = 0;
    std::string message;
};

class FixedSystemInfo : public Fm3::SystemInfo
{
public:
    // Gathers nothing and reports success, so the fields filled in by ServerSystem are the same on
    // every machine.
    bool Collect() override { return true; }
};

class ServerSystem : public SystemDoubles::TestSystem
{
public:
    explicit ServerSystem(SystemDoubles::Journal* journal) : TestSystem(journal)
    {
        mpSystemInfo = new FixedSystemInfo();
        mpSystemInfo->GetField(0) = Fm3::String("Linux 6.1");
        mpSystemInfo->GetField(2) = Fm3::String("8 cores");
    }
};

// The game's part: the session first, then the modes; pending statistics
// become "stats_player" and "stats_ads" commands.
class ServerApplication : public SystemDoubles::TestApplication
{
public:
    explicit ServerApplication(SystemDoubles::Journal* journal)
        : TestApplication(journal), statisticsJournal(journal)
    {
        auto* document = new TiXmlDocument();
        document->Parse("<systemconfig><attribute id=\"scenery\" selected=\"2\"/>"
                        "<attribute id=\"sound\" selected=\"on\"/></systemconfig>");
        mpSystemConfig = new Fm3::SystemConfig(document, nullptr);
    }

    Fm3::NetworkSession* session = nullptr;
    std::vector<Delivered> delivered;
    // Called after each delivery that reached the modes.
    std::function<void(const Delivered&)> onDelivered;
    // Records the game has not uploaded yet; advertising data when not empty.
    int pendingPlayRecords = 0;
    std::string pendingAds;

    void OnEvent(Fm3::Event* event) override
    {
        // An event the session takes is not recorded, so Pump does not count it either.
        if (session && session->OnNetworkEvent(event))
            return;
        Delivered d;
        d.type = event->GetType()->GetName();
        if (event->IsKindOf(Fm3::NetworkEvent::ClassType()))
        {
            auto* network = static_cast<Fm3::NetworkEvent*>(event);
            d.request = network->mpRequest;
            d.status = d.request ? d.request->GetStatus() : -1;
        }
        if (event->IsKindOf(Fm3::SessionEvent::ClassType()))
        {
            auto* sessionEvent = static_cast<Fm3::SessionEvent*>(event);
            d.result = sessionEvent->result;
            d.message = SystemDoubles::Narrow(sessionEvent->message);
        }
        // Recorded before the callback runs, so a handler already finds the event in the list. The
        // callback gets the local copy, which stays valid when a nested delivery makes the vector
        // grow.
        delivered.push_back(d);
        if (onDelivered)
            onDelivered(d);
    }

    int AddOfflineStatistics(Fm3::NetworkRequest* request,
                             Fm3::Array<Fm3::OfflineStatRecord>& uploaded) override
    {
        // A request that already carries either kind of statistics gets nothing more, and uploaded
        // is left as it was.
        if (!request->FindCommand("stats_player").IsSame(Fm3::NetworkCommand::GetEmpty()) ||
            !request->FindCommand("stats_ads").IsSame(Fm3::NetworkCommand::GetEmpty()))
            return 0;
        // Two pending records plus advertising data give track ids 1 and 2, three commands and a
        // return value of 3, while uploaded holds only the 2 records.
        int appended = 0;
        uploaded.RemoveAll();
        for (int i = 0; i < pendingPlayRecords; ++i)
        {
            Fm3::OfflineStatRecord record;
            record.trackId = i + 1;
            uploaded.Append(record);
            request->NewCommand("stats_player");
            request->AddParameterInt("track", record.trackId);
            ++appended;
        }
        if (!pendingAds.empty())
        {
            request->NewCommand("stats_ads");
            request->AddParameterString("data", pendingAds.c_str());
            ++appended;
        }
        return appended;
    }

    void ClearUploadedStatistics(Fm3::Array<Fm3::OfflineStatRecord>& uploaded) override
    {
        // The quantity is written down before RemoveAll empties the list; afterwards it would read
        // 0.
        statisticsJournal->push_back("ClearUploadedStatistics " + std::to_string(uploaded.GetQuantity()));
        pendingPlayRecords = 0;
        pendingAds.clear();
        uploaded.RemoveAll();
    }

private:
    SystemDoubles::Journal* statisticsJournal;
};

class ServerFixture : public HttpTest::HttpFixture
{
protected:
    void SetUp() override
    {
        HttpFixture::SetUp();
        system = std::make_unique<ServerSystem>(&journal);
        commandLine = std::make_unique<Fm3::CommandLine>("game.exe -installation ABEiM0RVZneImaq7zN3u/w==");
        ASSERT_TRUE(
            system->Startup(new SystemDoubles::MemoryFileIO, *commandLine, nullptr, nullptr, &application));
        // The tests compare network log lines, so the level is raised for them; TearDown sets it
        // to 1.
        Fm3::NetworkLogCategory.SetLevel(3);
    }

    void TearDown() override
    {
        Fm3::NetworkLogCategory.SetLevel(1);
        // A session local to the test body is already gone here, so the pointer is dropped before
        // the system shuts down, in case that still sends events.
        application.session = nullptr;
        system.reset();
        HttpFixture::TearDown();
    }

    // Polls the client as the frame loop does until count deliveries reached
    // the modes; false after the limit.
    bool Pump(Fm3::NetworkClient& client, std::size_t count, int limitMilliseconds = 20000)
    {
        return HttpTest::WaitUntil(
            [&]
            {
                client.Update();
                // Counts everything in the list since it was last cleared, including events from
                // before this call.
                return application.delivered.size() >= count;
            },
            limitMilliseconds);
    }

    int CountLog(const std::string& line)
    {
        int count = 0;
        // The whole line has to match, unlike in LogStartingWith.
        for (const std::string& l : log.Lines())
            count += l == line ? 1 : 0;
        return count;
    }

    std::vector<std::string> LogStartingWith(const std::string& start)
    {
        std::vector<std::string> lines;
        for (const std::string& l : log.Lines())
        {
            if (l.compare(0, start.size(), start) == 0)
                lines.push_back(l);
        }
        return lines;
    }

    // Members are destroyed in reverse order, so the system goes before the application whose
    // address it received in Startup, and the journal that both were given goes last.
    SystemDoubles::Journal journal;
    LineCapture log;
    ServerApplication application{&journal};
    std::unique_ptr<Fm3::CommandLine> commandLine;
    std::unique_ptr<ServerSystem> system;
};

} // namespace ServerTest
