/*
 * Converts zero-terminated text between UTF-16 and UTF-8 one code point at a time, going through a
 * 32-bit value. Null input gives an empty string in both directions.
 */
#include "compat/media/MediaText.h"

namespace Fm3
{

std::string MediaTextToUtf8(const char16_t* text)
{
    std::string out;
    if (text == nullptr)
        return out;
    for (; *text; ++text)
    {
        std::uint32_t c = *text;
        // Looking at text[1] stays within the string, since at worst it is the closing zero. The
        // pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written below as F0 9F 98
        // 80. A surrogate without its partner is encoded alone in three bytes.
        if (c >= 0xD800 && c < 0xDC00 && text[1] >= 0xDC00 && text[1] < 0xE000)
        {
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<std::uint32_t>(text[1]) - 0xDC00);
            ++text;
        }
        if (c < 0x80)
            out += static_cast<char>(c);
        else if (c < 0x800)
        {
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
    return out;
}

std::u16string MediaTextFromUtf8(const char* text)
{
    std::u16string out;
    if (text == nullptr)
        return out;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p)
    {
        std::uint32_t c = *p;
        int extra = 0;
        if (c >= 0xF0)
            c &= 0x07, extra = 3;
        else if (c >= 0xE0)
            c &= 0x0F, extra = 2;
        else if (c >= 0xC0)
            c &= 0x1F, extra = 1;
        ++p;
        // The closing zero is no continuation byte, so a sequence cut short at the end of the text
        // cannot carry the loop past it. For E2 82 AC the value grows from 2 to 0x82 to 0x20AC.
        for (; extra > 0 && (*p & 0xC0) == 0x80; --extra, ++p)
            c = (c << 6) | (*p & 0x3F);
        if (c >= 0x10000)
        {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        }
        else
            out += static_cast<char16_t>(c);
    }
    return out;
}

} // namespace Fm3
