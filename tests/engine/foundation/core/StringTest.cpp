/*
 * Pins the behaviour of String, a byte string that carries its length and is also NUL-terminated.
 * Comparisons go by the length and the bytes, so NULs inside the text count, and a string built
 * from null or a bad length is empty yet still gives a valid text pointer. The tables also fix the
 * exact index, replacement and hash results that callers may come to depend on.
 */
#include "engine/foundation/core/String.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

using Fm3::String;

TEST(String, ConstructionFromNullAndLengths)
{
    struct Case
    {
        String value;
        int length;
        const char* text;
    } cases[] = {
        {String(nullptr), 0, ""},   {String(0, nullptr), 0, ""}, {String(3, nullptr), 0, ""},
        {String(-2, "abc"), 0, ""}, {String(2, "abc"), 2, "ab"}, {String("abc"), 3, "abc"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.value.GetLength(), c.length);
        ASSERT_NE(c.value.GetText(), nullptr);
        EXPECT_STREQ(c.value.GetText(), c.text);
    }
}

TEST(String, EveryLengthCopiesExactlyItsBytes)
{
    // Short texts are copied in overlapping pieces: each length up to past
    // the longest such piece keeps its bytes, its end and nothing beyond.
    const std::string source = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int n = 0; n <= 20; ++n)
    {
        const std::string expected = source.substr(0, static_cast<std::size_t>(n));
        const String made(n, source.data());
        // The old text has 13 characters, so the lengths 0 to 20 make SetText both shorten and
        // lengthen it.
        String set("previous text");
        set.SetText(n, source.data());
        // The cast gives both pointers the same type, without which the braced list could not be
        // deduced.
        for (const String* s : {&made, static_cast<const String*>(&set)})
        {
            EXPECT_EQ(s->GetLength(), n);
            EXPECT_EQ(std::string(s->GetText()), expected) << "length " << n;
        }
    }

    // Nothing or a bad length leaves the empty string.
    for (const auto& [count, data] : {std::pair<int, const char*>{0, "abc"}, {-3, "abc"}, {5, nullptr}})
    {
        String set("was here");
        set.SetText(count, data);
        EXPECT_EQ(set.GetLength(), 0);
        EXPECT_STREQ(set.GetText(), "");
    }
}

TEST(String, EqualityComparesLengthAndBytes)
{
    EXPECT_TRUE(String("abc") == String("abc"));
    EXPECT_FALSE(String("abc") == String("abd"));
    EXPECT_FALSE(String("abc") == String("ab"));
    EXPECT_FALSE(String("ABC") == String("abc"));
    EXPECT_TRUE(String(3, "a\0b") == String(3, "a\0b"));
    // The texts agree up to the NUL, so a comparison that stopped there would wrongly call them
    // equal.
    EXPECT_FALSE(String(3, "a\0b") == String(3, "a\0c"));
}

TEST(String, LessIsByteOrderWithPrefixFirst)
{
    // Less is strict: equal strings are less in neither direction. Order follows byte values and
    // not the alphabet, so "Z" (0x5A) comes before "a" (0x61).
    const struct
    {
        String a, b;
        bool less;
    } cases[] = {
        {String("abc"), String("abd"), true},
        {String("abd"), String("abc"), false},
        {String("ab"), String("abc"), true},
        {String("abc"), String("ab"), false},
        {String("abc"), String("abc"), false},
        {String(""), String("a"), true},
        {String(""), String(""), false},
        {String("Z"), String("a"), true},
        // Bytes count as unsigned values, and a NUL is a byte like any other.
        {String("a"), String("\xE9"), true},
        {String("\xE9"), String("a"), false},
        {String(2, "a\0"), String(2, "a\1"), true},
        {String(1, "a"), String(2, "a\0"), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.a.Less(c.b), c.less) << c.a.GetText() << " < " << c.b.GetText();
}

TEST(String, FindAndSubstringClamp)
{
    const String abc("abc");
    // A start at the end or below zero finds nothing; searches do not clamp it, whereas
    // GetSubstring does clamp its bounds.
    EXPECT_EQ(abc.Find("b", 3), -1);
    // The result counts from the beginning of the string, not from the start position: "c" is at
    // 2.
    EXPECT_EQ(abc.Find("c", 1), 2);
    EXPECT_EQ(abc.Find("b", -1), -1);
    EXPECT_EQ(abc.Find("abcd", 0), -1);
    EXPECT_EQ(abc.FindChar('c', 0), 2);
    EXPECT_EQ(abc.FindChar('a', 1), -1);
    // The arguments are the first and the last index, both included, not a start and a count: (1,
    // 1) gives "b", and (2, 1) is an empty range.
    EXPECT_STREQ(abc.GetSubstring(-5, 99).GetText(), "abc");
    EXPECT_EQ(abc.GetSubstring(2, 1).GetLength(), 0);
    EXPECT_STREQ(abc.GetSubstring(1, 1).GetText(), "b");
}

TEST(String, ReplaceAllNeverRescansInsertedText)
{
    struct Case
    {
        const char *text, *pattern, *replacement, *result;
        int count;
    } cases[] = {
        {"aaa", "a", "aa", "aaaaaa", 3}, {"abab", "ab", "x", "xx", 2}, {"abc", "b", "B", "aBc", 1},
        {"abc", "", "x", "abc", 0},      {"", "a", "b", "", 0},        {"aXa", "a", "", "X", 2},
    };
    for (const Case& c : cases)
    {
        String s(c.text);
        // The search goes on behind the inserted text: "aaa" with "a" to "aa" makes three
        // replacements and six characters, where rescanning would never end. An empty pattern
        // matches nothing and returns 0.
        EXPECT_EQ(s.ReplaceAll(c.pattern, c.replacement), c.count) << c.text;
        EXPECT_STREQ(s.GetText(), c.result) << c.text;
        EXPECT_EQ(s.GetLength(), static_cast<int>(strlen(c.result)));
    }
    String s("a.b.c");
    EXPECT_EQ(s.ReplaceChar('.', '/'), 2);
    EXPECT_STREQ(s.GetText(), "a/b/c");
}

TEST(String, HashConcatenationAndCase)
{
    // The hash starts at 5381, and each byte multiplies it by 33 and is then added: for "a", 5381
    // * 33 + 97 = 177670.
    EXPECT_EQ(String("a").GetHash(), 177670);
    EXPECT_EQ(String().GetHash(), 5381);
    // Bytes from 0x80 on count as negative amounts.
    EXPECT_EQ(String("\x80").GetHash(), 5381 * 33 - 128);
    String s("ab");
    s += String("cd");
    s += 'e';
    EXPECT_STREQ(s.GetText(), "abcde");
    EXPECT_STREQ((String("x") + String("y")).GetText(), "xy");
    // Case conversion touches ASCII letters only; the byte 0xC4 must pass through unchanged.
    EXPECT_STREQ(String("MiXeD\xC4").ToLower().GetText(), "mixed\xC4");
    EXPECT_STREQ(String("MiXeD").ToUpper().GetText(), "MIXED");
    String copy = s;
    copy = copy;
    EXPECT_STREQ(copy.GetText(), "abcde");
}
