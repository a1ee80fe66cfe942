/*
 * Appends time-stamped lines to one log file and offers helpers that turn other kinds of text into
 * such lines. The wide, error and console variants all end in UpdaterLog, which takes logLock, has
 * StartLog claim the file before the first line, then opens, writes and closes. LastErrorMessage
 * and ConsolePrint also show their text to the user. LogEscaped and WidenForMessage only convert
 * and touch no shared state.
 */
#include "tools/updater/shell/UpdaterLog.h"

#include "tools/updater/shell/UpdaterState.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <unistd.h>

namespace Fm3
{

namespace
{

std::mutex logLock;
bool truncated = false;

const char* const LogFileName = "updater.log";

// Starts the run's log: truncated, unless another updater's run still has
// it (it holds a lock on the file for as long as it runs, its game
// included), whose lines are then kept and this run's added after them.
void StartLog()
{
    // No O_TRUNC here, because the file may belong to another run until flock succeeds. O_CLOEXEC
    // keeps a started program from inheriting the descriptor and with it the lock.
    const int held = ::open(LogFileName, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (held < 0)
        return;
    if (::flock(held, LOCK_EX | LOCK_NB) != 0)
    {
        ::close(held);
        return;
    }
    // Kept open, and so locked, until the process ends.
    if (::ftruncate(held, 0) != 0)
        ::close(held);
}

} // namespace

void UpdaterLog(const char* text)
{
    const std::lock_guard<std::mutex> hold(logLock);
    if (!truncated)
        StartLog();
    // Set even when StartLog gave up, so the claim is tried once per process and later lines are
    // never truncated away.
    truncated = true;
    // The flock is advisory, so this open works while a lock is held; append mode puts each line
    // at the current end, even with two updaters writing.
    std::FILE* file = std::fopen(LogFileName, "ab");
    if (!file)
        return;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%m/%d/%y %H:%M:%S", &local);
    std::fprintf(file, "%s %s\r\n", stamp, text ? text : "");
    std::fclose(file);
}

void UpdaterLogW(const std::u16string& text)
{
    std::string narrow;
    narrow.reserve(text.size());
    for (char16_t c : text)
        narrow += c >= 256 ? '?' : static_cast<char>(c & 0xFF);
    UpdaterLog(narrow.c_str());
}

std::string LogEscaped(const std::string& path)
{
    static const char Digits[] = "0123456789abcdef";
    std::string escaped;
    escaped.reserve(path.size());
    for (const char c : path)
    {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\')
            escaped += "\\\\";
        else if (c == '\n')
            escaped += "\\n";
        else if (c == '\r')
            escaped += "\\r";
        else if (c == '\t')
            escaped += "\\t";
        else if (byte < 0x20 || byte == 0x7f)
        {
            // Two hex digits, high half first: byte 0x1b becomes "\x1b".
            escaped += "\\x";
            escaped += Digits[byte >> 4];
            escaped += Digits[byte & 15];
        }
        else
            escaped += c;
    }
    return escaped;
}

std::u16string WidenForMessage(const char* text)
{
    std::u16string wide;
    for (const char* p = text; p && *p && wide.size() < 511; ++p)
        wide += static_cast<char16_t>(static_cast<unsigned char>(*p));
    return wide;
}

void LastErrorMessage(const char* text)
{
    // Saved first, since the file calls inside UpdaterLog may change errno.
    const int error = errno;
    UpdaterLog("LastErrorMessage()");
    std::string message;
    if (error != 0)
    {
        message = std::strerror(error);
        message += "\n";
    }
    message += text ? text : "";
    UpdaterLog(message.c_str());
    UpdaterMessageBox(message.c_str());
}

void ConsolePrint(const char* format, ...)
{
    char text[1025];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    UpdaterLog(text);
    if (!Updater().interactive)
        return;
    std::string bytes;
    for (const char* p = text; *p; ++p)
    {
        // "OK" becomes the bytes 4F 00 4B 00, hence fwrite with a size: a string function would
        // stop at the first zero.
        bytes += *p;
        bytes += '\0';
    }
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}

} // namespace Fm3
