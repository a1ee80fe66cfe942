/*
 * Pins down the text format of watchdog messages: fields separated by semicolons, with reserved
 * bytes written as a backslash and two decimal digits. Tables of cases cover escaping, unescaping
 * and splitting, and the last test joins fields and splits them again to show that the two undo
 * each other.
 */
#include "engine/platform/watchdog/WatchdogFields.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace Fm3;

namespace
{

// Built from the stored length, so a zero byte inside a field would not cut the comparison short.
std::vector<std::string> ToVector(const Array<String>& fields)
{
    std::vector<std::string> out;
    for (int i = 0; i < fields.GetQuantity(); ++i)
        out.emplace_back(fields[i].GetText(), static_cast<size_t>(fields[i].GetLength()));
    return out;
}

} // namespace

TEST(WatchdogFields, EscapeRoundTripsEveryReservedByte)
{
    // The reserved bytes are ; (59), & (38), = (61), backslash (92) and newline (10); a carriage
    // return passes unchanged. Since the backslash is escaped too, a literal \10 becomes \9210 and
    // is not read back as a newline.
    struct Case
    {
        std::string plain;
        std::string escaped;
    } cases[] = {
        {"plain text", "plain text"},
        {"a;b&c=d\\e\nf", "a\\59b\\38c\\61d\\92e\\10f"},
        {"\\10", "\\9210"},
        {"cr\rstays", "cr\rstays"},
        {"", ""},
    };
    for (const Case& c : cases)
    {
        const String escaped = WatchdogEscape(String(static_cast<int>(c.plain.size()), c.plain.data()));
        EXPECT_EQ(std::string(escaped.GetText()), c.escaped);
        // Old content that must be replaced, not appended to.
        String back("junk");
        EXPECT_TRUE(WatchdogUnescape(escaped, back)) << c.escaped;
        EXPECT_EQ(std::string(back.GetText(), static_cast<size_t>(back.GetLength())), c.plain);
    }
}

TEST(WatchdogFields, UnescapeRefusesAnyOtherSequenceKeepingThePrefix)
{
    // Refused are a cut-off sequence, one without two digits, and a number that is no reserved
    // byte, such as 11 or 60. In a\59b\60 the first sequence still decodes, leaving "a;b".
    struct Case
    {
        const char* field;
        const char* decoded; // what was decoded before the fault
    } cases[] = {
        {"ab\\", "ab"},  {"ab\\5", "ab"},       {"\\9", ""},   {"x\\11y", "x"},
        {"x\\a9y", "x"}, {"a\\59b\\60", "a;b"}, {"\\-10", ""},
    };
    for (const Case& c : cases)
    {
        String out("junk");
        EXPECT_FALSE(WatchdogUnescape(String(c.field), out)) << c.field;
        EXPECT_STREQ(out.GetText(), c.decoded) << c.field;
    }
}

TEST(WatchdogFields, SplitKeepsEmptyFieldsAndDecodesAll)
{
    // The line is cut before decoding, so an escaped semicolon stays inside its field. Empty
    // fields count: "a;;b;" gives four and an empty line gives one. A bad field keeps its decoded
    // prefix, and the fields after it are still decoded although the result is false.
    struct Case
    {
        const char* line;
        bool decoded;
        std::vector<std::string> fields;
    } cases[] = {
        {"", true, {""}},
        {"OK", true, {"OK"}},
        {"a;;b;", true, {"a", "", "b", ""}},
        {"OK;a\\59b;\\10", true, {"OK", "a;b", "\n"}},
        {"x;bad\\99;y\\92", false, {"x", "bad", "y\\"}},
    };
    for (const Case& c : cases)
    {
        Array<String> fields;
        // Splitting appends to the array, so this entry must survive in front.
        fields.Append(String("kept"));
        EXPECT_EQ(WatchdogSplitFields(String(c.line), fields), c.decoded) << c.line;
        std::vector<std::string> expected{"kept"};
        expected.insert(expected.end(), c.fields.begin(), c.fields.end());
        EXPECT_EQ(ToVector(fields), expected) << c.line;
    }
}

TEST(WatchdogFields, JoinEscapesAndSeparates)
{
    Array<String> none;
    EXPECT_STREQ(WatchdogJoinFields(none).GetText(), "");
    Array<String> empty;
    empty.Append(String());
    // No fields and one empty field both join to an empty line. Splitting that line gives one
    // empty field, so an empty array does not survive the round trip.
    EXPECT_STREQ(WatchdogJoinFields(empty).GetText(), "");
    Array<String> fields;
    fields.Append(String("a;b"));
    fields.Append(String());
    fields.Append(String("c=\n"));
    const String joined = WatchdogJoinFields(fields);
    EXPECT_STREQ(joined.GetText(), "a\\59b;;c\\61\\10");
    Array<String> back;
    EXPECT_TRUE(WatchdogSplitFields(joined, back));
    EXPECT_EQ(ToVector(back), ToVector(fields));
}
