#pragma once

// Test support: a fresh directory under $FM_TEST_TMP (or /tmp) and small
// file helpers.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

inline std::string MakeTempDirectory(const char* prefix)
{
    const char* base = std::getenv("FM_TEST_TMP");
    const std::string root = base && *base ? base : "/tmp";
    ::mkdir(root.c_str(), 0700);
    std::string pattern = root + "/" + prefix + "XXXXXX";
    const char* made = ::mkdtemp(pattern.data());
    return made ? std::string(made) : std::string();
}

inline std::string ReadFileText(const std::string& path)
{
    std::string text;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return text;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, n);
    std::fclose(file);
    return text;
}

// Writes the bytes as the whole file; false when it could not be written.
inline bool WriteFileText(const std::string& path, const std::string& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}
