#pragma once

#include "compat/media/StreamInterfaces.h"

namespace Fm3
{

// The kinds of media and their sub-types the layer knows.
enum class MediaMajorType : std::uint32_t
{
    None,
    Video,
    Audio,
};

enum class MediaSubtype : std::uint32_t
{
    None,
    RGB24,        // uncompressed 24-bit bottom-up BGR pictures
    WMV1,         // "Windows Media Video V7"
    WMV2,         // "Windows Media Video V8"
    WMAudioV2,    // compressed audio copied as it is
    OtherAudio,
};

enum class MediaFormatType : std::uint32_t
{
    None,
    VideoInfo,    // the format block is a WMVIDEOINFOHEADER
    WaveFormatEx, // the format block is a WAVEFORMATEX and its extra bytes
};

struct BITMAPINFOHEADER
{
    std::uint32_t biSize = 40;
    std::int32_t biWidth = 0;
    std::int32_t biHeight = 0;
    std::uint16_t biPlanes = 1;
    std::uint16_t biBitCount = 0;
    std::uint32_t biCompression = 0;
    std::uint32_t biSizeImage = 0;
    std::int32_t biXPelsPerMeter = 0;
    std::int32_t biYPelsPerMeter = 0;
    std::uint32_t biClrUsed = 0;
    std::uint32_t biClrImportant = 0;
};

struct WMVIDEOINFOHEADER
{
    RECT rcSource;
    RECT rcTarget;
    std::uint32_t dwBitRate = 0;
    std::uint32_t dwBitErrorRate = 0;
    std::int64_t AvgTimePerFrame = 0; // 100-ns units
    BITMAPINFOHEADER bmiHeader;
};

struct WAVEFORMATEX
{
    std::uint16_t wFormatTag = 0;
    std::uint16_t nChannels = 0;
    std::uint32_t nSamplesPerSec = 0;
    std::uint32_t nAvgBytesPerSec = 0;
    std::uint16_t nBlockAlign = 0;
    std::uint16_t wBitsPerSample = 0;
    std::uint16_t cbSize = 0; // extra bytes after the structure
};

// A media type; its format block follows it in the same buffer when read
// with GetMediaType (ask for the size first).
struct WM_MEDIA_TYPE
{
    MediaMajorType majortype = MediaMajorType::None;
    MediaSubtype subtype = MediaSubtype::None;
    bool bFixedSizeSamples = false;
    bool bTemporalCompression = false;
    std::uint32_t lSampleSize = 0;
    MediaFormatType formattype = MediaFormatType::None;
    std::uint32_t cbFormat = 0;
    std::uint8_t* pbFormat = nullptr;
};

// Sample flags.
constexpr std::uint32_t WM_SF_CLEANPOINT = 0x1;
constexpr std::uint32_t WM_SF_DISCONTINUITY = 0x2;

// Attribute value types.
enum class WMT_ATTR_DATATYPE : std::uint32_t
{
    DWORD = 0,
    STRING = 1, // UTF-16 with its terminating zero, length in bytes
    BINARY = 2,
    BOOL = 3,
    QWORD = 4,
    WORD = 5,
};

// Codec entry kinds of a file's codec list.
enum class WMT_CODEC_INFO_TYPE : std::uint32_t
{
    Audio = 0,
    Video = 1,
    Unknown = 0xFFFFFFFF,
};

// A sample's bytes.
class INSSBuffer : public IUnknown
{
public:
    virtual HRESULT GetLength(std::uint32_t* length) = 0;
    virtual HRESULT SetLength(std::uint32_t length) = 0;
    virtual HRESULT GetMaxLength(std::uint32_t* length) = 0;
    virtual HRESULT GetBuffer(std::uint8_t** buffer) = 0;
    virtual HRESULT GetBufferAndLength(std::uint8_t** buffer, std::uint32_t* length) = 0;
};

class IWMMediaProps : public IUnknown
{
public:
    virtual HRESULT GetType(MediaMajorType* type) = 0;
    // With type null only *size is set (bytes the type and its format need).
    virtual HRESULT GetMediaType(WM_MEDIA_TYPE* type, std::uint32_t* size) = 0;
    virtual HRESULT SetMediaType(const WM_MEDIA_TYPE* type) = 0;
};

class IWMVideoMediaProps : public IWMMediaProps
{
public:
    virtual HRESULT GetMaxKeyFrameSpacing(std::int64_t* time) = 0;
    virtual HRESULT SetMaxKeyFrameSpacing(std::int64_t time) = 0;
    virtual HRESULT GetQuality(std::uint32_t* quality) = 0;
    virtual HRESULT SetQuality(std::uint32_t quality) = 0;
};

class IWMInputMediaProps : public IWMMediaProps
{
};

// Text getters take a buffer and its length in characters, zero included;
// with a null buffer only the length is set.
class IWMStreamConfig : public IUnknown
{
public:
    virtual HRESULT GetStreamType(MediaMajorType* type) = 0;
    virtual HRESULT GetStreamNumber(std::uint16_t* number) = 0;
    virtual HRESULT SetStreamNumber(std::uint16_t number) = 0;
    virtual HRESULT GetStreamName(char16_t* name, std::uint16_t* length) = 0;
    virtual HRESULT SetStreamName(const char16_t* name) = 0;
    virtual HRESULT GetConnectionName(char16_t* name, std::uint16_t* length) = 0;
    virtual HRESULT SetConnectionName(const char16_t* name) = 0;
    virtual HRESULT GetBitrate(std::uint32_t* bitrate) = 0;
    virtual HRESULT SetBitrate(std::uint32_t bitrate) = 0;
    virtual HRESULT GetBufferWindow(std::uint32_t* milliseconds) = 0;
    virtual HRESULT SetBufferWindow(std::uint32_t milliseconds) = 0;
};

class IWMProfile : public IUnknown
{
public:
    virtual HRESULT GetVersion(std::uint32_t* version) = 0;
    virtual HRESULT GetStreamCount(std::uint32_t* count) = 0;
    virtual HRESULT GetStream(std::uint32_t index, IWMStreamConfig** config) = 0;
    virtual HRESULT GetStreamByNumber(std::uint16_t number, IWMStreamConfig** config) = 0;
    virtual HRESULT AddStream(IWMStreamConfig* config) = 0;
    virtual HRESULT RemoveStreamByNumber(std::uint16_t number) = 0;
    // Takes the changed configuration of the stream with its number.
    virtual HRESULT ReconfigStream(IWMStreamConfig* config) = 0;
};

class IWMProfileManager : public IUnknown
{
public:
    virtual HRESULT CreateEmptyProfile(std::uint32_t version, IWMProfile** profile) = 0;
};

// The codecs that can write a kind of media, in order of preference.
class IWMCodecInfo3 : public IUnknown
{
public:
    virtual HRESULT GetCodecInfoCount(MediaMajorType type, std::uint32_t* count) = 0;
    virtual HRESULT GetCodecFormatCount(MediaMajorType type, std::uint32_t codec, std::uint32_t* count) = 0;
    virtual HRESULT GetCodecFormat(MediaMajorType type, std::uint32_t codec, std::uint32_t format,
                                   IWMStreamConfig** config) = 0;
    virtual HRESULT GetCodecName(MediaMajorType type, std::uint32_t codec, char16_t* name,
                                 std::uint32_t* length) = 0;
};

// The descriptive attributes, markers, scripts and the codec list of a
// file's header. Stream 0 means the whole file; attribute lengths are in
// bytes, text lengths in characters with the terminating zero (a null buffer
// only asks for the length); times in 100-ns units.
class IWMHeaderInfo : public IUnknown
{
public:
    virtual HRESULT GetAttributeByName(std::uint16_t* stream, const char16_t* name, WMT_ATTR_DATATYPE* type,
                                       std::uint8_t* value, std::uint16_t* length) = 0;
    virtual HRESULT SetAttribute(std::uint16_t stream, const char16_t* name, WMT_ATTR_DATATYPE type,
                                 const std::uint8_t* value, std::uint16_t length) = 0;
    virtual HRESULT GetMarkerCount(std::uint16_t* count) = 0;
    virtual HRESULT GetMarker(std::uint16_t index, char16_t* name, std::uint16_t* nameLength,
                              std::uint64_t* time) = 0;
    virtual HRESULT AddMarker(const char16_t* name, std::uint64_t time) = 0;
    virtual HRESULT GetScriptCount(std::uint16_t* count) = 0;
    virtual HRESULT GetScript(std::uint16_t index, char16_t* type, std::uint16_t* typeLength, char16_t* command,
                              std::uint16_t* commandLength, std::uint64_t* time) = 0;
    virtual HRESULT AddScript(const char16_t* type, const char16_t* command, std::uint64_t time) = 0;
};

class IWMHeaderInfo3 : public IWMHeaderInfo
{
public:
    virtual HRESULT GetCodecInfoCount(std::uint32_t* count) = 0;
    // Lengths of name and description in characters (zero included), of the
    // data in bytes; null buffers only ask for the lengths.
    virtual HRESULT GetCodecInfo(std::uint32_t index, std::uint16_t* nameLength, char16_t* name,
                                 std::uint16_t* descriptionLength, char16_t* description,
                                 WMT_CODEC_INFO_TYPE* type, std::uint16_t* dataLength, std::uint8_t* data) = 0;
    virtual HRESULT AddCodecInfo(const char16_t* name, const char16_t* description, WMT_CODEC_INFO_TYPE type,
                                 std::uint16_t dataLength, const std::uint8_t* data) = 0;
};

// Writes a file from a profile: an input per stream; inputs with properties
// take uncompressed samples that the writer encodes, inputs set to no
// properties take compressed samples that are copied.
class IWMWriter : public IUnknown
{
public:
    virtual HRESULT SetProfile(IWMProfile* profile) = 0;
    virtual HRESULT SetOutputFilename(const char16_t* fileName) = 0;
    virtual HRESULT GetInputCount(std::uint32_t* count) = 0;
    virtual HRESULT GetInputProps(std::uint32_t input, IWMInputMediaProps** props) = 0;
    virtual HRESULT SetInputProps(std::uint32_t input, IWMInputMediaProps* props) = 0;
    virtual HRESULT BeginWriting() = 0;
    virtual HRESULT EndWriting() = 0;
    virtual HRESULT AllocateSample(std::uint32_t size, INSSBuffer** sample) = 0;
    // Time in 100-ns units.
    virtual HRESULT WriteSample(std::uint32_t input, std::uint64_t time, std::uint32_t flags, INSSBuffer* sample) = 0;
    virtual HRESULT Flush() = 0;
};

class IWMWriterAdvanced : public IUnknown
{
public:
    // A compressed sample of a stream, copied as it is.
    virtual HRESULT WriteStreamSample(std::uint16_t stream, std::uint64_t time, std::uint32_t sendTime,
                                      std::uint64_t duration, std::uint32_t flags, INSSBuffer* sample) = 0;
};

// Reads the compressed samples of a file in order, on the caller's thread.
class IWMSyncReader : public IUnknown
{
public:
    virtual HRESULT OpenStream(IStream* stream) = 0;
    virtual HRESULT Close() = 0;
    // Start and duration in 100-ns units; (0, 0) rewinds to the start.
    virtual HRESULT SetRange(std::uint64_t start, std::int64_t duration) = 0;
    virtual HRESULT SetReadStreamSamples(std::uint16_t stream, bool compressed) = 0;
    // The next sample of the stream (0: of any stream). NS_E_NO_MORE_SAMPLES
    // at the end.
    virtual HRESULT GetNextSample(std::uint16_t stream, INSSBuffer** sample, std::uint64_t* time,
                                  std::uint64_t* duration, std::uint32_t* flags, std::uint32_t* output,
                                  std::uint16_t* streamNumber) = 0;
};

// Named properties of a stream configuration ("_VBRENABLED": a 4-byte
// BOOL-sized flag of variable bit rate).
class IWMPropertyVault : public IUnknown
{
public:
    virtual HRESULT GetPropertyCount(std::uint32_t* count) = 0;
    // With value null only *size is set.
    virtual HRESULT GetPropertyByName(const char16_t* name, WMT_ATTR_DATATYPE* type, std::uint8_t* value,
                                      std::uint32_t* size) = 0;
    virtual HRESULT SetProperty(const char16_t* name, WMT_ATTR_DATATYPE type, const std::uint8_t* value,
                                std::uint32_t size) = 0;
};

// What an asynchronous reader reports through OnStatus.
enum class WMT_STATUS : std::uint32_t
{
    WMT_ERROR = 0,
    WMT_OPENED = 1,
    WMT_BUFFERING_START = 2,
    WMT_BUFFERING_STOP = 3,
    WMT_EOF = 4,
    WMT_END_OF_FILE = 4,
    WMT_END_OF_SEGMENT = 5,
    WMT_END_OF_STREAMING = 6,
    WMT_LOCATING = 7,
    WMT_CONNECTING = 8,
    WMT_NO_RIGHTS = 9,
    WMT_MISSING_CODEC = 10,
    WMT_STARTED = 11,
    WMT_STOPPED = 12,
    WMT_CLOSED = 13,
};

class IWMStatusCallback : public IUnknown
{
public:
    virtual HRESULT OnStatus(WMT_STATUS status, HRESULT result, WMT_ATTR_DATATYPE type, std::uint8_t* value,
                             void* context) = 0;
};

// The callbacks of an asynchronous reader, called on the reader's own thread.
class IWMReaderCallback : public IWMStatusCallback
{
public:
    // A sample of an output (this layer does not decode: the sample's bytes
    // as they are in the file).
    virtual HRESULT OnSample(std::uint32_t output, std::uint64_t time, std::uint64_t duration, std::uint32_t flags,
                             INSSBuffer* sample, void* context) = 0;
};

enum class WMT_STREAM_SELECTION : std::uint32_t
{
    WMT_OFF = 0,
    WMT_CLEANPOINT_ONLY = 1,
    WMT_ON = 2,
};

class IWMReaderCallbackAdvanced : public IUnknown
{
public:
    // A compressed sample of a stream that was set to give stream samples.
    virtual HRESULT OnStreamSample(std::uint16_t stream, std::uint64_t time, std::uint64_t duration,
                                   std::uint32_t flags, INSSBuffer* sample, void* context) = 0;
    // Every sample up to this time of the user clock has been delivered.
    virtual HRESULT OnTime(std::uint64_t time, void* context) = 0;
    virtual HRESULT OnStreamSelection(std::uint16_t count, std::uint16_t* streams,
                                      WMT_STREAM_SELECTION* selections, void* context) = 0;
    virtual HRESULT OnOutputPropsChanged(std::uint32_t output, WM_MEDIA_TYPE* type, void* context) = 0;
    virtual HRESULT AllocateForStream(std::uint16_t stream, std::uint32_t size, INSSBuffer** sample,
                                      void* context) = 0;
    virtual HRESULT AllocateForOutput(std::uint32_t output, std::uint32_t size, INSSBuffer** sample,
                                      void* context) = 0;
};

// Reads a file on a thread of its own and hands its samples to a callback.
// Open, Start, Stop and Close return at once; their outcome arrives as a
// status (WMT_OPENED, WMT_STARTED, then WMT_EOF at the end, WMT_STOPPED,
// WMT_CLOSED).
class IWMReader : public IUnknown
{
public:
    // Opening by URL is not offered: E_NOTIMPL (see IWMReaderAdvanced2).
    virtual HRESULT Open(const char16_t* url, IWMReaderCallback* callback, void* context) = 0;
    virtual HRESULT Close() = 0;
    // Start and duration in 100-ns units (duration 0: to the end).
    virtual HRESULT Start(std::uint64_t start, std::uint64_t duration, float rate, void* context) = 0;
    virtual HRESULT Stop() = 0;
};

class IWMReaderAdvanced : public IUnknown
{
public:
    // With a clock of the user's, the reader delivers samples up to the time
    // last handed over with DeliverTime, then calls OnTime and waits.
    virtual HRESULT SetUserProvidedClock(bool on) = 0;
    virtual HRESULT DeliverTime(std::uint64_t time) = 0;
    virtual HRESULT SetManualStreamSelection(bool on) = 0;
    // Whether the stream's samples go to OnStreamSample (else to OnSample).
    virtual HRESULT SetReceiveStreamSamples(std::uint16_t stream, bool on) = 0;
};

class IWMReaderAdvanced2 : public IWMReaderAdvanced
{
public:
    virtual HRESULT OpenStream(IStream* stream, IWMReaderCallback* callback, void* context) = 0;
};

// Changes the header of a written file: Open reads it, the header
// interfaces change it, Flush or Close write the file again with it.
class IWMMetadataEditor : public IUnknown
{
public:
    virtual HRESULT Open(const char16_t* fileName) = 0;
    virtual HRESULT Close() = 0;
    virtual HRESULT Flush() = 0;
};

// The layer's objects.
HRESULT WMCreateProfileManager(IWMProfileManager** manager);
HRESULT WMCreateWriter(void* reserved, IWMWriter** writer);
HRESULT WMCreateSyncReader(void* certificate, std::uint32_t rights, IWMSyncReader** reader);
HRESULT WMCreateReader(void* certificate, std::uint32_t rights, IWMReader** reader);
HRESULT WMCreateEditor(IWMMetadataEditor** editor);

} // namespace Fm3
