/*
 * Wraps memory, file, text and stack-trace calls of the C library and the system so that bad
 * arguments and failures come back as return values. The bounded text functions measure first and
 * write only when the result and its terminator fit. Load passes a file through a chain of checks
 * before it allocates, and sets its outputs to the loaded data only after the last byte has
 * arrived. The block functions share one copy routine, and DumpCallStack writes its report into a
 * StringList, which in turn allocates through this class.
 */
#include "engine/foundation/core/SystemCalls.h"

#include "engine/foundation/core/StringList.h"
#include "engine/foundation/log/Log.h"

#include <algorithm>
#include <bit>
#include <cinttypes>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cerrno>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Fm3
{

void* SystemCalls::Allocate(std::size_t size)
{
    // malloc may answer a request for 0 bytes with null; asking for 1 keeps null as a sign of
    // failure alone.
    return std::malloc(size == 0 ? 1 : size);
}

void SystemCalls::Deallocate(void* block)
{
    std::free(block);
}

bool SystemCalls::RemoveFile(const char* path)
{
    return path && std::remove(path) == 0;
}

std::FILE* SystemCalls::Fopen(const char* path, const char* mode)
{
    if (!path || !mode)
        return nullptr;
    return std::fopen(path, mode);
}

int SystemCalls::Fprintf(std::FILE* file, const char* format, ...)
{
    if (!file || !format)
        return -1;
    va_list args;
    va_start(args, format);
    const int written = std::vfprintf(file, format, args);
    va_end(args);
    return written;
}

int SystemCalls::Fclose(std::FILE* file)
{
    if (!file)
        return EOF;
    // The stream is closed even when the flush fails, so the file pointer must not be used again
    // whatever the result.
    const int flushed = std::fflush(file);
    const int closed = std::fclose(file);
    return flushed == 0 && closed == 0 ? 0 : EOF;
}

void* SystemCalls::Memcpy(void* destination, std::size_t capacity, const void* source, std::size_t count)
{
    if (!destination || !source || count > capacity)
        return nullptr;
    // memmove allows the two ranges to overlap.
    std::memmove(destination, source, count);
    return destination;
}

int SystemCalls::Sprintf(char* buffer, std::size_t size, const char* format, ...)
{
    if (!buffer || size == 0 || !format)
        return -1;
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(buffer, size, format, args);
    va_end(args);
    // vsnprintf returns the length the full text would need, without its terminator: 8 characters
    // do not fit a buffer of 8, while 7 do.
    if (length < 0 || static_cast<std::size_t>(length) >= size)
    {
        buffer[0] = '\0'; // never leave a cut-off text behind
        return -1;
    }
    return length;
}

char* SystemCalls::Strcpy(char* buffer, std::size_t size, const char* text)
{
    if (!buffer || !text)
        return nullptr;
    const std::size_t length = std::strlen(text);
    // Equal is already too long because of the terminator; this also refuses a size of 0.
    if (length >= size)
        return nullptr;
    std::memmove(buffer, text, length + 1);
    return buffer;
}

char* SystemCalls::Strcat(char* buffer, std::size_t size, const char* text)
{
    if (!buffer || !text)
        return nullptr;
    // The search stops at size, so a buffer without a terminator is not read past its end.
    const void* end = std::memchr(buffer, '\0', size);
    if (!end)
        return nullptr; // the buffer holds no terminated text
    const std::size_t used = static_cast<std::size_t>(static_cast<const char*>(end) - buffer);
    const std::size_t length = std::strlen(text);
    // With a size of 8 and 5 characters used, 3 bytes are left, enough for 2 more characters and
    // the terminator. The subtraction cannot wrap, since used is below size.
    if (length >= size - used)
        return nullptr;
    std::memmove(buffer + used, text, length + 1);
    return buffer;
}

char* SystemCalls::Strncpy(char* buffer, std::size_t size, const char* text, std::size_t count)
{
    if (!buffer || !text)
        return nullptr;
    // Looks at no more than count characters, so text needs no terminator when it is at least that
    // long. For the same reason the terminator is written separately below.
    const void* end = std::memchr(text, '\0', count);
    const std::size_t length = end ? static_cast<std::size_t>(static_cast<const char*>(end) - text) : count;
    if (length >= size)
        return nullptr;
    std::memmove(buffer, text, length);
    buffer[length] = '\0';
    return buffer;
}

// Cuts tokens out of the text by writing zeros into it. With a space as delimiter, the text a "b
// c" d gives a, then b c, then d, then null.
char* SystemCalls::Strtok(char* text, const char* delimiters, char** cursor)
{
    if (!cursor || !delimiters)
        return nullptr;
    char* at = text ? text : *cursor;
    if (!at)
        return nullptr;
    // strchr also finds the terminator of the delimiter list, so without the first test the end of
    // the text would count as a delimiter and the scan would run past it.
    const auto isDelimiter = [delimiters](char c) { return c != '\0' && std::strchr(delimiters, c); };

    while (isDelimiter(*at))
        ++at;
    // The cursor stays on the terminator, so further calls with a null text return null again.
    if (*at == '\0')
    {
        *cursor = at;
        return nullptr;
    }

    char* start = at;
    const bool quoted = *start == '"';
    char* end = start + 1;
    if (quoted)
    {
        // A quote closes the token only when a delimiter or the end follows it; other quotes
        // inside remain part of the token.
        while (*end != '\0' && !(isDelimiter(*end) && end[-1] == '"'))
            ++end;
    }
    else
    {
        while (*end != '\0' && !isDelimiter(*end))
            ++end;
    }

    // A lone quote directly before a delimiter or the end has a length of 1 and is handled as an
    // ordinary token.
    if (quoted && end - start > 1)
    {
        // Drops the opening quote and cuts the closing one; a quote that is
        // never closed keeps the rest of the text whole.
        ++start;
        // The zero replaces the closing quote, not the character at end. The cursor can therefore
        // stay at end: the next call skips a delimiter there or stops at the terminator.
        if (end[-1] == '"')
            end[-1] = '\0';
        *cursor = end;
        return start;
    }
    // The cursor moves past end only if a delimiter was overwritten; moving past the text's own
    // terminator would leave the text.
    if (*end != '\0')
    {
        *end = '\0';
        *cursor = end + 1;
    }
    else
    {
        *cursor = end;
    }
    return start;
}

bool SystemCalls::Load(const char* path, char*& buffer, int& size, int maxSize)
{
    buffer = nullptr;
    // Filled twice, first by path and then from the open descriptor. The second answer is the one
    // that counts, because the path may name something else by then.
    struct stat info;
    if (!path || ::stat(path, &info) != 0)
    {
        size = -1;
        Log::Debug("System::Load(%s) file does not exist", path ? path : "");
        return false;
    }
    size = 0;
    // Without blocking: a named pipe in a file's place would otherwise hold
    // the open until something writes to it.
    const int descriptor = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
    {
        Log::Debug("System::Load(%s) Fopen() failed", path);
        return false;
    }
    // Closes the descriptor on every return from here on.
    struct Closer
    {
        int descriptor;
        ~Closer() { ::close(descriptor); }
    } closer{descriptor};
    // The status of what was opened: only a regular file has the length it
    // states (a folder, a pipe or a device has none, or no end).
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode))
    {
        Log::Error("System::Load(%s) is no regular file", path);
        return false;
    }
    // Sizes are 32-bit throughout the engine: refuse what would not fit.
    if (info.st_size < 0 || info.st_size > INT_MAX - 1 || info.st_size > maxSize)
    {
        Log::Error("System::Load(%s) file of %lld bytes is larger than %i", path, static_cast<long long>(info.st_size),
                   std::min(maxSize, INT_MAX - 1));
        return false;
    }
    const std::size_t length = static_cast<std::size_t>(info.st_size);
    // An empty file also gets a block, so success comes with a non-null buffer. No terminator is
    // added: the caller has to go by size.
    char* data = static_cast<char*>(Allocate(length > 0 ? length : 1));
    if (!data)
        return false;
    std::size_t read = 0;
    while (read < length)
    {
        // One read may deliver less than asked for, so the loop continues from what has arrived.
        // An interrupted call is repeated; an error, or an end of file reached early because the
        // file shrank, ends the loop.
        const ssize_t got = ::read(descriptor, data + read, length - read);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        read += static_cast<std::size_t>(got);
    }
    if (read < length)
    {
        // A partial file is not handed out: buffer is still null and size still 0 from above.
        Deallocate(data);
        return false;
    }
    buffer = data;
    size = static_cast<int>(length);
    return true;
}

