#pragma once

#include "engine/platform/video/MediaStreamBase.h"

namespace Fm3
{

// A read-only stream over bytes in memory, for the media readers. The bytes
// are neither copied nor owned: the caller keeps them alive until the last
// reference is gone. The position stays within 0..size.
class MemoryStream final : public MediaStreamBase
{
public:
    MemoryStream(const void* data, std::int32_t size);

    HRESULT Read(void* buffer, std::uint32_t count, std::uint32_t* countRead) override;
    HRESULT Write(const void* data, std::uint32_t count, std::uint32_t* countWritten) override;
    HRESULT Seek(std::int64_t offset, std::uint32_t origin, std::uint64_t* newPosition) override;
    HRESULT Stat(STATSTG* stat, std::uint32_t flags) override;

private:
    ~MemoryStream() override = default;

    const std::uint8_t* data;
    std::int32_t size;
    std::int32_t position = 0;
};

// Stores a new memory stream over the bytes (one reference, the caller's) in
// stream; null when no memory is left. Always S_OK.
HRESULT CreateMemoryStream(const void* data, std::int32_t size, IStream** stream);

} // namespace Fm3
