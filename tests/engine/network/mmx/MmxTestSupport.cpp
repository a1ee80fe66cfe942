/*
 * Starts a test system around the loopback multiplexer server and gives the tests recorders for
 * what travels through it. MmxFixture feeds the system an in-memory settings file holding the
 * server's key, puts an OwnerState on the mode's stack and installs FakeTransport as the HTTP
 * fallback. Answers are recorded in OwnerState, pushes in RecordingApplication, which passes
 * events on afterwards. MmxHttpFixture builds on this but puts the earlier transport creator back,
 * so its tests use the real carrier.
 */
#include "MmxTestSupport.h"

#include "compat/os/net/InternetSettings.h"
#include "engine/network/http/HTTPMuxConnection.h"
#include "engine/network/mmx/MmxResponseEvent.h"
#include "engine/platform/TempDirectory.h"

#include <unistd.h>

using namespace Fm3;

namespace MmxTest
{

FM3_IMPLEMENT_TYPE(OwnerState, "MmxTest.OwnerState", ModeState)
FM3_IMPLEMENT_TYPE(OtherState, "MmxTest.OtherState", ModeState)
FM3_IMPLEMENT_TYPE(UpdateEvent, "MmxTest.UpdateEvent", MmxPushEvent)
FM3_IMPLEMENT_TYPE(GameAvailableEvent, "MmxTest.GameAvailableEvent", MmxPushEvent)

std::string Wire(const MmxNameValueList& list)
{
    ByteArray bytes;
    list.Encode(bytes);
    return MuxTest::Text(bytes);
}

std::string Narrow(const std::u16string& text)
{
    return SystemDoubles::Narrow(text);
}

void OwnerState::OnEvent(Event* event)
{
    // The name is recorded before the hooks run, so a hook that looks at the record already finds
    // its own event there.
    events.push_back(event->GetType()->GetName());
    if (onEvent)
        onEvent(event);
    if (event->IsKindOf(MmxResponseEvent::ClassType()))
    {
        MmxClientRequest* request = static_cast<MmxResponseEvent*>(event)->mpRequest;
        answers.push_back(Narrow(request->GetRequestList().GetValue("command")) + ":" +
                          Wire(request->GetResponseList()));
        if (onAnswer)
            onAnswer(request);
    }
}

CountedRequest::CountedRequest(ModeState* owner, const char* command, bool decodes)
    : MmxClientRequest(owner), decodes(decodes)
{
    ++alive;
    requestList.AddString("command", command);
}

CountedRequest::~CountedRequest()
{
    --alive;
}

bool CountedRequest::Decode(const ByteArray& line)
{
    // The base parser fills the response list, but its verdict is dropped: a line such as "not a
    // pair" still passes unless the test asked for a failure.
    MmxClientRequest::Decode(line);
    return decodes;
}

void RecordingApplication::OnEvent(Event* event)
{
    std::string entry = event->GetType()->GetName();
    if (event->IsKindOf(MmxPushEvent::ClassType()))
        entry += " " + Wire(static_cast<MmxPushEvent*>(event)->list);
    received.push_back(entry);
    Application::OnEvent(event);
}

// Compares only the start of an entry, because push events are stored as "name wire". A type whose
// name begins with the asked one would be counted as well.
int RecordingApplication::Count(const std::string& type) const
{
    int n = 0;
    for (const std::string& entry : received)
        n += entry.compare(0, type.size(), type) == 0 ? 1 : 0;
    return n;
}

void MmxFixture::SetUp()
{
    MuxFixture::SetUp();
    CountedRequest::alive = 0;
    system = std::make_unique<MmxSystem>(&journal);
    commandLine = std::make_unique<CommandLine>("game.exe -installation ABEiM0RVZneImaq7zN3u/w==");
    // The deployment's file holds the test server's preamble and key.
    auto* files = new SystemDoubles::MemoryFileIO;
    files->files[MuxSettings::FileName] = "<muxconfig preamble=\"" + server.GetPreambleHex() +
                                          "\" exponent=\"" + server.GetExponentHex() + "\" modulus=\"" +
                                          server.GetModulusHex() + "\"/>";
    fileIO = files;
    ASSERT_TRUE(system->Startup(files, *commandLine, nullptr, nullptr, &application));
    mode = new TestMode();
    application.SetMode(mode);
    owner = new OwnerState();
    Activate(owner);
    // Saved before the fake goes in: TearDown restores it, and MmxHttpFixture::SetUp installs it
    // again.
    previousHttp = MuxManager::GetHttpTransportCreator();
    MuxManager::SetHttpTransportCreator(&FakeTransport::Make);
    MuxManager::Instance().Destroy();
    GameConnection::SetPushEventMakers(&UpdateEvent::Make, &GameAvailableEvent::Make);
}

void MmxFixture::TearDown()
{
    // The manager outlives the fixture, so its connection, listener and creators are cleared
    // before the mode and the system go away.
    MuxManager::Instance().Destroy();
    MuxManager::Instance().SetListener(nullptr);
    MuxManager::SetHttpTransportCreator(previousHttp);
    GameConnection::SetPushEventMakers(nullptr, nullptr);
    delete application.SetMode(nullptr);
    mode = nullptr;
    owner = nullptr;
    system.reset();
    MuxFixture::TearDown();
}

void MmxFixture::OpenOnFakeTransport(MmxConnection& connection, bool encrypted)
{
    // The port is read while the server still runs; stopping it then leaves a port where the TCP
    // attempt fails.
    const int refused = server.GetPort();
    server.Stop();
    connection.SetServer("127.0.0.1", refused, 199);
    connection.Open(encrypted);
    connection.Update(now);
    ASSERT_NE(FakeTransport::made, nullptr);
    ASSERT_TRUE(connection.IsOpening());
    // The fake never opens by itself. The test sets its state, and the next update lets the
    // manager and the connection notice.
    FakeTransport::made->SetState(MuxConnection::StateOpen);
    connection.Update(now);
    ASSERT_EQ(MuxManager::Instance().GetState(), MuxManager::HttpOpen);
    ASSERT_TRUE(connection.IsOpen());
}

int MmxFixture::CountLogged(const std::string& category, const std::string& message) const
{
    int n = 0;
    for (const std::string& line : log.lines)
        n += line == "|" + category + "|" + message ? 1 : 0;
    return n;
}

namespace
{

bool NoProxy(const char*, std::string&)
{
    return false;
}

} // namespace

void MmxHttpFixture::SetUp()
{
    char path[4096];
    // The folder is changed before the base fixture starts the system and changed back last in
    // TearDown, after the carrier has shut down.
    ASSERT_NE(getcwd(path, sizeof path), nullptr);
    previousDirectory = path;
    const std::string folder = MakeTempDirectory("mmxhttp");
    ASSERT_FALSE(folder.empty());
    ASSERT_EQ(chdir(folder.c_str()), 0);

    MmxFixture::SetUp();
    MuxManager::SetHttpTransportCreator(previousHttp);
    SetInternetSettingSource(&NoProxy);
}

void MmxHttpFixture::TearDown()
{
    MmxFixture::TearDown();
    StopServer();
    HTTPMuxConnection::shutdown();
    SetInternetSettingSource(nullptr);
    ASSERT_EQ(chdir(previousDirectory.c_str()), 0);
}

} // namespace MmxTest
