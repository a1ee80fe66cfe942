#pragma once

// Test support for windows on the private X server: shell commands (xdotool,
// xwd) and window dumps of xwd read back as RGB.

#include "RenderHarness.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

inline bool RunCommand(const std::string& command)
{
    return std::system(command.c_str()) == 0;
}

// The first line a shell command prints.
inline std::string FirstLineOf(const std::string& command)
{
    std::string line;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return line;
    char buffer[256];
    if (std::fgets(buffer, sizeof buffer, pipe))
        line = buffer;
    pclose(pipe);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return line;
}

// Waits for the shown window of the title; its id, empty after the time of
// a state wait.
inline std::string WaitForWindow(const std::string& title)
{
    return FirstLineOf("timeout " + std::to_string(FmTest::StateWaitSeconds) +
                       " xdotool search --sync --onlyvisible --name '^" + title + "$'");
}

// A window dump of xwd (32-bit pixels, as Xvfb's depth 24 gives them) as
// RGB rows from the top; empty when it is not one.
inline std::vector<unsigned char> ReadXwd(const std::string& path, int& width, int& height)
{
    std::vector<unsigned char> rgb;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return rgb;
    std::vector<unsigned char> bytes;
    unsigned char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(file);
    auto field = [&bytes](int index) -> unsigned long
    {
        const std::size_t at = static_cast<std::size_t>(index) * 4;
        if (at + 4 > bytes.size())
            return 0;
        return (static_cast<unsigned long>(bytes[at]) << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) |
               bytes[at + 3];
    };
    const unsigned long headerSize = field(0);
    const unsigned long byteOrder = field(7);
    const unsigned long bitsPerPixel = field(11);
    const unsigned long bytesPerLine = field(12);
    const unsigned long colours = field(19);
    width = static_cast<int>(field(4));
    height = static_cast<int>(field(5));
    if (field(1) != 7 || bitsPerPixel != 32 || width <= 0 || height <= 0)
        return rgb;
    const std::size_t start = headerSize + colours * 12;
    if (start + bytesPerLine * height > bytes.size())
        return rgb;
    // Written in place: the tests' own code is not optimised, and a wait
    // may take pictures back to back.
    rgb.assign(static_cast<std::size_t>(width) * height * 3, 0);
    unsigned char* out = rgb.data();
    for (int y = 0; y < height; ++y)
    {
        const unsigned char* p = bytes.data() + start + y * bytesPerLine;
        for (int x = 0; x < width; ++x, p += 4, out += 3)
        {
            const unsigned long value = byteOrder == 0
                                            ? p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<unsigned long>(p[3]) << 24)
                                            : (static_cast<unsigned long>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
            out[0] = static_cast<unsigned char>(value >> 16);
            out[1] = static_cast<unsigned char>(value >> 8);
            out[2] = static_cast<unsigned char>(value);
        }
    }
    return rgb;
}

