// The asynchronous reader of the media layer and its event, as the video
// appender drives them.
#include "engine/platform/TempDirectory.h"
#include "engine/platform/video/MemoryStream.h"
#include "engine/platform/video/WmvClips.h"

#include "compat/media/NamedEvent.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

using namespace Fm3;

namespace
{

// Media times count units of 100 ns, ten million to the second.
constexpr std::uint64_t Second = 10000000;

// A callback that records what arrives and drives the user clock one
// second at a time, as the appender does.
class Recorder final : public IWMReaderCallback, public IWMReaderCallbackAdvanced
{
public:
    // The casts matter: the two interfaces are separate base subobjects, and the caller gets a
    // bare void pointer that must already point at the right one.
    HRESULT QueryInterface(InterfaceId id, void** object) override
    {
        if (id == InterfaceId::ReaderCallbackAdvanced)
            *object = static_cast<IWMReaderCallbackAdvanced*>(this);
        else if (id == InterfaceId::ReaderCallback)
            *object = static_cast<IWMReaderCallback*>(this);
        else
        {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    std::uint32_t AddRef() override { return ++references; }
    // Does not delete at zero, since the recorder is a member of the fixture. The count only lets
    // TearDown check that the reader gave back its references.
    std::uint32_t Release() override { return --references; }

    HRESULT OnStatus(WMT_STATUS status, HRESULT result, WMT_ATTR_DATATYPE, std::uint8_t*, void*) override
    {
        std::lock_guard<std::mutex> guard(lock);
        statuses.push_back(status);
        results.push_back(result);
        // Under a user clock the reader waits to be told the time, so the first second is handed
        // over as soon as it has started. Clock is set before the call, which keeps it ready for
        // the check in OnStreamSample.
        if (status == WMT_STATUS::WMT_STARTED && clocked)
            advanced->DeliverTime(clock = Second);
        // Set after the status is stored, so that a woken Await finds it.
        event->Set();
        return S_OK;
    }
    HRESULT OnSample(std::uint32_t, std::uint64_t, std::uint64_t, std::uint32_t, INSSBuffer*, void*) override
    {
        // Counts samples of streams that were not switched to stream samples. Atomic, as it is
        // touched without the lock.
        ++plainSamples;
        return S_OK;
    }
    HRESULT OnStreamSample(std::uint16_t stream, std::uint64_t time, std::uint64_t, std::uint32_t, INSSBuffer*,
                           void*) override
    {
        std::lock_guard<std::mutex> guard(lock);
        // Never a sample beyond the clock handed over.
        EXPECT_LE(time, clock);
        samples.push_back({stream, time});
        return S_OK;
    }
    HRESULT OnTime(std::uint64_t time, void*) override
    {
        std::lock_guard<std::mutex> guard(lock);
        times.push_back(time);
        // Withholding the next second leaves the reader waiting at this time. The event wakes the
        // test, which can then stop the reader in the middle of the clip.
        if (stopAtTime != 0 && time >= stopAtTime)
        {
            event->Set();
            return S_OK;
        }
        // With no stop time, the call for 1 s moves the clock to 2 s and the call for 2 s to 3 s.
        // The lock is held meanwhile and is not recursive, so DeliverTime must not call back on
        // this same thread.
        advanced->DeliverTime(clock += Second);
        return S_OK;
    }
    HRESULT OnStreamSelection(std::uint16_t, std::uint16_t*, WMT_STREAM_SELECTION*, void*) override { return S_OK; }
    HRESULT OnOutputPropsChanged(std::uint32_t, WM_MEDIA_TYPE*, void*) override { return S_OK; }
    HRESULT AllocateForStream(std::uint16_t, std::uint32_t, INSSBuffer**, void*) override { return E_NOTIMPL; }
    HRESULT AllocateForOutput(std::uint32_t, std::uint32_t, INSSBuffer**, void*) override { return E_NOTIMPL; }

    // Guards the clock and the four vectors, which the callbacks fill while the test reads.
    std::mutex lock;
    NamedEvent* event = NamedEvent::Create(nullptr, false, false);
    // Borrowed from the fixture, which sets it before opening a stream and releases it.
    IWMReaderAdvanced* advanced = nullptr;
    bool clocked = true;
    std::uint64_t clock = 0;
    // Zero means the clock keeps advancing.
    std::uint64_t stopAtTime = 0;
    std::vector<WMT_STATUS> statuses;
    // Runs parallel to statuses: the same index belongs to the same callback.
    std::vector<HRESULT> results;
    std::vector<std::pair<std::uint16_t, std::uint64_t>> samples;
    std::vector<std::uint64_t> times;
    std::atomic<int> plainSamples{0};
    // Starts at 1 for the fixture's own hold, the value expected again in TearDown.
    std::atomic<std::uint32_t> references{1};
};

class AsfReaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WmvClips::Clip clip;
        clip.frames = 60; // 2.4 s
        bytes = WmvClips::Make(clip, MakeTempDirectory("reader") + "/clip.wmv");
        ASSERT_FALSE(bytes.empty());
        CreateMemoryStream(bytes.data(), static_cast<std::int32_t>(bytes.size()), &stream);
        ASSERT_EQ(WMCreateReader(nullptr, 0, &reader), S_OK);
        // A second interface of the same reader with a reference of its own, so TearDown releases
        // both.
        ASSERT_EQ(reader->QueryInterface(InterfaceId::ReaderAdvanced2, reinterpret_cast<void**>(&advanced)), S_OK);
        recorder.advanced = advanced;
    }
    void TearDown() override
    {
        SafeRelease(advanced);
        SafeRelease(reader);
        stream->Release();
        // The reader's thread has ended and let go of the callback.
        EXPECT_EQ(recorder.references.load(), 1u);
        // Closed last, because the callbacks use the event for as long as the reader can still
        // call them.
        recorder.event->Close();
    }
    // Waits until the status has arrived (signals may fold into one).
    void Await(WMT_STATUS status)
    {
        // Searches the whole history rather than trusting the event, so a status that came earlier
        // is found at once. The lock is dropped before each wait so that the callbacks can add to
        // the list; the 50 ms limit makes it look again even without a signal.
        for (;;)
        {
            {
                std::lock_guard<std::mutex> guard(recorder.lock);
                for (const WMT_STATUS seen : recorder.statuses)
                {
                    if (seen == status)
                        return;
                }
            }
            recorder.event->WaitFor(50);
        }
    }
    WMT_STATUS LastStatus()
    {
        std::lock_guard<std::mutex> guard(recorder.lock);
        return recorder.statuses.empty() ? WMT_STATUS::WMT_ERROR : recorder.statuses.back();
    }

