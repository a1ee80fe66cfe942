#include "tools/updater/crash/CrashReport.h"

#include "compat/os/ProcessInfo.h"
#include "engine/foundation/codec/Codecs.h"
#include "engine/foundation/codec/Md5.h"
#include "engine/foundation/codec/PackedBytes.h"
#include "engine/foundation/codec/PercentEncode.h"
#include "engine/foundation/core/TextUtils.h"
#include "engine/foundation/log/Log.h"
#include "engine/platform/system/WebAddress.h"
#include "engine/platform/watchdog/WinWatchdogServer.h"
#include "engine/runtime/startup/CommandLine.h"
#include "tools/updater/key/BuildSettings.h"
#include "tools/updater/shell/UpdaterLog.h"
#include "tools/updater/shell/UpdaterState.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace Fm3
{

namespace
{

// The address, log included, should stay shorter than this.
constexpr std::size_t AddressLimit = 2048;
// How much of the log's end is read.
constexpr long TailBytes = 32768;
// The start of the sent part does not move further into the text read.
constexpr std::size_t StartLimit = 16384;
constexpr std::size_t ErrorTextLimit = 1023;

std::string Text(const String& text)
{
    return std::string(text.GetText() ? text.GetText() : "", static_cast<std::size_t>(text.GetLength()));
}

std::string Percent(const std::string& text)
{
    return Text(PercentEncode(String(static_cast<int>(text.size()), text.c_str())));
}

// The identification digest: 32 lower-case hex digits of the MD5 of id.
std::string DigestHex(const std::string& id)
{
    unsigned char digest[16];
    ComputeMd5(digest, id.data(), id.size());
    ByteArray bytes;
    bytes.SetQuantity(16);
    std::memcpy(bytes.GetArray(), digest, sizeof digest);
    return Text(BytesToHexString(std::move(bytes)));
}

// UTF-16 to UTF-8, packed, Base64, percent-encoded.
std::string EncodeLog(const std::u16string& text)
{
    std::string utf8;
    WideToUtf8(utf8, text);
    ByteArray packed;
    PackString(packed, String(static_cast<int>(utf8.size()), utf8.c_str()));
    String base64;
    Base64Encode(base64, packed);
    return Text(PercentEncode(base64));
}

// The last TailBytes of the file as UTF-16 (little-endian) units; when the
// read began inside the file, from just after the first line feed. False
// with errno set when the file cannot be opened or read.
bool ReadTail(const std::string& name, std::u16string& tail)
{
    std::FILE* file = std::fopen(name.c_str(), "rb");
    if (!file)
        return false;
    long size = 0;
    bool good = std::fseek(file, 0, SEEK_END) == 0 && (size = std::ftell(file)) >= 0;
    // Whole units from the end, so that an odd size does not shift them.
    const long start = size > TailBytes ? size - TailBytes + (size - TailBytes) % 2 : 0;
    std::string bytes;
    if (good)
    {
        bytes.resize(static_cast<std::size_t>(size - start));
        good = std::fseek(file, start, SEEK_SET) == 0 &&
               std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    }
    const int error = errno;
    std::fclose(file);
    if (!good)
    {
        errno = error != 0 ? error : EIO;
        return false;
    }
    tail.clear();
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        tail += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                      static_cast<unsigned char>(bytes[i + 1]) << 8);
    if (start > 0)
    {
        const std::size_t feed = tail.find(u'\n');
        tail.erase(0, feed == std::u16string::npos ? tail.size() : feed + 1);
    }
    else if (!tail.empty() && tail[0] == u'\xFEFF')
    {
        // The byte-order mark is no part of the text.
        tail.erase(0, 1);
    }
    return true;
}

// The log's part of the address, at most about budget characters: cut from
// the front at line feeds until it fits, the start moved no further than
// StartLimit characters into the text read.
std::string LogPart(const std::string& name, std::size_t budget)
{
    std::u16string text;
    if (!ReadTail(name, text))
    {
        std::string reason = std::strerror(errno);
        if (reason.size() > ErrorTextLimit)
            reason.resize(ErrorTextLimit);
        Log::Info("gamelogfile '%s': %s", name.c_str(), reason.c_str());
        return Percent(reason);
    }
    if (text.empty())
        return "error";
    std::size_t start = 0;
    std::string encoded = EncodeLog(text);
    while (encoded.size() > budget && start < StartLimit)
    {
        const std::size_t remaining = text.size() - start;
        const std::size_t keep = remaining * budget / encoded.size();
        // A line feed that ends the text leaves nothing after it.
        const std::size_t feed = text.find(u'\n', text.size() - keep);
        if (feed == std::u16string::npos || feed + 1 >= text.size())
            break;
        start = feed + 1;
        encoded = EncodeLog(text.substr(start));
    }
    return encoded;
}

} // namespace

void ReportCrash(const String&, const String&, int exitCode, const String&)
{
    UpdaterState& state = Updater();
    UpdaterLog("ReportCrash");
    Log::Info("exitcode %i", exitCode);

    std::string url = state.bugReport.GetLength() > 0 ? Text(state.bugReport) : GetDefaultBugReportAddress();
    url += "exitcode=" + std::to_string(exitCode);

    std::string versionHash = state.watchdog ? Text(state.watchdog->GetParameter(String("versionhash"))) : "";
    if (versionHash.empty())
        versionHash = "unknown";
    url += "&versionhash=" + Percent(versionHash);

    std::string id = std::string(GetCrashDigestPrefix()) + std::to_string(exitCode);
    if (state.options)
    {
        url += Text(state.options->ToQueryString());
        String installation;
        if (state.options->GetString("installation", installation))
            id += Text(installation);
    }
    url += "&r=" + DigestHex(id);

    UpdaterLog(GetProcessCommandLine().c_str());
    url += "&log=";
    if (url.size() < AddressLimit)
        url += LogPart(Text(state.gameLogFile), AddressLimit - url.size());

    UpdaterLog(url.c_str());
    OpenWebAddress(url);
}

} // namespace Fm3
