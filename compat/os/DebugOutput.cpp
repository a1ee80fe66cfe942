/*
 * Copies UTF-16 debug text to standard error as UTF-8 while the echo flag is set. The flag starts
 * off, and with it off or with null text a call returns before converting anything.
 */
#include "compat/os/DebugOutput.h"

#include <atomic>
#include <cstdio>
#include <string>

namespace Fm3
{

namespace
{

std::atomic<bool> echo{false};

void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80)
    {
        out += static_cast<char>(c);
    }
    else if (c < 0x800)
    {
        // The lead byte takes the top bits and each following byte six more: U+00E9 becomes C3 A9.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    else if (c < 0x10000)
    {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    else
    {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

void WriteDebugOutput(const char16_t* text)
{
    if (!text || !echo.load(std::memory_order_relaxed))
        return;
    std::string utf8;
    for (const char16_t* p = text; *p; ++p)
    {
        char32_t c = *p;
        // Looking at p[1] stays within the text: at its end it is the terminating zero, which is
        // no low surrogate.
        if (c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF)
        {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
            ++p;
        }
        else if (c >= 0xD800 && c <= 0xDFFF)
        {
            c = 0xFFFD; // a lone surrogate
        }
        AppendUtf8(utf8, c);
    }
    std::fwrite(utf8.data(), 1, utf8.size(), stderr);
}

void SetDebugOutputEcho(bool enabled)
{
    echo.store(enabled, std::memory_order_relaxed);
}

} // namespace Fm3
