// Loading is outside input: damaged buffers must fail cleanly, read nothing
// outside the buffer and leave no object behind.

#include "engine/foundation/stream/StreamTestSupport.h"

#include <gtest/gtest.h>

using namespace Fm3;
using namespace StreamTesting;

namespace
{

class StreamLoadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallFactories();
        liveBefore = Object::GetLiveObjectCount();
    }
    void TearDown() override { EXPECT_EQ(Object::GetLiveObjectCount(), liveBefore) << "objects left alive"; }

    // Loads (and on success links) the bytes from a buffer of exactly their
    // size, so that the sanitizer sees any read past the end; the stream is
    // gone on return. Returns the number of roots, -1 on failure.
    static int LoadCopy(const std::string& bytes)
    {
        std::vector<char> exact(bytes.begin(), bytes.end());
        Stream stream;
        if (!stream.Load(exact.data(), static_cast<int>(exact.size())))
        {
            EXPECT_EQ(stream.GetObjectCount(), 0);
            return -1;
        }
        EXPECT_TRUE(stream.Link());
        return stream.GetObjectCount();
    }

    int liveBefore = 0;
};

// r1 -> {c1, snd (external)}, r2 -> {r1, c1}, v: four records, one external entry.
std::string SmallStream()
{
    return SampleStreams().at(0);
}

} // namespace

TEST_F(StreamLoadTest, EveryTruncationFailsOrEndsOnARecordBoundary)
{
    const std::string bytes = SmallStream();
    ASSERT_EQ(LoadCopy(bytes), 3);

    // Prefixes that end between records are valid streams with fewer records:
    // no records, r1, r1 c1, r1 c1 r2, and the whole stream.
    int loads = 0;
    for (std::size_t n = 0; n <= bytes.size(); ++n)
    {
        if (LoadCopy(bytes.substr(0, n)) >= 0)
            ++loads;
        EXPECT_EQ(DeleteUnheldNodes(), 0) << "cut at " << n;
    }
    EXPECT_EQ(loads, 5);
}

TEST_F(StreamLoadTest, ByteFlipsNeverCrashOrLeak)
{
    const std::string bytes = SmallStream();
    ASSERT_TRUE(Tracked().empty());
    int failures = 0;
    for (const unsigned char mask : {0xFF, 0x80, 0x01})
    {
        for (std::size_t p = 0; p < bytes.size(); ++p)
        {
            std::string flipped = bytes;
            flipped[p] = static_cast<char>(flipped[p] ^ mask);
            if (LoadCopy(flipped) < 0)
            {
                ++failures;
                EXPECT_TRUE(Tracked().empty()) << "failed load left objects, byte " << p;
            }
            // A flipped link may leave loaded objects that nothing refers to.
            DestroyAllTracked();
        }
    }
    EXPECT_GT(failures, 0);
}

TEST_F(StreamLoadTest, BadCountsAndLengthsFailBeforeAllocating)
{
    const std::string node = Bytes{}.Str("StreamTest.Node").U32(9).Str("n").data; // up to the class data
    const std::string tail = Bytes{}.I32(0).I32(0).data; // child and attribute counts
    const std::string head = Header() + Bytes{}.I32(0).I32(0).data;
    struct Case
    {
        const char* what;
        std::string bytes;
        const char* logged;
    } cases[] = {
        {"negative external count", Header() + Bytes{}.I32(-1).data, "external reference count"},
        {"huge external count", Header() + Bytes{}.I32(0x7FFFFFFF).I32(0).data, "external reference count"},
        {"external name past the end", Header() + Bytes{}.I32(1).U32(1).I32(1000).Raw("ab").I32(0).data,
         "external reference 0"},
        {"negative schema count", Header() + Bytes{}.I32(0).I32(-3).data, "schema class count"},
        {"huge schema count", Header() + Bytes{}.I32(0).I32(0x20000000).data, "schema class count"},
        {"huge member count", Header() + Bytes{}.I32(0).I32(1).Str("C").I32(0x7FFFFFF0).data,
         "schema class 0"},
        {"negative member count", Header() + Bytes{}.I32(0).I32(1).Str("C").I32(-1).data, "schema class 0"},
        {"type name past the end", head + Bytes{}.I32(0x7FFFFFFF).Raw("StreamTest.Node").data, "cut short"},
        {"negative type name length", head + Bytes{}.I32(-4).U32(9).Str("n").Raw(tail).data,
         "no factory for type"},
        {"huge child count", head + node + Bytes{}.I32(0).I32(0x40000000).data, "StreamTest.Node is damaged"},
        {"negative child count", head + node + Bytes{}.I32(0).I32(-1).data, "StreamTest.Node is damaged"},
        {"link past the end", head + node + Bytes{}.I32(0).I32(2).U32(1).data, "StreamTest.Node is damaged"},
        {"huge attribute count", head + node + Bytes{}.I32(0).I32(0).I32(0x10000000).data, "attribute count"},
        {"negative attribute count", head + node + Bytes{}.I32(0).I32(0).I32(-2).data, "attribute count"},
        {"name past the end", head + Bytes{}.Str("StreamTest.Node").U32(9).I32(50).Raw("n").data, "damaged"},
    };
    for (const Case& c : cases)
    {
        LogLines log;
        EXPECT_EQ(LoadCopy(c.bytes), -1) << c.what;
        EXPECT_TRUE(log.Has(c.logged)) << c.what << ": " << log.All();
        EXPECT_EQ(DeleteUnheldNodes(), 0) << c.what;
    }

    // A negative String length inside class data is the empty string.
    Bytes values{head};
    values.Str("Top Level").Str("StreamTest.Values").U32(1).Str("v");
    values.Raw(std::string(4 * 10 + 8 * 3 + 1 + 3 + 1 + 3, '\0')).I32(-7).I32(0);
    EXPECT_EQ(LoadCopy(values.data), 1);
}

