/*
 * Edits the header data of an ASF file through a reference-counted object with COM-style
 * interfaces. Open reads the header into memory and closes the file again; the getters and setters
 * then work on that copy alone, and a successful edit marks it as changed. Flush, which Close also
 * calls, writes a changed header out by copying the whole file with its packets into a temporary
 * one and renaming that over the original. A non-empty fileName is what marks a file as open.
 */
#include "compat/media/AsfMetadataEditor.h"

#include "compat/media/MediaText.h"

#include <cstdio>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace Fm3
{

AsfMetadataEditor::AsfMetadataEditor() = default;

// The casts matter: each interface is a base of its own, so the pointer handed out must be to that
// base and not to the whole object. Unknown shares the MetadataEditor pointer. The caller owns the
// reference added on success and gives it back with Release.
HRESULT AsfMetadataEditor::QueryInterface(InterfaceId id, void** object)
{
    if (object == nullptr)
        return E_INVALIDARG;
    switch (id)
    {
    case InterfaceId::Unknown:
    case InterfaceId::MetadataEditor:
        *object = static_cast<IWMMetadataEditor*>(this);
        break;
    case InterfaceId::HeaderInfo:
    case InterfaceId::HeaderInfo3:
        *object = static_cast<IWMHeaderInfo3*>(this);
        break;
    default:
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

std::uint32_t AsfMetadataEditor::AddRef()
{
    return references.fetch_add(1) + 1;
}

std::uint32_t AsfMetadataEditor::Release()
{
    // The count is kept in a local because no member may be read after the delete.
    const std::uint32_t left = references.fetch_sub(1) - 1;
    if (left == 0)
        delete this;
    return left;
}

HRESULT AsfMetadataEditor::Open(const char16_t* name)
{
    if (name == nullptr || *name == u'\0')
        return E_INVALIDARG;
    // One file at a time: the open one must be closed first, even to open the same file again.
    if (!fileName.empty())
        return NS_E_INVALID_REQUEST;
    const std::string path = MediaTextToUtf8(name);
    AVFormatContext* input = nullptr;
    // Naming the demuxer skips the guess from the file's content. On failure avformat_open_input
    // frees the context itself, so the early return leaks nothing.
    const int opened = avformat_open_input(&input, path.c_str(), av_find_input_format("asf"), nullptr);
    if (opened < 0)
        return opened == AVERROR(ENOENT) ? HResultFromSystemError(ENOENT) : E_FAIL;
    HRESULT hr = S_OK;
    if (avformat_find_stream_info(input, nullptr) < 0)
        hr = E_FAIL;
    else
        header.FromFile(input);
    avformat_close_input(&input);
    if (Succeeded(hr))
    {
        // The name is set only on success, so after a failed Open the object still counts as
        // closed and Open can be tried again.
        fileName = path;
        changed = false;
    }
    return hr;
}

HRESULT AsfMetadataEditor::Flush()
{
    if (fileName.empty())
        return NS_E_INVALID_REQUEST;
    if (!changed)
        return S_OK;
    // After a failed rewrite the changed mark stays, so a later Flush tries again.
    const HRESULT hr = Rewrite();
    if (Succeeded(hr))
        changed = false;
    return hr;
}

HRESULT AsfMetadataEditor::Close()
{
    const HRESULT hr = Flush();
    // This result means that no file was open. After any other failure the file is closed all the
    // same: the unsaved edits are dropped, and the returned code is the only sign of it.
    if (hr == NS_E_INVALID_REQUEST)
        return hr;
    fileName.clear();
    header.Clear();
    changed = false;
    return hr;
}

// Copies the streams without decoding them. Each step runs only while hr is a success, so every
// failure reaches the shared cleanup at the end. The original file stays untouched until the final
// rename.
HRESULT AsfMetadataEditor::Rewrite()
{
    // Next to the original, so the rename stays within one directory.
    const std::string temporary = fileName + ".new";
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, fileName.c_str(), av_find_input_format("asf"), nullptr) < 0)
        return E_FAIL;
    AVFormatContext* output = nullptr;
    HRESULT hr = S_OK;
    if (avformat_find_stream_info(input, nullptr) < 0 ||
        avformat_alloc_output_context2(&output, nullptr, "asf", temporary.c_str()) < 0 || output == nullptr)
        hr = E_FAIL;
    for (unsigned i = 0; Succeeded(hr) && i < input->nb_streams; ++i)
    {
        // Output streams are made in the input's order, so a packet's stream_index is valid for
        // both files.
        AVStream* stream = avformat_new_stream(output, nullptr);
        if (stream == nullptr || avcodec_parameters_copy(stream->codecpar, input->streams[i]->codecpar) < 0)
            hr = E_OUTOFMEMORY;
        else
        {
            stream->id = input->streams[i]->id;
            stream->time_base = input->streams[i]->time_base;
        }
    }
    if (Succeeded(hr))
    {
        // The edits must be in the output context before avformat_write_header, which writes the
        // header from it.
        header.ToFile(output);
        const int opened = avio_open(&output->pb, temporary.c_str(), AVIO_FLAG_WRITE);
        if (opened < 0)
            hr = HResultFromSystemError(AVUNERROR(opened));
    }
    if (Succeeded(hr) && avformat_write_header(output, nullptr) < 0)
        hr = E_FAIL;
    if (Succeeded(hr))
    {
        AVPacket* packet = av_packet_alloc();
        if (packet == nullptr)
            hr = E_OUTOFMEMORY;
        while (Succeeded(hr) && av_read_frame(input, packet) >= 0)
        {
            // The muxer orders packets by decoding time, so a packet without one takes its
            // presentation time.
            if (packet->dts == AV_NOPTS_VALUE)
                packet->dts = packet->pts;
            // The time base set on the output stream is only a hint that avformat_write_header may
            // replace, so the times are converted to the one in force.
            av_packet_rescale_ts(packet, input->streams[packet->stream_index]->time_base,
                                 output->streams[packet->stream_index]->time_base);
            // This call takes over the packet's data and leaves the packet blank, ready for the
            // next read.
            if (av_interleaved_write_frame(output, packet) < 0)
                hr = E_FAIL;
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
        // Once the header is written the trailer call is due even after a failed packet, since it
        // also frees the muxer's data. An earlier error is kept over one from here.
        if (av_write_trailer(output) < 0 && Succeeded(hr))
            hr = E_FAIL;
    }
    if (output != nullptr)
    {
        // avformat_free_context does not close the file, so that comes first; it also flushes the
        // buffered output before the rename.
        if (output->pb != nullptr)
            avio_closep(&output->pb);
        avformat_free_context(output);
    }
    avformat_close_input(&input);
    if (Succeeded(hr) && std::rename(temporary.c_str(), fileName.c_str()) != 0)
        hr = HResultFromSystemError(errno);
    // After any failure the partial copy is removed; if it was never made, the call does nothing.
    if (Failed(hr))
        std::remove(temporary.c_str());
    return hr;
}

HRESULT AsfMetadataEditor::GetAttributeByName(std::uint16_t* stream, const char16_t* name, WMT_ATTR_DATATYPE* type,
                                              std::uint8_t* value, std::uint16_t* length)
{
    return header.GetAttributeByName(stream, name, type, value, length);
}

HRESULT AsfMetadataEditor::SetAttribute(std::uint16_t stream, const char16_t* name, WMT_ATTR_DATATYPE type,
                                        const std::uint8_t* value, std::uint16_t length)
{
    if (fileName.empty())
        return NS_E_INVALID_REQUEST;
    const HRESULT hr = header.SetAttribute(stream, name, type, value, length);
    // A refused edit leaves the mark as it was, so earlier unsaved edits still count.
    changed = changed || Succeeded(hr);
    return hr;
}

HRESULT AsfMetadataEditor::GetMarkerCount(std::uint16_t* count)
{
    return header.GetMarkerCount(count);
}

HRESULT AsfMetadataEditor::GetMarker(std::uint16_t index, char16_t* name, std::uint16_t* nameLength,
                                     std::uint64_t* time)
{
    return header.GetMarker(index, name, nameLength, time);
}

// Like the other edits, it needs an open file and reaches the disk only with Flush or Close.
HRESULT AsfMetadataEditor::AddMarker(const char16_t* name, std::uint64_t time)
{
    if (fileName.empty())
        return NS_E_INVALID_REQUEST;
    const HRESULT hr = header.AddMarker(name, time);
    changed = changed || Succeeded(hr);
    return hr;
}

HRESULT AsfMetadataEditor::GetScriptCount(std::uint16_t* count)
{
    return header.GetScriptCount(count);
}

HRESULT AsfMetadataEditor::GetScript(std::uint16_t index, char16_t* type, std::uint16_t* typeLength,
                                     char16_t* command, std::uint16_t* commandLength, std::uint64_t* time)
{
    return header.GetScript(index, type, typeLength, command, commandLength, time);
}

HRESULT AsfMetadataEditor::AddScript(const char16_t* type, const char16_t* command, std::uint64_t time)
{
    if (fileName.empty())
        return NS_E_INVALID_REQUEST;
    const HRESULT hr = header.AddScript(type, command, time);
    changed = changed || Succeeded(hr);
    return hr;
}

HRESULT AsfMetadataEditor::GetCodecInfoCount(std::uint32_t* count)
{
    return header.GetCodecInfoCount(count);
}

HRESULT AsfMetadataEditor::GetCodecInfo(std::uint32_t index, std::uint16_t* nameLength, char16_t* name,
                                        std::uint16_t* descriptionLength, char16_t* description,
                                        WMT_CODEC_INFO_TYPE* type, std::uint16_t* dataLength, std::uint8_t* data)
{
    return header.GetCodecInfo(index, nameLength, name, descriptionLength, description, type, dataLength, data);
}

HRESULT AsfMetadataEditor::AddCodecInfo(const char16_t*, const char16_t*, WMT_CODEC_INFO_TYPE, std::uint16_t,
                                        const std::uint8_t*)
{
    // The codec list is the writer's.
    return NS_E_INVALID_REQUEST;
}

} // namespace Fm3
