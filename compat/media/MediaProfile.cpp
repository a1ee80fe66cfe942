/*
 * Keeps an ordered list of stream configurations and hands them out by position or by stream
 * number. Each pointer in the list carries one reference: adding a stream takes it, while
 * removing, replacing and the destructor give it back. The getters take a further reference, which
 * the caller has to release. The configurations are shared, not copied, so a later change to one
 * shows in the profile too.
 */
#include "compat/media/MediaProfile.h"

namespace Fm3
{

MediaProfile::MediaProfile(std::uint32_t profileVersion) : version(profileVersion) {}

MediaProfile::~MediaProfile()
{
    for (MediaStreamConfig* config : streams)
        config->Release();
}

HRESULT MediaProfile::QueryInterface(InterfaceId id, void** object)
{
    if (object == nullptr)
        return E_INVALIDARG;
    if (id != InterfaceId::Unknown && id != InterfaceId::Profile)
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    *object = static_cast<IWMProfile*>(this);
    return S_OK;
}

std::uint32_t MediaProfile::AddRef()
{
    return references.fetch_add(1) + 1;
}

std::uint32_t MediaProfile::Release()
{
    // The result is kept in a local because no member may be read after the delete. Counting
    // starts at one, the creator's own reference.
    const std::uint32_t left = references.fetch_sub(1) - 1;
    if (left == 0)
        delete this;
    return left;
}

HRESULT MediaProfile::GetVersion(std::uint32_t* out)
{
    if (out == nullptr)
        return E_INVALIDARG;
    *out = version;
    return S_OK;
}

HRESULT MediaProfile::GetStreamCount(std::uint32_t* count)
{
    if (count == nullptr)
        return E_INVALIDARG;
    *count = static_cast<std::uint32_t>(streams.size());
    return S_OK;
}

// The index is a position, not a stream number: with streams 1, 2 and 3, removing number 2 moves
// number 3 from index 2 to index 1.
HRESULT MediaProfile::GetStream(std::uint32_t index, IWMStreamConfig** config)
{
    if (config == nullptr || index >= streams.size())
        return E_INVALIDARG;
    streams[index]->AddRef();
    *config = streams[index];
    return S_OK;
}

HRESULT MediaProfile::GetStreamByNumber(std::uint16_t number, IWMStreamConfig** config)
{
    if (config == nullptr)
        return E_INVALIDARG;
    for (MediaStreamConfig* stream : streams)
    {
        if (stream->Number() == number)
        {
            stream->AddRef();
            *config = stream;
            return S_OK;
        }
    }
    return E_INVALIDARG;
}

HRESULT MediaProfile::AddStream(IWMStreamConfig* config)
{
    // The cast gives null for a null pointer as well as for a foreign class, so one test covers
    // both. A new configuration has number 0 and must be numbered before it can be added.
    auto* stream = dynamic_cast<MediaStreamConfig*>(config);
    if (stream == nullptr || stream->Number() == 0)
        return E_INVALIDARG;
    for (MediaStreamConfig* other : streams)
    {
        if (other->Number() == stream->Number())
            return E_INVALIDARG;
    }
    stream->AddRef();
    streams.push_back(stream);
    return S_OK;
}

HRESULT MediaProfile::RemoveStreamByNumber(std::uint16_t number)
{
    for (auto it = streams.begin(); it != streams.end(); ++it)
    {
        if ((*it)->Number() == number)
        {
            (*it)->Release();
            streams.erase(it);
            return S_OK;
        }
    }
    return E_INVALIDARG;
}

HRESULT MediaProfile::ReconfigStream(IWMStreamConfig* config)
{
    auto* stream = dynamic_cast<MediaStreamConfig*>(config);
    if (stream == nullptr)
        return E_INVALIDARG;
    for (MediaStreamConfig*& other : streams)
    {
        if (other->Number() != stream->Number())
            continue;
        // The new reference comes first: when the listed object itself is passed in, releasing
        // first could destroy it before it is stored again.
        stream->AddRef();
        other->Release();
        other = stream;
        return S_OK;
    }
    return E_INVALIDARG;
}

} // namespace Fm3
