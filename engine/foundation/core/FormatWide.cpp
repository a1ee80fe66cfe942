/*
 * Builds printf-style UTF-16 text by walking the format once, copying plain runs and parsing each
 * conversion into a Spec that decides how its argument is fetched and appended. Numbers go to the
 * C library's snprintf through a rebuilt narrow format and are widened afterwards, while text and
 * single units are cut and padded here. One va_list passes by reference through the helpers, so
 * arguments must be fetched strictly in the order of the format: star width, star precision, then
 * the value. The result is gathered in a std::u16string and copied at the end into memory the
 * caller frees.
 */
#include "engine/foundation/core/FormatWide.h"

#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/core/TextUtils.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace Fm3
{

namespace
{

enum class Length
{
    None,
    Char,     // hh
    Short,    // h
    Long,     // l
    LongLong, // ll
    Max,      // j
    Size,     // z
    Diff,     // t
    Double    // L
};

struct Spec
{
    // The flags as written, ready to go back into a narrow format; leftAlign repeats '-' for the
    // fields padded here.
    std::string flags;
    // -1 means not given, for width and precision alike; a precision of 0 is a real value that
    // cuts text to nothing.
    int width = -1;
    int precision = -1;
    Length length = Length::None;
    char conversion = 0;
    bool leftAlign = false;
};

// Pads with spaces only, so a '0' flag has its effect through snprintf and not on text.
void Pad(std::u16string& out, int count)
{
    if (count > 0)
        out.append(static_cast<std::size_t>(count), u' ');
}

// Appends text (count units) padded to the field width.
void AppendField(std::u16string& out, const Spec& spec, const char16_t* text, std::size_t count)
{
    // The width is a minimum: 5 units in a width of 8 get 3 spaces, and 9 units are kept whole
    // with none.
    const int padding = spec.width > 0 && static_cast<std::size_t>(spec.width) > count
                            ? spec.width - static_cast<int>(count)
                            : 0;
    if (!spec.leftAlign)
        Pad(out, padding);
    out.append(text, count);
    if (spec.leftAlign)
        Pad(out, padding);
}

void AppendWideText(std::u16string& out, const Spec& spec, const char16_t* text)
{
    if (!text)
        text = u"(null)";
    std::size_t count = 0;
    // The precision caps the units taken: 3 takes "abc" from "abcdef".
    while (text[count] && (spec.precision < 0 || count < static_cast<std::size_t>(spec.precision)))
        ++count;
    AppendField(out, spec, text, count);
}

// The precision counts narrow characters before widening, while the field width is measured
// against the widened units.
void AppendNarrowText(std::u16string& out, const Spec& spec, const char* text)
{
    if (!text)
        text = "(null)";
    std::size_t count = 0;
    while (text[count] && (spec.precision < 0 || count < static_cast<std::size_t>(spec.precision)))
        ++count;
    std::u16string wide;
    NarrowToWide(wide, std::string_view(text, count));
    AppendField(out, spec, wide.data(), wide.size());
}

// Formats one numeric conversion with the C library and widens the digits.
template <typename T>
void AppendNumber(std::u16string& out, const Spec& spec, const char* lengthText, T value)
{
    // Rebuilds the conversion with width and precision already resolved to digits, so no star
    // reaches snprintf: "%-*ld" with a width of 6 becomes "%-6ld".
    std::string format(1, '%');
    format += spec.flags;
    if (spec.width >= 0)
        format += std::to_string(spec.width);
    if (spec.precision >= 0)
    {
        format += '.';
        format += std::to_string(spec.precision);
    }
    // lengthText must match T, because snprintf reads the value by what the format says.
    format += lengthText;
    format += spec.conversion;

    char small[64];
    const int needed = std::snprintf(small, sizeof small, format.c_str(), value);
    // A negative result is a formatting error; the conversion then adds nothing.
    if (needed < 0)
        return;
    const char* digits = small;
    std::string large;
    // snprintf returns the full length without the terminator, so 63 characters fit in small,
    // while 64 or more were cut and need a second pass into a buffer of the exact size.
    if (static_cast<std::size_t>(needed) >= sizeof small)
    {
        large.resize(static_cast<std::size_t>(needed) + 1);
        std::snprintf(large.data(), large.size(), format.c_str(), value);
        digits = large.data();
    }
    // The step through unsigned char keeps a byte above 0x7F from being sign-extended into a unit
    // such as 0xFFE9.
    for (int i = 0; i < needed; ++i)
        out += static_cast<char16_t>(static_cast<unsigned char>(digits[i]));
}

// Each va_arg names the type as it arrives after the default promotions. Char and short therefore
// come as int, and the "hh" or "h" given to snprintf narrows them: 300 with %hhd prints 44.
void AppendSigned(std::u16string& out, const Spec& spec, va_list& arguments)
{
    switch (spec.length)
    {
        case Length::Long:
            AppendNumber(out, spec, "l", va_arg(arguments, long));
            break;
        case Length::LongLong:
            AppendNumber(out, spec, "ll", va_arg(arguments, long long));
            break;
        case Length::Max:
            AppendNumber(out, spec, "j", va_arg(arguments, std::intmax_t));
            break;
        // The signed value is fetched as ptrdiff_t for both modifiers, so 'z' is printed with "t"
        // to keep format and type in agreement.
        case Length::Size:
        case Length::Diff:
            AppendNumber(out, spec, "t", va_arg(arguments, std::ptrdiff_t));
            break;
        case Length::Char:
            AppendNumber(out, spec, "hh", va_arg(arguments, int));
            break;
        case Length::Short:
            AppendNumber(out, spec, "h", va_arg(arguments, int));
            break;
        default:
            AppendNumber(out, spec, "", va_arg(arguments, int));
            break;
    }
}

// The unsigned counterpart of AppendSigned: -1 passed with %hhu prints 255. A length with no case
// of its own is read as a plain unsigned int.
void AppendUnsigned(std::u16string& out, const Spec& spec, va_list& arguments)
{
    switch (spec.length)
    {
        case Length::Long:
            AppendNumber(out, spec, "l", va_arg(arguments, unsigned long));
            break;
        case Length::LongLong:
            AppendNumber(out, spec, "ll", va_arg(arguments, unsigned long long));
            break;
        case Length::Max:
            AppendNumber(out, spec, "j", va_arg(arguments, std::uintmax_t));
            break;
        // Here both modifiers are fetched as size_t, so 't' is printed with "z".
        case Length::Size:
        case Length::Diff:
            AppendNumber(out, spec, "z", va_arg(arguments, std::size_t));
            break;
        case Length::Char:
            AppendNumber(out, spec, "hh", va_arg(arguments, unsigned int));
            break;
        case Length::Short:
            AppendNumber(out, spec, "h", va_arg(arguments, unsigned int));
            break;
        default:
            AppendNumber(out, spec, "", va_arg(arguments, unsigned int));
            break;
    }
}

// Reads flags, width, precision and length of the conversion at p (after
// the '%'); returns the position after the conversion character.
const char16_t* ParseSpec(const char16_t* p, Spec& spec, va_list& arguments)
{
    for (;; ++p)
    {
        // A '-' sets leftAlign and still reaches the append below; the first character that is no
        // flag ends the loop. Zeros are taken as flags here, so "%08d" gives the flag '0' and the
        // width 8.
        if (*p == u'-')
            spec.leftAlign = true;
        else if (*p != u'+' && *p != u' ' && *p != u'#' && *p != u'0')
            break;
        spec.flags += static_cast<char>(*p);
    }
    if (*p == u'*')
    {
        spec.width = va_arg(arguments, int);
        // A negative star width means left alignment in its absolute value: -6 acts as '-' with 6.
        // Both leftAlign and flags are set, the first for text and the second for snprintf.
        if (spec.width < 0)
        {
            spec.leftAlign = true;
            spec.flags += '-';
            spec.width = -spec.width;
        }
        ++p;
    }
    else
    {
        // The first digit replaces the -1, so "12" goes from -1 to 1 to 12; without digits the
        // width stays not given.
        for (; *p >= u'0' && *p <= u'9'; ++p)
            spec.width = (spec.width < 0 ? 0 : spec.width) * 10 + (*p - u'0');
    }
    if (*p == u'.')
    {
        ++p;
        // A dot with no digits after it means a precision of 0.
        spec.precision = 0;
        if (*p == u'*')
        {
            spec.precision = va_arg(arguments, int);
            if (spec.precision < 0)
                spec.precision = -1; // as if none was given
            ++p;
        }
        else
        {
            for (; *p >= u'0' && *p <= u'9'; ++p)
                spec.precision = spec.precision * 10 + (*p - u'0');
        }
    }
    switch (*p)
    {
        case u'h':
            // Looking one unit ahead stays within the format, since *p is not the terminator here.
            spec.length = p[1] == u'h' ? Length::Char : Length::Short;
            p += spec.length == Length::Char ? 2 : 1;
            break;
        case u'l':
            spec.length = p[1] == u'l' ? Length::LongLong : Length::Long;
            p += spec.length == Length::LongLong ? 2 : 1;
            break;
        case u'j':
            spec.length = Length::Max;
            ++p;
            break;
        case u'z':
            spec.length = Length::Size;
            ++p;
            break;
        case u't':
            spec.length = Length::Diff;
            ++p;
            break;
        case u'L':
            spec.length = Length::Double;
            ++p;
            break;
        default:
            break;
    }
    // Non-ASCII units become '?', which Format has no case for. A bare cast would turn U+0164 into
    // 'd' and fetch an argument that was never meant.
    spec.conversion = *p < 0x80 ? static_cast<char>(*p) : '?';
    // On a format that ends inside a conversion, p stays on the terminator so that the loop in
    // Format stops there.
    return *p ? p + 1 : p;
}

void Format(std::u16string& out, const char16_t* format, va_list& arguments)
{
    for (const char16_t* p = format; *p;)
    {
        if (*p != u'%')
        {
            const char16_t* run = p;
            while (*p && *p != u'%')
                ++p;
            out.append(run, static_cast<std::size_t>(p - run));
            continue;
        }
        // Kept so that an unknown conversion can be copied from its '%' onward.
        const char16_t* start = p;
        Spec spec;
        p = ParseSpec(p + 1, spec, arguments);
        switch (spec.conversion)
        {
            case '%':
                out += u'%';
                break;
            case 'd':
            case 'i':
                AppendSigned(out, spec, arguments);
                break;
            case 'u':
            case 'o':
            case 'x':
            case 'X':
                AppendUnsigned(out, spec, arguments);
                break;
            case 'f':
            case 'F':
            case 'e':
            case 'E':
            case 'g':
            case 'G':
            case 'a':
            case 'A':
                // A float arrives promoted to double, so only 'L' changes the type to fetch.
                if (spec.length == Length::Double)
                    AppendNumber(out, spec, "L", va_arg(arguments, long double));
                else
                    AppendNumber(out, spec, "", va_arg(arguments, double));
                break;
            case 'p':
                AppendNumber(out, spec, "", va_arg(arguments, void*));
                break;
            case 'c':
            {
                const int value = va_arg(arguments, int);
                char16_t unit = static_cast<char16_t>(value);
                // With 'h' the low byte is widened as narrow text; if that yields nothing, '?'
                // stands in for it.
                if (spec.length == Length::Short)
                {
                    std::u16string wide;
                    const char byte = static_cast<char>(value);
                    NarrowToWide(wide, std::string_view(&byte, 1));
                    unit = wide.empty() ? u'?' : wide[0];
                }
                AppendField(out, spec, &unit, 1);
                break;
            }
            case 's':
                if (spec.length == Length::Short)
                    AppendNarrowText(out, spec, va_arg(arguments, const char*));
                else
                    AppendWideText(out, spec, va_arg(arguments, const char16_t*));
                break;
            // The argument is fetched but not written through, which keeps the later conversions
            // in step with theirs.
            case 'n':
                (void)va_arg(arguments, void*);
                break;
            default:
                // Not a conversion: copied as written.
                out.append(start, static_cast<std::size_t>(p - start));
                break;
        }
    }
}

} // namespace

char16_t* FormatWideV(const char16_t* format, va_list arguments)
{
    if (!format)
        return nullptr;
    std::u16string text;
    // A va_list parameter may have decayed to a pointer, which could not bind to the va_list& that
    // Format takes; a local copy can. The caller's list is not advanced either.
    va_list copy;
    va_copy(copy, arguments);
    Format(text, format, copy);
    va_end(copy);

    const std::size_t length = text.size();
    // The extra unit holds the terminating zero: 5 units take 12 bytes. An empty text still gets
    // an allocation, so it differs from the null of a failure.
    auto* result = static_cast<char16_t*>(SystemCalls::Allocate((length + 1) * sizeof(char16_t)));
    if (!result)
        return nullptr;
    std::memcpy(result, text.data(), length * sizeof(char16_t));
    result[length] = u'\0';
    return result;
}

// The list started here must be ended here, as FormatWideV ends only its own copy.
char16_t* FormatWide(const char16_t* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    char16_t* result = FormatWideV(format, arguments);
    va_end(arguments);
    return result;
}

} // namespace Fm3