TEST_F(StreamLoadTest, UnknownTypesNullFactoriesAndRepeatedIdsFail)
{
    const std::string head = Header() + Bytes{}.I32(0).I32(0).data;
    // A good top-level record first, so that a failure has something to free.
    const std::string good =
        Bytes{}.Str("Top Level").Str("StreamTest.Node").U32(1).Str("g").I32(0).I32(1).U32(2).I32(0).data;
    const std::string child = Bytes{}.Str("StreamTest.Node").U32(2).Str("c").I32(0).I32(0).I32(0).data;
    auto record = [](const char* type, std::uint32_t id)
    { return Bytes{}.Str(type).U32(id).Str("x").I32(0).I32(0).I32(0).data; };
    struct Case
    {
        const char* what;
        std::string bytes;
        const char* logged;
    } cases[] = {
        {"unknown type", head + good + child + record("StreamTest.Nope", 3), "StreamTest.Nope"},
        {"factory of Object", head + good + child + record("Fm3.Object", 3), "Fm3.Object"},
        {"abstract factory", head + good + child + record("StreamTest.Abstract", 3), "StreamTest.Abstract"},
        {"repeated id", head + good + child + record("StreamTest.Node", 2), "00000002"},
        // Named is the first record whose id an earlier one has, not the
        // least id repeated.
        {"two ids repeated",
         head + good + child + record("StreamTest.Node", 5) + record("StreamTest.Node", 9) +
             record("StreamTest.Node", 9) + record("StreamTest.Node", 5),
         "00000009"},
        {"id 0 twice", head + good + child + record("StreamTest.Node", 0) + record("StreamTest.Node", 0), "00000000"},
        {"attribute of a type that is no attribute",
         head + good + child +
             Bytes{}
                 .Str("StreamTest.Node")
                 .U32(3)
                 .Str("x")
                 .I32(0)
                 .I32(0)
                 .I32(1)
                 .Str("a")
                 .Str("Fm3.Object")
                 .data,
         "Fm3.Object"},
        {"attribute of an unknown type",
         head + good + child +
             Bytes{}
                 .Str("StreamTest.Node")
                 .U32(3)
                 .Str("x")
                 .I32(0)
                 .I32(0)
                 .I32(1)
                 .Str("a")
                 .Str("StreamTest.NoAttr")
                 .data,
         "StreamTest.NoAttr"},
    };
    for (const Case& c : cases)
    {
        LogLines log;
        EXPECT_EQ(LoadCopy(c.bytes), -1) << c.what;
        EXPECT_TRUE(log.Has(c.logged)) << c.what << ": " << log.All();
        EXPECT_EQ(DeleteUnheldNodes(), 0) << c.what;
    }
    EXPECT_EQ(LoadCopy(head + good + child), 1);
    // One record under id 0 loads; no link can reach it, so nothing holds it.
    EXPECT_EQ(LoadCopy(head + good + child + record("StreamTest.Node", 0)), 1);
    EXPECT_EQ(DeleteUnheldNodes(), 1);
}

TEST_F(StreamLoadTest, BadHeadersAreNotReadAndKeepTheRoots)
{
    const std::string bytes = SmallStream();
    Stream stream;
    ASSERT_TRUE(stream.Load(bytes.data(), static_cast<int>(bytes.size())));
    ASSERT_TRUE(stream.Link());
    ASSERT_EQ(stream.GetObjectCount(), 3);

    std::string badVersion = bytes;
    badVersion[24] = '0'; // 0.05: major 0 is not valid
    const std::string cases[] = {bytes.substr(0, 28), std::string(40, 'x'), badVersion};
    for (const std::string& c : cases)
    {
        EXPECT_FALSE(stream.Load(c.data(), static_cast<int>(c.size())));
        EXPECT_EQ(stream.GetObjectCount(), 3);
    }
    EXPECT_FALSE(stream.Load(nullptr, 100));
    EXPECT_EQ(stream.GetVersion().GetMajor(), 0) << "the version holds what was parsed last";
}

TEST_F(StreamLoadTest, UnlinkedLoadsFreeTheirObjects)
{
    const std::string bytes = SmallStream();
    {
        // Loaded twice and never linked: each load's objects are freed.
        Stream stream;
        ASSERT_TRUE(stream.Load(bytes.data(), static_cast<int>(bytes.size())));
        ASSERT_TRUE(stream.Load(bytes.data(), static_cast<int>(bytes.size())));
        EXPECT_EQ(stream.GetObjectCount(), 3);
    }
    EXPECT_TRUE(Tracked().empty());

    // A root taken before the stream goes stays alive with its own reference.
    Pointer<Object> kept;
    {
        Stream stream;
        ASSERT_TRUE(stream.Load(bytes.data(), static_cast<int>(bytes.size())));
        kept = stream.GetObjectAt(0);
    }
    ASSERT_NE(kept.Get(), nullptr);
    EXPECT_EQ(kept->GetName(), String("r1"));
}
