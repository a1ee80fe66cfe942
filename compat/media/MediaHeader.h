#pragma once

#include "compat/media/MediaInterfaces.h"

#include <string>
#include <vector>

struct AVDictionary;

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

    // The file-wide text attributes to and from the container's metadata.
    void ToMetadata(AVDictionary** metadata) const;
    void FromMetadata(const AVDictionary* metadata);
    void Clear();

private:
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

    std::vector<Attribute> attributes;
    std::vector<CodecEntry> codecs;
};

} // namespace Fm3
