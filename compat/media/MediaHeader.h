#pragma once

#include "compat/media/MediaInterfaces.h"

#include <string>
#include <vector>

struct AVDictionary;
struct AVFormatContext;

namespace Fm3
{

// The attributes and the codec list of a file's header, as the writer
// collects them and the reader finds them.
class MediaHeader
{
public:
    HRESULT GetAttributeByName(std::uint16_t* stream, const char16_t* name, WMT_ATTR_DATATYPE* type,
                               std::uint8_t* value, std::uint16_t* length) const;
    HRESULT SetAttribute(std::uint16_t stream, const char16_t* name, WMT_ATTR_DATATYPE type,
                         const std::uint8_t* value, std::uint16_t length);
    HRESULT GetCodecInfoCount(std::uint32_t* count) const;
    HRESULT GetCodecInfo(std::uint32_t index, std::uint16_t* nameLength, char16_t* name,
                         std::uint16_t* descriptionLength, char16_t* description, WMT_CODEC_INFO_TYPE* type,
                         std::uint16_t* dataLength, std::uint8_t* data) const;
    HRESULT AddCodecInfo(const char16_t* name, const char16_t* description, WMT_CODEC_INFO_TYPE type,
                         std::uint16_t dataLength, const std::uint8_t* data);

    HRESULT GetMarkerCount(std::uint16_t* count) const;
    HRESULT GetMarker(std::uint16_t index, char16_t* name, std::uint16_t* nameLength, std::uint64_t* time) const;
    HRESULT AddMarker(const char16_t* name, std::uint64_t time);
    HRESULT GetScriptCount(std::uint16_t* count) const;
    HRESULT GetScript(std::uint16_t index, char16_t* type, std::uint16_t* typeLength, char16_t* command,
                      std::uint16_t* commandLength, std::uint64_t* time) const;
    HRESULT AddScript(const char16_t* type, const char16_t* command, std::uint64_t time);

    // What the container keeps of a stream beside its codec: bit rate,
    // buffer window (ms) and whether the bit rate varies.
    struct StreamFacts
    {
        std::uint16_t number = 0;
        std::uint32_t bitrate = 0;
        std::uint32_t bufferWindow = 0;
        std::uint32_t variableBitrate = 0;
    };
    void SetStreamFacts(std::vector<StreamFacts> facts) { streams = std::move(facts); }
    // The facts of a stream number; null when the file holds none.
    const StreamFacts* FactsOf(std::uint16_t number) const;

    // The header into a file about to be written: the file-wide text
    // attributes as its metadata, the markers as its chapters, and the
    // scripts and stream facts, which the container cannot carry, as
    // metadata entries of ours.
    void ToFile(AVFormatContext* file) const;
    // The header of an opened file, with its "Duration" (100 ns).
    void FromFile(const AVFormatContext* file);
    void Clear();

private:
    // The file-wide text attributes to and from the container's metadata.
    void ToMetadata(AVDictionary** metadata) const;
    void FromMetadata(const AVDictionary* metadata);

    struct Attribute
    {
        std::uint16_t stream;
        std::u16string name;
        WMT_ATTR_DATATYPE type;
        std::vector<std::uint8_t> value;
    };
    struct CodecEntry
    {
        std::u16string name;
        std::u16string description;
        WMT_CODEC_INFO_TYPE type;
        std::vector<std::uint8_t> data;
    };

    struct Marker
    {
        std::u16string name;
        std::uint64_t time;
    };
    struct Script
    {
        std::u16string type;
        std::u16string command;
        std::uint64_t time;
    };

    std::vector<Attribute> attributes;
    std::vector<CodecEntry> codecs;
    std::vector<Marker> markers;
    std::vector<Script> scripts;
    std::vector<StreamFacts> streams;
};

} // namespace Fm3
