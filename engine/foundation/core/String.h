#pragma once

#include <cstdint>

namespace Fm3
{

// The engine's narrow text value: a length and an owned, zero-terminated copy
// of the bytes. Every copy owns its own buffer; even the empty string owns a
// one-byte buffer holding the terminator.
class String
{
public:
    String(const char* text = nullptr);
    String(int length, const char* data);
    String(const String& other);
    // Takes the other's text; the other is left empty.
    String(String&& other) noexcept;
    ~String();

    String& operator=(const String& other);
    String& operator=(String&& other) noexcept;
    // Replaces the text by count bytes of data (no NUL needed); the empty
    // string for a count of 0 or less or no data.
    void SetText(int count, const char* data);

    int GetLength() const { return length; }
    const char* GetText() const { return text; }

    bool operator==(const String& other) const;
    bool operator!=(const String& other) const { return !(*this == other); }
    // Byte-wise order (bytes as unsigned values, a prefix first): true when
    // this text sorts before the other.
    bool Less(const String& other) const;

    String& operator+=(const String& other);
    String& operator+=(char c);
    String operator+(const String& other) const;

    int Find(const String& pattern, int start = 0) const;
    int FindChar(char c, int start = 0) const;
    int ReplaceAll(const String& pattern, const String& replacement);
    int ReplaceChar(char from, char to);
    String GetSubstring(int first, int last) const;
    String ToLower() const;
    String ToUpper() const;
    int GetHash() const;

private:
    void Assign(int newLength, const char* data);

    int length;
    char* text;
};

} // namespace Fm3
