#pragma once

#include "compat/media/ComTypes.h"

namespace Fm3
{

// Seek origins of IStream::Seek.
constexpr std::uint32_t STREAM_SEEK_SET = 0;
constexpr std::uint32_t STREAM_SEEK_CUR = 1;
constexpr std::uint32_t STREAM_SEEK_END = 2;

// What Stat reports of a stream; only the size is used.
struct STATSTG
{
    std::uint64_t cbSize = 0;
};

// Bytes read and written in order.
class ISequentialStream : public IUnknown
{
public:
    virtual HRESULT Read(void* buffer, std::uint32_t count, std::uint32_t* countRead) = 0;
    virtual HRESULT Write(const void* data, std::uint32_t count, std::uint32_t* countWritten) = 0;
};

// A stream with a position, as the media readers take their input.
class IStream : public ISequentialStream
{
public:
    virtual HRESULT Seek(std::int64_t offset, std::uint32_t origin, std::uint64_t* newPosition) = 0;
    virtual HRESULT SetSize(std::uint64_t size) = 0;
    virtual HRESULT CopyTo(IStream* target, std::uint64_t count, std::uint64_t* countRead,
                           std::uint64_t* countWritten) = 0;
    virtual HRESULT Commit(std::uint32_t flags) = 0;
    virtual HRESULT Revert() = 0;
    virtual HRESULT LockRegion(std::uint64_t offset, std::uint64_t count, std::uint32_t lockType) = 0;
    virtual HRESULT UnlockRegion(std::uint64_t offset, std::uint64_t count, std::uint32_t lockType) = 0;
    virtual HRESULT Stat(STATSTG* stat, std::uint32_t flags) = 0;
    virtual HRESULT Clone(IStream** copy) = 0;
};

} // namespace Fm3
