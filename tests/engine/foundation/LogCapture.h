#pragma once

// Test support: a log file in a fresh directory, written under a fixed UTC
// clock (2026-03-07 08:09:05), and readers for the UTF-16 files it leaves.

#include "compat/os/Clock.h"
#include "engine/foundation/log/LogFile.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace LogTesting
{

inline Fm3::UtcTime FixedUtc()
{
    return Fm3::UtcTime{2026, 3, 7, 8, 9, 5};
}

inline std::string MakeTempDir(const char* prefix)
{
    const char* base = std::getenv("FM_TEST_TMP");
    std::string root = base && *base ? base : "/tmp";
    ::mkdir(root.c_str(), 0700);
    std::string pattern = root + "/" + prefix + "XXXXXX";
    const char* made = ::mkdtemp(pattern.data());
    return made ? std::string(made) : std::string();
}

inline std::string ReadBytes(const std::string& path)
{
    std::string bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return bytes;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, n);
    std::fclose(file);
    return bytes;
}

inline void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

// UTF-16LE bytes of text.
inline std::string Utf16Bytes(const std::u16string& text)
{
    std::string bytes;
    for (const char16_t unit : text)
    {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

inline const std::string Bom = "\xFF\xFE";

// The ASCII text of UTF-16LE log bytes: the byte-order mark left out, every
// unit beyond ASCII as "?".
inline std::string AsciiOfUtf16(const std::string& bytes)
{
    std::string text;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    {
        const unsigned unit =
            static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (unit != 0xFEFF)
            text += unit < 0x80 ? static_cast<char>(unit) : '?';
    }
    return text;
}

// Why bytes are not a well-formed UTF-16LE log file (empty when they are):
// the byte-order mark first, whole units, no NUL unit (a gap a writer left),
// every surrogate in a pair, and the last line ended.
inline std::string Utf16LogFault(const std::string& bytes)
{
    if (bytes.compare(0, 2, "\xFF\xFE") != 0)
        return "no byte-order mark";
    if (bytes.size() % 2 != 0)
        return "odd length";
    bool high = false;
    for (std::size_t i = 2; i < bytes.size(); i += 2)
    {
        const unsigned unit =
            static_cast<unsigned char>(bytes[i]) | static_cast<unsigned>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        if (unit == 0)
            return "NUL at byte " + std::to_string(i);
        const bool isHigh = unit >= 0xD800 && unit <= 0xDBFF;
        const bool isLow = unit >= 0xDC00 && unit <= 0xDFFF;
        if (high != isLow)
            return "unpaired surrogate at byte " + std::to_string(i);
        high = isHigh;
    }
    if (high)
        return "unpaired surrogate at the end";
    if (bytes.size() > 2 && bytes.compare(bytes.size() - 4, 4, std::string("\r\0\n\0", 4)) != 0)
        return "last line not ended";
    return "";
}

// Opens "game.log" in a fresh directory under the fixed clock; the
// destructor closes it and restores the system clock.
class LogCapture
{
public:
    LogCapture() : directory(MakeTempDir("log")), path(directory + "/game.log")
    {
        Fm3::SetUtcTimeSource(&FixedUtc);
        opened = Fm3::OpenLogFile(path.c_str());
    }

    ~LogCapture()
    {
        Fm3::CloseLogFile();
        Fm3::SetUtcTimeSource(nullptr);
    }

    // The file's content after the byte-order mark, as text.
    std::u16string Text() const
    {
        const std::string bytes = ReadBytes(path);
        std::u16string text;
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
            text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          static_cast<unsigned char>(bytes[i + 1]) << 8);
        return text;
    }

    std::string directory;
    std::string path;
    bool opened = false;
};

} // namespace LogTesting
