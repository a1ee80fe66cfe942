#include "engine/network/http/HTTPTrace.h"

#include "compat/os/Clock.h"
#include "engine/foundation/log/Log.h"
#include "engine/foundation/log/StartupReport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace Fm3
{

// One open trace file with the traces that use it. Never deleted, so that a
// trace closed during the program's end finds it still there.
struct HTTPTrace::SharedFile
{
    std::string name;
    std::FILE* file = nullptr;
    int users = 0;
};

namespace
{

// Formatted lines longer than this are cut.
constexpr int LineSize = 8192;

// Guards the list of shared files, every handle in it and every line written.
std::mutex& TraceLock()
{
    static std::mutex* const lock = new std::mutex;
    return *lock;
}

std::vector<HTTPTrace::SharedFile*>& SharedFiles()
{
    static auto* const files = new std::vector<HTTPTrace::SharedFile*>;
    return *files;
}

void WriteLine(std::FILE* file, const void* identity, const char* text)
{
    const auto address = static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(identity));
    const auto clock = static_cast<int>(ReadTickCount());
    std::fprintf(file, "(%llx) %s (clock:%i)\n", address, text ? text : "", clock);
    std::fflush(file);
}

// The file emptied for writing, as fopen "w" opens it, when it is a regular
// file: the open does not block (a named pipe without a reader in its place
// would hold it for ever), and what is no regular file is refused.
std::FILE* OpenRegularFile(const char* fileName)
{
    struct stat status;
    const int descriptor = ::open(fileName, O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (descriptor < 0)
    {
        const int error = errno;
        // A folder, or a named pipe without a reader, cannot be opened so.
        if (::stat(fileName, &status) == 0 && !S_ISREG(status.st_mode))
        {
            Log::Error("trace file '%s' is no regular file, no trace written", fileName);
            ReportStartupProblem("cannot write the network trace %s: it is no regular file; no trace written",
                                 fileName);
        }
        else
        {
            ReportStartupProblem("cannot write the network trace %s: %s; no trace written", fileName,
                                 std::strerror(error));
        }
        return nullptr;
    }
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))
    {
        Log::Error("trace file '%s' is no regular file, no trace written", fileName);
        ReportStartupProblem("cannot write the network trace %s: it is no regular file; no trace written",
                             fileName);
        ::close(descriptor);
        return nullptr;
    }
    const int flags = ::fcntl(descriptor, F_GETFL);
    std::FILE* file = nullptr;
    if (::ftruncate(descriptor, 0) == 0 && flags >= 0 && ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) == 0)
        file = ::fdopen(descriptor, "w");
    if (!file)
        ::close(descriptor);
    return file;
}

} // namespace

HTTPTrace::~HTTPTrace()
{
    Close();
}

bool HTTPTrace::Open(const char* fileName)
{
    std::lock_guard<std::mutex> guard(TraceLock());
    CloseLocked();
    SharedFile* entry = nullptr;
    for (SharedFile* candidate : SharedFiles())
        if (candidate->name == fileName)
            entry = candidate;
    if (!entry)
    {
        entry = new SharedFile;
        entry->name = fileName;
        SharedFiles().push_back(entry);
    }
    if (!entry->file)
    {
        entry->file = OpenRegularFile(fileName);
        if (!entry->file)
            return false;
    }
    ++entry->users;
    shared = entry;
    return true;
}

void HTTPTrace::Close()
{
    std::lock_guard<std::mutex> guard(TraceLock());
    CloseLocked();
}

void HTTPTrace::CloseLocked()
{
    if (!shared)
        return;
    if (--shared->users == 0)
    {
        std::fclose(shared->file);
        shared->file = nullptr;
    }
    shared = nullptr;
}

bool HTTPTrace::IsOpen()
{
    std::lock_guard<std::mutex> guard(TraceLock());
    return shared != nullptr;
}

void HTTPTrace::Write(const void* identity, const char* text)
{
    std::lock_guard<std::mutex> guard(TraceLock());
    if (shared)
        WriteLine(shared->file, identity, text);
}

void HTTPTrace::Format(const void* identity, const char* format, ...)
{
    std::lock_guard<std::mutex> guard(TraceLock());
    if (!shared)
        return;
    char text[LineSize];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    WriteLine(shared->file, identity, text);
}

} // namespace Fm3