namespace
{

// Copies count values of width bytes between the little-endian byte layout
// and the machine's own.
int CopyBlock(void* target, const void* source, int count, std::size_t width)
{
    if (!target || !source || count <= 0)
        return 0;
    // The count is widened before the multiplication, so the product is not computed in int.
    const std::size_t bytes = static_cast<std::size_t>(count) * width;
    if constexpr (std::endian::native == std::endian::little)
    {
        std::memcpy(target, source, bytes);
    }
    else
    {
        auto* out = static_cast<unsigned char*>(target);
        const auto* in = static_cast<const unsigned char*>(source);
        // Reverses the bytes within each value: with a width of 4, 01 02 03 04 becomes 04 03 02
        // 01. Reversing twice restores the order, so the same loop serves reading and writing. The
        // two ranges must not overlap.
        for (std::size_t i = 0; i < bytes; i += width)
            for (std::size_t b = 0; b < width; ++b)
                out[i + b] = in[i + width - 1 - b];
    }
    return static_cast<int>(bytes);
}

} // namespace

int SystemCalls::ReadBlock1(const void* source, int count, void* values)
{
    // CopyBlock takes the target first, so the arguments change places here and in the other
    // readers.
    return CopyBlock(values, source, count, 1);
}

int SystemCalls::ReadBlock2(const void* source, int count, void* values)
{
    return CopyBlock(values, source, count, 2);
}

