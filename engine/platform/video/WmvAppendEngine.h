#pragma once

#include "compat/media/MediaInterfaces.h"

#include <mutex>
#include <vector>

namespace Fm3
{

class NamedEvent;

// The streams of one input: per stream its media type with the format block
// behind it, its number, buffer window (ms) and VBR flag.
struct InputStreamInfo
{
    struct Stream
    {
        std::vector<std::uint8_t> type; // a WM_MEDIA_TYPE and its format block
        std::uint16_t number = 0;
        std::uint32_t bufferWindow = 0;
        std::uint32_t variableBitrate = 0;

        WM_MEDIA_TYPE* Type() { return reinterpret_cast<WM_MEDIA_TYPE*>(type.data()); }
    };
    std::vector<Stream> streams;
};

// Joins up to three Windows Media inputs into one file without decoding:
// one asynchronous reader per input delivers the compressed samples under a
// clock of ours, and the writer takes them with their times moved behind
// the inputs before. The callbacks arrive on the readers' threads; the
// engine waits for them on one auto-reset event. Used only inside
// WmvAppender::Append: Init, OpenInputs, SetupWriter, CopyInputs, Exit.
class WmvAppendEngine : public IWMReaderCallback, public IWMReaderCallbackAdvanced
{
public:
    static constexpr int MaxInputs = 3;
    static constexpr std::uint64_t Second = 10000000; // 100-ns units

    WmvAppendEngine();

    HRESULT QueryInterface(InterfaceId id, void** object) override;
    std::uint32_t AddRef() override;
    std::uint32_t Release() override;

    HRESULT Init();
    // Opens the inputs (names for the log lines) and tells whether their
    // streams match.
    HRESULT OpenInputs(std::uint16_t count, IStream* const* inputs, const char16_t* const* names, bool& matching);
    HRESULT SetupWriter(const char16_t* outputName);
    HRESULT CopyInputs();
    // Closes the readers, waits for their closed status and lets go of
    // everything; no callback runs after it.
    void Exit();

    HRESULT OnStatus(WMT_STATUS status, HRESULT result, WMT_ATTR_DATATYPE type, std::uint8_t* value,
                     void* context) override;
    HRESULT OnSample(std::uint32_t output, std::uint64_t time, std::uint64_t duration, std::uint32_t flags,
                     INSSBuffer* sample, void* context) override;
    HRESULT OnStreamSample(std::uint16_t stream, std::uint64_t time, std::uint64_t duration, std::uint32_t flags,
                           INSSBuffer* sample, void* context) override;
    HRESULT OnTime(std::uint64_t time, void* context) override;
    HRESULT OnStreamSelection(std::uint16_t count, std::uint16_t* streams, WMT_STREAM_SELECTION* selections,
                              void* context) override;
    HRESULT OnOutputPropsChanged(std::uint32_t output, WM_MEDIA_TYPE* type, void* context) override;
    HRESULT AllocateForStream(std::uint16_t stream, std::uint32_t size, INSSBuffer** sample, void* context) override;
    HRESULT AllocateForOutput(std::uint32_t output, std::uint32_t size, INSSBuffer** sample, void* context) override;

    // The user clock an input reached (0-based input).
    std::uint64_t Clock(int input) const { return mClocks[input]; }

protected:
    virtual ~WmvAppendEngine();

    // Describes the streams of every input again and maps input 0's streams
    // to those of the input about to be copied (0-based).
    virtual HRESULT PrepareStreamMap(int input);

    // First half: the stream numbers of input 0; second half: the partner
    // stream numbers in the input being copied.
    std::vector<std::uint16_t> mStreamMap;
    std::uint32_t mStreamCount = 0;

private:
    HRESULT CollectStreams(IWMProfile* profile, std::uint32_t count, InputStreamInfo& info);
    bool MatchStreams(InputStreamInfo& first, InputStreamInfo& other);
    bool FindMatchingStream(InputStreamInfo::Stream& stream, InputStreamInfo& other, std::uint16_t& number,
                            std::uint32_t& bufferWindow);
    static bool SameMediaType(WM_MEDIA_TYPE* first, WM_MEDIA_TYPE* second, std::uint32_t variableBitrate);
    HRESULT SetBufferWindows(IWMProfile* profile, const InputStreamInfo& first);
    HRESULT EnableStreamSamples();
    // Waits for the next signal and answers the result the callbacks left.
    HRESULT WaitForCallback();
    // Publishes a result for the waiting thread and wakes it; a failure is
    // kept until the waiting thread has read it.
    void Signal(HRESULT result);

    std::mutex mLock; // guards the current input and the closed count
    IWMHeaderInfo* mpHeader[MaxInputs] = {};
    IWMProfile* mpProfile[MaxInputs] = {};
    IWMWriterAdvanced* mpWriterAdvanced = nullptr;
    IWMWriter* mpWriter = nullptr;
    IWMReaderAdvanced* mpReaderAdvanced[MaxInputs] = {};
    IWMReader* mpReader[MaxInputs] = {};
    IWMReaderAdvanced2* mpReaderAdvanced2[MaxInputs] = {};
    std::uint16_t mInputCount = 0;
    std::int32_t mEndFlag = 0;
    std::uint64_t mClocks[MaxInputs] = {};
    std::atomic<HRESULT> mAsyncResult{S_OK};
    NamedEvent* mpEvent = nullptr;
    std::int16_t mCurrentInput = 0;
    std::u16string mOutputName;
    std::atomic<std::int32_t> mReferences{1};
    int mClosedCount = 0;
    bool mComEntered = false;
};

} // namespace Fm3
