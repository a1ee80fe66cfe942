#pragma once

#include "compat/media/MediaInterfaces.h"

#include <vector>

namespace Fm3
{

// A sample's bytes: a buffer of a fixed capacity and the length in use.
class MediaBuffer final : public INSSBuffer
{
public:
    explicit MediaBuffer(std::uint32_t capacity);

    HRESULT QueryInterface(InterfaceId id, void** object) override;
    std::uint32_t AddRef() override;
    std::uint32_t Release() override;

    HRESULT GetLength(std::uint32_t* length) override;
    HRESULT SetLength(std::uint32_t length) override;
    HRESULT GetMaxLength(std::uint32_t* length) override;
    HRESULT GetBuffer(std::uint8_t** buffer) override;
    HRESULT GetBufferAndLength(std::uint8_t** buffer, std::uint32_t* length) override;

    // A new buffer holding a copy of the bytes (null when no memory is left).
    static MediaBuffer* Copy(const std::uint8_t* data, std::uint32_t size);

private:
    ~MediaBuffer() override = default;

    std::atomic<std::uint32_t> references{1};
    std::vector<std::uint8_t> bytes;
    std::uint32_t used = 0;
};

} // namespace Fm3
