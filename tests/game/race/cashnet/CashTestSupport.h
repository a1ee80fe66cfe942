#pragma once

// Test support for the cash commands and pushes: a running test system
// with a fixed machine description, whose application's mode has a state
// on top that records the events reaching it; a game connection that counts
// the closes asked of it; the wire text of a list.

#include "engine/runtime/SystemDoubles.h"

#include "engine/foundation/codec/Codecs.h"
#include "engine/foundation/core/TextUtils.h"
#include "engine/runtime/app/ApplicationConfig.h"
#include "engine/runtime/event/Event.h"
#include "engine/network/mmx/GameConnection.h"
#include "engine/network/mmx/MmxNameValueList.h"
#include "engine/runtime/mode/Mode.h"
#include "engine/runtime/mode/ModeStack.h"
#include "engine/runtime/mode/ModeState.h"
#include "engine/runtime/startup/CommandLine.h"
#include "engine/services/machine/SystemInfo.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace CashTesting
{

inline std::string Wire(const Fm3::MmxNameValueList& list)
{
    Fm3::ByteArray bytes;
    list.Encode(bytes);
    return std::string(reinterpret_cast<const char*>(bytes.GetArray()),
                       static_cast<std::size_t>(bytes.GetQuantity()));
}

// UTF-8 of a wide text.
inline std::string Narrow(const std::u16string& text)
{
    std::string narrow;
    Fm3::WideToUtf8(narrow, text);
    return narrow;
}

inline Fm3::ByteArray Bytes(const std::string& text)
{
    Fm3::ByteArray bytes;
    bytes.Assign(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<int>(text.size()));
    return bytes;
}

// A list decoded from its wire text.
inline Fm3::MmxNameValueList List(const std::string& wire)
{
    return Fm3::MmxNameValueList(Bytes(wire));
}

class FixedSystemInfo : public Fm3::SystemInfo
{
public:
    bool Collect() override { return true; }
};

class CashSystem : public SystemDoubles::TestSystem
{
public:
    explicit CashSystem(SystemDoubles::Journal* journal) : TestSystem(journal)
    {
        mpSystemInfo = new FixedSystemInfo();
        mpSystemInfo->GetField(0) = Fm3::String("Linux 6.1");
        mpSystemInfo->GetField(2) = Fm3::String("8 cores");
    }
};

// The application with the options and configuration a test sets.
class CashApplication : public SystemDoubles::TestApplication
{
public:
    using TestApplication::TestApplication;
    using Fm3::Application::testServer;

    // Owned from now on.
    void SetAppConfig(ApplicationConfig* config)
    {
        delete mpAppConfig;
        mpAppConfig = config;
    }
    void OnEvent(Fm3::Event* event) override
    {
        received.push_back(event->GetType()->GetName());
        if (onEvent)
            onEvent(event);
    }

    std::vector<std::string> received;
    // Run inside each event's delivery.
    std::function<void(Fm3::Event*)> onEvent;
};

class StandInMode : public Fm3::Mode
{
public:
    void Draw() override {}
};

// Records the type names of the events that reach it.
class RecordingState : public Fm3::ModeState
{
    FM3_DECLARE_TYPE

public:
    void OnEvent(Fm3::Event* event) override
    {
        events.push_back(event->GetType()->GetName());
        if (onEvent)
            onEvent(event);
    }

    std::vector<std::string> events;
    // Run inside each event's delivery.
    std::function<void(Fm3::Event*)> onEvent;
};

class ClosingConnection : public Fm3::GameConnection
{
public:
    void Close() override { ++closes; }
    int closes = 0;
};

class CashFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(system.Startup(files, commandLine, nullptr, nullptr, &application));
        mode = new StandInMode();
        application.SetMode(mode);
        owner = new RecordingState();
        mode->GetStack()->ReplaceTopState(owner);
    }

    void TearDown() override
    {
        delete application.SetMode(nullptr);
        owner = nullptr;
    }

    SystemDoubles::Journal journal;
    Fm3::CommandLine commandLine{"-installation 0123456789abcdef0123456789abcdef"};
    CashApplication application{&journal};
    CashSystem system{&journal};
    Fm3::Pointer<SystemDoubles::MemoryFileIO> files{new SystemDoubles::MemoryFileIO};
    StandInMode* mode = nullptr;
    Fm3::Pointer<RecordingState> owner;
};

} // namespace CashTesting
