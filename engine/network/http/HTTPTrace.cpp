#include "engine/network/http/HTTPTrace.h"

#include "compat/Clock.h"

#include <cstdarg>
#include <cstdint>

namespace Fm3
{

namespace
{
// Formatted lines longer than this are cut.
constexpr int LineSize = 8192;
} // namespace

HTTPTrace::~HTTPTrace()
{
    Close();
}

bool HTTPTrace::Open(const char* fileName)
{
    std::lock_guard<std::mutex> guard(lock);
    if (file)
        std::fclose(file);
    file = std::fopen(fileName, "w");
    return file != nullptr;
}

void HTTPTrace::Close()
{
    std::lock_guard<std::mutex> guard(lock);
    if (file)
        std::fclose(file);
    file = nullptr;
}

bool HTTPTrace::IsOpen()
{
    std::lock_guard<std::mutex> guard(lock);
    return file != nullptr;
}

void HTTPTrace::Write(const void* identity, const char* text)
{
    std::lock_guard<std::mutex> guard(lock);
    WriteLocked(identity, text);
}

void HTTPTrace::Format(const void* identity, const char* format, ...)
{
    std::lock_guard<std::mutex> guard(lock);
    if (!file)
        return;
    char text[LineSize];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    WriteLocked(identity, text);
}

void HTTPTrace::WriteLocked(const void* identity, const char* text)
{
    if (!file)
        return;
    const auto address = static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(identity));
    const auto clock = static_cast<int>(ReadTickCount());
    std::fprintf(file, "(%llx) %s (clock:%i)\n", address, text ? text : "", clock);
    std::fflush(file);
}

} // namespace Fm3
