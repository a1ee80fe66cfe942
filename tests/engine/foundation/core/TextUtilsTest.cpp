/*
 * Checks the text helpers with tables of inputs and expected results: conversions between narrow,
 * UTF-8 and UTF-16 text, repair of broken UTF-8, number formatting, replacing, entities, e-mail
 * syntax, age and splitting. Conversions are compared as hex dumps so that zeros, surrogates and
 * control bytes stay visible in a failure. For the basic plane and for repaired text, iconv serves
 * as an independent judge. Two tests touch state of the whole process, the locale and the source
 * of today's date, and both put it back.
 */
#include "engine/foundation/core/TextUtils.h"

#include <gtest/gtest.h>

#include <clocale>
#include <ctime>
#include <iconv.h>
#include <string>
#include <vector>

using namespace Fm3;

namespace
{

// Selects the function under test and with it which of the two texts in a row is the input.
enum class Conversion
{
    NarrowToWide,
    Utf8ToWide,
    WideToUtf8,
    WideToAscii,
};

// Labels a row in failure traces. The switch has no default, so a compiler can warn about a new
// enumerator; the last return serves values outside the list.
const char* Name(Conversion c)
{
    switch (c)
    {
        case Conversion::NarrowToWide:
            return "NarrowToWide";
        case Conversion::Utf8ToWide:
            return "Utf8ToWide";
        case Conversion::WideToUtf8:
            return "WideToUtf8";
        case Conversion::WideToAscii:
            return "WideToAscii";
    }
    return "";
}

// A lone UTF-16 unit, for surrogates that a literal cannot hold.
std::u16string Unit(char16_t unit)
{
    return std::u16string(1, unit);
}

// The loop variable is unsigned because a negative char would be widened to FFFFFFE4 instead of
// E4. The buffer holds two digits, a blank and the terminator.
std::string Hex(const std::string& bytes)
{
    std::string out;
    char part[4];
    for (unsigned char b : bytes)
    {
        std::snprintf(part, sizeof part, "%02X ", b);
        out += part;
    }
    return out;
}

// The same for UTF-16 units: four digits, a blank and the terminator make 6.
std::string Hex(const std::u16string& units)
{
    std::string out;
    char part[6];
    for (char16_t u : units)
    {
        std::snprintf(part, sizeof part, "%04X ", static_cast<unsigned>(u));
        out += part;
    }
    return out;
}

} // namespace

