#include "compat/media/MediaHeader.h"

#include "compat/media/MediaText.h"

#include <cstring>

extern "C" {
#include <libavutil/dict.h>
}

namespace Fm3
{

namespace
{

// Attribute names and the container's metadata keys for the same thing.
const struct
{
    const char16_t* attribute;
    const char* key;
} metadataNames[] = {
    {u"Title", "title"},
    {u"Author", "author"},
    {u"Copyright", "copyright"},
    {u"Description", "comment"},
    {u"Rating", "rating"},
};

std::u16string TextOfValue(const std::vector<std::uint8_t>& value)
{
    std::u16string text(value.size() / 2, u'\0');
    if (!text.empty())
        std::memcpy(text.data(), value.data(), text.size() * 2);
    while (!text.empty() && text.back() == u'\0')
        text.pop_back();
    return text;
}

} // namespace

HRESULT MediaHeader::GetAttributeByName(std::uint16_t* stream, const char16_t* name, WMT_ATTR_DATATYPE* type,
                                        std::uint8_t* value, std::uint16_t* length) const
{
    if (stream == nullptr || name == nullptr || type == nullptr || length == nullptr)
        return E_INVALIDARG;
    for (const Attribute& attribute : attributes)
    {
        if (attribute.stream != *stream || attribute.name != name)
            continue;
        *type = attribute.type;
        const auto size = static_cast<std::uint16_t>(attribute.value.size());
        if (value != nullptr)
        {
            if (*length < size)
                return E_INVALIDARG;
            if (size > 0)
                std::memcpy(value, attribute.value.data(), size);
        }
        *length = size;
        return S_OK;
    }
    *length = 0;
    return ASF_E_NOTFOUND;
}

HRESULT MediaHeader::SetAttribute(std::uint16_t stream, const char16_t* name, WMT_ATTR_DATATYPE type,
                                  const std::uint8_t* value, std::uint16_t length)
{
    if (name == nullptr || *name == u'\0' || (length > 0 && value == nullptr))
        return E_INVALIDARG;
    std::vector<std::uint8_t> bytes(value, value + length);
    for (Attribute& attribute : attributes)
    {
        if (attribute.stream == stream && attribute.name == name)
        {
            attribute.type = type;
            attribute.value = std::move(bytes);
            return S_OK;
        }
    }
    attributes.push_back({stream, name, type, std::move(bytes)});
    return S_OK;
}

HRESULT MediaHeader::GetCodecInfoCount(std::uint32_t* count) const
{
    if (count == nullptr)
        return E_INVALIDARG;
    *count = static_cast<std::uint32_t>(codecs.size());
    return S_OK;
}

HRESULT MediaHeader::GetCodecInfo(std::uint32_t index, std::uint16_t* nameLength, char16_t* name,
                                  std::uint16_t* descriptionLength, char16_t* description,
                                  WMT_CODEC_INFO_TYPE* type, std::uint16_t* dataLength, std::uint8_t* data) const
{
    if (index >= codecs.size() || nameLength == nullptr || descriptionLength == nullptr || type == nullptr ||
        dataLength == nullptr)
        return E_INVALIDARG;
    const CodecEntry& entry = codecs[index];
    HRESULT hr = CopyMediaText(entry.name, name, nameLength);
    if (Succeeded(hr))
        hr = CopyMediaText(entry.description, description, descriptionLength);
    if (Failed(hr))
        return hr;
    const auto size = static_cast<std::uint16_t>(entry.data.size());
    if (data != nullptr)
    {
        if (*dataLength < size)
            return E_INVALIDARG;
        if (size > 0)
            std::memcpy(data, entry.data.data(), size);
    }
    *dataLength = size;
    *type = entry.type;
    return S_OK;
}

HRESULT MediaHeader::AddCodecInfo(const char16_t* name, const char16_t* description, WMT_CODEC_INFO_TYPE type,
                                  std::uint16_t dataLength, const std::uint8_t* data)
{
    if (name == nullptr || description == nullptr || (dataLength > 0 && data == nullptr))
        return E_INVALIDARG;
    codecs.push_back({name, description, type, std::vector<std::uint8_t>(data, data + dataLength)});
    return S_OK;
}

void MediaHeader::ToMetadata(AVDictionary** metadata) const
{
    for (const Attribute& attribute : attributes)
    {
        if (attribute.stream != 0 || attribute.type != WMT_ATTR_DATATYPE::STRING)
            continue;
        std::string key = MediaTextToUtf8(attribute.name.c_str());
        for (const auto& known : metadataNames)
        {
            if (attribute.name == known.attribute)
                key = known.key;
        }
        const std::u16string text = TextOfValue(attribute.value);
        av_dict_set(metadata, key.c_str(), MediaTextToUtf8(text.c_str()).c_str(), 0);
    }
}

void MediaHeader::FromMetadata(const AVDictionary* metadata)
{
    const AVDictionaryEntry* entry = nullptr;
    while ((entry = av_dict_get(metadata, "", entry, AV_DICT_IGNORE_SUFFIX)) != nullptr)
    {
        std::u16string name = MediaTextFromUtf8(entry->key);
        for (const auto& known : metadataNames)
        {
            if (std::strcmp(entry->key, known.key) == 0)
                name = known.attribute;
        }
        const std::u16string text = MediaTextFromUtf8(entry->value);
        SetAttribute(0, name.c_str(), WMT_ATTR_DATATYPE::STRING, reinterpret_cast<const std::uint8_t*>(text.c_str()),
                     static_cast<std::uint16_t>((text.size() + 1) * 2));
    }
}

void MediaHeader::Clear()
{
    attributes.clear();
    codecs.clear();
}

} // namespace Fm3
