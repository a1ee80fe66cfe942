/*
 * Collects formatted pieces of text as separate heap blocks and concatenates them on request.
 * Pieces come from SystemCalls::Allocate, so the destructor returns them there and not to delete.
 * A piece that cannot be formatted or stored is dropped without a report to the caller.
 */
#include "engine/foundation/core/StringList.h"

#include "engine/foundation/core/SystemCalls.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace Fm3
{

StringList::~StringList()
{
    for (int i = 0; i < strings.GetQuantity(); ++i)
        SystemCalls::Deallocate(strings[i]);
}

void StringList::AppendFormat(const char* format, ...)
{
    if (!format)
        return;
    va_list args;
    va_start(args, format);
    // Measuring uses up an argument list, so it runs on a copy and args stays fresh for the real
    // formatting.
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length >= 0)
    {
        char* text = static_cast<char*>(SystemCalls::Allocate(static_cast<std::size_t>(length) + 1));
        if (text)
        {
            std::vsnprintf(text, static_cast<std::size_t>(length) + 1, format, args);
            // A full array that cannot grow would overwrite its last string:
            // grow it here and drop the new string when that fails.
            const int count = strings.GetQuantity();
            // A full array of 50 grows to 50 + 5 + 1 = 56. The + 1 matters below ten strings,
            // where count / 10 is 0.
            if (count == strings.GetMaxQuantity())
                strings.SetCapacity(count + count / 10 + 1, true);
            if (count < strings.GetMaxQuantity())
                strings.Append(text);
            else
                SystemCalls::Deallocate(text);
        }
    }
    va_end(args);
}

const char* StringList::GetString(int index) const
{
    if (strings.GetQuantity() == 0)
        return nullptr;
    return strings[index];
}

void StringList::Join(String& out) const
{
    // The local string starts empty, so out is replaced even when there is nothing to join.
    String joined;
    JoinInto(joined);
    out = joined;
}

void StringList::JoinInto(String& target) const
{
    std::size_t total = 0;
    for (int i = 0; i < strings.GetQuantity(); ++i)
        total += std::strlen(strings[i]);
    if (total == 0)
        return;
    if (total > 0x7FFFFFFFu - static_cast<std::size_t>(target.GetLength()))
        return; // would not fit in an engine String
    // No room for a terminator is needed, as the String below is built from a count. If this
    // allocation fails, target keeps its old text.
    char* joined = static_cast<char*>(SystemCalls::Allocate(total));
    if (!joined)
        return;
    std::size_t at = 0;
    for (int i = 0; i < strings.GetQuantity(); ++i)
    {
        const std::size_t n = std::strlen(strings[i]);
        std::memcpy(joined + at, strings[i], n);
        at += n;
    }
    target += String(static_cast<int>(total), joined);
    SystemCalls::Deallocate(joined);
}

} // namespace Fm3
