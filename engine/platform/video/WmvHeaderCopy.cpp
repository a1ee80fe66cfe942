/*
 * Copies header data from one Windows Media header to another. Items of variable length are read
 * with two calls, one with null buffers for the sizes and one into buffers of those sizes, and are
 * then added to the target. Attributes, codec entries and scripts go straight between two header
 * interfaces, while CopyMarkers opens the written file by name in an editor and runs
 * CopyInputMarkers for each source with a growing time offset. No state is kept between calls, and
 * entries added before a failure are not taken back.
 */
#include "engine/platform/video/WmvHeaderCopy.h"

#include "engine/foundation/log/Log.h"
#include "engine/foundation/log/ServiceLogCategories.h"

#include <new>
#include <string>
#include <vector>

namespace Fm3
{

namespace
{

// The %08x in the log formats takes an unsigned argument.
unsigned Code(HRESULT hr)
{
    return static_cast<unsigned>(hr);
}

// The attributes the joined file takes from its first input, in this order.
const char16_t* const copiedAttributes[] = {
    u"Title",         u"Author",          u"Description",     u"Rating",          u"Copyright",
    u"WM/AlbumTitle", u"WM/Track",        u"WM/PromotionURL", u"WM/AlbumCoverURL", u"WM/Genre",
    u"WM/Year",       u"WM/GenreID",      u"WM/MCDI",         u"BannerImageType", u"BannerImageData",
    u"BannerImageURL", u"CopyrightURL",
};

// A zeroed buffer of that many units, or false when there is no memory.
template <typename T>
bool Allocate(std::vector<T>& buffer, std::size_t count)
{
    try
    {
        // At least one unit is allocated, so data() gives a real pointer even for a length of 0.
        // The length passed on with the buffer stays 0.
        buffer.assign(count > 0 ? count : 1, T{});
        return true;
    }
    catch (const std::bad_alloc&)
    {
        Log::CategoryError(VideoLogCategory, "Internal Error: Out of memory\n");
        return false;
    }
}

} // namespace

HRESULT WmvHeaderCopy::CopyAttributes(IWMHeaderInfo* source, IWMHeaderInfo* target, const std::uint16_t* map,
                                      std::uint32_t streamCount)
{
    for (const char16_t* name : copiedAttributes)
    {
        // Stream number 0 on both sides addresses the attributes of the file as a whole.
        const HRESULT hr = CopyAttribute(source, target, name, 0, 0);
        if (Failed(hr))
            return hr;
    }
    // The map holds two halves of streamCount entries. With streamCount 2 and map {1, 2, 2, 1}, i
    // = 0 copies from stream 1 to stream 2 and i = 1 from stream 2 to stream 1. A null map skips
    // the loop, so only the file-wide attributes are copied.
    for (std::uint32_t i = 0; map != nullptr && i < streamCount; ++i)
    {
        const HRESULT hr = CopyAttribute(source, target, u"_MyAttribute", map[i], map[streamCount + i]);
        if (Failed(hr))
            return hr;
    }
    return S_OK;
}

HRESULT WmvHeaderCopy::CopyAttribute(IWMHeaderInfo* source, IWMHeaderInfo* target, const char16_t* name,
                                     std::uint16_t sourceStream, std::uint16_t targetStream)
{
    std::uint16_t stream = sourceStream;
    WMT_ATTR_DATATYPE type = WMT_ATTR_DATATYPE::DWORD;
    std::uint16_t length = 0;
    // The null buffer makes this a query for type and length only.
    HRESULT hr = source->GetAttributeByName(&stream, name, &type, nullptr, &length);
    // Both conditions must hold for the silent skip; other failures are logged and returned, which
    // ends CopyAttributes too.
    if (hr == ASF_E_NOTFOUND && length == 0)
        return S_OK;
    if (Failed(hr))
    {
        Log::CategoryErrorW(VideoLogCategory, u"GetAttributeByName failed for Attribute name %s (hr=0x%08x).\n", name,
                            Code(hr));
        return hr;
    }
    std::vector<std::uint8_t> value;
    if (!Allocate(value, length))
        return E_OUTOFMEMORY;
    // The length goes in as the size of the buffer and comes back as the size of the value, which
    // SetAttribute then gets.
    hr = source->GetAttributeByName(&stream, name, &type, value.data(), &length);
    if (Failed(hr))
    {
        Log::CategoryErrorW(VideoLogCategory, u"GetAttributeByName failed for Attribute name %s (hr=0x%08x).\n", name,
                            Code(hr));
        return hr;
    }
    hr = target->SetAttribute(targetStream, name, type, value.data(), length);
    if (Failed(hr))
        Log::CategoryErrorW(VideoLogCategory, u"SetAttribute failed for Attribute name %s (hr=0x%08x).\n", name,
                            Code(hr));
    return hr;
}

HRESULT WmvHeaderCopy::CopyCodecInfo(IWMHeaderInfo* source, IWMHeaderInfo* target)
{
    IWMHeaderInfo3* from = nullptr;
    IWMHeaderInfo3* to = nullptr;
    HRESULT hr = source->QueryInterface(InterfaceId::HeaderInfo3, reinterpret_cast<void**>(&from));
    if (Succeeded(hr))
        hr = target->QueryInterface(InterfaceId::HeaderInfo3, reinterpret_cast<void**>(&to));
    if (Failed(hr))
    {
        Log::CategoryError(VideoLogCategory, "QI for IWMHeaderInfo3 failed (hr=0x%08x).\n", Code(hr));
        // The source is queried first, so its interface may already be held when the target's
        // query fails. The target's pointer needs no release here, because its query is the last
        // one that can fail.
        SafeRelease(from);
        return hr;
    }
    std::uint32_t count = 0;
    hr = from->GetCodecInfoCount(&count);
    if (Failed(hr))
        Log::CategoryError(VideoLogCategory, "GetCodecInfoCount failed (hr=0x%08x).\n", Code(hr));
    // A failed count or a failed AddCodecInfo ends the loop through its condition. Failures inside
    // leave by break and not by return, so that both interfaces are released below.
    for (std::uint32_t index = 0; Succeeded(hr) && index < count; ++index)
    {
        std::uint16_t nameLength = 0, descriptionLength = 0, dataLength = 0;
        WMT_CODEC_INFO_TYPE type = WMT_CODEC_INFO_TYPE::Unknown;
        // Asks for the three lengths; the call after the allocation repeats the query with buffers
        // of those sizes.
        hr = from->GetCodecInfo(index, &nameLength, nullptr, &descriptionLength, nullptr, &type, &dataLength, nullptr);
        if (Failed(hr))
        {
            Log::CategoryError(VideoLogCategory, "GetCodecInfo failed (hr=0x%08x).\n", Code(hr));
            break;
        }
        std::vector<char16_t> name, description;
        std::vector<std::uint8_t> data;
        if (!Allocate(name, nameLength) || !Allocate(description, descriptionLength) || !Allocate(data, dataLength))
        {
            hr = E_OUTOFMEMORY;
            break;
        }
        hr = from->GetCodecInfo(index, &nameLength, name.data(), &descriptionLength, description.data(), &type,
                                &dataLength, data.data());
        if (Failed(hr))
        {
            Log::CategoryError(VideoLogCategory, "GetCodecInfo failed (hr=0x%08x).\n", Code(hr));
            break;
        }
        hr = to->AddCodecInfo(name.data(), description.data(), type, dataLength, data.data());
        if (Failed(hr))
            Log::CategoryError(VideoLogCategory, "AddCodecInfo failed (hr=0x%08x).\n", Code(hr));
    }
    from->Release();
    to->Release();
    return hr;
}

// Here the target comes before the source, the other way round from the other copy methods. Both
// have the same type, so the compiler would not notice swapped arguments.
HRESULT WmvHeaderCopy::CopyScripts(IWMHeaderInfo* target, IWMHeaderInfo* source, std::uint64_t offset)
{
    std::uint16_t count = 0;
    HRESULT hr = source->GetScriptCount(&count);
    if (Failed(hr))
    {
        Log::CategoryError(VideoLogCategory, "GetScriptCount failed (hr=0x%08x).\n", Code(hr));
        return hr;
    }
    for (std::uint16_t index = 0; index < count; ++index)
    {
        std::uint16_t typeLength = 0, commandLength = 0;
        std::uint64_t time = 0;
        hr = source->GetScript(index, nullptr, &typeLength, nullptr, &commandLength, &time);
        if (Failed(hr))
        {
            Log::CategoryError(VideoLogCategory, "GetScript failed for Script no %d (hr=0x%08x).\n", index, Code(hr));
            return hr;
        }
        std::vector<char16_t> type, command;
        // Returning at once is fine here: both headers are borrowed from the caller, and the
        // buffers free themselves.
        if (!Allocate(type, typeLength) || !Allocate(command, commandLength))
            return E_OUTOFMEMORY;
        hr = source->GetScript(index, type.data(), &typeLength, command.data(), &commandLength, &time);
        if (Failed(hr))
        {
            Log::CategoryError(VideoLogCategory, "GetScript failed for Script no %d (hr=0x%08x).\n", index, Code(hr));
            return hr;
        }
        // Times are in 100-ns units. A script at 20000000 (2 s) with an offset of 50000000 (5 s)
        // is added at 70000000 (7 s).
        hr = target->AddScript(type.data(), command.data(), time + offset);
        if (Failed(hr))
        {
            Log::CategoryError(VideoLogCategory, "AddScript failed for Script no %d (hr=0x%08x).\n", index, Code(hr));
            return hr;
        }
    }
    return S_OK;
}

// Adds the markers of all sources to a file on disk. The clocks array needs count entries, like
// sources, since each clock is read to place the inputs after it.
HRESULT WmvHeaderCopy::CopyMarkers(const char16_t* fileName, IWMHeaderInfo* const* sources,
                                   const std::uint64_t* clocks, int count)
{
    IWMMetadataEditor* editor = nullptr;
    HRESULT hr = WMCreateEditor(&editor);
    if (Failed(hr))
    {
        Log::CategoryError(VideoLogCategory, "Could not create Metadata Editor (hr=0x%08x).\n", Code(hr));
        return hr;
    }
    hr = editor->Open(fileName);
    if (Failed(hr))
    {
        Log::CategoryErrorW(VideoLogCategory, u"Could not open outfile %s (hr=0x%08x).\n", fileName, Code(hr));
        // Nothing was opened, so the editor is released without a Close.
        editor->Release();
        return hr;
    }
    IWMHeaderInfo* target = nullptr;
    hr = editor->QueryInterface(InterfaceId::HeaderInfo, reinterpret_cast<void**>(&target));
    if (Failed(hr))
        Log::CategoryError(VideoLogCategory, "Could not QI for IWMHeaderInfo (hr=0x%08x).\n", Code(hr));
    std::uint64_t offset = 0;
    for (int input = 0; Succeeded(hr) && input < count; ++input)
    {
        // A missing header ends the loop with E_INVALIDARG, but the editor is still closed and
        // released below.
        hr = sources[input] != nullptr ? CopyInputMarkers(sources[input], target, offset) : E_INVALIDARG;
        // The offset grows after the copy, so input 0 is not moved. With clocks of 30 s, 20 s and
        // 10 s the inputs get offsets of 0, 30 and 50 s; the last sum is not used.
        offset += clocks[input];
    }
    // Also reached after a failed query or copy, so there is one way out once the file is open.
    // The target interface is let go before the editor closes.
    SafeRelease(target);
    const HRESULT closed = editor->Close();
    if (Failed(closed))
        Log::CategoryError(VideoLogCategory, "Could not close the Editor (hr=0x%08x).\n", Code(closed));
    editor->Release();
    // The first failure wins; the result of Close counts only when the markers went through.
    return Failed(hr) ? hr : closed;
}

HRESULT WmvHeaderCopy::CopyInputMarkers(IWMHeaderInfo* source, IWMHeaderInfo* target, std::uint64_t offset)
{
    std::uint16_t count = 0;
    HRESULT hr = source->GetMarkerCount(&count);
    if (Failed(hr))
    {
        Log::CategoryError(VideoLogCategory, "GetMarkerCount failed (hr=0x%08x).\n", Code(hr));
        return hr;
    }
    for (std::uint16_t index = 0; index < count; ++index)
    {
        std::uint16_t nameLength = 0;
        std::uint64_t time = 0;
        // Asks for the length of the name; the time is read again together with the name below.
        hr = source->GetMarker(index, nullptr, &nameLength, &time);
        if (Failed(hr))
        {
            Log::CategoryError(VideoLogCategory, "GetMarker failed for Marker no %d (hr=0x%08x).\n", index, Code(hr));
            return hr;
        }
        std::vector<char16_t> name;
        if (!Allocate(name, nameLength))
            return E_OUTOFMEMORY;
        hr = source->GetMarker(index, name.data(), &nameLength, &time);
        if (Failed(hr))
        {
            Log::CategoryError(VideoLogCategory, "GetMarker failed for Marker no %d (hr=0x%08x).\n", index, Code(hr));
            return hr;
        }
        // With an offset of 300000000 (30 s), a marker at 50000000 (5 s) is added at 350000000 (35
        // s).
        hr = target->AddMarker(name.data(), time + offset);
        if (Failed(hr))
        {
            Log::CategoryError(VideoLogCategory, "AddMarker failed for Marker no %d (hr=0x%08x).\n", index, Code(hr));
            return hr;
        }
    }
    return S_OK;
}

} // namespace Fm3