TEST(TextUtils, ConversionsReplaceWhatTheyCannotRepresent)
{
    // narrow is the input of the two decoders and the expected output of
    // the two encoders; wide the other way round.
    struct Case
    {
        // NarrowToWide takes ASCII and the seven German letters of the second row: 0xE4 becomes
        // U+00E4, whereas 0xE9 becomes '?'.
        Conversion conversion;
        std::string narrow;
        std::u16string wide;
        // The expected return value: false as soon as something became '?'. A sequence cut off by
        // the end of the text is dropped without counting, so "ab\xC3" gives "ab" and true. A
        // broken sequence inside the text swallows its bytes: C3 41 gives a single '?', and the
        // 'A' is lost.
        bool complete;
    } cases[] = {
        {Conversion::NarrowToWide, "\x41\xE4\xE9", u"A\u00E4?", false},
        {Conversion::NarrowToWide, "\xC4\xD6\xDC\xDF\xE4\xF6\xFC",
         u"\u00C4\u00D6\u00DC\u00DF\u00E4\u00F6\u00FC", true},
        {Conversion::NarrowToWide, std::string("a\0\x7F", 3), std::u16string(u"a\0\u007F", 3), true},
        {Conversion::NarrowToWide, "\x80\xFF\xC3", u"???", false},
        {Conversion::WideToAscii, "A??", u"A\u00E9" + Unit(0xD83D), false},
        {Conversion::WideToAscii, "plain\x7F", u"plain\u007F", true},
        {Conversion::WideToUtf8, "\xC3\xA9", u"\u00E9", true},
        {Conversion::WideToUtf8, "\xE2\x82\xAC", u"\u20AC", true},
        {Conversion::WideToUtf8, "??", u"\U0001F600", false},
        {Conversion::WideToUtf8, "a?b", u"a" + Unit(0xDC00) + u"b", false},
        {Conversion::WideToUtf8, "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF",
         u"\u007F\u0080\u07FF\u0800\uFFFF", true},
        {Conversion::Utf8ToWide, "\xC3\x41", u"?", false},
        {Conversion::Utf8ToWide, "\xE2\x82", u"", true},
        {Conversion::Utf8ToWide, "ab\xC3", u"ab", true},
        {Conversion::Utf8ToWide, "\xF0\x9F\x98\x80", u"?", false},
        {Conversion::Utf8ToWide, "\xC0\x80", std::u16string(1, u'\0'), true},
        {Conversion::Utf8ToWide, "\xE0\x81\x81", u"A", true}, // overlong forms decode
        {Conversion::Utf8ToWide, "\xED\xA0\x80x", u"?x", false},
        {Conversion::Utf8ToWide, "\x80z\xFF", u"?z?", false},
        {Conversion::Utf8ToWide, "\xE2\x82\xAC\xC3\xA9!", u"\u20AC\u00E9!", true},
        {Conversion::Utf8ToWide, "", u"", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(Name(c.conversion)) + " of " +
                     (c.conversion == Conversion::NarrowToWide || c.conversion == Conversion::Utf8ToWide
                          ? Hex(c.narrow)
                          : Hex(c.wide)));
        // The outputs start non-empty: the conversions replace, not append.
        std::string narrow = "stale";
        std::u16string wide = u"stale";
        // Each branch checks the one output its conversion writes, and it does so even when the
        // return value is false: the text with its replacements is delivered either way.
        switch (c.conversion)
        {
            case Conversion::NarrowToWide:
                EXPECT_EQ(NarrowToWide(wide, c.narrow), c.complete);
                EXPECT_EQ(Hex(wide), Hex(c.wide));
                break;
            case Conversion::Utf8ToWide:
                EXPECT_EQ(Utf8ToWide(wide, c.narrow), c.complete);
                EXPECT_EQ(Hex(wide), Hex(c.wide));
                break;
            case Conversion::WideToUtf8:
                EXPECT_EQ(WideToUtf8(narrow, c.wide), c.complete);
                EXPECT_EQ(Hex(narrow), Hex(c.narrow));
                break;
            case Conversion::WideToAscii:
                EXPECT_EQ(WideToAscii(narrow, c.wide), c.complete);
                EXPECT_EQ(Hex(narrow), Hex(c.narrow));
                break;
        }
    }
}

TEST(TextUtils, NullNarrowTextsAreEmptyAndAscii)
{
    // Null is cast to const char* so that it selects the overload for C strings. The text is made
    // stale again before the second call, as the first one has emptied it.
    std::u16string wide = u"stale";
    EXPECT_TRUE(NarrowToWide(wide, static_cast<const char*>(nullptr)));
    EXPECT_TRUE(wide.empty());
    wide = u"stale";
    EXPECT_TRUE(Utf8ToWide(wide, static_cast<const char*>(nullptr)));
    EXPECT_TRUE(wide.empty());

    EXPECT_TRUE(IsAscii(static_cast<const char*>(nullptr)));
    EXPECT_TRUE(IsAscii(""));
    EXPECT_TRUE(IsAscii("text\x7F"));
    EXPECT_FALSE(IsAscii("text\x80"));
    EXPECT_FALSE(IsAscii(std::string_view("a\0\xC3", 3))); // past an embedded zero
}

// The whole Basic Multilingual Plane without surrogates, against glibc's
// converter, and back.
TEST(TextUtils, Utf8MatchesIconvOverTheBasicPlane)
{
    std::u16string all;
    // The counter is wider than a UTF-16 unit on purpose: a char16_t would wrap from 0xFFFF to 0
    // and the loop would never end.
    for (char32_t c = 1; c <= 0xFFFF; ++c)
        if (c < 0xD800 || c > 0xDFFF)
            all.push_back(static_cast<char16_t>(c));

    // Naming the byte order keeps iconv from expecting or writing a byte order mark. It matches
    // the units in memory on a little-endian machine.
    iconv_t cd = iconv_open("UTF-8", "UTF-16LE");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    // Three bytes are the most that a character of the basic plane takes in UTF-8.
    std::string expected(all.size() * 3, '\0');
    char* in = reinterpret_cast<char*>(all.data());
    // iconv counts bytes, not units.
    std::size_t inLeft = all.size() * 2;
    char* out = expected.data();
    std::size_t outLeft = expected.size();
    ASSERT_NE(iconv(cd, &in, &inLeft, &out, &outLeft), static_cast<std::size_t>(-1));
    iconv_close(cd);
    // iconv lowers outLeft by what it wrote, so the rest is the unused tail. The text has 127
    // one-byte, 1920 two-byte and 61440 three-byte characters, 188287 bytes together.
    expected.resize(expected.size() - outLeft);

    std::string utf8;
    EXPECT_TRUE(WideToUtf8(utf8, all));
    // Compared inside EXPECT_TRUE so that a mismatch does not print both texts in full.
    EXPECT_TRUE(utf8 == expected);

    std::u16string back;
    EXPECT_TRUE(Utf8ToWide(back, utf8));
    EXPECT_TRUE(back == all);
}

