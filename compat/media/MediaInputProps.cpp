/*
 * Implements a reference-counted holder of one media type. Reading and changing the type is passed
 * on to the MediaTypeStore member, while the object itself handles identity and lifetime.
 */
#include "compat/media/MediaInputProps.h"

namespace Fm3
{

HRESULT MediaInputProps::QueryInterface(InterfaceId id, void** object)
{
    if (object == nullptr)
        return E_INVALIDARG;
    if (id != InterfaceId::Unknown && id != InterfaceId::MediaProps && id != InterfaceId::InputMediaProps)
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The pointer handed out carries its own reference, which the receiver has to release.
    AddRef();
    *object = static_cast<IWMInputMediaProps*>(this);
    return S_OK;
}

std::uint32_t MediaInputProps::AddRef()
{
    return references.fetch_add(1) + 1;
}

std::uint32_t MediaInputProps::Release()
{
    // fetch_sub returns the count before the subtraction. The result is kept in a local because
    // the members are gone after the delete.
    const std::uint32_t left = references.fetch_sub(1) - 1;
    if (left == 0)
        delete this;
    return left;
}

HRESULT MediaInputProps::GetType(MediaMajorType* type)
{
    if (type == nullptr)
        return E_INVALIDARG;
    *type = media.Type().majortype;
    return S_OK;
}

HRESULT MediaInputProps::GetMediaType(WM_MEDIA_TYPE* type, std::uint32_t* size)
{
    return media.Get(type, size);
}

HRESULT MediaInputProps::SetMediaType(const WM_MEDIA_TYPE* type)
{
    return media.Set(type);
}

} // namespace Fm3
