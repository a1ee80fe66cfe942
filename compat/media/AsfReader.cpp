/*
 * Turns the blocking reads of AsfSyncReader into callbacks made by one worker thread. OpenStream,
 * Start, Stop and Close put a Request in the queue under the lock; Run takes the requests in order
 * and answers through Status, and Deliver holds each sample back until its time has come. Two
 * fields tie the sides together: interruptions tells a running delivery that it is outdated, and
 * delivering tells a caller that a delivery callback is still at work. Callbacks are made without
 * the lock, so that they can call the reader again.
 */
#include "compat/media/AsfReader.h"

#include "compat/media/AsfSyncReader.h"

#include <chrono>
#include <limits>
#include <new>

namespace Fm3
{

namespace
{
// No clock value equals this one, so even a clock of 0 is reported once through OnTime at the
// beginning of a run.
constexpr std::uint64_t notAnnounced = std::numeric_limits<std::uint64_t>::max();
}

AsfReader::AsfReader() : file(new AsfSyncReader())
{
    // Started in the body and not in the initialiser list, because Run uses the lock, the queue
    // and the file at once and they must be complete by then.
    thread = std::thread(&AsfReader::Run, this);
}

// Quit goes to the end of the queue, so requests made earlier are still taken first. The join
// stands outside the guard's scope because the thread needs the lock to fetch Quit, and the
// interfaces are released only after it because the thread may use them until it ends.
AsfReader::~AsfReader()
{
    {
        std::unique_lock<std::mutex> guard(lock);
        requests.push_back({Command::Quit});
        Interrupt(guard);
    }
    if (thread.joinable())
        thread.join();
    SafeRelease(advanced);
    SafeRelease(callback);
    SafeRelease(source);
    file->Release();
}

HRESULT AsfReader::QueryInterface(InterfaceId id, void** object)
{
    if (object == nullptr)
        return E_INVALIDARG;
    switch (id)
    {
    case InterfaceId::Unknown:
    case InterfaceId::Reader:
        *object = static_cast<IWMReader*>(this);
        break;
    case InterfaceId::ReaderAdvanced:
    case InterfaceId::ReaderAdvanced2:
        *object = static_cast<IWMReaderAdvanced2*>(this);
        break;
    // These references count on the file or its profile and not on this reader, hence the return
    // before AddRef.
    case InterfaceId::HeaderInfo:
    case InterfaceId::HeaderInfo3:
    case InterfaceId::Profile:
        // The header and the profile of the open file.
        return file->QueryInterface(id, object);
    default:
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

std::uint32_t AsfReader::AddRef()
{
    return references.fetch_add(1) + 1;
}

std::uint32_t AsfReader::Release()
{
    const std::uint32_t left = references.fetch_sub(1) - 1;
    if (left == 0)
        delete this;
    return left;
}

HRESULT AsfReader::Open(const char16_t*, IWMReaderCallback*, void*)
{
    return E_NOTIMPL;
}

// Success only means that the request was queued; the result of opening the file arrives with
// WMT_OPENED. The receive settings and the user clock go back to their defaults here, so they have
// to be set after this call.
HRESULT AsfReader::OpenStream(IStream* stream, IWMReaderCallback* newCallback, void* context)
{
    if (stream == nullptr || newCallback == nullptr)
        return E_INVALIDARG;
    std::unique_lock<std::mutex> guard(lock);
    // Not again before the last file's closed status.
    if (opened || callback != nullptr)
        return NS_E_INVALID_REQUEST;
    opened = true;
    stream->AddRef();
    source = stream;
    newCallback->AddRef();
    callback = newCallback;
    // Without the advanced interface there is no OnTime, and each sample goes through OnSample.
    if (Failed(newCallback->QueryInterface(InterfaceId::ReaderCallbackAdvanced, reinterpret_cast<void**>(&advanced))))
        advanced = nullptr;
    openContext = context;
    streamSamples.clear();
    userClock = false;
    requests.push_back({Command::Open});
    changed.notify_all();
    return S_OK;
}

HRESULT AsfReader::Start(std::uint64_t start, std::uint64_t duration, float, void* context)
{
    std::unique_lock<std::mutex> guard(lock);
    if (!opened)
        return NS_E_INVALID_REQUEST;
    requests.push_back({Command::Start, start, duration, context});
    Interrupt(guard);
    return S_OK;
}

HRESULT AsfReader::Stop()
{
    std::unique_lock<std::mutex> guard(lock);
    if (!opened)
        return NS_E_INVALID_REQUEST;
    requests.push_back({Command::Stop});
    Interrupt(guard);
    return S_OK;
}

HRESULT AsfReader::Close()
{
    std::unique_lock<std::mutex> guard(lock);
    if (!opened)
        return NS_E_INVALID_REQUEST;
    // Cleared at once, so that further Start, Stop and Close calls are refused, while callback
    // stays set until the thread has sent the closed status.
    opened = false;
    requests.push_back({Command::Close});
    Interrupt(guard);
    return S_OK;
}

// The caller holds the lock, which the wait gives up meanwhile. Deliver sets delivering in the
// same hold of the lock in which it compared interruptions, so once the counter has moved, the
// outdated run cannot begin another callback.
void AsfReader::Interrupt(std::unique_lock<std::mutex>& guard)
{
    ++interruptions;
    changed.notify_all();
    // A callback that stops its own reader cannot wait for itself.
    if (std::this_thread::get_id() != thread.get_id())
        changed.wait(guard, [this] { return !delivering; });
}

HRESULT AsfReader::SetUserProvidedClock(bool on)
{
    std::lock_guard<std::mutex> guard(lock);
    userClock = on;
    changed.notify_all();
    return S_OK;
}

HRESULT AsfReader::DeliverTime(std::uint64_t time)
{
    std::lock_guard<std::mutex> guard(lock);
    if (!userClock)
        return NS_E_INVALID_REQUEST;
    clock = time;
    changed.notify_all();
    return S_OK;
}

HRESULT AsfReader::SetManualStreamSelection(bool)
{
    // Every stream is read; the selection changes nothing here.
    return S_OK;
}

// The set is looked up for each sample, so a change during a run counts from the next sample on.
// Whether the file has such a stream is not checked.
HRESULT AsfReader::SetReceiveStreamSamples(std::uint16_t stream, bool on)
{
    if (stream == 0 || stream > 127)
        return E_INVALIDARG;
    std::lock_guard<std::mutex> guard(lock);
    if (on)
        streamSamples.insert(stream);
    else
        streamSamples.erase(stream);
    return S_OK;
}

// Runs on the reader's thread without the lock. It can read callback that way because OpenStream
// sets it only while it is null, and after that only this thread clears it.
void AsfReader::Status(WMT_STATUS status, HRESULT result, void* context)
{
    if (callback != nullptr)
        callback->OnStatus(status, result, WMT_ATTR_DATATYPE::DWORD, nullptr, context);
}

void AsfReader::Run()
{
    std::unique_lock<std::mutex> guard(lock);
    for (;;)
    {
        changed.wait(guard, [this] { return !requests.empty(); });
        const Request request = requests.front();
        requests.pop_front();
        switch (request.command)
        {
        case Command::Open:
        {
            IStream* stream = source;
            guard.unlock();
            Status(WMT_STATUS::WMT_OPENED, file->OpenStream(stream), openContext);
            guard.lock();
            break;
        }
        case Command::Start:
        {
            // Set back before WMT_STARTED goes out, so that a time handed over from within that
            // status is kept.
            clock = 0;
            guard.unlock();
            const HRESULT hr = file->SetRange(request.start, static_cast<std::int64_t>(request.duration));
            Status(WMT_STATUS::WMT_STARTED, hr, request.context);
            if (Succeeded(hr))
                Deliver(request);
            else
                // Nothing will be delivered: the error ends the run at once.
                Status(WMT_STATUS::WMT_ERROR, hr, request.context);
            guard.lock();
            break;
        }
        case Command::Stop:
            guard.unlock();
            Status(WMT_STATUS::WMT_STOPPED, S_OK, nullptr);
            guard.lock();
            break;
        case Command::Close:
        {
            guard.unlock();
            file->Close();
            Status(WMT_STATUS::WMT_CLOSED, S_OK, openContext);
            guard.lock();
            // Nothing is called back after the closed status.
            IWMReaderCallback* oldCallback = callback;
            IWMReaderCallbackAdvanced* oldAdvanced = advanced;
            IStream* oldSource = source;
            // Emptied under the lock but released without it, as a Release may run code of the
            // caller's. Once callback is null, OpenStream may fill these members again, which is
            // why the old pointers are kept in locals.
            callback = nullptr;
            advanced = nullptr;
            source = nullptr;
            guard.unlock();
            SafeRelease(oldAdvanced);
            SafeRelease(oldCallback);
            SafeRelease(oldSource);
            guard.lock();
            break;
        }
        case Command::Quit:
            return;
        }
    }
}

void AsfReader::Deliver(const Request& start)
{
    std::unique_lock<std::mutex> guard(lock);
    // Any later Start, Stop, Close or Quit moves the counter away from this number, and that ends
    // the run.
    const std::uint64_t run = interruptions;
    const auto began = std::chrono::steady_clock::now();
    std::uint64_t announced = notAnnounced;
    for (;;)
    {
        // Reading may take long, so the lock is free meanwhile for the calls that interrupt or set
        // the clock.
        guard.unlock();
        INSSBuffer* sample = nullptr;
        std::uint64_t time = 0, duration = 0;
        std::uint32_t flags = 0, output = 0;
        std::uint16_t number = 0;
        const HRESULT hr = file->GetNextSample(0, &sample, &time, &duration, &flags, &output, &number);
        if (Failed(hr))
        {
            guard.lock();
            // An outdated run ends silently; otherwise the end of the file is reported as WMT_EOF
            // with S_OK, and other failures as WMT_ERROR with their code.
            if (interruptions == run)
            {
                delivering = true;
                guard.unlock();
                Status(hr == NS_E_NO_MORE_SAMPLES ? WMT_STATUS::WMT_EOF : WMT_STATUS::WMT_ERROR,
                       hr == NS_E_NO_MORE_SAMPLES ? S_OK : hr, start.context);
                guard.lock();
                delivering = false;
                changed.notify_all();
            }
            return;
        }
        guard.lock();
        // Wait until the clock has reached the sample.
        for (;;)
        {
            if (interruptions != run)
                break;
            if (userClock)
            {
                if (time <= clock)
                    break;
                if (announced != clock && advanced != nullptr)
                {
                    const std::uint64_t at = clock;
                    announced = at;
                    delivering = true;
                    guard.unlock();
                    advanced->OnTime(at, start.context);
                    guard.lock();
                    delivering = false;
                    changed.notify_all();
                    // The clock may have moved during OnTime, when nobody was waiting for the
                    // notification, so it is compared again before any wait.
                    continue;
                }
                changed.wait(guard);
            }
            else
            {
                // Times count 100 ns, so a tenth of them is microseconds: with a start of
                // 20000000, a sample at 25000000 is due 500000 microseconds, half a second, after
                // the run began. The min keeps the unsigned difference from wrapping for a sample
                // that begins before the start; it is due at once.
                const auto due = began + std::chrono::microseconds((time - std::min(time, start.start)) / 10);
                if (std::chrono::steady_clock::now() >= due)
                    break;
                changed.wait_until(guard, due);
            }
        }
        if (interruptions != run)
        {
            guard.unlock();
            sample->Release();
            return;
        }
        delivering = true;
        const bool compressed = streamSamples.count(number) != 0 && advanced != nullptr;
        guard.unlock();
        if (compressed)
            advanced->OnStreamSample(number, time, duration, flags, sample, start.context);
        else
            callback->OnSample(output, time, duration, flags, sample, start.context);
        // Gives up the reader's own reference; a callback that keeps the sample needs one of its
        // own.
        sample->Release();
        guard.lock();
        delivering = false;
        changed.notify_all();
    }
}

} // namespace Fm3
