/*
 * Converts text between UTF-16, Latin-1, ASCII and UTF-8, repairs and tests it, formats numbers,
 * replaces and splits text, and checks e-mail addresses and ages. The converters walk the input
 * one unit or byte at a time, put '?' where a character has no counterpart and report that loss in
 * the bool they return. The String forms go through a temporary std::string, so a lossy result
 * never reaches the caller's String. The age check takes today's date through a replaceable
 * function pointer; that pointer and a lazily created classification locale are what is kept
 * between calls.
 */
#include "engine/foundation/core/TextUtils.h"

#include <atomic>
#include <cstdio>
#include <ctime>
#include <locale.h>
#include <wctype.h>

namespace Fm3
{

namespace
{

// A '?' that was already in the input looks the same as this one, so only the converter's result
// tells whether something was lost.
constexpr char16_t Replacement = u'?';

// Latin-1 codes equal the Unicode code points, so a byte accepted here can be widened with a plain
// cast.
bool IsLatin1German(unsigned char byte)
{
    switch (byte)
    {
        case 0xC4:
        case 0xD6:
        case 0xDC:
        case 0xDF:
        case 0xE4:
        case 0xF6:
        case 0xFC:
            return true;
        default:
            return false;
    }
}

// Takes char32_t so that it serves both single UTF-16 units and the values assembled by
// Utf8ToWide.
bool IsSurrogate(char32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDFFF;
}

} // namespace

bool WideToAscii(std::string& out, std::u16string_view wide)
{
    out.clear();
    out.reserve(wide.size());
    bool complete = true;
    for (const char16_t unit : wide)
    {
        if (unit < 0x80)
        {
            out.push_back(static_cast<char>(unit));
        }
        else
        {
            out.push_back('?');
            complete = false;
        }
    }
    return complete;
}

bool WideToUtf8(std::string& out, std::u16string_view wide)
{
    // Measures first, then writes into the exactly sized output.
    std::size_t length = 0;
    // This chain of cases must match the writing loop below case by case, because that loop writes
    // through a raw pointer without a bounds check. For the units 0061, 00E9 and 20AC it counts 1
    // + 2 + 3 = 6 bytes, and the loop writes 61, C3 A9 and E2 82 AC.
    for (const char16_t unit : wide)
        length += unit < 0x80 ? 1 : unit < 0x800 ? 2 : IsSurrogate(unit) ? 1 : 3;
    out.resize(length);
    char* at = out.data();
    bool complete = true;
    for (const char16_t unit : wide)
    {
        if (unit < 0x80)
        {
            *at++ = static_cast<char>(unit);
        }
        else if (unit < 0x800)
        {
            *at++ = static_cast<char>(0xC0 | (unit >> 6));
            *at++ = static_cast<char>(0x80 | (unit & 0x3F));
        }
        else if (IsSurrogate(unit))
        {
            *at++ = '?';
            complete = false;
        }
        else
        {
            *at++ = static_cast<char>(0xE0 | (unit >> 12));
            *at++ = static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
            *at++ = static_cast<char>(0x80 | (unit & 0x3F));
        }
    }
    return complete;
}

namespace
{

// Shared last step of the two String forms: out is touched only after the whole text has been
// converted without loss.
bool AssignIfComplete(String& out, const std::string& converted, bool complete)
{
    if (!complete)
        return false;
    out = String(static_cast<int>(converted.size()), converted.data());
    return true;
}

} // namespace

bool WideToAsciiString(String& out, std::u16string_view wide)
{
    std::string converted;
    const bool complete = WideToAscii(converted, wide);
    return AssignIfComplete(out, converted, complete);
}

bool WideToUtf8String(String& out, std::u16string_view wide)
{
    std::string converted;
    const bool complete = WideToUtf8(converted, wide);
    return AssignIfComplete(out, converted, complete);
}

bool NarrowToWide(std::u16string& out, std::string_view narrow)
{
    out.clear();
    out.reserve(narrow.size());
    bool complete = true;
    for (const char c : narrow)
    {
        // Where char is signed, a byte such as 0xE4 is negative and would pass the test for less
        // than 0x80, so it is made unsigned first.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80 || IsLatin1German(byte))
        {
            out.push_back(static_cast<char16_t>(byte));
        }
        else
        {
            out.push_back(Replacement);
            complete = false;
        }
    }
    return complete;
}

// A string_view must not be built from a null pointer, so null is turned into an empty view here.
bool NarrowToWide(std::u16string& out, const char* narrow)
{
    return NarrowToWide(out, narrow ? std::string_view(narrow) : std::string_view());
}

bool Utf8ToWide(std::u16string& out, std::string_view utf8)
{
    out.clear();
    // Enough for any input, since no byte adds more than one unit.
    out.reserve(utf8.size());
    bool complete = true;
    // The decoder keeps its state in value and pending from byte to byte. For E2 82 AC the lead
    // gives value 2 with pending 2, the next byte makes it 0x82, and the last makes it 0x20AC,
    // which is then written as one unit.
    char32_t value = 0;
    int pending = 0; // continuation bytes still expected
    for (const char c : utf8)
    {
        const auto byte = static_cast<unsigned char>(c);
        if (pending == 0)
        {
            if (byte < 0x80)
            {
                out.push_back(static_cast<char16_t>(byte));
            }
            else if ((byte & 0xE0) == 0xC0)
            {
                value = byte & 0x1F;
                pending = 1;
            }
            else if ((byte & 0xF0) == 0xE0)
            {
                value = byte & 0x0F;
                pending = 2;
            }
            else if ((byte & 0xF8) == 0xF0)
            {
                value = byte & 0x07;
                pending = 3;
            }
            else
            {
                // Reached by a continuation byte without a lead and by the bytes F8 to FF.
                out.push_back(Replacement);
                complete = false;
            }
            continue;
        }
        if ((byte & 0xC0) != 0x80)
        {
            // The broken sequence and the byte that broke it become one '?'.
            out.push_back(Replacement);
            // The byte is consumed, not decoded again: C3 41 gives a single '?' and the 'A' is
            // gone. ReplaceInvalidUtf8 differs here, as it would keep the 'A'.
            complete = false;
            pending = 0;
            continue;
        }
        value = (value << 6) | (byte & 0x3F);
        if (--pending == 0)
        {
            // One UTF-16 unit cannot hold a value above 0xFFFF, so a complete four-byte sequence
            // such as F0 9F 98 80 (0x1F600) becomes one '?', not a surrogate pair.
            if (value > 0xFFFF || IsSurrogate(value))
            {
                out.push_back(Replacement);
                complete = false;
            }
            else
            {
                out.push_back(static_cast<char16_t>(value));
            }
        }
    }
    return complete;
}

bool Utf8ToWide(std::u16string& out, const char* utf8)
{
    return Utf8ToWide(out, utf8 ? std::string_view(utf8) : std::string_view());
}

namespace
{

// The length of the well-formed sequence at text[at], or 0 with bad set to
// the length of its maximal part that could have begun well (at least 1).
std::size_t WellFormedAt(const std::string& text, std::size_t at, std::size_t& bad)
{
    // The caller must pass at < text.size(), as the lead byte is read without a check.
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80)
        return 1;
    // The continuation bytes the lead needs and the range of the first of
    // them, which rules out overlong forms, surrogates and values above
    // U+10FFFF.
    std::size_t need = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // C0 and C1 are left out because they could only encode values below 0x80, which need a single
    // byte.
    if (lead >= 0xC2 && lead <= 0xDF)
        need = 1;
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        need = 2;
        // E0 A0 80 is U+0800, the first value that needs three bytes; E0 9F BF would be an
        // overlong U+07FF. For ED the limit 9F stops at U+D7FF, right before the surrogates.
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        need = 3;
        // F0 90 80 80 is U+10000, the first value that needs four bytes, and F4 8F BF BF is
        // U+10FFFF, the last one there is.
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    }
    else
    {
        bad = 1;
        return 0;
    }
    for (std::size_t k = 1; k <= need; ++k)
    {
        // The size test comes first so that a sequence cut off by the end is never read past it.
        const bool fits = at + k < text.size() && byte(at + k) >= (k == 1 ? low : 0x80) &&
                          byte(at + k) <= (k == 1 ? high : 0xBF);
        if (!fits)
        {
            // The k bytes before the misfit form the faulty part. In E2 82 41 the byte 41 fails at
            // k = 2, so E2 82 counts as one fault and the 41 is read again as 'A'.
            bad = k;
            return 0;
        }
    }
    return need + 1;
}

} // namespace

