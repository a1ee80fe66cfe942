/*
 * Serves stream calls from a C file handle. CreateFileStream opens the path for binary reading and
 * gives the handle to a FileStream, which closes it in its destructor. Read, Write and Seek work
 * on that one handle and so share its position, while Stat asks the file system about the stored
 * name instead.
 */
#include "engine/platform/video/FileStream.h"

#include "compat/media/MediaText.h"
#include "engine/foundation/log/Log.h"

#include <cerrno>
#include <new>
#include <sys/stat.h>

namespace Fm3
{

namespace
{
constexpr HRESULT seekFailed = 1;
constexpr HRESULT statFailed = 1;
constexpr HRESULT seekOverflow = 50;

// A C call can report failure and leave errno at zero, so EIO stands in and the result is still
// built from an error.
HRESULT LastSystemError()
{
    return HResultFromSystemError(errno != 0 ? errno : EIO);
}
} // namespace

FileStream::FileStream(std::FILE* openFile, const char16_t* fileName) : file(openFile), name(fileName) {}

FileStream::~FileStream()
{
    std::fclose(file);
}

HRESULT FileStream::Read(void* buffer, std::uint32_t count, std::uint32_t* countRead)
{
    // Cleared first so that LastSystemError cannot pick up an error left by an earlier call.
    errno = 0;
    const std::size_t n = std::fread(buffer, 1, count, file);
    if (countRead != nullptr)
        *countRead = static_cast<std::uint32_t>(n);
    // A short read at the end of the file is no error: asking for 100 bytes with 40 left gives 40
    // and S_OK.
    return std::ferror(file) ? LastSystemError() : S_OK;
}

HRESULT FileStream::Write(const void* data, std::uint32_t count, std::uint32_t* countWritten)
{
    errno = 0;
    const std::size_t n = std::fwrite(data, 1, count, file);
    if (countWritten != nullptr)
        *countWritten = static_cast<std::uint32_t>(n);
    return std::ferror(file) ? LastSystemError() : S_OK;
}

HRESULT FileStream::Seek(std::int64_t offset, std::uint32_t origin, std::uint64_t* newPosition)
{
    int whence = SEEK_SET;
    switch (origin)
    {
    case STREAM_SEEK_SET:
        whence = SEEK_SET;
        break;
    case STREAM_SEEK_CUR:
        whence = SEEK_CUR;
        break;
    case STREAM_SEEK_END:
        whence = SEEK_END;
        break;
    default:
        return STG_E_INVALIDFUNCTION;
    }
    const auto bits = static_cast<std::uint64_t>(offset);
    const auto high = static_cast<std::uint32_t>(bits >> 32);
    const auto low = static_cast<std::uint32_t>(bits & 0xFFFFFFFF);
    // Offsets from 0 to 0xFFFFFFFF get past this. 0x100000000 has high 1 and -1 has high
    // 0xFFFFFFFF, so both return before the file moves.
    if (high != 0)
    {
        Log::Error("FileStream::Seek: overflow (%08x%08x)", high, low);
        return seekOverflow;
    }
    Log::Info("FileStream::Seek: origin %d, offset %d", static_cast<int>(origin), static_cast<int>(low));
    const int failed = fseeko(file, static_cast<off_t>(low), whence);
    if (newPosition != nullptr)
    {
        const off_t position = ftello(file);
        *newPosition = position >= 0 ? static_cast<std::uint64_t>(position) : 0;
    }
    return failed != 0 ? seekFailed : S_OK;
}

HRESULT FileStream::Stat(STATSTG* stat, std::uint32_t)
{
    struct stat status;
    if (stat == nullptr || ::stat(MediaTextToUtf8(name.c_str()).c_str(), &status) != 0)
    {
        Log::Error("FileStream::Stat: failed");
        return statFailed;
    }
    // Only the lower 32 bits of the size are reported.
    stat->cbSize = static_cast<std::uint32_t>(status.st_size);
    return S_OK;
}

HRESULT CreateFileStream(const char16_t* fileName, IStream** stream)
{
    errno = 0;
    std::FILE* file = std::fopen(MediaTextToUtf8(fileName).c_str(), "rb");
    if (file == nullptr)
        return LastSystemError();
    // The stream owns the handle once it exists. Without it no destructor will run, so the handle
    // is closed here.
    auto* created = new (std::nothrow) FileStream(file, fileName);
    if (created == nullptr)
        std::fclose(file);
    *stream = created;
    return S_OK;
}

} // namespace Fm3