int SystemCalls::ReadBlock4(const void* source, int count, void* values)
{
    return CopyBlock(values, source, count, 4);
}

int SystemCalls::ReadBlock8(const void* source, int count, void* values)
{
    return CopyBlock(values, source, count, 8);
}

int SystemCalls::WriteBlock4(void* destination, int count, const void* values)
{
    return CopyBlock(destination, values, count, 4);
}

int SystemCalls::WriteBlock8(void* destination, int count, const void* values)
{
    return CopyBlock(destination, values, count, 8);
}

namespace
{

constexpr int MaxReportedFrames = 100;
constexpr const char* Stars52 = "****************************************************\n";
constexpr const char* Stars60 = "************************************************************\n";

// The unwinder allocates on its first use; doing that at start-up keeps the
// crash handler's own walk from allocating inside a broken heap.
const int unwinderLoaded = []
{
    void* frame[1];
    return ::backtrace(frame, 1);
}();

} // namespace

void SystemCalls::DumpCallStack(StringList& list, const void* faultAddress, const void* frame)
{
    (void)unwinderLoaded;
    // The walk reports from this function's caller on; the entries before
    // it belong to this function and the unwinder (and to any layer that
    // wraps the unwinder).
    void* entries[MaxReportedFrames + 8];
    // The 8 extra entries make up for leading ones that the report skips, so that it can still
    // reach its full 100.
    const int found = ::backtrace(entries, MaxReportedFrames + 8);
    const void* start = frame ? frame : __builtin_return_address(0);
    // Used when start is not among the entries: skips this function's own entry. With one entry or
    // none found, first equals found and the loop below prints nothing.
    int first = found > 1 ? 1 : found;
    for (int i = 0; i < found; ++i)
    {
        if (entries[i] == start)
        {
            first = i;
            break;
        }
    }
    // The names come in a single allocation together with their array, hence the single free at
    // the end. If it fails, the addresses are still reported without names.
    char** symbols = found > 0 ? ::backtrace_symbols(entries, found) : nullptr;

    list.AppendFormat("%s", Stars52);
    list.AppendFormat("*** CallStack:\n");
    list.AppendFormat("%s", Stars52);
    if (frame)
        list.AppendFormat("\n  Fault Occured At $ADDRESS:%08" PRIXPTR "\n",
                          reinterpret_cast<std::uintptr_t>(faultAddress));

    for (int index = 0; first + index < found && index < MaxReportedFrames; ++index)
    {
        const int entry = first + index;
        const std::uintptr_t returnAddress = reinterpret_cast<std::uintptr_t>(entries[entry]);
        list.AppendFormat("         with %s", symbols ? symbols[entry] : "");
        list.AppendFormat("\n\n");
        // Without a fault context, entry 0 normally lies in the function that asked for the
        // report, so the marker goes to entry 1, that function's caller.
        if (index == 1 && !frame)
        {
            list.AppendFormat("%s", Stars52);
            list.AppendFormat("         Fault Occured Here:\n");
        }
        list.AppendFormat("*** %2d called from $ADDRESS:%08" PRIXPTR "\n", index, returnAddress);
        // A zero address ends the chain; it is still printed itself.
        if (returnAddress == 0)
            break;
    }
    std::free(symbols);

    list.AppendFormat("%s", Stars60);
    list.AppendFormat("\n\n");
}

} // namespace Fm3
