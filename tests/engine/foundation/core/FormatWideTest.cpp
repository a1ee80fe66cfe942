/*
 * Tests a printf-like formatter for UTF-16 text. It returns a buffer that the caller must release
 * through SystemCalls::Deallocate; Take copies the text out and does so, which lets table rows
 * call the formatter inline. Long output and a null format have tests of their own.
 */
#include "engine/foundation/core/FormatWide.h"
#include "engine/foundation/core/SystemCalls.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>

using namespace Fm3;

namespace
{

std::u16string Take(char16_t* text)
{
    std::u16string result = text ? std::u16string(text) : u"<null>";
    SystemCalls::Deallocate(text);
    return result;
}

TEST(FormatWide, ConversionsMatchThoseOfC)
{
    const char16_t* nothing = nullptr;
    // Less obvious rows: a negative width taken from the arguments means left alignment, so -4
    // prints 7 and three blanks; 2.25 is an exact tie in binary and rounds to the even 2.2; the
    // unknown %q is copied as it stands.
    struct Case
    {
        std::u16string got;
        std::u16string expected;
    } cases[] = {
        {Take(FormatWide(u"plain")), u"plain"},
        {Take(FormatWide(u"%04i%02i%02i|%s|%s\r\n", 2026, 3, 7, u"cat", u"msg")), u"20260307|cat|msg\r\n"},
        {Take(FormatWide(u"%d %i %u %x %X %o", -5, 7, 4000000000u, 255, 255, 8)),
         u"-5 7 4000000000 ff FF 10"},
        {Take(FormatWide(u"%lld %llu %zu %ld", -9000000000LL, 18000000000ULL, std::size_t(12), -3L)),
         u"-9000000000 18000000000 12 -3"},
        {Take(FormatWide(u"%.3f|%8.2f|%-6.1f|%e|%g", 1.23456, 3.14159, 2.0, 1500.0, 0.5)),
         u"1.235|    3.14|2.0   |1.500000e+03|0.5"},
        {Take(FormatWide(u"[%5s][%-5s][%.2s][%*s]", u"ab", u"ab", u"abcdef", 3, u"x")),
         u"[   ab][ab   ][ab][  x]"},
        {Take(FormatWide(u"[%*d][%.*f]", -4, 7, 1, 2.25)), u"[7   ][2.2]"},
        {Take(FormatWide(u"%c%lc%hc", u'\x00DF', u'\x20AC', 'z')), u"\x00DF\x20ACz"},
        {Take(FormatWide(u"%hs|%hs", "Gr\xFC\xDF", "\xE9")), u"Gr\x00FC\x00DF|?"},
        {Take(FormatWide(u"%ls and %s", u"\x00E4", nothing)), u"\x00E4 and (null)"},
        {Take(FormatWide(u"100%% %q")), u"100% %q"},
        {Take(FormatWide(u"%s", u"\xD83D\xDE00")), u"\xD83D\xDE00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected);
}

TEST(FormatWide, LongOutputIsNotCut)
{
    const std::u16string piece(3000, u'w');
    const std::u16string got = Take(FormatWide(u"<%s|%0600d>", piece.c_str(), 1));
    // The number is padded to 600 digits, 599 zeros and the 1, which with the 3000 letters and
    // three marks makes 3603 characters.
    EXPECT_EQ(got, u"<" + piece + u"|" + std::u16string(599, u'0') + u"1>");
}

TEST(FormatWide, NullFormatGivesNull)
{
    EXPECT_EQ(FormatWide(nullptr), nullptr);
}

} // namespace
