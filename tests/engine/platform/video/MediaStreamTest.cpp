/*
 * Checks the memory stream and the file stream through the shared IStream interface, one fixture
 * for each, with sixteen known bytes behind both. A fixture creates its stream before a test and
 * releases it after, so a test must leave the reference count as it found it. Position() lets a
 * test see where a stream stands without moving it, and one shared routine checks the operations
 * that neither stream carries out and the interfaces they answer to. The last test leaves the
 * fixtures aside and lets two threads count references on one stream of either kind.
 */
#include "engine/platform/CapturedLog.h"
#include "engine/platform/TempDirectory.h"
#include "engine/platform/video/FileStream.h"
#include "engine/platform/video/MemoryStream.h"

#include "compat/media/MediaText.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <thread>

using namespace Fm3;

namespace
{

// Positive, so a test for negative HRESULTs does not take it for a failure; the tests compare the
// exact value.
constexpr HRESULT endOfData = 38;

// Moves by zero from the current place, which makes the stream report its position and leaves it
// there.
std::uint64_t Position(IStream* stream)
{
    std::uint64_t position = 0;
    EXPECT_EQ(stream->Seek(0, STREAM_SEEK_CUR, &position), S_OK);
    return position;
}

class MemoryStreamTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The byte at offset i is i + 1, so a value read back tells where it came from: offset 12
        // holds 13.
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<std::uint8_t>(i + 1);
        ASSERT_EQ(CreateMemoryStream(data.data(), static_cast<std::int32_t>(data.size()), &stream), S_OK);
        ASSERT_NE(stream, nullptr);
    }
    void TearDown() override { stream->Release(); }

    std::array<std::uint8_t, 16> data{};
    IStream* stream = nullptr;
};

TEST_F(MemoryStreamTest, ReadStopsAtTheEndAndThenAnswersEndOfData)
{
    // Position 12 leaves four bytes. A request for ten then still succeeds, with a count of 4 and
    // the values 13 to 16.
    ASSERT_EQ(stream->Seek(static_cast<std::int64_t>(data.size()) - 4, STREAM_SEEK_SET, nullptr), S_OK);
    std::uint8_t buffer[10] = {};
    // Starts at a value no read here can give, so the stream has to store the count itself.
    std::uint32_t got = 99;
    EXPECT_EQ(stream->Read(buffer, 10, &got), S_OK);
    EXPECT_EQ(got, 4u);
    EXPECT_EQ(buffer[0], 13);
    EXPECT_EQ(buffer[3], 16);
    EXPECT_EQ(Position(stream), data.size());

    got = 99;
    EXPECT_EQ(stream->Read(buffer, 10, &got), endOfData);
    EXPECT_EQ(got, 0u);
    // The count pointer may be null, and the answer stays the same.
    EXPECT_EQ(stream->Read(buffer, 10, nullptr), endOfData);
}

TEST_F(MemoryStreamTest, SeeksWithinTheDataAndRefusesOthers)
{
    struct Case
    {
        std::int64_t offset;
        std::uint32_t origin;
        HRESULT result;
        // A refused seek must leave the stream at 5.
        std::uint64_t position; // after the seek
    };
    // Each case starts at position 5.
    const Case cases[] = {
        {0, STREAM_SEEK_END, S_OK, 16},
        {-3, STREAM_SEEK_END, S_OK, 13},
        {2, STREAM_SEEK_CUR, S_OK, 7},
        {-5, STREAM_SEEK_CUR, S_OK, 0},
        {16, STREAM_SEEK_SET, S_OK, 16},
        {17, STREAM_SEEK_SET, STG_E_INVALIDFUNCTION, 5},
        {-1, STREAM_SEEK_SET, STG_E_INVALIDFUNCTION, 5},
        {1, STREAM_SEEK_END, STG_E_INVALIDFUNCTION, 5},
        {-6, STREAM_SEEK_CUR, STG_E_INVALIDFUNCTION, 5},
        {0, 3, STG_E_INVALIDFUNCTION, 5},
        // Only the low word of the offset counts.
        {(std::int64_t{1} << 32) + 2, STREAM_SEEK_SET, S_OK, 2},
    };
    for (const Case& c : cases)
    {
        // The cases share one stream, so each is put back to 5 first; otherwise the relative seeks
        // would depend on the case before.
        ASSERT_EQ(stream->Seek(5, STREAM_SEEK_SET, nullptr), S_OK);
        std::uint64_t reported = 1234;
        EXPECT_EQ(stream->Seek(c.offset, c.origin, &reported), c.result) << c.offset << " from " << c.origin;
        // The reported position is compared only after success; what a refused seek stores there
        // is left open.
        if (c.result == S_OK)
        {
            EXPECT_EQ(reported, c.position);
        }
        EXPECT_EQ(Position(stream), c.position) << c.offset << " from " << c.origin;
    }
}

