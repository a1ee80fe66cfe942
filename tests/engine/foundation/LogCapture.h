#pragma once

// Test support: a log file in a fresh directory, written under a fixed UTC
// clock (2026-03-07 08:09:05), and readers for the UTF-16 files it leaves.

#include "compat/Clock.h"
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
