#pragma once

#include "compat/media/StreamInterfaces.h"

namespace Fm3
{

// A read-only stream over bytes in memory, for the media readers. The bytes
// are neither copied nor owned: the caller keeps them alive until the last
// reference is gone. The position stays within 0..size.
class MemoryStream final : public IStream
{
public:
    MemoryStream(const void* data, std::int32_t size);

    HRESULT QueryInterface(InterfaceId id, void** object) override;
    std::uint32_t AddRef() override;
    std::uint32_t Release() override;

    HRESULT Read(void* buffer, std::uint32_t count, std::uint32_t* countRead) override;
    HRESULT Write(const void* data, std::uint32_t count, std::uint32_t* countWritten) override;
    HRESULT Seek(std::int64_t offset, std::uint32_t origin, std::uint64_t* newPosition) override;
    HRESULT SetSize(std::uint64_t size) override;
    HRESULT CopyTo(IStream* target, std::uint64_t count, std::uint64_t* countRead,
                   std::uint64_t* countWritten) override;
    HRESULT Commit(std::uint32_t flags) override;
    HRESULT Revert() override;
    HRESULT LockRegion(std::uint64_t offset, std::uint64_t count, std::uint32_t lockType) override;
    HRESULT UnlockRegion(std::uint64_t offset, std::uint64_t count, std::uint32_t lockType) override;
    HRESULT Stat(STATSTG* stat, std::uint32_t flags) override;
    HRESULT Clone(IStream** copy) override;

private:
    ~MemoryStream() override = default;

    std::atomic<std::uint32_t> references{1};
    const std::uint8_t* data;
    std::int32_t size;
    std::int32_t position = 0;
};

// Stores a new memory stream over the bytes (one reference, the caller's) in
// stream; null when no memory is left. Always S_OK.
HRESULT CreateMemoryStream(const void* data, std::int32_t size, IStream** stream);

} // namespace Fm3