TEST_F(MemoryStreamTest, StatGivesTheSize)
{
    STATSTG stat;
    EXPECT_EQ(stream->Stat(&stat, 0), S_OK);
    EXPECT_EQ(stat.cbSize, data.size());
}

// What both kinds of stream leave undone, and their interfaces.
void ExpectUnusedOperationsAndInterfaces(IStream* stream, bool writable)
{
    // Serves as the source of the refused write and, further down, as a valid address that is not
    // null.
    std::uint8_t byte = 0;
    // "writable" means that Write is implemented, not that it succeeds: the file stream passes
    // true here, and its own test expects a system error instead of E_NOTIMPL.
    if (!writable)
    {
        EXPECT_EQ(stream->Write(&byte, 1, nullptr), E_NOTIMPL);
    }
    EXPECT_EQ(stream->SetSize(4), E_NOTIMPL);
    EXPECT_EQ(stream->CopyTo(nullptr, 1, nullptr, nullptr), E_NOTIMPL);
    EXPECT_EQ(stream->Commit(0), E_NOTIMPL);
    EXPECT_EQ(stream->Revert(), E_NOTIMPL);
    EXPECT_EQ(stream->LockRegion(0, 1, 0), E_NOTIMPL);
    EXPECT_EQ(stream->UnlockRegion(0, 1, 0), E_NOTIMPL);
    IStream* clone = nullptr;
    EXPECT_EQ(stream->Clone(&clone), E_NOTIMPL);

    struct Case
    {
        InterfaceId id;
        HRESULT result;
    };
    const Case cases[] = {
        {InterfaceId::Unknown, S_OK},        {InterfaceId::Stream, S_OK},
        {InterfaceId::SequentialStream, S_OK}, {InterfaceId::Buffer, E_NOINTERFACE},
        {InterfaceId::Profile, E_NOINTERFACE}, {InterfaceId::SyncReader, E_NOINTERFACE},
    };
    for (const Case& c : cases)
    {
        // Starts out non-null, so the null expected after a refusal must have been stored by
        // QueryInterface.
        void* object = &byte;
        EXPECT_EQ(stream->QueryInterface(c.id, &object), c.result) << static_cast<int>(c.id);
        if (c.result == S_OK)
        {
            // The three accepted interfaces are answered with the very same pointer, not with a
            // separate object.
            EXPECT_EQ(object, static_cast<void*>(stream));
            // One more reference: this release leaves the caller's.
            EXPECT_EQ(stream->Release(), 1u);
        }
        else
        {
            EXPECT_EQ(object, nullptr);
        }
    }
}

TEST_F(MemoryStreamTest, LeavesWritingAndTheOtherOperationsUndone)
{
    ExpectUnusedOperationsAndInterfaces(stream, false);
}

class FileStreamTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        directory = MakeTempDirectory("filestream");
        ASSERT_FALSE(directory.empty());
        path = directory + "/music.bin";
        // The temporary ofstream is destroyed at the end of this statement, which flushes and
        // closes the file before the stream under test opens it.
        std::ofstream(path, std::ios::binary) << "0123456789abcdef";
        name = MediaTextFromUtf8(path.c_str());
        ASSERT_EQ(CreateFileStream(name.c_str(), &stream), S_OK);
        ASSERT_NE(stream, nullptr);
    }
    void TearDown() override
    {
        // TearDown also runs when an assertion in SetUp has failed, and the stream may then still
        // be null.
        if (stream != nullptr)
            stream->Release();
    }

    std::string directory;
    std::string path;
    std::u16string name;
    IStream* stream = nullptr;
};

TEST_F(FileStreamTest, AMissingFileIsNotOpenedAndGivesTheSystemError)
{
    // A marker that is never dereferenced; finding it unchanged shows that a failed creation does
    // not touch the caller's pointer.
    IStream* missing = reinterpret_cast<IStream*>(0x1);
    const std::u16string missingName = MediaTextFromUtf8((directory + "/none.wmv").c_str());
    EXPECT_EQ(CreateFileStream(missingName.c_str(), &missing), static_cast<HRESULT>(0x80070002u)); // no such file
    EXPECT_EQ(missing, reinterpret_cast<IStream*>(0x1));
}

