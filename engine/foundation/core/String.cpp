/*
 * Implements a text value that keeps its length beside zero-terminated bytes. NewBuffer takes text
 * from one of three sources: the shared empty text, a BlockHeap block or new[]; FreeBuffer tells
 * them apart by the pointer. Copy assignment, appending and length-changing replacement fill the
 * new buffer first, then free the old one, and only then store the new length, because FreeBuffer
 * needs the length the old buffer was made with. Edits that keep the length write into the text
 * directly and touch no byte of an empty one.
 */
#include "engine/foundation/core/String.h"

#include "engine/foundation/core/BlockHeap.h"
#include "engine/foundation/core/ShortCopy.h"

#include <cstdint>
#include <cstring>

namespace Fm3
{

namespace
{
// Every empty string made by a constructor or an assignment shares this
// text, so that the many unnamed objects allocate nothing for their names.
// Nothing ever writes into the text of an empty string.
char emptyText[1] = {0};

char* NewBuffer(int length, const char* data)
{
    // Data may be null here, since it is not read for an empty text.
    if (length <= 0)
        return emptyText;
    // While a stream loads, the names it reads take their text from the
    // load's blocks.
    auto* buffer = static_cast<char*>(BlockHeap::Take(static_cast<std::size_t>(length) + 1));
    // Take gave no block, so the text comes from the ordinary heap.
    if (!buffer)
        buffer = new char[static_cast<std::size_t>(length) + 1];
    // An 11-byte name goes over as two 8-byte words, bytes 0 to 7 and bytes 3 to 10, which overlap
    // in the middle.
    if (length <= ShortCopyLimit)
        CopyShortBytes(buffer, data, length);
    else
        std::memcpy(buffer, data, static_cast<std::size_t>(length));
    buffer[length] = 0;
    return buffer;
}

// Locale-independent ASCII case mapping.
char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
char AsciiUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
void FreeBuffer(char* buffer, int length)
{
    // The pointer decides, not the length: a string that ReplaceAll has emptied holds a one-byte
    // new[] buffer of its own, which must be deleted.
    if (buffer == emptyText)
        return;
    // Give is told the same size that Take was asked for, so length must still be the one this
    // buffer was made with.
    if (BlockHeap::Holds(buffer))
        BlockHeap::Give(buffer, static_cast<std::size_t>(length) + 1);
    else
        delete[] buffer;
}
} // namespace

String::String(const char* source)
{
    length = source ? static_cast<int>(std::strlen(source)) : 0;
    text = NewBuffer(length, source);
}

String::String(int count, const char* data)
{
    length = (count > 0 && data) ? count : 0;
    text = NewBuffer(length, data);
}

String::String(const String& other) : length(other.length), text(NewBuffer(other.length, other.text))
{
}

String::String(String&& other) noexcept : length(other.length), text(other.text)
{
    // The other string must let go of the buffer, or both destructors would free it.
    other.length = 0;
    other.text = emptyText;
}

String::~String()
{
    FreeBuffer(text, length);
}

String& String::operator=(const String& other)
{
    if (this != &other)
        Assign(other.length, other.text);
    return *this;
}

String& String::operator=(String&& other) noexcept
{
    if (this != &other)
    {
        FreeBuffer(text, length);
        text = other.text;
        length = other.length;
        other.text = emptyText;
        other.length = 0;
    }
    return *this;
}

void String::SetText(int count, const char* data)
{
    // A null data pointer is turned into a count of 0 before Assign can read from it.
    Assign((count > 0 && data) ? count : 0, data);
}

void String::Assign(int newLength, const char* data)
{
    // Copying before freeing lets data point into this string's own text.
    char* buffer = NewBuffer(newLength, data);
    FreeBuffer(text, length);
    text = buffer;
    length = newLength;
}

bool String::operator==(const String& other) const
{
    return length == other.length && std::memcmp(text, other.text, static_cast<std::size_t>(length)) == 0;
}

bool String::Less(const String& other) const
{
    // Only the shared part is compared, then the length settles a tie: "ab" against "abc" compares
    // 2 bytes as equal and sorts first because 2 < 3.
    const int shorter = length < other.length ? length : other.length;
    const int order = std::memcmp(text, other.text, static_cast<std::size_t>(shorter));
    return order < 0 || (order == 0 && length < other.length);
}

String& String::operator+=(const String& other)
{
    const int total = length + other.length;
    // Both parts are copied before the old text is freed, so appending a string to itself works.
    char* buffer = new char[static_cast<std::size_t>(total) + 1];
    std::memcpy(buffer, text, static_cast<std::size_t>(length));
    std::memcpy(buffer + length, other.text, static_cast<std::size_t>(other.length));
    buffer[total] = 0;
    FreeBuffer(text, length);
    text = buffer;
    length = total;
    return *this;
}

String& String::operator+=(char c)
{
    return *this += String(1, &c);
}

String String::operator+(const String& other) const
{
    String result(*this);
    result += other;
    return result;
}

int String::Find(const String& pattern, int start) const
{
    // An empty text has no valid start, so even an empty pattern is not found in it; in any other
    // text an empty pattern matches at start.
    if (start < 0 || start >= length)
        return -1;
    // The last place where the whole pattern still fits: 4 for 6 bytes and a pattern of 2. It is
    // negative for a pattern longer than the text, and the loop does not run.
    const int last = length - pattern.length;
    for (int i = start; i <= last; ++i)
    {
        if (std::memcmp(text + i, pattern.text, static_cast<std::size_t>(pattern.length)) == 0)
            return i;
    }
    return -1;
}

int String::FindChar(char c, int start) const
{
    if (start < 0 || start >= length)
        return -1;
    for (int i = start; i < length; ++i)
    {
        if (text[i] == c)
            return i;
    }
    return -1;
}

int String::ReplaceAll(const String& pattern, const String& replacement)
{
    // An empty pattern would match at every position, so it is refused.
    if (length == 0 || pattern.length == 0)
        return 0;
    int count = 0;
    int position = Find(pattern, 0);
    while (position >= 0)
    {
        if (pattern.length == replacement.length)
        {
            std::memcpy(text + position, replacement.text, static_cast<std::size_t>(replacement.length));
        }
        else
        {
            const int newLength = length - pattern.length + replacement.length;
            char* buffer = new char[static_cast<std::size_t>(newLength) + 1];
            std::memcpy(buffer, text, static_cast<std::size_t>(position));
            std::memcpy(buffer + position, replacement.text, static_cast<std::size_t>(replacement.length));
            std::memcpy(buffer + position + replacement.length, text + position + pattern.length,
                        static_cast<std::size_t>(length - position - pattern.length));
            buffer[newLength] = 0;
            FreeBuffer(text, length);
            text = buffer;
            length = newLength;
        }
        ++count;
        // The search resumes behind the inserted text, so a replacement that contains the pattern
        // cannot loop forever: "a" to "aa" turns "aba" into "aabaa" with a count of 2.
        position = Find(pattern, position + replacement.length);
    }
    return count;
}

int String::ReplaceChar(char from, char to)
{
    int count = 0;
    for (int i = 0; i < length; ++i)
    {
        if (text[i] == from)
        {
            text[i] = to;
            ++count;
        }
    }
    return count;
}

// Both ends are inclusive and are clamped to the text: 2 to 4 of "engine" gives "gin". On an empty
// string last becomes -1, which leads to the empty result.
String String::GetSubstring(int first, int last) const
{
    if (first < 0)
        first = 0;
    if (last >= length)
        last = length - 1;
    if (last < first)
        return String();
    return String(last - first + 1, text + first);
}

String String::ToLower() const
{
    String result(*this);
    // The copy has its own buffer of the same length, so this string stays unchanged.
    for (int i = 0; i < length; ++i)
        result.text[i] = AsciiLower(text[i]);
    return result;
}

String String::ToUpper() const
{
    String result(*this);
    for (int i = 0; i < length; ++i)
        result.text[i] = AsciiUpper(text[i]);
    return result;
}

// Starts at 5381 and multiplies by 33 for each byte, wrapping at 32 bits: "a" gives 5381 * 33 + 97
// = 177670. Bytes count as signed on every platform, so 0xE9 adds -23; changing that would change
// the hash of non-ASCII text.
int String::GetHash() const
{
    std::uint32_t hash = 5381;
    for (int i = 0; i < length; ++i)
        hash = hash * 33u +
               static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(text[i])));
    return static_cast<int>(hash);
}

} // namespace Fm3
