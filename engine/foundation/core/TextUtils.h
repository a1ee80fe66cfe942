#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/core/String.h"

#include <string>
#include <string_view>

namespace Fm3
{

// Conversions between UTF-16 (wide), one-byte ASCII/Latin-1 and UTF-8 text.
// They never fail outright: what cannot be represented becomes '?' and the
// result is false. The output is replaced, not appended to.

// One byte per code unit; units from 0x80 (surrogates included) become '?'.
bool WideToAscii(std::string& out, std::u16string_view wide);
// UTF-8 of the Basic Multilingual Plane; each surrogate unit becomes '?'.
bool WideToUtf8(std::string& out, std::u16string_view wide);
// As above into an engine String, which is assigned only when nothing was
// lost; otherwise it keeps its value and the result is false.
bool WideToAsciiString(String& out, std::u16string_view wide);
bool WideToUtf8String(String& out, std::u16string_view wide);

// One unit per byte: ASCII and the German letters of Latin-1 (C4 D6 DC DF
// E4 F6 FC) keep their code, other bytes from 0x80 become '?'. Null is empty.
bool NarrowToWide(std::u16string& out, const char* narrow);
bool NarrowToWide(std::u16string& out, std::string_view narrow);

// UTF-8 decoding. Malformed bytes and values outside the BMP (or surrogate
// values) become '?'; a sequence cut off by the end is dropped silently;
// overlong forms decode to their value. Null is empty.
bool Utf8ToWide(std::u16string& out, const char* utf8);
bool Utf8ToWide(std::u16string& out, std::string_view utf8);

// Replaces, in place, every byte sequence that is not well-formed UTF-8 by
// U+FFFD (EF BF BD): each maximal part of a sequence that could have
// begun well (a lead byte with the continuation bytes that fit it, cut off
// by the end, a quote or any other byte), and each byte that begins
// nothing (a stray continuation, C0, C1, F5 to FF), becomes one U+FFFD;
// overlong forms, surrogates and values above U+10FFFF count as not
// well-formed. The bytes that follow are read again as they are. Returns
// the number of replacements; well-formed text is left as it is.
int ReplaceInvalidUtf8(std::string& text);

// True when no byte is 0x80 or above; null counts as ASCII.
bool IsAscii(const char* text);
bool IsAscii(std::string_view text);

// Decimal, zero-padded to width (capped at 16).
void IntToString(String& out, int value, int width);
// Three decimals ("%.3f").
void DoubleToString(String& out, double value);

// Replaces every occurrence of token in text; the search resumes after the
// inserted value. Returns the count; an empty token replaces nothing.
int ReplaceAllWide(std::u16string& text, std::u16string_view token, std::u16string_view value);
// Token and value are widened with NarrowToWide first.
int ReplaceAllNarrow(std::u16string& text, const char* token, const char* value);

// Replaces the HTML entities the server sends (tab, line breaks, &amp;,
// &nbsp;, &quot;, &lt, &gt and their numeric forms) in text into out.
void DecodeHtmlEntities(const String& text, String& out);

// E-mail syntax check of the registration form.
bool IsValidEmail(std::u16string_view address);

// A calendar date and the source of "today" for HasMinimumAge.
struct CalendarDate
{
    int year;  // e.g. 2026
    int month; // 1 to 12
    int day;   // 1 to 31
};
using TodaySource = CalendarDate (*)();
// Replaces the source of today's date; null restores the real UTC date.
void SetTodaySource(TodaySource source);
CalendarDate GetToday();

// Whether a person born on the given date (each part the leading decimal
// number of its text, 0 when there is none) is at least minimumYears old
// today; the birthday itself counts. An invalid date gives false.
bool HasMinimumAge(std::u16string_view year, std::u16string_view month, std::u16string_view day,
                   int minimumYears);

// Splits text at separator and appends the pieces to out. With skipRepeated
// a run of separators counts as one. With a quote character (0 = none) a
// piece that starts with it runs to the next quote character, keeping the
// separators inside; what follows the closing quote up to the next
// separator is dropped. Without skipping, empty pieces are kept.
void SplitString(Array<String>& out, const String& text, char separator, bool skipRepeated, char quote);
void SplitWideString(Array<std::u16string>& out, std::u16string_view text, char16_t separator,
                     bool skipRepeated, char16_t quote);

} // namespace Fm3