// Each maximal part of a sequence that could have begun well becomes one
// U+FFFD, a byte that begins nothing another; what follows reads again.
TEST(TextUtils, BytesThatAreNotUtf8BecomeReplacementCharacters)
{
    // U+FFFD written as UTF-8.
    const std::string R = "\xEF\xBF\xBD";
    struct Case
    {
        // F0 9F 98 before '<' is a good beginning that breaks off, so it becomes one replacement.
        // E0 80 AF is different: after E0 the second byte must be A0 to BF, so E0 stands alone,
        // and 80 and AF begin nothing, which makes three.
        std::string in;
        std::string out;
        // The expected return value, the number of replacement characters put in. Valid text
        // returns 0 and stays as it is, embedded zeros included.
        int replaced;
    };
    const Case cases[] = {
        {"abc\xE2\"", "abc" + R + "\"", 1},
        {"\xE2\x82\"", R + "\"", 1},
        {"\xF0\x9F\x98<", R + "<", 1},
        {"ab\xC3", "ab" + R, 1},
        {"\x80\xBF", R + R, 2},
        {"\xC0\xAF\xC1\xBF", R + R + R + R, 4},             // overlong two-byte leads
        {"\xE0\x80\xAF", R + R + R, 3},                     // overlong three bytes
        {"\xED\xA0\x80", R + R + R, 3},                     // a surrogate
        {"\xF4\x90\x80\x80\xF5\xFF", R + R + R + R + R + R, 6}, // above U+10FFFF
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF",
         0},
        {std::string("a\0b", 3), std::string("a\0b", 3), 0},
        {"", "", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(Hex(c.in));
        // The repair works in place, so each row is copied first.
        std::string text = c.in;
        EXPECT_EQ(ReplaceInvalidUtf8(text), c.replaced);
        EXPECT_EQ(Hex(text), Hex(c.out));
    }

    // Whatever the bytes, the result is UTF-8 that a strict decoder takes,
    // and it converts to UTF-16 without loss where it stays in the basic
    // plane: a cut-off name reads with U+FFFD in its place.
    std::string bytes;
    // The fixed start value gives the same bytes in each run, so a failure can be repeated.
    // Unsigned arithmetic wraps by definition.
    unsigned state = 12345;
    for (int i = 0; i < 20000; ++i)
    {
        state = state * 1103515245u + 12345u;
        // Takes bits 16 to 23, because the low bits of such a generator repeat after short
        // periods.
        bytes.push_back(static_cast<char>(state >> 16));
    }
    ReplaceInvalidUtf8(bytes);
    iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    // Ample room: UTF-16 needs at most two bytes for each byte of UTF-8.
    std::string converted(bytes.size() * 4, '\0');
    char* in = bytes.data();
    std::size_t inLeft = bytes.size();
    char* out = converted.data();
    std::size_t outLeft = converted.size();
    // iconv stops with -1 at the first invalid sequence. Another result together with no input
    // left means that the whole text was accepted.
    EXPECT_NE(iconv(cd, &in, &inLeft, &out, &outLeft), static_cast<std::size_t>(-1));
    EXPECT_EQ(inLeft, 0u);
    iconv_close(cd);

    // Without the repair, Utf8ToWide would drop the cut-off byte and return "abc". With it the gap
    // stays visible and the conversion still counts as complete.
    std::string name = "abc\xE2";
    ReplaceInvalidUtf8(name);
    std::u16string wide;
    EXPECT_TRUE(Utf8ToWide(wide, name));
    EXPECT_EQ(wide, u"abc\uFFFD");
}

