/*
 * Holds the bytes of one sample in a reference-counted block of fixed capacity, with a separate
 * length for the part in use. A producer fills the block through GetBuffer and declares the amount
 * with SetLength; a consumer reads both through GetBufferAndLength. The pointers lead into the
 * object itself, so they are valid only while a reference is held.
 */
#include "compat/media/MediaBuffer.h"

#include <cstring>
#include <new>

namespace Fm3
{

MediaBuffer::MediaBuffer(std::uint32_t capacity) : bytes(capacity) {}

HRESULT MediaBuffer::QueryInterface(InterfaceId id, void** object)
{
    if (object == nullptr)
        return E_INVALIDARG;
    if (id != InterfaceId::Unknown && id != InterfaceId::Buffer)
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    *object = static_cast<INSSBuffer*>(this);
    return S_OK;
}

std::uint32_t MediaBuffer::AddRef()
{
    return references.fetch_add(1) + 1;
}

std::uint32_t MediaBuffer::Release()
{
    const std::uint32_t left = references.fetch_sub(1) - 1;
    if (left == 0)
        delete this;
    return left;
}

HRESULT MediaBuffer::GetLength(std::uint32_t* length)
{
    if (length == nullptr)
        return E_INVALIDARG;
    *length = used;
    return S_OK;
}

HRESULT MediaBuffer::SetLength(std::uint32_t length)
{
    // The block never grows: with a capacity of 100, a length of 100 is accepted and 101 refused.
    if (length > bytes.size())
        return E_INVALIDARG;
    used = length;
    return S_OK;
}

HRESULT MediaBuffer::GetMaxLength(std::uint32_t* length)
{
    if (length == nullptr)
        return E_INVALIDARG;
    *length = static_cast<std::uint32_t>(bytes.size());
    return S_OK;
}

HRESULT MediaBuffer::GetBuffer(std::uint8_t** buffer)
{
    if (buffer == nullptr)
        return E_INVALIDARG;
    *buffer = bytes.data();
    return S_OK;
}

HRESULT MediaBuffer::GetBufferAndLength(std::uint8_t** buffer, std::uint32_t* length)
{
    if (buffer == nullptr || length == nullptr)
        return E_INVALIDARG;
    *buffer = bytes.data();
    *length = used;
    return S_OK;
}

// Makes a buffer whose capacity and length both equal size, or returns null if the object cannot
// be allocated.
MediaBuffer* MediaBuffer::Copy(const std::uint8_t* data, std::uint32_t size)
{
    auto* buffer = new (std::nothrow) MediaBuffer(size);
    if (buffer == nullptr)
        return nullptr;
    // With a size of 0 the data pointer is not touched and may be null.
    if (size > 0)
        std::memcpy(buffer->bytes.data(), data, size);
    buffer->used = size;
    return buffer;
}

} // namespace Fm3
