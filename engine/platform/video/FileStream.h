#pragma once

#include "compat/media/StreamInterfaces.h"

#include <cstdio>
#include <string>

namespace Fm3
{

// A stream over a file on disk, read with the C library's buffering; the
// media readers read a freshly written recording through it.
class FileStream final : public IStream
{
public:
    FileStream(std::FILE* file, const char16_t* fileName);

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
    ~FileStream() override;

    std::FILE* file;
    std::atomic<std::uint32_t> references{1};
    std::u16string name;
};

// Opens the file read-only and stores a new file stream over it (one
// reference, the caller's) in stream: S_OK (null when no memory is left).
// When the file cannot be opened, the system's error as a result code and
// stream is left as it was.
HRESULT CreateFileStream(const char16_t* fileName, IStream** stream);

} // namespace Fm3
