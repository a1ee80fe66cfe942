/*
 * Holds the settings of one stream behind three interfaces that share a single object and a single
 * reference count. Setters check their input before they store it, so a refused value leaves the
 * old one in place. Names go out through CopyMediaText, and the media type is left to the
 * MediaTypeStore member. Named properties sit in a plain list searched from the front, with one
 * entry per name. The codec parameters are a private deep copy, freed with the object.
 */
#include "compat/media/MediaStreamConfig.h"

#include "compat/media/MediaText.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace Fm3
{

MediaStreamConfig::MediaStreamConfig() = default;

MediaStreamConfig::~MediaStreamConfig()
{
    avcodec_parameters_free(&parameters);
}

HRESULT MediaStreamConfig::QueryInterface(InterfaceId id, void** object)
{
    if (object == nullptr)
        return E_INVALIDARG;
    // With several base classes, each interface can lie at a different address within the object.
    // The cast before the store into a void pointer picks the right one, so the caller must read
    // it back as the interface it asked for. Unknown resolves to the same base as StreamConfig,
    // which gives the object one fixed identity.
    switch (id)
    {
    case InterfaceId::Unknown:
    case InterfaceId::StreamConfig:
        *object = static_cast<IWMStreamConfig*>(this);
        break;
    case InterfaceId::MediaProps:
    case InterfaceId::VideoMediaProps:
        *object = static_cast<IWMVideoMediaProps*>(this);
        break;
    case InterfaceId::PropertyVault:
        *object = static_cast<IWMPropertyVault*>(this);
        break;
    default:
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

std::uint32_t MediaStreamConfig::AddRef()
{
    return references.fetch_add(1) + 1;
}

std::uint32_t MediaStreamConfig::Release()
{
    // The decrement and the read of the old count are one atomic step, so when several threads
    // release at once just one of them sees zero and deletes.
    const std::uint32_t left = references.fetch_sub(1) - 1;
    if (left == 0)
        delete this;
    return left;
}

HRESULT MediaStreamConfig::GetStreamType(MediaMajorType* type)
{
    return GetType(type);
}

HRESULT MediaStreamConfig::GetStreamNumber(std::uint16_t* out)
{
    if (out == nullptr)
        return E_INVALIDARG;
    *out = number;
    return S_OK;
}

HRESULT MediaStreamConfig::SetStreamNumber(std::uint16_t value)
{
    // Stream numbers of a file are 1 to 127.
    if (value < 1 || value > 127)
        return E_INVALIDARG;
    number = value;
    return S_OK;
}

// The length counts the closing zero, so a stream without a name still reports 1. Callers ask with
// a null buffer first, then pass one of that size.
HRESULT MediaStreamConfig::GetStreamName(char16_t* name, std::uint16_t* length)
{
    return CopyMediaText(streamName, name, length);
}

HRESULT MediaStreamConfig::SetStreamName(const char16_t* name)
{
    if (name == nullptr)
        return E_INVALIDARG;
    // The text is copied up to its zero, so the caller's buffer may go afterwards. An empty string
    // is accepted and clears the name.
    streamName = name;
    return S_OK;
}

HRESULT MediaStreamConfig::GetConnectionName(char16_t* name, std::uint16_t* length)
{
    return CopyMediaText(connectionName, name, length);
}

HRESULT MediaStreamConfig::SetConnectionName(const char16_t* name)
{
    if (name == nullptr)
        return E_INVALIDARG;
    connectionName = name;
    return S_OK;
}

HRESULT MediaStreamConfig::GetBitrate(std::uint32_t* out)
{
    if (out == nullptr)
        return E_INVALIDARG;
    *out = bitrate;
    return S_OK;
}

// Changes this field alone. A bit rate inside the format block of the media type is separate and
// keeps its value.
HRESULT MediaStreamConfig::SetBitrate(std::uint32_t value)
{
    bitrate = value;
    return S_OK;
}

HRESULT MediaStreamConfig::GetBufferWindow(std::uint32_t* out)
{
    if (out == nullptr)
        return E_INVALIDARG;
    *out = bufferWindow;
    return S_OK;
}

HRESULT MediaStreamConfig::SetBufferWindow(std::uint32_t value)
{
    bufferWindow = value;
    return S_OK;
}

HRESULT MediaStreamConfig::GetType(MediaMajorType* type)
{
    if (type == nullptr)
        return E_INVALIDARG;
    *type = media.Type().majortype;
    return S_OK;
}

HRESULT MediaStreamConfig::GetMediaType(WM_MEDIA_TYPE* type, std::uint32_t* size)
{
    return media.Get(type, size);
}

HRESULT MediaStreamConfig::SetMediaType(const WM_MEDIA_TYPE* type)
{
    return media.Set(type);
}

HRESULT MediaStreamConfig::GetMaxKeyFrameSpacing(std::int64_t* time)
{
    if (time == nullptr)
        return E_INVALIDARG;
    *time = keyFrameSpacing;
    return S_OK;
}

HRESULT MediaStreamConfig::SetMaxKeyFrameSpacing(std::int64_t time)
{
    if (time < 0)
        return E_INVALIDARG;
    keyFrameSpacing = time;
    return S_OK;
}

HRESULT MediaStreamConfig::GetQuality(std::uint32_t* out)
{
    if (out == nullptr)
        return E_INVALIDARG;
    *out = quality;
    return S_OK;
}

HRESULT MediaStreamConfig::SetQuality(std::uint32_t value)
{
    if (value > 100)
        return E_INVALIDARG;
    quality = value;
    return S_OK;
}

HRESULT MediaStreamConfig::GetPropertyCount(std::uint32_t* count)
{
    if (count == nullptr)
        return E_INVALIDARG;
    *count = static_cast<std::uint32_t>(properties.size());
    return S_OK;
}

// Looks a value up by exact, case-sensitive name. A null value buffer asks for type and size only;
// otherwise *size must hold the buffer's capacity on entry and receives the bytes used. If a
// 4-byte value meets a capacity of 2, the call fails and leaves all outputs untouched.
HRESULT MediaStreamConfig::GetPropertyByName(const char16_t* name, WMT_ATTR_DATATYPE* type, std::uint8_t* value,
                                             std::uint32_t* size)
{
    if (name == nullptr || type == nullptr || size == nullptr)
        return E_INVALIDARG;
    for (const Property& property : properties)
    {
        if (property.name != name)
            continue;
        const auto length = static_cast<std::uint32_t>(property.value.size());
        if (value != nullptr)
        {
            if (*size < length)
                return E_INVALIDARG;
            if (length > 0)
                std::memcpy(value, property.value.data(), length);
        }
        *type = property.type;
        *size = length;
        return S_OK;
    }
    return ASF_E_NOTFOUND;
}

HRESULT MediaStreamConfig::SetProperty(const char16_t* name, WMT_ATTR_DATATYPE type, const std::uint8_t* value,
                                       std::uint32_t size)
{
    if (name == nullptr || *name == u'\0' || (size > 0 && value == nullptr))
        return E_INVALIDARG;
    // The bytes are copied before the search, so both the replace and the append path can move
    // them in. A size of 0 with a null value gives an empty range and stores an empty property.
    std::vector<std::uint8_t> bytes(value, value + size);
    for (Property& property : properties)
    {
        if (property.name == name)
        {
            property.type = type;
            property.value = std::move(bytes);
            return S_OK;
        }
    }
    properties.push_back({name, type, std::move(bytes)});
    return S_OK;
}

std::uint32_t MediaStreamConfig::VariableBitrate() const
{
    for (const Property& property : properties)
    {
        // SetProperty takes values of any length, so the size is tested before four bytes are
        // read; a value of another length counts as not set. The stored type is not looked at.
        if (property.name == u"_VBRENABLED" && property.value.size() == 4)
        {
            std::uint32_t flag = 0;
            // Copied rather than read through a cast pointer, as a byte vector is not an integer
            // object. The bytes are taken in the machine's own order.
            std::memcpy(&flag, property.value.data(), 4);
            return flag;
        }
    }
    return 0;
}

void MediaStreamConfig::SetCodecParameters(const AVCodecParameters* source)
{
    // The free also sets the pointer to null. That makes a null source a way to clear the
    // parameters, and it leaves null behind if the allocation below fails.
    avcodec_parameters_free(&parameters);
    if (source == nullptr)
        return;
    parameters = avcodec_parameters_alloc();
    // A failed copy may leave the target half filled, so it is dropped and CodecParameters() then
    // answers null.
    if (parameters != nullptr && avcodec_parameters_copy(parameters, source) < 0)
        avcodec_parameters_free(&parameters);
}

} // namespace Fm3
