#pragma once

#include "compat/media/MediaInterfaces.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

namespace Fm3
{

class AsfSyncReader;

// Reads the compressed samples of an ASF file on a thread of its own and
// hands them to the callback in file order: OpenStream, Start, Stop and
// Close are queued for the thread, which answers each with a status. With a
// clock of the user's, samples are delivered up to the time last handed
// over with DeliverTime; then OnTime reports that time and the thread waits
// for the next one. Without it, samples are delivered in real time.
//
// Start, Stop and Close return once no sample, time or end-of-file callback
// of the delivery running is still at work, and none of it follows. The thread ends with the object:
// the last Release waits for it.
class AsfReader final : public IWMReader, public IWMReaderAdvanced2
{
public:
    AsfReader();

    HRESULT QueryInterface(InterfaceId id, void** object) override;
    std::uint32_t AddRef() override;
    std::uint32_t Release() override;

    HRESULT Open(const char16_t* url, IWMReaderCallback* callback, void* context) override;
    HRESULT Close() override;
    HRESULT Start(std::uint64_t start, std::uint64_t duration, float rate, void* context) override;
    HRESULT Stop() override;

    HRESULT SetUserProvidedClock(bool on) override;
    HRESULT DeliverTime(std::uint64_t time) override;
    HRESULT SetManualStreamSelection(bool on) override;
    HRESULT SetReceiveStreamSamples(std::uint16_t stream, bool on) override;
    HRESULT OpenStream(IStream* stream, IWMReaderCallback* callback, void* context) override;

private:
    enum class Command
    {
        Open,
        Start,
        Stop,
        Close,
        Quit,
    };
    struct Request
    {
        Command command;
        std::uint64_t start = 0;
        std::uint64_t duration = 0;
        void* context = nullptr;
    };

    ~AsfReader() override;
    void Post(const Request& request);
    // Stops the delivery now running and waits until its callback returned.
    void Interrupt(std::unique_lock<std::mutex>& lock);
    void Run();
    void Deliver(const Request& start);
    void Status(WMT_STATUS status, HRESULT result, void* context);

    std::atomic<std::uint32_t> references{1};
    AsfSyncReader* file = nullptr;

    // Shared with the thread, under the lock.
    std::mutex lock;
    std::condition_variable changed;
    std::deque<Request> requests;
    bool opened = false;          // OpenStream taken, Close not yet
    bool delivering = false;      // a sample callback is running
    std::uint64_t interruptions = 0; // counts Start, Stop and Close calls
    bool userClock = false;
    std::uint64_t clock = 0;      // the user clock last delivered
    std::set<std::uint16_t> streamSamples;
    IStream* source = nullptr;
    IWMReaderCallback* callback = nullptr;
    IWMReaderCallbackAdvanced* advanced = nullptr;
    void* openContext = nullptr;

    std::thread thread;
};

} // namespace Fm3
