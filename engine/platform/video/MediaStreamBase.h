#pragma once

#include "compat/media/StreamInterfaces.h"

#include <atomic>

namespace Fm3
{

// What the streams handed to the media readers share: the reference count
// (the last Release deletes the stream), the interfaces they answer
// (unknown, sequential stream, stream) and E_NOTIMPL for the calls none of
// them serves. A stream adds Read, Write, Seek and Stat.
class MediaStreamBase : public IStream
{
public:
    HRESULT QueryInterface(InterfaceId id, void** object) override;
    std::uint32_t AddRef() override;
    std::uint32_t Release() override;

    HRESULT SetSize(std::uint64_t size) override;
    HRESULT CopyTo(IStream* target, std::uint64_t count, std::uint64_t* countRead,
                   std::uint64_t* countWritten) override;
    HRESULT Commit(std::uint32_t flags) override;
    HRESULT Revert() override;
    HRESULT LockRegion(std::uint64_t offset, std::uint64_t count, std::uint32_t lockType) override;
    HRESULT UnlockRegion(std::uint64_t offset, std::uint64_t count, std::uint32_t lockType) override;
    HRESULT Clone(IStream** copy) override;

protected:
    MediaStreamBase() = default;
    ~MediaStreamBase() override = default;

private:
    std::atomic<std::uint32_t> references{1};
};

} // namespace Fm3