int ReplaceInvalidUtf8(std::string& text)
{
    // Most texts are well-formed: nothing is copied until the first fault.
    std::size_t at = 0;
    std::size_t bad = 0;
    while (at < text.size())
    {
        const std::size_t length = WellFormedAt(text, at, bad);
        if (length == 0)
            break;
        at += length;
    }
    // Also taken for an empty text.
    if (at == text.size())
        return 0;
    // Everything before the first fault has been checked already and is copied in one go.
    std::string repaired(text, 0, at);
    int replaced = 0;
    // Ends for every input, because each pass moves on by a well-formed length or by bad, which is
    // at least 1. The bytes 61 FF 62 become 61 EF BF BD 62 with one replacement.
    while (at < text.size())
    {
        const std::size_t length = WellFormedAt(text, at, bad);
        if (length > 0)
        {
            repaired.append(text, at, length);
            at += length;
            continue;
        }
        repaired += "\xEF\xBF\xBD";
        ++replaced;
        at += bad;
    }
    text.swap(repaired);
    return replaced;
}

bool IsAscii(std::string_view text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

bool IsAscii(const char* text)
{
    return !text || IsAscii(std::string_view(text));
}

void IntToString(String& out, int value, int width)
{
    // The cap also keeps the number within the 32 characters of text below.
    if (width > 16)
        width = 16;
    if (width < 0)
        width = 0;
    char format[16];
    // Builds the format for the second call: width 5 gives "%05i", which turns 42 into "00042" and
    // -42 into "-0042", since the sign counts towards the width.
    std::snprintf(format, sizeof format, "%%0%ii", width);
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    out = String(text);
}

void DoubleToString(String& out, double value)
{
    // Measured first because the length has no small bound: 1e300 takes over 300 characters. If
    // formatting fails, out keeps its value.
    const int length = std::snprintf(nullptr, 0, "%.3f", value);
    if (length < 0)
        return;
    // One character more than the length, for the terminator snprintf writes.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), "%.3f", value);
    out = String(length, text.data());
}

// The views token and value must not point into text, which is changed while they are still in
// use.
int ReplaceAllWide(std::u16string& text, std::u16string_view token, std::u16string_view value)
{
    if (token.empty())
        return 0;
    int count = 0;
    std::size_t at = text.find(token);
    while (at != std::u16string::npos)
    {
        text.replace(at, token.size(), value);
        ++count;
        // Going on behind the inserted value keeps a value that contains the token from being
        // replaced again: "a" to "aa" turns "aba" into "aabaa" with a count of 2, and the loop
        // ends.
        at = text.find(token, at + value.size());
    }
    return count;
}

// A null or empty token replaces nothing; a null value widens to an empty text and so deletes each
// occurrence.
int ReplaceAllNarrow(std::u16string& text, const char* token, const char* value)
{
    std::u16string wideToken;
    std::u16string wideValue;
    NarrowToWide(wideToken, token);
    NarrowToWide(wideValue, value);
    return ReplaceAllWide(text, wideToken, wideValue);
}

namespace
{

struct Entity
{
    String entity;
    String replacement;
};

// Applied in this order; the forms without ';' leave a following ';' in the
// text, both non-breaking-space forms become a plain space.
const Entity htmlEntities[] = {
    {"&#9", "\t"},   {"&#10", "\n"},  {"&#13", "\r"},   {"&amp;", "&"},  {"&#38;", "&"},
    {"&nbsp;", " "}, {"&#160;", " "}, {"&quot;", "\""}, {"&#34;", "\""}, {"&lt", "<"},
    {"&#60", "<"},   {"&gt", ">"},    {"&#62", ">"},
};

} // namespace

void DecodeHtmlEntities(const String& text, String& out)
{
    // Working on a copy allows text and out to be the same String.
    String decoded(text);
    for (const Entity& e : htmlEntities)
        decoded.ReplaceAll(e.entity, e.replacement);
    out = decoded;
}

namespace
{

// Letters and digits of the whole Basic Multilingual Plane, classified by a
// fixed UTF-8 C locale so that the process locale never changes the answer.
locale_t UnicodeClassification()
{
    // Created on first use and kept for the rest of the run. It is null if the system lacks this
    // locale, and then the callers accept ASCII letters and digits only.
    static const locale_t locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return locale;
}

bool IsAsciiLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool IsAsciiDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

bool IsWideLetter(char16_t c)
{
    // ASCII is answered without the locale; a surrogate unit is half a character and comes out as
    // no letter.
    if (c < 0x80 || IsSurrogate(c))
        return IsAsciiLetter(c);
    const locale_t locale = UnicodeClassification();
    return locale && ::iswalpha_l(static_cast<wint_t>(c), locale);
}

bool IsWideLetterOrDigit(char16_t c)
{
    if (c < 0x80 || IsSurrogate(c))
        return IsAsciiLetter(c) || IsAsciiDigit(c);
    const locale_t locale = UnicodeClassification();
    return locale && ::iswalnum_l(static_cast<wint_t>(c), locale);
}

} // namespace

// Accepts an ASCII local part that starts with a letter or digit, then at least two domain parts.
// Only the domain may hold letters beyond ASCII.
bool IsValidEmail(std::u16string_view address)
{
    const std::size_t at = address.find(u'@');
    if (at == std::u16string_view::npos || at == 0)
        return false;

    for (std::size_t i = 0; i < at; ++i)
    {
        const char16_t c = address[i];
        const bool letterOrDigit = IsAsciiLetter(c) || IsAsciiDigit(c);
        if (i == 0 ? !letterOrDigit : !(letterOrDigit || c == u'.' || c == u'-' || c == u'_'))
            return false;
    }

    // A second '@' ends up in the domain, where no check below lets it through.
    const std::u16string_view domain = address.substr(at + 1);
    const std::size_t lastDot = domain.rfind(u'.');
    if (lastDot == std::u16string_view::npos)
        return false;

    std::size_t labelStart = 0;
    // Checks each label before the last dot. In "mail.example.de" lastDot is 12 and labelStart
    // goes 0, 5, 13, where the loop ends. As labelStart never passes lastDot inside the loop, find
    // always meets a dot.
    while (labelStart <= lastDot)
    {
        const std::size_t labelEnd = domain.find(u'.', labelStart);
        // An empty label, from a leading dot or two dots in a row, is refused here.
        if (labelEnd == labelStart || !IsWideLetterOrDigit(domain[labelStart]))
            return false;
        for (std::size_t i = labelStart + 1; i < labelEnd; ++i)
        {
            const char16_t c = domain[i];
            if (!(IsWideLetterOrDigit(c) || c == u'-' || c == u'_'))
                return false;
        }
        labelStart = labelEnd + 1;
    }

    const std::u16string_view last = domain.substr(lastDot + 1);
    if (last.size() < 2 || last.size() > 5)
        return false;
    for (const char16_t c : last)
        if (!IsWideLetter(c))
            return false;
    return true;
}

namespace
{

CalendarDate UtcToday()
{
    const std::time_t now = std::time(nullptr);
    std::tm broken{};
    ::gmtime_r(&now, &broken);
    // The C library counts years from 1900 and months from 0.
    return {broken.tm_year + 1900, broken.tm_mon + 1, broken.tm_mday};
}

// Null stands for the UTC clock. Atomic, so the source can be exchanged while another thread asks
// for the date.
std::atomic<TodaySource> todaySource{nullptr};

// The leading decimal number of a text (blanks and a sign allowed before
// it), 0 when there is none; saturates instead of overflowing.
int LeadingInteger(std::u16string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    long long value = 0;
    for (; i < text.size() && IsAsciiDigit(text[i]); ++i)
    {
        // Clamping after every digit keeps value small enough for the next multiplication, however
        // long the text is. "12abc" gives 12, and the lowest result is -2147483647, which still
        // fits an int.
        value = value * 10 + (text[i] - u'0');
        if (value > 0x7FFFFFFF)
            value = 0x7FFFFFFF;
    }
    return static_cast<int>(negative ? -value : value);
}

} // namespace

void SetTodaySource(TodaySource source)
{
    todaySource.store(source);
}

CalendarDate GetToday()
{
    // Loaded once, so that the test and the call use the same pointer even if SetTodaySource runs
    // in between.
    const TodaySource source = todaySource.load();
    return source ? source() : UtcToday();
}

bool HasMinimumAge(std::u16string_view year, std::u16string_view month, std::u16string_view day,
                   int minimumYears)
{
    const CalendarDate today = GetToday();
    const int y = LeadingInteger(year);
    const int m = LeadingInteger(month);
    const int d = LeadingInteger(day);
    if (y < 1900 || y >= today.year || m < 1 || m > 12 || d < 1 || d > 31)
        return false;
    // The year in which the age is reached; computed in 64 bits so that a huge minimumYears cannot
    // overflow.
    const long long ofAge = static_cast<long long>(y) + minimumYears;
    if (ofAge != today.year)
        return ofAge < today.year;
    // Month and day matter only in that very year. With today 2026-05-10 and 18 years, a birth on
    // 2008-05-10 passes and one on 2008-05-11 does not. Someone born on 29 February comes of age
    // on 1 March when the year has no such day.
    if (m != today.month)
        return m < today.month;
    return d <= today.day;
}

namespace
{

// The splitting shared by the narrow and the wide form. Narrow splitting
// that skips separators up to the end still takes one last, empty, piece.
template <typename Char, typename Emit>
void Split(std::basic_string_view<Char> text, Char separator, bool skipRepeated, Char quote,
           bool stopAtEndAfterSkip, Emit emit)
{
    const std::size_t length = text.size();
    std::size_t at = 0;
    // Each pass starts at the beginning of a piece, and at never exceeds length, so the substr
    // calls stay valid. "a,,b" gives "a", "" and "b", or "a" and "b" with skipRepeated; a text
    // ending in a separator yields a last empty piece unless stopAtEndAfterSkip applies.
    for (;;)
    {
        if (skipRepeated)
        {
            while (at < length && text[at] == separator)
                ++at;
            if (at == length && stopAtEndAfterSkip)
                return;
        }
        if (quote != 0 && at < length && text[at] == quote)
        {
            const std::size_t start = at + 1;
            const std::size_t close = text.find(quote, start);
            // Without a closing quote the rest of the text is one piece, separators included.
            if (close == std::basic_string_view<Char>::npos)
            {
                emit(text.substr(start));
                return;
            }
            emit(text.substr(start, close - start));
            // The search starts behind the closing quote, which drops what stands between it and
            // the separator: with ' as quote, 'a,b'x,c gives a,b and c.
            const std::size_t next = text.find(separator, close + 1);
            if (next == std::basic_string_view<Char>::npos)
                return;
            at = next + 1;
            continue;
        }
        const std::size_t next = text.find(separator, at);
        if (next == std::basic_string_view<Char>::npos)
        {
            emit(text.substr(at));
            return;
        }
        emit(text.substr(at, next - at));
        at = next + 1;
    }
}

} // namespace

void SplitString(Array<String>& out, const String& text, char separator, bool skipRepeated, char quote)
{
    const std::string_view view(text.GetText(), static_cast<std::size_t>(text.GetLength()));
    Split<char>(view, separator, skipRepeated, quote, false,
                [&out](std::string_view piece)
                { out.Append(String(static_cast<int>(piece.size()), piece.data())); });
}

void SplitWideString(Array<std::u16string>& out, std::u16string_view text, char16_t separator,
                     bool skipRepeated, char16_t quote)
{
    // Passing true here makes the two forms differ: with skipRepeated, "a,," gives one piece here
    // but "a" and an empty piece in SplitString.
    Split<char16_t>(text, separator, skipRepeated, quote, true,
                    [&out](std::u16string_view piece) { out.Append(std::u16string(piece)); });
}

} // namespace Fm3
