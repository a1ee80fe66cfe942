/*
 * Declares a reference-counted ASF writer that offers three interfaces on one object: basic
 * writing, writing by stream number, and header editing. SetProfile creates the inputs, so it
 * comes before SetInputProps; BeginWriting also needs a file name. Samples are accepted between
 * BeginWriting and EndWriting, and the writing flag guards both sides of that boundary. Only the
 * reference count is atomic; the other members have no lock, so callers must not use one writer
 * from several threads at once.
 */
#pragma once

#include "compat/media/MediaHeader.h"

#include <string>
#include <vector>

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace Fm3
{

class MediaProfile;
class MediaInputProps;

// Writes an ASF file: a video stream of the profile is encoded from the
// uncompressed 24-bit pictures of its input; a stream read from another file
// takes compressed samples and copies them as packets.
class AsfWriter final : public IWMWriter, public IWMWriterAdvanced, public IWMHeaderInfo3
{
public:
    AsfWriter();

    HRESULT QueryInterface(InterfaceId id, void** object) override;
    std::uint32_t AddRef() override;
    std::uint32_t Release() override;

    HRESULT SetProfile(IWMProfile* profile) override;
    HRESULT SetOutputFilename(const char16_t* fileName) override;
    HRESULT GetInputCount(std::uint32_t* count) override;
    // Hands out a copy, so edits have no effect until they are given to SetInputProps.
    HRESULT GetInputProps(std::uint32_t input, IWMInputMediaProps** props) override;
    HRESULT SetInputProps(std::uint32_t input, IWMInputMediaProps* props) override;
    HRESULT BeginWriting() override;
    HRESULT EndWriting() override;
    HRESULT AllocateSample(std::uint32_t size, INSSBuffer** sample) override;
    HRESULT WriteSample(std::uint32_t input, std::uint64_t time, std::uint32_t flags, INSSBuffer* sample) override;
    HRESULT Flush() override;

    // Takes the stream's profile number, whereas WriteSample takes an input index.
    HRESULT WriteStreamSample(std::uint16_t stream, std::uint64_t time, std::uint32_t sendTime,
                              std::uint64_t duration, std::uint32_t flags, INSSBuffer* sample) override;

    HRESULT GetAttributeByName(std::uint16_t* stream, const char16_t* name, WMT_ATTR_DATATYPE* type,
                               std::uint8_t* value, std::uint16_t* length) override;
    HRESULT SetAttribute(std::uint16_t stream, const char16_t* name, WMT_ATTR_DATATYPE type,
                         const std::uint8_t* value, std::uint16_t length) override;
    HRESULT GetMarkerCount(std::uint16_t* count) override;
    HRESULT GetMarker(std::uint16_t index, char16_t* name, std::uint16_t* nameLength, std::uint64_t* time) override;
    HRESULT AddMarker(const char16_t* name, std::uint64_t time) override;
    HRESULT GetScriptCount(std::uint16_t* count) override;
    HRESULT GetScript(std::uint16_t index, char16_t* type, std::uint16_t* typeLength, char16_t* command,
                      std::uint16_t* commandLength, std::uint64_t* time) override;
    HRESULT AddScript(const char16_t* type, const char16_t* command, std::uint64_t time) override;
    HRESULT GetCodecInfoCount(std::uint32_t* count) override;
    HRESULT GetCodecInfo(std::uint32_t index, std::uint16_t* nameLength, char16_t* name,
                         std::uint16_t* descriptionLength, char16_t* description, WMT_CODEC_INFO_TYPE* type,
                         std::uint16_t* dataLength, std::uint8_t* data) override;
    HRESULT AddCodecInfo(const char16_t* name, const char16_t* description, WMT_CODEC_INFO_TYPE type,
                         std::uint16_t dataLength, const std::uint8_t* data) override;

private:
    struct Input
    {
        MediaInputProps* props = nullptr; // null: compressed samples
        int streamIndex = -1;             // in the output file
        // The encoder, scaler and frame exist only between BeginWriting and CloseOutput, and only
        // for inputs with properties.
        AVCodecContext* encoder = nullptr;
        SwsContext* scaler = nullptr;
        AVFrame* frame = nullptr;
        // Number of the last picture sent, counted in frames; -1 lets the first picture be number
        // 0.
        std::int64_t lastPts = -1;
        // Length of a picture in 100 ns units.
        std::int64_t frameTime = 400000;
    };

    // Private, so the object can end only through Release.
    ~AsfWriter() override;
    void CloseOutput();
    HRESULT OpenEncoder(Input& input, const class MediaStreamConfig& config);
    // A null frame drains the encoder.
    HRESULT Encode(Input& input, AVFrame* frame);
    HRESULT WritePacket(AVPacket* packet);

    std::atomic<std::uint32_t> references{1};
    // Holds a reference, as does each input's props.
    MediaProfile* profile = nullptr;
    std::string fileName;
    // One entry per profile stream, in the same order.
    std::vector<Input> inputs;
    MediaHeader header;
    AVFormatContext* output = nullptr;
    // Per output stream, the time of the last sample written.
    std::vector<std::int64_t> lastDts;
    // Set only once the file header is written; cleared by CloseOutput.
    bool writing = false;
};

} // namespace Fm3
