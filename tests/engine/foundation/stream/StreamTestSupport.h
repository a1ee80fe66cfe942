#pragma once

// Test support for the object stream: small streamable classes, a byte
// builder for hand-made buffers, a log line collector and helpers that save
// and load whole graphs.

#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/log/LogWriter.h"
#include "engine/foundation/object/Object.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/foundation/stream/Stream.h"
#include "engine/foundation/stream/StreamFormatVersion.h"
#include "engine/foundation/stream/StreamLink.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace StreamTesting
{

// A node with an int value and a list of links ("StreamTest.Node").
// Stream form after Object's part: int32 value, int32 count, count links.
class TestNode : public Fm3::Object
{
    FM3_DECLARE_TYPE

public:
    TestNode();
    ~TestNode() override;
    static Fm3::Object* Factory() { return new TestNode; }

    void Load(Fm3::Stream& stream, Fm3::StreamLink* record) override;
    void Link(Fm3::Stream& stream, Fm3::StreamLink* record) override;
    bool Register(Fm3::Stream& stream, Fm3::Object* owner, const char* streamName) override;
    void Save(Fm3::Stream& stream) override;
    int GetStreamSize(const Fm3::StreamFormatVersion& version) const override;

    TestNode* Child(std::size_t i) const { return static_cast<TestNode*>(children.at(i).Get()); }

    std::int32_t value = 0;
    std::vector<Fm3::Pointer<Fm3::Object>> children;
    // Registration only: the stream name the children are registered with.
    const char* childStream = nullptr;
    // Registration only: false leaves the children unregistered.
    bool registerChildren = true;
};

// Every object of the test classes alive, to find objects that nothing holds.
std::set<Fm3::Object*>& Tracked();

// Registered by an owner, a group goes to a stream named after itself
// ("StreamTest.Group").
class TestGroup : public TestNode
{
    FM3_DECLARE_TYPE

public:
    static Fm3::Object* Factory() { return new TestGroup; }
    bool Register(Fm3::Stream& stream, Fm3::Object* owner, const char* streamName) override;
};

// A node whose stated stream size is off by `skew` bytes ("StreamTest.Skewed").
class SkewedNode : public TestNode
{
    FM3_DECLARE_TYPE

public:
    explicit SkewedNode(int skew) : skew(skew) {}
    int GetStreamSize(const Fm3::StreamFormatVersion& version) const override;
    int skew;
};

// An abstract class: its factory creates nothing ("StreamTest.Abstract").
class AbstractNode : public TestNode
{
    FM3_DECLARE_TYPE

public:
    static Fm3::Object* Factory() { return nullptr; }
};

// Every primitive of the format once ("StreamTest.Values").
class ValuesNode : public Fm3::Object
{
    FM3_DECLARE_TYPE

public:
    ValuesNode() { Tracked().insert(this); }
    ~ValuesNode() override { Tracked().erase(this); }
    static Fm3::Object* Factory() { return new ValuesNode; }
    void Load(Fm3::Stream& stream, Fm3::StreamLink* record) override;
    void Save(Fm3::Stream& stream) override;
    int GetStreamSize(const Fm3::StreamFormatVersion& version) const override;
    bool operator==(const ValuesNode& other) const;

    std::int32_t i = 0;
    std::uint32_t u = 0;
    float f = 0;
    std::int32_t ints[3] = {};
    std::uint32_t uints[2] = {};
    float floats[2] = {};
    double d = 0;
    double doubles[2] = {};
    bool b = false;
    bool bools[3] = {};
    std::uint8_t byte = 0;
    char bytes[3] = {};
    Fm3::String text;
};

// Enters the factories of the test classes and of Object (which creates
// nothing); repeated calls change nothing.
void InstallFactories();

// Little-endian byte builder for hand-made streams.
struct Bytes
{
    std::string data;
    Bytes& I32(std::int32_t v);
    Bytes& U32(std::uint32_t v) { return I32(static_cast<std::int32_t>(v)); }
    Bytes& Str(const std::string& text) { return I32(static_cast<std::int32_t>(text.size())).Raw(text); }
    Bytes& Raw(const std::string& raw)
    {
        data += raw;
        return *this;
    }
};

// The 29 header bytes of a version given as its four characters ("1.05").
std::string Header(const char* version = "1.05");

// Collects the log lines written while it lives.
class LogLines
{
public:
    LogLines();
    ~LogLines();
    bool Has(const std::string& part) const;
    std::string All() const;

private:
    std::shared_ptr<std::vector<std::string>> lines;
};

// Saves what the stream registered (once or again); empty on failure.
bool SaveRegistered(Fm3::Stream& stream, std::string& out);
// Saves the roots through one stream; empty on failure.
bool SaveRoots(const std::vector<Fm3::Object*>& roots, std::string& out);
inline std::string SaveOrDie(const std::vector<Fm3::Object*>& roots)
{
    std::string out;
    EXPECT_TRUE(SaveRoots(roots, out));
    return out;
}
// A few streams that use every part of the format, as seeds.
std::vector<std::string> SampleStreams();

// Deletes the test objects that nothing holds any more; returns how many.
int DeleteUnheldNodes();
// Deletes every test object alive, cycles included; returns how many.
int DestroyAllTracked();

} // namespace StreamTesting
