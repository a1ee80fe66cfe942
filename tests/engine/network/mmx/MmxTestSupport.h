#pragma once

// Test support: a started test system whose application records every event
// and hands it on to a mode whose top state the test chooses; states that
// record what reaches them; requests that count their lives; the game's push
// events as doubles; a stand-in HTTP transport that records the packets it
// is given; and the loopback multiplexer server of the transport tests.

#include "../mux/MuxTestSupport.h"
#include "engine/runtime/SystemDoubles.h"

#include "engine/network/mmx/GameConnection.h"
#include "engine/network/mmx/MmxBatchRequest.h"
#include "engine/network/mmx/MmxClientRequest.h"
#include "engine/network/mmx/MmxNameValueList.h"
#include "engine/network/mmx/MmxPushEvent.h"
#include "engine/network/mux/MuxManager.h"
#include "engine/network/mux/MuxSettings.h"
#include "engine/runtime/mode/Mode.h"
#include "engine/runtime/mode/ModeStack.h"
#include "engine/runtime/mode/ModeState.h"

#include <memory>
#include <string>
#include <vector>

namespace MmxTest
{

// The UTF-8 wire text of a list.
std::string Wire(const Fm3::MmxNameValueList& list);
std::string Narrow(const std::u16string& text);

// A game state that records the events that reach it: the type name, and
// for an answer the request's "command" and the answer's wire text.
class OwnerState : public Fm3::ModeState
{
    FM3_DECLARE_TYPE

public:
    void OnEvent(Fm3::Event* event) override;

    std::vector<std::string> events;
    std::vector<std::string> answers;
    // Run inside the answer's delivery, and inside every event's.
    std::function<void(Fm3::MmxClientRequest*)> onAnswer;
    std::function<void(Fm3::Event*)> onEvent;
};

class OtherState : public Fm3::ModeState
{
    FM3_DECLARE_TYPE
};

class TestMode : public Fm3::Mode
{
public:
    void Draw() override {}
};

// A plain request that counts the requests alive; its Decode can be told to
// fail.
class CountedRequest : public Fm3::MmxClientRequest
{
public:
    CountedRequest(Fm3::ModeState* owner, const char* command, bool decodes = true);
    ~CountedRequest() override;
    bool Decode(const Fm3::ByteArray& line) override;

    bool decodes;
    static inline int alive = 0;
};

// The game's push events, as the cash mode will have them.
class UpdateEvent : public Fm3::MmxPushEvent
{
    FM3_DECLARE_TYPE

public:
    using MmxPushEvent::MmxPushEvent;
    static Fm3::MmxPushEvent* Make(const Fm3::MmxNameValueList& list) { return new UpdateEvent(list); }
};

class GameAvailableEvent : public Fm3::MmxPushEvent
{
    FM3_DECLARE_TYPE

public:
    using MmxPushEvent::MmxPushEvent;
    static Fm3::MmxPushEvent* Make(const Fm3::MmxNameValueList& list) { return new GameAvailableEvent(list); }
};

// Records each event's type name ("name wire" for push events), then
// hands it to the mode as the game does.
class RecordingApplication : public SystemDoubles::TestApplication
{
public:
    using TestApplication::TestApplication;
    void OnEvent(Fm3::Event* event) override;

    std::vector<std::string> received;
    int Count(const std::string& type) const;
};

// Stands in for the HTTP transport: takes the state the test gives it and
// records the packets, retries and closes asked of it.
class FakeTransport : public Fm3::MuxConnection
{
public:
    FakeTransport() { made = this; }
    ~FakeTransport() override
    {
        if (made == this)
            made = nullptr;
    }

    bool Send(const Fm3::ByteArray& bytes) override
    {
        packets.push_back(MuxTest::Text(bytes));
        return true;
    }
    void Retry() override { ++retries; }
    // With breakOnUpdate the session goes bad inside the update and tells
    // its listener, as the HTTP transport does when it gives up.
    void Update(double) override
    {
        if (breakOnUpdate)
        {
            breakOnUpdate = false;
            state = StateBadConnection;
            if (listener)
                listener->OnBadConnection();
        }
        ++updates;
    }
    void SetServer(const Fm3::String& newHost, int newPort, int newIndex) override
    {
        host = newHost;
        port = newPort;
        index = newIndex;
    }
    void Open(bool encrypt) override
    {
        encrypted = encrypt;
        state = StateOpening;
    }
    void Close() override
    {
        ++closes;
        state = StateClosing;
    }
    void Destroy() override { state = StateClosed; }
    void SetState(int newState) { state = newState; }

    std::vector<std::string> packets;
    bool breakOnUpdate = false;
    int updates = 0;
    int retries = 0;
    int closes = 0;

    static inline FakeTransport* made = nullptr;
    static Fm3::MuxConnection* Make() { return new FakeTransport(); }
};

// The test system, which can be handed the connection it keeps.
class MmxSystem : public SystemDoubles::TestSystem
{
public:
    using TestSystem::TestSystem;
    void AdoptConnection(Fm3::MmxConnectionInterface* connection)
    {
        delete mpConnection;
        mpConnection = connection;
    }
};

class MmxFixture : public MuxTest::MuxFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Puts the state on top of the mode's stack.
    void Activate(Fm3::ModeState* state) { mode->GetStack()->ReplaceTopState(state); }
    // Opens the connection on the stand-in transport: the TCP attempt finds
    // nothing listening and the manager falls back to it, which then opens.
    void OpenOnFakeTransport(Fm3::MmxConnection& connection, bool encrypted = false);
    // The server's data as the transport hands it over.
    static Fm3::ByteArray Data(const std::string& text) { return MuxTest::Bytes(text); }
    int CountLogged(const std::string& category, const std::string& message) const;

    SystemDoubles::Journal journal;
    RecordingApplication application{&journal};
    std::unique_ptr<Fm3::CommandLine> commandLine;
    std::unique_ptr<MmxSystem> system;
    // Held by the system.
    SystemDoubles::MemoryFileIO* fileIO = nullptr;
    TestMode* mode = nullptr;
    Fm3::Pointer<OwnerState> owner;
    Fm3::MuxManager::TransportCreator previousHttp = nullptr;
};

// The fixture over the real HTTP carrier, as the program installs it, without
// a proxy; the carrier's trace goes to a folder of the test's own, the
// working folder while the test runs.
class MmxHttpFixture : public MmxFixture
{
protected:
    void SetUp() override;
    void TearDown() override;
    // Stops the test's server once the connection is gone, before the
    // carrier shuts down.
    virtual void StopServer() = 0;

private:
    std::string previousDirectory;
};

} // namespace MmxTest