TEST_F(FileStreamTest, ReadsSeeksAndStats)
{
    CapturedLog log;
    std::uint64_t position = 0;
    EXPECT_EQ(stream->Seek(10, STREAM_SEEK_SET, &position), S_OK);
    EXPECT_EQ(position, 10u);
    EXPECT_TRUE(log.Has("FileStream::Seek: origin 0, offset 10")) << log.All();
    char buffer[8] = {};
    std::uint32_t got = 0;
    // Six of the sixteen bytes lie after position 10, so a request for eight comes back short but
    // succeeds.
    EXPECT_EQ(stream->Read(buffer, 8, &got), S_OK);
    EXPECT_EQ(got, 6u);
    EXPECT_EQ(std::string(buffer, got), "abcdef");

    // Unlike the memory stream, the file stream refuses a negative offset from the end. The log
    // shows -4 as an unsigned 64-bit number, and the position stays at 16, where the read ended.
    EXPECT_EQ(stream->Seek(-4, STREAM_SEEK_END, &position), 50);
    EXPECT_TRUE(log.Has("FileStream::Seek: overflow (fffffffffffffffc)")) << log.All();
    EXPECT_EQ(Position(stream), 16u); // nothing moved

    EXPECT_EQ(stream->Seek(0, 7, nullptr), STG_E_INVALIDFUNCTION);

    STATSTG stat;
    EXPECT_EQ(stream->Stat(&stat, 0), S_OK);
    EXPECT_EQ(stat.cbSize, 16u);
    // The name is removed while the stream still has the file open; Stat then answers 1. The
    // successful Stat has to come before this.
    std::remove(path.c_str());
    EXPECT_EQ(stream->Stat(&stat, 0), 1);
    EXPECT_TRUE(log.Has("FileStream::Stat: failed")) << log.All();
}

TEST_F(FileStreamTest, WritingToTheReadOnlyFileFails)
{
    // Not zero at the start, so the failed write must reset it.
    std::uint32_t written = 7;
    const HRESULT hr = stream->Write("x", 1, &written);
    // Only the upper half is compared, which marks a system error; the exact code in the low word
    // is left open.
    EXPECT_EQ(static_cast<std::uint32_t>(hr) & 0xFFFF0000u, 0x80070000u);
    EXPECT_EQ(written, 0u);
}

TEST_F(FileStreamTest, LeavesTheOtherOperationsUndone)
{
    ExpectUnusedOperationsAndInterfaces(stream, true);
}

// The media readers hold and release streams on their own threads.
TEST(MediaStreamThreadTest, ReferencesFromTwoThreadsAreCountedExactly)
{
    const std::string directory = MakeTempDirectory("filestream");
    const std::string path = directory + "/a.bin";
    std::ofstream(path) << "x";
    const std::u16string name = MediaTextFromUtf8(path.c_str());
    const std::uint8_t bytes[4] = {};

    // Kind 0 is the memory stream, kind 1 the file stream.
    for (int kind = 0; kind < 2; ++kind)
    {
        IStream* stream = nullptr;
        if (kind == 0)
            CreateMemoryStream(bytes, 4, &stream);
        else
            CreateFileStream(name.c_str(), &stream);
        ASSERT_NE(stream, nullptr);
        // Taken before the threads start, so each already owns a reference when it runs and
        // neither can bring the count to zero under the other.
        stream->AddRef(); // one for each thread
        stream->AddRef();
        auto work = [stream] {
            // Many short pairs make the threads overlap; an update lost between them would show in
            // the counts checked after the joins.
            for (int i = 0; i < 20000; ++i)
            {
                stream->AddRef();
                stream->Release();
            }
            stream->Release();
        };
        std::thread first(work);
        std::thread second(work);
        first.join();
        second.join();
        // Only the creator's reference is left.
        EXPECT_EQ(stream->AddRef(), 2u);
        // Three references before the threads, less one given up by each, leave 1. The AddRef
        // above made it 2, and these two releases count down to 0, after which the pointer must
        // not be used.
        EXPECT_EQ(stream->Release(), 1u);
        EXPECT_EQ(stream->Release(), 0u);
    }
}

} // namespace
