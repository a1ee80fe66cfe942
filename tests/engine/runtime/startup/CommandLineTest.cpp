/*
 * Checks how CommandLine splits a text into arguments and answers queries about options, mostly
 * with tables of inputs and expected results. The program name sits at index 0 and again at index
 * 1, so the first option is at index 2, and an index of 0 can stand for "not found". Getters
 * return the index of the option and write the value through a reference; on failure they leave a
 * reason in GetMessage. Searches can resume after an earlier index, which is how repeated options
 * are collected. The later tests cover masking a secret option, walking name and value pairs, and
 * building a query string from those pairs.
 */
#include "engine/runtime/startup/CommandLine.h"
#include "engine/runtime/system/System.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using Fm3::CommandLine;
using Fm3::String;

namespace
{

std::string Message(const CommandLine& line)
{
    return line.GetMessage() ? line.GetMessage() : "(none)";
}

// Copies the text before freeing it with System::Deallocate, so the result outlives the buffer.
// The buffers handed out by GetCString and GetFileName belong to the caller and are released here.
std::string TakeCopy(char* text)
{
    std::string copy = text ? text : "(null)";
    Fm3::System::Deallocate(text);
    return copy;
}

} // namespace

// The count is one more than the number of arguments, because the program name counts twice: "game
// -edition a -language b" has five arguments and a count of 6. A text without arguments gives 0,
// not 1.
TEST(CommandLine, TokensAndCount)
{
    struct Case
    {
        const char* text;
        int count;
        std::vector<std::string> arguments; // from index 1
    } cases[] = {
        {"game -edition a -language b", 6, {"game", "-edition", "a", "-language", "b"}},
        {"  p\t-x\r\n1  ", 4, {"p", "-x", "1"}},
        {"\"/opt/my game/game\" -name \"two words\" -e \"\"", // the empty "" does not count
         5,
         {"/opt/my game/game", "-name", "two words", "-e"}},
        {"", 0, {}},
        {nullptr, 0, {}},
        {" \t ", 0, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        CommandLine line(c.text);
        EXPECT_EQ(line.GetCount(), c.count);
        EXPECT_STREQ(line.GetText().GetText(), c.text ? c.text : "");
        EXPECT_EQ(line.GetMessage(), nullptr);
        for (size_t i = 0; i < c.arguments.size(); ++i)
            EXPECT_EQ(line.GetArgument(static_cast<int>(i) + 1).GetText(), c.arguments[i]);
        if (!c.arguments.empty())
        {
            EXPECT_EQ(line.GetArgument(0).GetText(), c.arguments[0]);
        }
    }
}

TEST(CommandLine, GetStringFindsValueAndCollectsRepeats)
{
    // Indices here: game 0 and 1, -edition 2, a 3, -language 4, b 5, -command 6 and 8, -Edition
    // 10.
    CommandLine line("game -edition a -language b -command x -command \"y z\" -Edition c");
    String value("old");
    EXPECT_EQ(line.GetString("edition", value), 2);
    EXPECT_STREQ(value.GetText(), "a");
    EXPECT_EQ(line.GetString("language", value), 4);
    EXPECT_STREQ(value.GetText(), "b");

    // Repeated options: each search starts after the previous value.
    std::vector<std::string> commands;
    for (int at = line.GetString("command", value); at != 0; at = line.GetString("command", value, at))
        commands.push_back(value.GetText());
    // The loop ran with at = 6, then 8, then 0. The message below comes from that last search,
    // which failed.
    EXPECT_EQ(commands, (std::vector<std::string>{"x", "y z"}));
    EXPECT_EQ(Message(line), "option not found");

    // Names compare exactly, case included; failure leaves the value alone.
    value = "kept";
    EXPECT_EQ(line.GetString("Language", value), 0);
    EXPECT_EQ(line.GetString("lang", value), 0);
    // "game" stands in the text, but without a leading dash it is no option.
    EXPECT_EQ(line.GetString("game", value), 0);
    EXPECT_STREQ(value.GetText(), "kept");
    EXPECT_EQ(line.GetString("Edition", value), 10);
    EXPECT_STREQ(value.GetText(), "c");
}

// A flag is false only for the exact value "0" among those tried; "00" and "yes" are true. A
// failed GetFlag still writes false, while a failed GetInteger leaves the 7 in place. A following
// argument with a dash is taken as the next option, except that GetInteger accepts a dash before a
// digit: "-5" gives -5, but "-k" is refused.
TEST(CommandLine, ValueRules)
{
    struct Case
    {
        const char* text;
        int flagIndex;
        bool flag;
        int integerIndex;
        int integer;
        std::string message; // of the integer getter
    } cases[] = {
        {"p -x 0", 2, false, 2, 0, "(none)"},
        {"p -x yes", 2, true, 2, 0, "(none)"},
        {"p -x 00", 2, true, 2, 0, "(none)"},
        {"p -x", 0, false, 0, 7, "option requires an argument"},
        {"p -x -y 1", 0, false, 0, 7, "option requires an argument"},
        {"p -x -5", 0, false, 2, -5, "(none)"},
        {"p -x -k", 0, false, 0, 7, "option requires an argument"},
        {"p -y 1", 0, false, 0, 7, "option not found"},
        {"", 0, false, 0, 7, "option not found"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        CommandLine line(c.text);
        bool flag = true;
        EXPECT_EQ(line.GetFlag("x", flag), c.flagIndex);
        EXPECT_EQ(flag, c.flag);
        EXPECT_EQ(line.IsFlagSet("x"), c.flag);
        // A second object, so that the message checked below comes from GetInteger and not from
        // the flag calls above.
        CommandLine fresh(c.text);
        int integer = 7;
        EXPECT_EQ(fresh.GetInteger("x", integer), c.integerIndex);
        EXPECT_EQ(integer, c.integer);
        EXPECT_EQ(Message(fresh), c.message);
    }
}

// GetCString returns the text exactly as written, while GetDecodedString turns "&amp;amp;" into
// "&" and "&#10" into a line feed. An option without a value returns 0 and leaves the pointer
// alone.
TEST(CommandLine, CopiesAndDecodedValues)
{
    CommandLine line("p -name a&amp;b&#10;c -dash -x");
    char* copy = nullptr;
    EXPECT_EQ(line.GetCString("name", copy), 2);
    EXPECT_EQ(TakeCopy(copy), "a&amp;b&#10;c");
    copy = nullptr;
    EXPECT_EQ(line.GetCString("dash", copy), 0);
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(Message(line), "option requires an argument");

    String decoded;
    EXPECT_EQ(line.GetDecodedString("name", decoded), 2);
    EXPECT_STREQ(decoded.GetText(), "a&b\n;c"); // "&#10" takes no ";"
}

TEST(CommandLine, FileNameDoesNotSkipOptionValues)
{
    CommandLine line("p -a b");
    char* name = nullptr;
    EXPECT_EQ(line.GetFileName(name), 1);
    EXPECT_EQ(TakeCopy(name), "p");
    name = nullptr;
    // The search starts after the given index: from 1 it passes -a at 2 and finds b at 3, although
    // b is the value of -a.
    EXPECT_EQ(line.GetFileName(name, 1), 3);
    EXPECT_EQ(TakeCopy(name), "b");
    // TakeCopy has freed the buffer, so the pointer is cleared; the check for null then shows that
    // a failed search writes nothing.
    name = nullptr;
    EXPECT_EQ(line.GetFileName(name, 3), 0);
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(Message(line), "filename not found");

    CommandLine empty("");
    EXPECT_EQ(empty.GetFileName(name), 0);
    EXPECT_EQ(Message(empty), "filename not found");
    EXPECT_STREQ(empty.GetArgument(0).GetText(), "");
}

// The mask is eight asterisks whatever the length of the value, so "secret" with six letters does
// not show its size. In "-magic -magic secret" the second -magic is hidden as a value and still
// counts as an option, so "secret" is hidden too. Quotes, other options and names that differ in
// case or length stay as written.
TEST(CommandLine, MaskedTextHidesEveryValueOfTheOption)
{
    struct Case
    {
        const char* text;
        const char* masked;
    } cases[] = {
        {"game -magic 0123abcd -edition a", "game -magic ******** -edition a"},
        {"game -magic -magic secret", "game -magic ******** ********"},
        {"\"my game\" -edition \"x y\" -magic", "\"my game\" -edition \"x y\" -magic"},
        {"game -Magic shown -magicx shown", "game -Magic shown -magicx shown"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(CommandLine(c.text).GetMaskedText("magic").GetText(), c.masked) << c.text;
}

TEST(CommandLine, ManyOptionsAreMaskedInTimeInProportionToTheText)
{
    // 100,000 options: building the masked text piece by piece, each time
    // copying what came before, takes many seconds; one pass takes a blink.
    constexpr int Options = 100000;
    std::string text = "game";
    for (int i = 0; i < Options; ++i)
        text += " -o" + std::to_string(i) + " v";
    text += " -magic secret";
    CommandLine line(text.c_str());
    // Only the masking is timed, not the parsing in the constructor.
    const auto started = std::chrono::steady_clock::now();
    const String masked = line.GetMaskedText("magic");
    const auto took = std::chrono::steady_clock::now() - started;
    // Two for the program name, two for each option with its value, two for -magic and its value:
    // 200,004. The next check cuts the six letters of "secret" off the end and puts the mask
    // there.
    EXPECT_EQ(line.GetCount(), 2 * Options + 4);
    EXPECT_EQ(std::string(masked.GetText()), text.substr(0, text.size() - 6) + "********");
    EXPECT_LT(took, std::chrono::seconds(2));
}

TEST(CommandLine, NextPairWalksPairsFromThePositionZero)
{
    struct Case
    {
        const char* text;
        std::vector<std::string> pairs; // "name=value"
    };
    const Case cases[] = {
        // The pair (0, 1) is the program's name twice: skipped.
        {"prog -game alpha -edition de", {"game=alpha", "edition=de"}},
        // A pair without a leading dash is skipped whole, shifting nothing.
        {"prog -game alpha stray word -edition de", {"game=alpha", "edition=de"}},
        // A lone option at the end has no value: no pair.
        {"prog -game alpha -check", {"game=alpha"}},
        // Pairs are taken in step, so an option in the second place is a value.
        {"prog -game -edition de x", {"game=-edition"}},
        {"", {}},
        {"prog", {}},
    };
    for (const Case& c : cases)
    {
        const CommandLine line(c.text);
        std::vector<std::string> pairs;
        // The position is the caller's cursor: it starts at 0 and NextPair moves it on. In "prog
        // -game alpha stray word -edition de" the pairs are (2, 3), (4, 5) and (6, 7), and the
        // middle one is passed over for want of a dash.
        int position = 0;
        String name;
        String value;
        while (line.NextPair(position, name, value))
            pairs.push_back(std::string(name.GetText()) + "=" + value.GetText());
        EXPECT_EQ(pairs, c.pairs) << c.text;
        // Once the end is reached, a further call with the same position still returns false.
        EXPECT_FALSE(line.NextPair(position, name, value)) << c.text;
    }
}

// Each pair becomes "&name=value", the leading "&" included, with the dash dropped. Values are
// escaped byte by byte in UTF-8: a space is %20, and the two bytes of one letter become %C3%BC.
TEST(CommandLine, QueryStringEncodesEveryOptionPair)
{
    EXPECT_STREQ(CommandLine("prog -game alpha -edition de").ToQueryString().GetText(), "&game=alpha&edition=de");
    EXPECT_STREQ(CommandLine("prog -name \"a b&c=\xC3\xBC\"").ToQueryString().GetText(), "&name=a%20b%26c%3D%C3%BC");
    EXPECT_EQ(CommandLine("prog").ToQueryString().GetLength(), 0);
}