TEST(TextUtils, StringFormsAssignOnlyWithoutLoss)
{
    // The old content must survive a failed conversion. This differs from the forms above, which
    // write the text with '?' and return false.
    String target("old");
    EXPECT_FALSE(WideToUtf8String(target, u"a" + Unit(0xD800) + u"b"));
    EXPECT_STREQ(target.GetText(), "old");
    EXPECT_FALSE(WideToAsciiString(target, u"\u00E9"));
    EXPECT_STREQ(target.GetText(), "old");

    EXPECT_TRUE(WideToUtf8String(target, u"\u20AC1"));
    // The literal is split because a hex escape takes in as many hex digits as follow, and the '1'
    // would become part of \xAC.
    EXPECT_STREQ(target.GetText(), "\xE2\x82\xAC"
                                   "1");
    EXPECT_TRUE(WideToAsciiString(target, u"new"));
    EXPECT_STREQ(target.GetText(), "new");
    EXPECT_TRUE(WideToAsciiString(target, u""));
    // An empty text converts without loss, so it does replace the old content.
    EXPECT_EQ(target.GetLength(), 0);
}

TEST(TextUtils, NumberFormatting)
{
    struct Case
    {
        // The smallest int is written as -2147483647 - 1 because 2147483648 does not fit into an
        // int before the minus applies.
        int value;
        // The least number of characters, with the sign included: -5 at width 4 gives "-005".
        // Widths above 16 act like 16, so 5 at width 40 gets fifteen zeros, and a negative width
        // pads nothing. Longer numbers are not cut.
        int width;
        const char* text;
    } cases[] = {
        {7, 3, "007"},
        {1234, 3, "1234"},
        {5, 40, "0000000000000005"},
        {-5, 4, "-005"},
        {0, 0, "0"},
        {42, -3, "42"},
        {-2147483647 - 1, 16, "-000002147483648"},
    };
    for (const Case& c : cases)
    {
        // The old "x" must not show up in the result.
        String out("x");
        IntToString(out, c.value, c.width);
        EXPECT_STREQ(out.GetText(), c.text) << c.value << " width " << c.width;
    }

    String out;
    DoubleToString(out, 1234.5678);
    // Three decimals, rounded and not cut: 1234.5678 becomes 1234.568. Whole numbers are filled up
    // with zeros.
    EXPECT_STREQ(out.GetText(), "1234.568");
    DoubleToString(out, -2.0);
    EXPECT_STREQ(out.GetText(), "-2.000");
}

TEST(TextUtils, ReplaceAllResumesAfterTheInsertedValue)
{
    // In the first row the value contains the token; a search that looked at inserted text again
    // would find an "a" forever. In "aaa" the match at 0 ends at 2, where a single "a" is left, so
    // the result is "ba" with one replacement. An empty token matches nothing.
    struct Case
    {
        std::u16string text;
        std::u16string token;
        std::u16string value;
        std::u16string result;
        int count;
    } cases[] = {
        {u"aXa", u"a", u"aa", u"aaXaa", 2}, {u"aXa", u"", u"b", u"aXa", 0},
        {u"aaa", u"aa", u"b", u"ba", 1},    {u"abab", u"ab", u"", u"", 2},
        {u"xyz", u"q", u"r", u"xyz", 0},    {u"%n%n", u"%n", u"\u00E4", u"\u00E4\u00E4", 2},
    };
    // The reference is not const because the text of the row is changed in place.
    for (Case& c : cases)
    {
        EXPECT_EQ(ReplaceAllWide(c.text, c.token, c.value), c.count);
        EXPECT_TRUE(c.text == c.result) << Hex(c.text);
    }

    std::u16string text = u"Hallo %name%, %name%!";
    // The narrow value is widened on its way in: the byte FC arrives as U+00FC.
    EXPECT_EQ(ReplaceAllNarrow(text, "%name%", "J\xFCrgen"), 2);
    EXPECT_TRUE(text == u"Hallo J\u00FCrgen, J\u00FCrgen!") << Hex(text);
}

TEST(TextUtils, HtmlEntitiesAreAppliedInTableOrder)
{
    struct Case
    {
        // Decoding goes entity by entity over the whole text, so the result of an earlier step can
        // be the input of a later one: "&amp;lt;" becomes "&lt;" and then "<;". Reordering the
        // table would change this row.
        const char* text;
        const char* decoded;
    } cases[] = {
        {"a&#9b&#10c&#13d", "a\tb\nc\rd"},
        {"x&nbsp;y&#160;z", "x y z"},
        {"&quot;q&#34;", "\"q\""},
        {"&lt;b&gt;", "<;b>;"}, // the forms without ';' keep it
        {"&#60i&#62", "<i>"},
        {"&amp;lt;", "<;"}, // "&amp;" is decoded before "&lt"
        {"&#38;&amp;", "&&"},
        {"no entities", "no entities"},
    };
    for (const Case& c : cases)
    {
        String out("stale");
        DecodeHtmlEntities(String(c.text), out);
        EXPECT_STREQ(out.GetText(), c.decoded) << c.text;
    }
}

