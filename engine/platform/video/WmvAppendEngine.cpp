/*
 * Joins several Windows Media inputs into one output without re-encoding: compressed samples go
 * from one reader after another straight to a writer that uses the first input's profile. The
 * calls build on each other in the order Init, OpenInputs, SetupWriter, CopyInputs, Exit. The
 * readers work asynchronously, so these methods start an operation and sleep on mpEvent until a
 * callback stores its outcome in mAsyncResult and wakes them. The callbacks use mCurrentInput to
 * tell which input is running, mClocks to drive it and to shift later inputs in time, and
 * mStreamMap to translate stream numbers.
 */
#include "engine/platform/video/WmvAppendEngine.h"

#include "compat/media/NamedEvent.h"
#include "engine/foundation/log/Log.h"
#include "engine/foundation/log/ServiceLogCategories.h"
#include "engine/platform/video/WmvHeaderCopy.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace Fm3
{

namespace
{

constexpr const char16_t* eventName = u"ef30d794-80b3-4cfa-b241-d7d10fcd4c91";

// The logs print results with %08x, which takes an unsigned value, while failing HRESULTs are
// negative: E_FAIL is printed as 0x80004005.
unsigned Code(HRESULT hr)
{
    return static_cast<unsigned>(hr);
}

} // namespace

WmvAppendEngine::WmvAppendEngine() = default;

WmvAppendEngine::~WmvAppendEngine() = default;

// Hands out the two callback interfaces. Each cast picks the matching base, whose address may
// differ from that of the object itself, so a plain this would not do. A successful query adds a
// reference the caller must release; an unknown id gives null and no reference.
HRESULT WmvAppendEngine::QueryInterface(InterfaceId id, void** object)
{
    if (object == nullptr)
        return E_INVALIDARG;
    switch (id)
    {
    case InterfaceId::ReaderCallback:
        *object = static_cast<IWMReaderCallback*>(this);
        break;
    case InterfaceId::ReaderCallbackAdvanced:
        *object = static_cast<IWMReaderCallbackAdvanced*>(this);
        break;
    default:
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

std::uint32_t WmvAppendEngine::AddRef()
{
    // fetch_add returns the count before the change, so one is added to report the new one.
    return static_cast<std::uint32_t>(mReferences.fetch_add(1) + 1);
}

// Gives up one reference; the call that takes the count to zero shuts the engine down and destroys
// it, so a caller must not touch the object afterwards.
std::uint32_t WmvAppendEngine::Release()
{
    const std::int32_t left = mReferences.fetch_sub(1) - 1;
    if (left == 0)
    {
        // Must come before the delete: Exit waits for the readers' closed callbacks, and those
        // still run on this object.
        Exit();
        delete this;
    }
    return static_cast<std::uint32_t>(left);
}

// Creates the event, enters COM, then makes a reader for each possible input and the single
// writer. Whatever was made before a failure stays in the members until Exit releases it.
HRESULT WmvAppendEngine::Init()
{
    // The event comes first because WaitForCallback and Signal use it without a null check.
    mpEvent = NamedEvent::Create(eventName, false, false);
    if (mpEvent == nullptr)
    {
        Log::CategoryError(VideoLogCategory, "Could not create asynchronous event.\n");
        return E_FAIL;
    }
    HRESULT hr = CoInitialize(nullptr);
    if (Failed(hr))
    {
        Log::CategoryError(VideoLogCategory, "CoInitialize failed (hr=0x%08x).\n", Code(hr));
        return hr;
    }
    // Reached for S_FALSE too, which CoInitialize returns when the thread has already entered COM;
    // that call also has to be balanced by a CoUninitialize, and this flag makes Exit do it once.
    mComEntered = true;
    for (int i = 0; i < MaxInputs; ++i)
    {
        hr = WMCreateReader(nullptr, 0, &mpReader[i]);
        if (Failed(hr))
        {
            Log::CategoryError(VideoLogCategory, "Could not create first reader (hr=0x%08x).\n", Code(hr));
            break;
        }
        hr = mpReader[i]->QueryInterface(InterfaceId::ReaderAdvanced, reinterpret_cast<void**>(&mpReaderAdvanced[i]));
        if (Failed(hr))
        {
            Log::CategoryError(VideoLogCategory, "Could not QI for first IWMReaderAdvanced (hr=0x%08x).\n", Code(hr));
            break;
        }
        hr = mpReader[i]->QueryInterface(InterfaceId::ReaderAdvanced2,
                                         reinterpret_cast<void**>(&mpReaderAdvanced2[i]));
        if (Failed(hr))
        {
            Log::CategoryError(VideoLogCategory, "Could not QI for first IWMReaderAdvanced2 (hr=0x%08x).\n", Code(hr));
            break;
        }
    }
    hr = WMCreateWriter(nullptr, &mpWriter);
    if (Failed(hr))
    {
        Log::CategoryError(VideoLogCategory, "Could not create writer (hr=0x%08x).\n", Code(hr));
        return hr;
    }
    // The advanced interface is the one with WriteStreamSample, through which OnStreamSample
    // passes on compressed data.
    hr = mpWriter->QueryInterface(InterfaceId::WriterAdvanced, reinterpret_cast<void**>(&mpWriterAdvanced));
    if (Failed(hr))
        Log::CategoryError(VideoLogCategory, "Could not QI for IWMWriterAdvanced (hr=0x%08x).\n", Code(hr));
    return hr;
}

// Sleeps until a callback calls Signal, then takes the stored result and puts S_OK back, so that a
// failure is reported to one wait and does not leak into the next operation.
HRESULT WmvAppendEngine::WaitForCallback()
{
    mpEvent->Wait();
    const HRESULT result = mAsyncResult.load();
    mAsyncResult.store(S_OK);
    return result;
}

// Called from the callbacks to publish a result and wake the waiting thread.
void WmvAppendEngine::Signal(HRESULT result)
{
    // When another thread changes the value in between, compare_exchange_weak reloads current and
    // the loop tests it again. If a sample failed with E_UNEXPECTED and the end of the file then
    // reports S_OK, the loop ends at once and E_UNEXPECTED is what the waiter reads.
    HRESULT current = mAsyncResult.load();
    // A success does not hide a failure the waiting thread has not read.
    while (!Failed(current) && !mAsyncResult.compare_exchange_weak(current, result))
    {
    }
    mpEvent->Set();
}

// Opens the inputs one at a time, reads their stream descriptions and decides whether they can be
// joined. The verdict is in matching, not in the return value: inputs that open well but have
// different formats can give S_OK with matching false, so a caller has to look at both. The names
// are used for log messages only.
HRESULT WmvAppendEngine::OpenInputs(std::uint16_t count, IStream* const* inputs, const char16_t* const* names,
                                    bool& matching)
{
    matching = false;
    if (count > MaxInputs)
        return E_INVALIDARG;
    mInputCount = count;
    for (int i = 0; i < count; ++i)
    {
        if (mpReader[i] == nullptr || mpReaderAdvanced2[i] == nullptr)
            return E_INVALIDARG;
    }
    std::uint32_t counts[MaxInputs] = {};
    HRESULT hr = S_OK;
    for (int i = 0; i < count && Succeeded(hr); ++i)
    {
        mAsyncResult.store(S_OK);
        // OpenStream only starts the opening. The profile may be queried once WMT_OPENED has come
        // in, hence the wait below.
        hr = mpReaderAdvanced2[i]->OpenStream(inputs[i], this, nullptr);
        if (Failed(hr))
        {
            Log::CategoryErrorW(VideoLogCategory, u"Could not open first input file %s (hr=0x%08x).\n", names[i],
                                Code(hr));
            break;
        }
        hr = WaitForCallback();
        if (Failed(hr))
        {
            Log::CategoryErrorW(VideoLogCategory, u"Open failed for first file %s (hr=0x%08x).\n", names[i],
                                Code(hr));
            break;
        }
        hr = mpReader[i]->QueryInterface(InterfaceId::Profile, reinterpret_cast<void**>(&mpProfile[i]));
        if (Failed(hr))
        {
            Log::CategoryError(VideoLogCategory, "Could not QI for IWMProfile of first file (hr=0x%08x).\n",
                               Code(hr));
            break;
        }
        hr = mpProfile[i]->GetStreamCount(&counts[i]);
        if (Failed(hr))
            Log::CategoryError(VideoLogCategory, "GetStreamCount on IWMProfile failed for first file (hr=0x%08x).\n",
                               Code(hr));
    }
    for (int i = 1; i < count; ++i)
    {
        if (counts[i - 1] != counts[i])
        {
            Log::CategoryError(VideoLogCategory, "Different Stream counts in both the files.\n");
            break;
        }
    }
    // The first input sets the number of streams for all later steps, since its profile becomes
    // the output's.
    mStreamCount = counts[0];
    InputStreamInfo infos[MaxInputs];
    for (int i = 0; i < count; ++i)
    {
        if (mpProfile[i] == nullptr || Failed(CollectStreams(mpProfile[i], counts[i], infos[i])))
            break;
    }
    // A single input is matched against itself, which still fills mStreamMap for SetupWriter.
    matching = MatchStreams(infos[0], count > 1 ? infos[1] : infos[0]);
    // The windows were changed by MatchStreams in infos[0] only; this carries them into the first
    // profile before SetupWriter gives that profile to the writer.
    return SetBufferWindows(mpProfile[0], infos[0]);
}

// Fills info with the number, buffer window, variable bit rate flag and media type of each stream.
// On failure the list is left empty rather than half filled, and MatchStreams takes an empty list
// as no match.
HRESULT WmvAppendEngine::CollectStreams(IWMProfile* profile, std::uint32_t count, InputStreamInfo& info)
{
    info.streams.clear();
    try
    {
        info.streams.resize(count);
    }
    catch (const std::bad_alloc&)
    {
        std::printf("Internal Error: Out of memory\n");
        return E_OUTOFMEMORY;
    }
    for (std::uint32_t index = 0; index < count; ++index)
    {
        InputStreamInfo::Stream& stream = info.streams[index];
        IWMStreamConfig* config = nullptr;
        HRESULT hr = profile->GetStream(index, &config);
        if (Failed(hr))
        {
            std::printf("Could not get Stream %d from IWMProfile (hr=0x%08x).\n", static_cast<int>(index), Code(hr));
            info.streams.clear();
            return hr;
        }
        config->GetStreamNumber(&stream.number);
        IWMMediaProps* props = nullptr;
        hr = config->QueryInterface(InterfaceId::MediaProps, reinterpret_cast<void**>(&props));
        if (Failed(hr))
            std::printf("Could not QI for IWMMediaProps (hr=0x%08x).\n", Code(hr));
        // From here each step runs only if the one before it succeeded, so that control reaches
        // the releases below on every path and hr holds the first failure.
        if (Succeeded(hr))
        {
            hr = config->GetBufferWindow(&stream.bufferWindow);
            if (Failed(hr))
                std::printf("Could not get Buffer Window from IWMStreamConfig (hr=0x%08x).\n", Code(hr));
        }
        IWMPropertyVault* vault = nullptr;
        if (Succeeded(hr))
            hr = config->QueryInterface(InterfaceId::PropertyVault, reinterpret_cast<void**>(&vault));
        if (Succeeded(hr))
        {
            WMT_ATTR_DATATYPE type = WMT_ATTR_DATATYPE::DWORD;
            std::uint32_t size = sizeof(stream.variableBitrate);
            std::uint8_t bytes[4] = {};
            // A missing property, or one that is not four bytes long, counts as a constant bit
            // rate and does not fail the stream.
            if (Succeeded(vault->GetPropertyByName(u"_VBRENABLED", &type, bytes, &size)) && size == sizeof(bytes))
                std::memcpy(&stream.variableBitrate, bytes, sizeof(bytes));
            else
                stream.variableBitrate = 0;
            std::uint32_t typeSize = 0;
            // The first call, with a null buffer, only asks for the size; the second fills the
            // buffer. The size varies because the format block, cbFormat bytes long, follows the
            // fixed structure.
            hr = props->GetMediaType(nullptr, &typeSize);
            if (Succeeded(hr))
            {
                try
                {
                    // Never smaller than WM_MEDIA_TYPE, so the fields of the structure can be read
                    // through Type() even if a shorter size was reported.
                    stream.type.assign(typeSize < sizeof(WM_MEDIA_TYPE) ? sizeof(WM_MEDIA_TYPE) : typeSize, 0);
                    hr = props->GetMediaType(stream.Type(), &typeSize);
                }
                catch (const std::bad_alloc&)
                {
                    std::printf("Internal Error: Out of memory\n");
                    hr = E_OUTOFMEMORY;
                }
            }
            if (Failed(hr) && hr != E_OUTOFMEMORY)
                std::printf("Could not Get Media Type (hr=0x%08x).\n", Code(hr));
        }
        SafeRelease(vault);
        SafeRelease(props);
        config->Release();
        if (Failed(hr))
        {
            info.streams.clear();
            return hr;
        }
    }
    return S_OK;
}

// Compares everything but the major type, which FindMatchingStream checks beforehand. With a
// variable bit rate it changes both arguments, so it must be given copies, as CollectStreams makes
// them, and not types still in use elsewhere.
bool WmvAppendEngine::SameMediaType(WM_MEDIA_TYPE* first, WM_MEDIA_TYPE* second, std::uint32_t variableBitrate)
{
    if (first->subtype != second->subtype || first->bFixedSizeSamples != second->bFixedSizeSamples ||
        first->bTemporalCompression != second->bTemporalCompression || first->lSampleSize != second->lSampleSize ||
        first->formattype != second->formattype || first->cbFormat != second->cbFormat)
        return false;
    // Blanking the rate on both sides keeps it out of the byte comparison below. Two such audio
    // formats with nAvgBytesPerSec 16000 and 12000 and otherwise equal bytes match; with a
    // constant rate the same pair is refused. The size checks keep the write inside the format
    // block.
    if (variableBitrate != 0)
    {
        // With a varying bit rate the declared rate says nothing.
        for (WM_MEDIA_TYPE* type : {first, second})
        {
            if (type->formattype == MediaFormatType::VideoInfo && type->cbFormat >= sizeof(WMVIDEOINFOHEADER))
                std::memset(type->pbFormat + offsetof(WMVIDEOINFOHEADER, dwBitRate), 0, sizeof(std::uint32_t));
            else if (type->formattype == MediaFormatType::WaveFormatEx && type->cbFormat >= sizeof(WAVEFORMATEX))
                std::memset(type->pbFormat + offsetof(WAVEFORMATEX, nAvgBytesPerSec), 0, sizeof(std::uint32_t));
        }
    }
    // cbFormat was found equal above, so one length serves both blocks; without a format block
    // there is nothing left to compare.
    return first->cbFormat == 0 || std::memcmp(first->pbFormat, second->pbFormat, first->cbFormat) == 0;
}

// Looks in other for the first stream of the same kind that has no partner yet and returns its
// number and buffer window; both outputs stay untouched when it finds none.
bool WmvAppendEngine::FindMatchingStream(InputStreamInfo::Stream& stream, InputStreamInfo& other,
                                         std::uint16_t& number, std::uint32_t& bufferWindow)
{
    for (InputStreamInfo::Stream& candidate : other.streams)
    {
        if (candidate.variableBitrate != stream.variableBitrate ||
            candidate.Type()->majortype != stream.Type()->majortype ||
            !SameMediaType(stream.Type(), candidate.Type(), stream.variableBitrate))
            continue;
        // The upper half of mStreamMap lists the partners already given away. If both inputs hold
        // two identical audio streams 1 and 2, the first search takes 1, and the second finds 1
        // taken and goes on to 2.
        bool taken = false;
        for (std::uint32_t i = 0; i < mStreamCount; ++i)
            taken = taken || mStreamMap[mStreamCount + i] == candidate.number;
        if (taken)
            continue;
        number = candidate.number;
        bufferWindow = candidate.bufferWindow;
        return true;
    }
    return false;
}

// Builds mStreamMap: entry i is a stream number of the first input, and entry mStreamCount + i is
// its partner in the other. With audio 1 and video 2 in the first and video 1 and audio 2 in the
// other, the map is 1, 2, 2, 1. It stops at the first stream without a partner, leaving the
// remaining entries at zero.
bool WmvAppendEngine::MatchStreams(InputStreamInfo& first, InputStreamInfo& other)
{
    if (first.streams.empty() || other.streams.empty())
        return false;
    try
    {
        // Clears the old map as well: partners left from an earlier call would count as taken in
        // FindMatchingStream.
        mStreamMap.assign(2 * static_cast<std::size_t>(mStreamCount), 0);
    }
    catch (const std::bad_alloc&)
    {
        std::printf("Internal Error: Out of memory\n");
        return false;
    }
    for (std::uint32_t i = 0; i < mStreamCount && i < first.streams.size(); ++i)
    {
        InputStreamInfo::Stream& stream = first.streams[i];
        mStreamMap[i] = stream.number;
        std::uint16_t partner = 0;
        std::uint32_t window = 0;
        if (!FindMatchingStream(stream, other, partner, window))
        {
            std::printf("Mismatch in Media types of both the Streams.\n");
            return false;
        }
        mStreamMap[mStreamCount + i] = partner;
        // The stream's window becomes the sum of the pair's, so 3000 ms and 5000 ms give 8000 ms.
        // Only the collected copy changes here; OpenInputs passes it on to the profile, while
        // PrepareStreamMap drops it.
        stream.bufferWindow += window;
    }
    return true;
}

// Writes the collected buffer windows into the profile, stopping at the first stream that fails;
// streams before it keep their new window.
HRESULT WmvAppendEngine::SetBufferWindows(IWMProfile* profile, const InputStreamInfo& first)
{
    if (profile == nullptr)
        return E_INVALIDARG;
    for (const InputStreamInfo::Stream& stream : first.streams)
    {
        if (stream.number == 0)
            continue;
        IWMStreamConfig* config = nullptr;
        HRESULT hr = profile->GetStreamByNumber(stream.number, &config);
        if (Failed(hr))
        {
            std::printf("Could not get Stream %d from IWMProfile (hr=0x%08x).\n", stream.number, Code(hr));
            return hr;
        }
        hr = config->SetBufferWindow(stream.bufferWindow);
        if (Failed(hr))
            std::printf("Could not set Buffer Window for Stream %d (hr=0x%08x).\n", stream.number, Code(hr));
        if (Succeeded(hr))
        {
            // SetBufferWindow changes only the configuration object; the profile takes the change
            // over through ReconfigStream.
            hr = profile->ReconfigStream(config);
            if (Failed(hr))
                std::printf("Could not reconfig stream %d (hr=0x%08x).\n", stream.number, Code(hr));
        }
        config->Release();
        if (Failed(hr))
            return hr;
    }
    return S_OK;
}

// Asks each reader to deliver its streams compressed, which makes them arrive in OnStreamSample
// instead of OnSample. Profiles list streams by index from 0, but the reader wants the stream
// number, so it is looked up for each index.
HRESULT WmvAppendEngine::EnableStreamSamples()
{
    for (std::uint32_t index = 0; index < mStreamCount; ++index)
    {
        for (int input = 0; input < mInputCount; ++input)
        {
            IWMStreamConfig* config = nullptr;
            HRESULT hr = mpProfile[input]->GetStream(index, &config);
            if (Failed(hr))
            {
                Log::CategoryError(VideoLogCategory, "Could not get Stream %d from IWMProfile (hr=0x%08x).\n",
                                   static_cast<int>(index), Code(hr));
                return hr;
            }
            std::uint16_t number = 0;
            hr = config->GetStreamNumber(&number);
            config->Release();
            if (Failed(hr))
            {
                Log::CategoryError(VideoLogCategory,
                                   "Could not get stream number from IWMStreamConfig for Stream Index %d (hr=0x%08x).\n",
                                   static_cast<int>(index), Code(hr));
                return hr;
            }
            hr = mpReaderAdvanced[input]->SetReceiveStreamSamples(number, true);
            if (Failed(hr))
            {
                Log::CategoryError(VideoLogCategory,
                                   "Could not SetReceivedStreamSamples for Stream Index %d (hr=0x%08x).\n",
                                   static_cast<int>(index), Code(hr));
                return hr;
            }
        }
    }
    return S_OK;
}

// Prepares the readers for compressed delivery, gives the writer its profile and name, and copies
// the header data. It relies on the profiles and the stream map from OpenInputs and has to be
// finished before CopyInputs, as header data must be in place before writing begins.
HRESULT WmvAppendEngine::SetupWriter(const char16_t* outputName)
{
    for (int i = 0; i < mInputCount; ++i)
    {
        if (mpProfile[i] == nullptr)
            return E_INVALIDARG;
    }
    if (mInputCount == 0 || outputName == nullptr)
        return E_INVALIDARG;
    HRESULT hr = S_OK;
    for (int i = 0; i < mInputCount; ++i)
    {
        hr = mpReaderAdvanced[i]->SetManualStreamSelection(true);
        if (Failed(hr))
        {
            Log::CategoryError(VideoLogCategory,
                               "Failed to set manual stream selection for first file (hr=0x%08x).\n", Code(hr));
            break;
        }
    }
    hr = EnableStreamSamples();
    if (Failed(hr))
        return hr;
    for (int i = 0; i < mInputCount; ++i)
    {
        // With a clock of our own a reader is not tied to real time: it runs as far as DeliverTime
        // allows, and OnStatus and OnTime keep moving that limit on.
        hr = mpReaderAdvanced[i]->SetUserProvidedClock(true);
        if (Failed(hr))
        {
            Log::CategoryError(VideoLogCategory, "SetUserProvidedClock failed for first file (hr=0x%08x).\n",
                               Code(hr));
            break;
        }
    }
    // Must come before the inputs are counted, because the writer's inputs follow from its
    // profile.
    hr = mpWriter->SetProfile(mpProfile[0]);
    if (Failed(hr))
    {
        Log::CategoryError(VideoLogCategory, "Could not set profile on IWMWriter (hr=0x%08x).\n", Code(hr));
        return hr;
    }
    try
    {
        // A copy is kept because CopyInputs needs the name again for the markers, after this call
        // has returned.
        mOutputName = outputName;
    }
    catch (const std::bad_alloc&)
    {
        Log::CategoryError(VideoLogCategory, "Internal Error: Out of memory\n");
        return E_OUTOFMEMORY;
    }
    hr = mpWriter->SetOutputFilename(mOutputName.c_str());
    if (Failed(hr))
    {
        Log::CategoryErrorW(VideoLogCategory, u"Could not set output file %s on IWMWriter (hr=0x%08x).\n",
                            mOutputName.c_str(), Code(hr));
        return hr;
    }
    std::uint32_t inputs = 0;
    hr = mpWriter->GetInputCount(&inputs);
    if (Failed(hr))
    {
        Log::CategoryError(VideoLogCategory, "Could not get input count from IWMWriter (hr=0x%08x).\n", Code(hr));
        return hr;
    }
    // No properties: every writer input takes compressed samples.
    for (std::uint32_t input = 0; input < inputs; ++input)
        mpWriter->SetInputProps(input, nullptr);
    for (int i = 0; i < mInputCount; ++i)
    {
        // The header interfaces stay in mpHeader after this method, as CopyMarkers reads them once
        // the output is finished.
        hr = mpReader[i]->QueryInterface(InterfaceId::HeaderInfo, reinterpret_cast<void**>(&mpHeader[i]));
        if (Failed(hr))
        {
            Log::CategoryError(VideoLogCategory, "Could not QI for IWMHeaderInfo from the reader (hr=0x%08x).\n",
                               Code(hr));
            break;
        }
    }
    IWMHeaderInfo* output = nullptr;
    hr = mpWriter->QueryInterface(InterfaceId::HeaderInfo, reinterpret_cast<void**>(&output));
    if (Failed(hr))
    {
        Log::CategoryError(VideoLogCategory, "Could not QI for IWMHeaderInfo from the writer (hr=0x%08x).\n",
                           Code(hr));
        return hr;
    }
    if (mpHeader[0] == nullptr)
        hr = E_UNEXPECTED;
    if (Succeeded(hr))
        hr = WmvHeaderCopy::CopyAttributes(mpHeader[0], output, mStreamMap.data(), mStreamCount);
    if (Succeeded(hr))
        hr = WmvHeaderCopy::CopyCodecInfo(mpHeader[0], output);
    if (Succeeded(hr))
        hr = WmvHeaderCopy::CopyScripts(output, mpHeader[0], 0);
    if (Succeeded(hr))
    {
        // The length of the first input is the offset for the scripts of the second: a script at 5
        // s behind a first input of 60 s belongs at 65 s. mClocks[0] holds this length only until
        // WMT_STARTED sets it anew as the running clock.
        std::uint16_t stream = 0;
        WMT_ATTR_DATATYPE type = WMT_ATTR_DATATYPE::QWORD;
        std::uint8_t bytes[8] = {};
        std::uint16_t length = sizeof(bytes);
        hr = mpHeader[0]->GetAttributeByName(&stream, u"Duration", &type, bytes, &length);
        if (Failed(hr))
            Log::CategoryError(VideoLogCategory, "Error in getting Duration attribute for first file (hr=0x%08x).\n",
                               Code(hr));
        else
            std::memcpy(&mClocks[0], bytes, sizeof(bytes));
    }
    if (Succeeded(hr) && mInputCount >= 2)
    {
        if (mpHeader[1] == nullptr)
            hr = E_UNEXPECTED;
        else
            hr = WmvHeaderCopy::CopyScripts(output, mpHeader[1], mClocks[0]);
    }
    output->Release();
    return hr;
}

// Rebuilds mStreamMap so that its upper half holds the stream numbers of the given input, which is
// what OnStreamSample looks up. It has to run before that input's reader starts, while no samples
// are coming in.
HRESULT WmvAppendEngine::PrepareStreamMap(int input)
{
    InputStreamInfo infos[MaxInputs];
    for (int i = 0; i < mInputCount; ++i)
    {
        if (Failed(CollectStreams(mpProfile[i], mStreamCount, infos[i])))
            return S_OK; // the map stays as it was
    }
    MatchStreams(infos[0], infos[input]);
    return S_OK;
}

// Runs the readers one after another into the writer, finishes the file and then adds the markers.
// A failing input ends the loop, but the file is still ended; the copy's failure is returned ahead
// of the markers' result, and a failing EndWriting ahead of both.
HRESULT WmvAppendEngine::CopyInputs()
{
    HRESULT hr = mpWriter->BeginWriting();
    if (Failed(hr))
    {
        Log::CategoryError(VideoLogCategory, "BeginWriting on IWMWriter failed (hr=0x%08x).\n", Code(hr));
        return hr;
    }
    HRESULT copied = S_OK;
    for (int k = 0; k < mInputCount && Succeeded(copied); ++k)
    {
        PrepareStreamMap(k);
        mAsyncResult.store(S_OK);
        // Plays from the beginning to the end of the input at normal rate. Start returns at once
        // and the samples then arrive through OnStreamSample.
        copied = mpReader[k]->Start(0, 0, 1.0f, nullptr);
        if (Failed(copied))
        {
            Log::CategoryError(VideoLogCategory, "Could not start IWMReader for first file (hr=0x%08x).\n",
                               Code(copied));
            break;
        }
        // Starting sends no signal, so this wait lasts until the input ends, reports an error, or
        // a sample cannot be written.
        copied = WaitForCallback();
        if (Failed(copied))
        {
            Log::CategoryError(VideoLogCategory, "Stream copying failed for the first file (hr=0x%08x).\n",
                               Code(copied));
            // No sample may reach the writer once it is ended.
            mpReader[k]->Stop();
            break;
        }
        copied = mpReader[k]->Stop();
        if (Failed(copied))
        {
            Log::CategoryError(VideoLogCategory, "Could not Stop IWMReader for the first file  (hr=0x%08x).\n",
                               Code(copied));
            break;
        }
        // Waits for WMT_STOPPED, so that the next reader starts only when this one has come to
        // rest; the callbacks know one current input at a time.
        copied = WaitForCallback();
        if (Failed(copied))
        {
            Log::CategoryError(VideoLogCategory, "Could not Stop reader of the first file (hr=0x%08x).\n",
                               Code(copied));
            break;
        }
    }
    hr = mpWriter->EndWriting();
    if (Failed(hr))
    {
        Log::CategoryError(VideoLogCategory, "Could not EndWriting on IWMWriter (hr=0x%08x).\n", Code(hr));
        return hr;
    }
    // The markers are added by file name, so the writer must have ended the file first.
    hr = WmvHeaderCopy::CopyMarkers(mOutputName.c_str(), mpHeader, mClocks, mInputCount);
    return Failed(copied) ? copied : hr;
}

// Closes the readers, waits until they are quiet and releases everything. It also copes with an
// Init that stopped early: without an event there are no readers either, closing stays 0 and the
// wait is skipped.
void WmvAppendEngine::Exit()
{
    mOutputName.clear();
    mStreamMap.clear();
    // Each reader's closed status is its last callback; its thread ends
    // with its last reference.
    int closing = 0;
    // Only readers that accept Close are counted, since the loop below would otherwise wait for a
    // status that does not come.
    for (int i = 0; i < MaxInputs; ++i)
    {
        if (mpReader[i] != nullptr && Succeeded(mpReader[i]->Close()))
            ++closing;
    }
    // Waits on the count and not on the number of wake-ups, as two signals may merge into one and
    // other callbacks use the same event. With two readers closing, a wake-up that finds a count
    // of 1 goes back to sleep.
    for (;;)
    {
        {
            std::lock_guard<std::mutex> guard(mLock);
            if (mClosedCount >= closing)
            {
                mClosedCount = 0;
                break;
            }
        }
        mpEvent->Wait();
    }
    for (int i = 0; i < MaxInputs; ++i)
    {
        SafeRelease(mpProfile[i]);
        SafeRelease(mpHeader[i]);
        SafeRelease(mpReaderAdvanced[i]);
        SafeRelease(mpReaderAdvanced2[i]);
        SafeRelease(mpReader[i]);
    }
    SafeRelease(mpWriterAdvanced);
    SafeRelease(mpWriter);
    // COM is left only after the interfaces above have been released, as they may not be used
    // beyond that point.
    if (mComEntered)
    {
        CoUninitialize();
        mComEntered = false;
    }
    if (mpEvent != nullptr)
    {
        mpEvent->Close();
        mpEvent = nullptr;
    }
}

// Turns the readers' status messages into signals for the waiting thread and keeps track of which
// input is running. Opened, ended and stopped each answer one wait in OpenInputs or CopyInputs.
HRESULT WmvAppendEngine::OnStatus(WMT_STATUS status, HRESULT result, WMT_ATTR_DATATYPE, std::uint8_t*, void*)
{
    switch (status)
    {
    case WMT_STATUS::WMT_OPENED:
    {
        Log::CategoryInfo(VideoLogCategory, "Status WMT_OPENED detected.\n");
        std::int16_t current = 0;
        {
            std::lock_guard<std::mutex> guard(mLock);
            current = mCurrentInput;
        }
        if (current <= mInputCount)
            Signal(result);
        break;
    }
    case WMT_STATUS::WMT_STARTED:
    {
        Log::CategoryInfo(VideoLogCategory, "Status WMT_STARTED detected.\n");
        std::lock_guard<std::mutex> guard(mLock);
        // mCurrentInput counts from 1, so input k of CopyInputs runs as k + 1 and its array index
        // is mCurrentInput - 1. This holds because the readers are started strictly in order.
        ++mCurrentInput;
        if (mCurrentInput >= 1 && mCurrentInput <= mInputCount)
        {
            mClocks[mCurrentInput - 1] = Second;
            // The first push of the clock: the reader delivers samples up to this time and then
            // calls OnTime, which hands it the next second.
            mpReaderAdvanced[mCurrentInput - 1]->DeliverTime(Second);
        }
        mEndFlag = 0;
        break;
    }
    case WMT_STATUS::WMT_EOF:
    case WMT_STATUS::WMT_ERROR:
    {
        Log::CategoryInfo(VideoLogCategory, "Status WMT_EOF detected.\n");
        // An input may report both an error and its end; only the first of them signals, so the
        // other cannot satisfy the later wait for the stop. The flag is cleared again when the
        // next input starts.
        if (mEndFlag != 0)
            break;
        mEndFlag = 1;
        std::int16_t current = 0;
        {
            std::lock_guard<std::mutex> guard(mLock);
            current = mCurrentInput;
        }
        if (current <= mInputCount)
            Signal(result);
        break;
    }
    case WMT_STATUS::WMT_STOPPED:
        Log::CategoryInfo(VideoLogCategory, "Status WMT_STOPPED detected.\n");
        Signal(S_OK);
        break;
    case WMT_STATUS::WMT_CLOSED:
        Log::CategoryInfo(VideoLogCategory, "Status WMT_CLOSED detected.\n");
        {
            std::lock_guard<std::mutex> guard(mLock);
            // Counted before the signal, so that Exit, once woken, already sees this reader as
            // closed.
            ++mClosedCount;
        }
        Signal(result);
        break;
    default:
        break;
    }
    return S_OK;
}

// Called when the reader has reached the time last delivered; it grants one more second, and this
// repeats until the input ends. After the start and three calls the clock stands at 4 times
// Second.
HRESULT WmvAppendEngine::OnTime(std::uint64_t, void*)
{
    std::int16_t current = 0;
    {
        std::lock_guard<std::mutex> guard(mLock);
        current = mCurrentInput;
    }
    if (mEndFlag != 0 || current < 1 || current > mInputCount)
        return S_OK;
    // The value left here when the input ends is also the offset OnStreamSample gives the inputs
    // that follow.
    mClocks[current - 1] += Second;
    const HRESULT hr = mpReaderAdvanced[current - 1]->DeliverTime(mClocks[current - 1]);
    if (Failed(hr))
        Log::CategoryError(VideoLogCategory, "Error in DeliverTime (hr=0x%08x).\n", Code(hr));
    return S_OK;
}

// Passes one compressed sample to the writer. The first input's numbers and times go through as
// they are; later inputs are moved behind the earlier ones and their stream numbers translated.
// The flag text serves the log only, while flags itself is passed on unchanged.
HRESULT WmvAppendEngine::OnStreamSample(std::uint16_t stream, std::uint64_t time, std::uint64_t duration,
                                        std::uint32_t flags, INSSBuffer* sample, void*)
{
    std::string flagText;
    if (flags & 1)
        flagText += " WM_SF_CLEANPOINT ";
    if (flags & 2)
        flagText += " WM_SF_DISCONTINUITY ";
    if (flags & 4)
        flagText += " WM_SF_DATALOSS ";
    std::int16_t current = 0;
    {
        std::lock_guard<std::mutex> guard(mLock);
        current = mCurrentInput;
    }
    HRESULT hr = S_OK;
    if (current == 1)
    {
        Log::CategoryInfo(VideoLogCategory,
                          "FirstFile StreamSample: num=%d, time=%" PRIu64 ", duration=%" PRIu64 ", flags=%s.\n",
                          stream, time, duration, flagText.c_str());
        hr = mpWriterAdvanced->WriteStreamSample(stream, time, 0, duration, flags, sample);
    }
    else if (current >= 2 && current <= MaxInputs)
    {
        // Adds the final clocks of all inputs before this one: if the first ended with its clock
        // at 4 times Second, a sample of the second at time 0 is written at 4 times Second.
        for (int k = 0; k < current - 1; ++k)
            time += mClocks[k];
        Log::CategoryInfo(VideoLogCategory,
                          "SecondFile StreamSample: num=%d, time=%" PRIu64 ", duration=%" PRIu64 ", flags=%s.\n",
                          stream, time, duration, flagText.c_str());
        std::uint16_t output = 0;
        // Looks the number up in the partner half and takes the first input's number at the same
        // place. With the map 1, 2, 2, 1 a sample of stream 1 is found at i = 1 and is written to
        // stream 2.
        for (std::uint32_t i = 0; i < mStreamCount && i + mStreamCount < mStreamMap.size(); ++i)
        {
            if (mStreamMap[mStreamCount + i] == stream)
            {
                output = mStreamMap[i];
                break;
            }
        }
        // Zero stands for not found: a sample of a stream without a partner is refused, and the
        // error ends the copy.
        hr = output != 0 ? mpWriterAdvanced->WriteStreamSample(output, time, 0, duration, flags, sample)
                         : E_UNEXPECTED;
    }
    if (Failed(hr))
    {
        Log::CategoryError(VideoLogCategory, "Error in WriteStreamSample (hr=0x%08x).\n", Code(hr));
        // Wakes CopyInputs early, so that it stops the reader instead of waiting for the end of
        // the input.
        Signal(hr);
    }
    return hr;
}

// An uncompressed sample could not be written to this output, so its arrival is reported as a
// failure of the running operation.
HRESULT WmvAppendEngine::OnSample(std::uint32_t, std::uint64_t, std::uint64_t, std::uint32_t, INSSBuffer*, void*)
{
    // Only compressed samples are asked for.
    if (mpEvent != nullptr)
        Signal(E_UNEXPECTED);
    return S_OK;
}

HRESULT WmvAppendEngine::OnStreamSelection(std::uint16_t, std::uint16_t*, WMT_STREAM_SELECTION*, void*)
{
    return S_OK;
}

HRESULT WmvAppendEngine::OnOutputPropsChanged(std::uint32_t, WM_MEDIA_TYPE*, void*)
{
    return S_OK;
}

// The engine supplies no sample buffers, here or in AllocateForOutput: samples arrive in the
// reader's INSSBuffer, and OnStreamSample gives that same buffer to the writer.
HRESULT WmvAppendEngine::AllocateForStream(std::uint16_t, std::uint32_t, INSSBuffer**, void*)
{
    return E_NOTIMPL;
}

HRESULT WmvAppendEngine::AllocateForOutput(std::uint32_t, std::uint32_t, INSSBuffer**, void*)
{
    return E_NOTIMPL;
}

} // namespace Fm3