    std::vector<std::uint8_t> bytes;
    IStream* stream = nullptr;
    IWMReader* reader = nullptr;
    IWMReaderAdvanced2* advanced = nullptr;
    Recorder recorder;
};

TEST_F(AsfReaderTest, DeliversEverySampleUnderTheUserClockThenTheEnd)
{
    ASSERT_EQ(advanced->OpenStream(stream, &recorder, nullptr), S_OK);
    Await(WMT_STATUS::WMT_OPENED);
    EXPECT_EQ(recorder.results.back(), S_OK);
    // Both streams are switched before Start, so everything arrives in OnStreamSample and
    // plainSamples stays 0.
    advanced->SetReceiveStreamSamples(1, true);
    advanced->SetReceiveStreamSamples(2, true);
    advanced->SetUserProvidedClock(true);
    ASSERT_EQ(reader->Start(0, 0, 1.0f, nullptr), S_OK);
    Await(WMT_STATUS::WMT_EOF);
    ASSERT_EQ(LastStatus(), WMT_STATUS::WMT_EOF);
    // The clock was asked for at 1 s and 2 s; 3 s covered the rest.
    EXPECT_EQ(recorder.times, (std::vector<std::uint64_t>{Second, 2 * Second}));
    std::size_t video = 0;
    // Stream 1 is the video. All 60 frames of the clip must come through, since the clock at 3 s
    // lies beyond its 2.4 s.
    for (const auto& [number, time] : recorder.samples)
        video += number == 1;
    EXPECT_EQ(video, 60u);
    EXPECT_EQ(recorder.plainSamples.load(), 0);
    ASSERT_EQ(reader->Stop(), S_OK);
    Await(WMT_STATUS::WMT_STOPPED);
    ASSERT_EQ(reader->Close(), S_OK);
    Await(WMT_STATUS::WMT_CLOSED);
    // Closed: nothing more to close or start.
    EXPECT_EQ(reader->Close(), NS_E_INVALID_REQUEST);
    EXPECT_EQ(reader->Start(0, 0, 1.0f, nullptr), NS_E_INVALID_REQUEST);
}

TEST_F(AsfReaderTest, AfterStopReturnsNoSampleArrives)
{
    // Holds the clock at one second, so the clip is only partly delivered when Stop is called.
    recorder.stopAtTime = Second;
    ASSERT_EQ(advanced->OpenStream(stream, &recorder, nullptr), S_OK);
    Await(WMT_STATUS::WMT_OPENED);
    // Stream 2 is left alone on purpose, to show that its samples take the other path.
    advanced->SetReceiveStreamSamples(1, true);
    advanced->SetUserProvidedClock(true);
    ASSERT_EQ(reader->Start(0, 0, 1.0f, nullptr), S_OK);
    for (;;)
    {
        {
            // The clock ran out at 1 s.
            std::lock_guard<std::mutex> guard(recorder.lock);
            if (!recorder.times.empty())
                break;
        }
        recorder.event->WaitFor(50);
    }
    ASSERT_EQ(reader->Stop(), S_OK);
    std::size_t delivered = 0;
    {
        std::lock_guard<std::mutex> guard(recorder.lock);
        // Sixty frames in 2.4 s are 40 ms apart. From 0 up to and including 1 s that makes 25
        // steps and 26 frames.
        delivered = recorder.samples.size();
        // Video up to 1 s; the audio stream went to OnSample.
        EXPECT_EQ(delivered, 26u);
    }
    // Even a clock handed over now delivers nothing more.
    advanced->DeliverTime(10 * Second);
    Await(WMT_STATUS::WMT_STOPPED);
    std::lock_guard<std::mutex> guard(recorder.lock);
    // Compared only after the stopped status, when a late delivery would have had its chance to
    // arrive.
    EXPECT_EQ(recorder.samples.size(), delivered);
    EXPECT_GT(recorder.plainSamples.load(), 0);
}

TEST_F(AsfReaderTest, AStreamThatIsNoFileOpensWithAFailure)
{
    const std::vector<std::uint8_t> garbage(1000, 0x11);
    IStream* bad = nullptr;
    CreateMemoryStream(garbage.data(), static_cast<std::int32_t>(garbage.size()), &bad);
    // Opening is asynchronous: the call itself succeeds even for garbage, and the failure arrives
    // as a negative result with WMT_OPENED.
    ASSERT_EQ(advanced->OpenStream(bad, &recorder, nullptr), S_OK);
    Await(WMT_STATUS::WMT_OPENED);
    EXPECT_LT(recorder.results.back(), 0);
    // Until it is closed it cannot be opened again.
    EXPECT_EQ(advanced->OpenStream(stream, &recorder, nullptr), NS_E_INVALID_REQUEST);
    ASSERT_EQ(reader->Close(), S_OK);
    Await(WMT_STATUS::WMT_CLOSED);
    bad->Release();
}

// A stream over another that refuses to seek once armed.
class BreakingStream final : public IStream
{
public:
    // Takes no reference on the inner stream, which must outlive this one.
    explicit BreakingStream(IStream* inner) : source(inner) {}
    HRESULT QueryInterface(InterfaceId, void** object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    std::uint32_t AddRef() override { return ++references; }
    // Only counts, because the object lives on the test's stack.
    std::uint32_t Release() override { return --references; }
    HRESULT Read(void* buffer, std::uint32_t count, std::uint32_t* read) override
    {
        return source->Read(buffer, count, read);
    }
    HRESULT Write(const void*, std::uint32_t, std::uint32_t*) override { return E_NOTIMPL; }
    HRESULT Seek(std::int64_t offset, std::uint32_t origin, std::uint64_t* position) override
    {
        // Reads keep working when armed; only moving to another position fails.
        return armed ? E_FAIL : source->Seek(offset, origin, position);
    }
    HRESULT SetSize(std::uint64_t) override { return E_NOTIMPL; }
    HRESULT CopyTo(IStream*, std::uint64_t, std::uint64_t*, std::uint64_t*) override { return E_NOTIMPL; }
    HRESULT Commit(std::uint32_t) override { return E_NOTIMPL; }
    HRESULT Revert() override { return E_NOTIMPL; }
    HRESULT LockRegion(std::uint64_t, std::uint64_t, std::uint32_t) override { return E_NOTIMPL; }
    HRESULT UnlockRegion(std::uint64_t, std::uint64_t, std::uint32_t) override { return E_NOTIMPL; }
    HRESULT Stat(STATSTG* stat, std::uint32_t flags) override { return source->Stat(stat, flags); }
    HRESULT Clone(IStream**) override { return E_NOTIMPL; }

    // Atomic because the test sets it while the reader's thread may be using the stream.
    std::atomic<bool> armed{false};
    std::atomic<std::uint32_t> references{1};

private:
    IStream* source;
};

TEST_F(AsfReaderTest, AStartThatCannotReadTheFileEndsWithAnError)
{
    BreakingStream breaking(stream);
    ASSERT_EQ(advanced->OpenStream(&breaking, &recorder, nullptr), S_OK);
    Await(WMT_STATUS::WMT_OPENED);
    ASSERT_EQ(recorder.results.back(), S_OK);
    // Armed only after a good open, so the failure falls to Start and not to reading the header.
    breaking.armed = true;
    ASSERT_EQ(reader->Start(0, 0, 1.0f, nullptr), S_OK);
    Await(WMT_STATUS::WMT_ERROR);
    {
        std::lock_guard<std::mutex> guard(recorder.lock);
        // Opened, started, error: the start is reported before the failing seek is, and no sample
        // comes between.
        ASSERT_EQ(recorder.statuses.size(), 3u);
        EXPECT_EQ(recorder.statuses[1], WMT_STATUS::WMT_STARTED);
        EXPECT_LT(recorder.results[2], 0);
        EXPECT_TRUE(recorder.samples.empty());
    }
    ASSERT_EQ(reader->Close(), S_OK);
    Await(WMT_STATUS::WMT_CLOSED);
    // The reader's thread ends with it and lets go of the stream.
    SafeRelease(advanced);
    SafeRelease(reader);
    // Released here and not left to TearDown, because the breaking stream is a local that is gone
    // by then. A count of 1 shows that the reader no longer holds it.
    EXPECT_EQ(breaking.references.load(), 1u);
}

TEST(NamedEventTest, AutoResetReleasesOneWaitPerSignalAndTheNameIsShared)
{
    NamedEvent* event = NamedEvent::Create(u"appender-test-event", false, false);
    // Asks for a set, manual-reset event but gets the existing one, which the failing wait below
    // shows to be still unset.
    NamedEvent* same = NamedEvent::Create(u"appender-test-event", true, true);
    ASSERT_EQ(event, same); // opened, keeping its kind and state
    EXPECT_FALSE(event->WaitFor(0));
    same->Set();
    same->Set();
    EXPECT_TRUE(event->WaitFor(0));
    EXPECT_FALSE(event->WaitFor(0)); // two signals, one wait
    std::thread setter([same] { same->Set(); });
    // Works in either order: a signal set before the wait begins is kept until a wait takes it.
    event->Wait();
    setter.join();
    event->Close();
    // Each Create needs its own Close, even though both returned the same pointer.
    same->Close();
    // Gone with its last handle: the name makes a new one.
    NamedEvent* fresh = NamedEvent::Create(u"appender-test-event", true, true);
    EXPECT_TRUE(fresh->WaitFor(0));
    EXPECT_TRUE(fresh->WaitFor(0)); // manual reset stays set
    fresh->Close();
}

} // namespace