TEST(TextUtils, EmailSyntax)
{
    struct Case
    {
        // The rows fix the last label at two to five letters: "de" and "museu" pass, "d" and
        // "abcdef" do not. The part before the '@' may begin with a digit but not with '.' or '_',
        // and a domain label may not begin with '-'.
        std::u16string address;
        bool valid;
    } cases[] = {
        {u"a@b.de", true},          {u"first.last_x@mail-host.example.museu", true},
        {u"9a@b_c.info", true},     {u"x@b\u00FCcher.de", true}, // non-ASCII letter in a domain label
        {u"x@\u00FCber.de", true},                               // ... also as its first character
        {u"a@b.d", false},                                       // last label of one letter
        {u"a@b.abcdef", false},                                  // ... of six
        {u"a@b.d3", false},                                      // ... with a digit
        {u"a@b.de.", false},                                     // ... empty
        {u"@b.de", false},          {u"ab.de", false},
        {u"a@bde", false},          {u"a@.de", false},
        {u"a@b..de", false},        {u"a@-b.de", false},
        {u"a@b!c.de", false},       {u"\u00E4@b.de", false}, // non-ASCII before the '@'
        {u"j\u00F6rg@b.de", false}, {u".a@b.de", false},
        {u"_a@b.de", false},        {u"a b@c.de", false},
        {u"a@b@c.de", false},       {u"", false},
    };
    // The process locale must not change the answer.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    // The two locales classify non-ASCII letters differently, which would show if the check relied
    // on the C library. Where a locale is not installed, setlocale changes nothing and the rows
    // simply run again.
    for (const char* locale : {"C", "C.UTF-8"})
    {
        std::setlocale(LC_ALL, locale);
        for (const Case& c : cases)
            EXPECT_EQ(IsValidEmail(c.address), c.valid) << Hex(c.address) << " in " << locale;
    }
    // The name was copied into a string beforehand because a later setlocale may overwrite the
    // text that the first call returned.
    std::setlocale(LC_ALL, saved.c_str());
}

namespace
{

// A fixed date, in a plain function so that it can be passed as a TodaySource.
CalendarDate MidJune2026()
{
    return {2026, 6, 15};
}

CalendarDate NewYear2026()
{
    return {2026, 1, 1};
}

// Sets the source of today's date for one scope and goes back to the default when the scope ends,
// also when a failed assertion leaves the test early. Overrides do not nest: the destructor sets
// null and not the source that was there before.
struct TodayOverride
{
    explicit TodayOverride(TodaySource source) { SetTodaySource(source); }
    ~TodayOverride() { SetTodaySource(nullptr); }
};

} // namespace

