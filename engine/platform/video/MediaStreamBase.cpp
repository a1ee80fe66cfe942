/*
 * Keeps the reference count and interface lookup for streams. The count starts at one for the
 * creator, QueryInterface adds one for a pointer it hands out, and Release deletes the object at
 * zero.
 */
#include "engine/platform/video/MediaStreamBase.h"

namespace Fm3
{

HRESULT MediaStreamBase::QueryInterface(InterfaceId id, void** object)
{
    if (object == nullptr)
        return E_INVALIDARG;
    if (id != InterfaceId::Unknown && id != InterfaceId::Stream && id != InterfaceId::SequentialStream)
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    *object = static_cast<IStream*>(this);
    return S_OK;
}

std::uint32_t MediaStreamBase::AddRef()
{
    return references.fetch_add(1) + 1;
}

std::uint32_t MediaStreamBase::Release()
{
    // fetch_sub returns the count before the subtraction, so just the caller that takes it from 1
    // to 0 deletes. The local copy is returned because the member may be gone by then.
    const std::uint32_t left = references.fetch_sub(1) - 1;
    if (left == 0)
        delete this;
    return left;
}

HRESULT MediaStreamBase::SetSize(std::uint64_t)
{
    return E_NOTIMPL;
}

HRESULT MediaStreamBase::CopyTo(IStream*, std::uint64_t, std::uint64_t*, std::uint64_t*)
{
    return E_NOTIMPL;
}

HRESULT MediaStreamBase::Commit(std::uint32_t)
{
    return E_NOTIMPL;
}

HRESULT MediaStreamBase::Revert()
{
    return E_NOTIMPL;
}

HRESULT MediaStreamBase::LockRegion(std::uint64_t, std::uint64_t, std::uint32_t)
{
    return E_NOTIMPL;
}

HRESULT MediaStreamBase::UnlockRegion(std::uint64_t, std::uint64_t, std::uint32_t)
{
    return E_NOTIMPL;
}

HRESULT MediaStreamBase::Clone(IStream**)
{
    return E_NOTIMPL;
}

} // namespace Fm3
