#pragma once

#include "engine/platform/video/MediaStreamBase.h"

#include <cstdio>
#include <string>

namespace Fm3
{

// A stream over a file on disk, read with the C library's buffering; the
// media readers read a freshly written recording through it.
class FileStream final : public MediaStreamBase
{
public:
    FileStream(std::FILE* file, const char16_t* fileName);

    HRESULT Read(void* buffer, std::uint32_t count, std::uint32_t* countRead) override;
    HRESULT Write(const void* data, std::uint32_t count, std::uint32_t* countWritten) override;
    HRESULT Seek(std::int64_t offset, std::uint32_t origin, std::uint64_t* newPosition) override;
    HRESULT Stat(STATSTG* stat, std::uint32_t flags) override;

private:
    ~FileStream() override;

    std::FILE* file;
    std::u16string name;
};

// Opens the file read-only and stores a new file stream over it (one
// reference, the caller's) in stream: S_OK (null when no memory is left).
// When the file cannot be opened, the system's error as a result code and
// stream is left as it was.
HRESULT CreateFileStream(const char16_t* fileName, IStream** stream);

} // namespace Fm3