TEST(TextUtils, MinimumAgeAgainstAnInjectedToday)
{
    TodayOverride today(MidJune2026);
    struct Case
    {
        // The parts of the birth date come as text and are read as numbers; one without a leading
        // number, such as an empty year, makes the answer false.
        std::u16string year, month, day;
        // With today at 15 June 2026 and a minimum of 18, the limit is 15 June 2008. Year, month
        // and day count in that order: 31 May 2008 passes although 31 is greater than 15.
        int minimum;
        bool ofAge;
    } cases[] = {
        {u"2008", u"6", u"15", 18, true}, // the birthday itself counts
        {u"2008", u"6", u"16", 18, false},
        {u"2008", u"7", u"1", 18, false},
        {u"2008", u"5", u"31", 18, true},
        {u"2007", u"12", u"31", 18, true},
        {u"2009", u"1", u"1", 18, false},
        {u"2008", u"13", u"1", 18, false}, // invalid month
        {u"2008", u"0", u"1", 18, false},
        {u"2000", u"2", u"31", 18, true}, // any day to 31 in any month
        {u"2000", u"2", u"32", 18, false},
        {u"2000", u"2", u"0", 18, false},
        {u"2027", u"1", u"1", 0, false}, // in the future
        {u"2026", u"1", u"1", 0, false}, // this year is not accepted
        {u"1899", u"1", u"1", 18, false},
        {u"1900", u"1", u"1", 18, true},
        {u"2008x", u"06abc", u" 15", 18, true}, // leading numbers only
        {u"", u"6", u"15", 18, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HasMinimumAge(c.year, c.month, c.day, c.minimum), c.ofAge)
            << Hex(c.year) << "/" << Hex(c.month) << "/" << Hex(c.day);
}

TEST(TextUtils, TodayDefaultsToTheUtcDate)
{
    {
        // The inner scope ends the override, so the calls to GetToday after it use the real clock.
        TodayOverride today(NewYear2026);
        EXPECT_EQ(GetToday().year, 2026);
        EXPECT_EQ(GetToday().month, 1);
    }
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    const CalendarDate today = GetToday();
    // Tolerates a run across midnight.
    if (today.day == utc.tm_mday)
    {
        // tm_year counts from 1900 and tm_mon from 0, while CalendarDate holds the full year and
        // months from 1.
        EXPECT_EQ(today.year, utc.tm_year + 1900);
        EXPECT_EQ(today.month, utc.tm_mon + 1);
    }
}

namespace
{

// Passes the length explicitly so that a piece with an embedded zero is not cut short.
std::vector<std::string> Pieces(const Array<String>& array)
{
    std::vector<std::string> out;
    for (int i = 0; i < array.GetQuantity(); ++i)
        out.emplace_back(array[i].GetText(), static_cast<std::size_t>(array[i].GetLength()));
    return out;
}

// Narrows the wide pieces so that both splitters can be compared with the same kind of list. The
// pieces in the table are ASCII, so nothing is lost.
std::vector<std::string> Pieces(const Array<std::u16string>& array)
{
    std::vector<std::string> out;
    for (int i = 0; i < array.GetQuantity(); ++i)
    {
        std::string narrow;
        WideToAscii(narrow, array[i]);
        out.push_back(narrow);
    }
    return out;
}

} // namespace

TEST(TextUtils, SplittingNarrowAndWide)
{
    using V = std::vector<std::string>;
    struct Case
    {
        const char* text;
        char separator;
        // Skips empty pieces, but the two splitters treat the end differently. For "a,b," the
        // narrow one still returns the empty last piece and the wide one does not; for an empty
        // text they give one empty piece and none.
        bool skip;
        // Zero turns quoting off. A quote groups only as the first character of a piece: in "
        // \"net work\" " blanks come first, so the quotes stay. Text between the closing quote and
        // the separator is dropped, and an unclosed quote runs to the end of the text.
        char quote;
        // The expected pieces are listed separately for the two splitters because of their
        // different endings.
        V narrow;
        V wide;
    } cases[] = {
        {"a,b,", ',', true, 0, {"a", "b", ""}, {"a", "b"}},
        {"", ',', true, 0, {""}, {}},
        {",,a", ',', true, 0, {"a"}, {"a"}},
        {"a,,b", ',', false, 0, {"a", "", "b"}, {"a", "", "b"}},
        {"a,b,", ',', false, 0, {"a", "b", ""}, {"a", "b", ""}},
        {"", ',', false, 0, {""}, {""}},
        {"x,\"b,c\",d", ',', false, '"', {"x", "b,c", "d"}, {"x", "b,c", "d"}},
        {"\"b,c\"zz,d", ',', false, '"', {"b,c", "d"}, {"b,c", "d"}},
        {"\"last\"", ',', false, '"', {"last"}, {"last"}},
        {"a,\"open,rest", ',', false, '"', {"a", "open,rest"}, {"a", "open,rest"}},
        {"sound,  \"net work\" ,x",
         ',',
         true,
         '"',
         {"sound", "  \"net work\" ", "x"},
         {"sound", "  \"net work\" ", "x"}},
        {"640  x 480", ' ', true, 0, {"640", "x", "480"}, {"640", "x", "480"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        Array<String> narrow;
        // An element put in beforehand shows that SplitString adds to the array and does not clear
        // it.
        narrow.Append(String("kept"));
        SplitString(narrow, String(c.text), c.separator, c.skip, c.quote);
        V expected = c.narrow;
        expected.insert(expected.begin(), "kept"); // appends
        EXPECT_EQ(Pieces(narrow), expected);

        Array<std::u16string> wide;
        std::u16string text;
        NarrowToWide(text, c.text);
        SplitWideString(wide, text, static_cast<char16_t>(c.separator), c.skip,
                        static_cast<char16_t>(c.quote));
        EXPECT_EQ(Pieces(wide), c.wide);
    }

    // Embedded zero bytes are ordinary characters of an engine String.
    Array<String> pieces;
    // The length comes first in this constructor: five characters, split at the comma into "a\0b"
    // with length 3 and "c".
    SplitString(pieces, String(5, "a\0b,c"), ',', false, 0);
    ASSERT_EQ(pieces.GetQuantity(), 2);
    EXPECT_EQ(pieces[0].GetLength(), 3);
}
