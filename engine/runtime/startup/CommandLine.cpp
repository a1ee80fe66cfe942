/*
 * Cuts one command-line text into a list of arguments and looks up options, values and file names
 * in it. The constructor does the cutting; after that the list stays as it is and the getters only
 * read it. The typed getters go through FindOptionWithValue, which builds on FindOption, and
 * convert the argument after the index they get back. GetFileName, GetMaskedText and NextPair walk
 * the list themselves. A failed search leaves its reason in message and a later success does not
 * clear it, so the returned index tells whether a call worked.
 */
#include "engine/runtime/startup/CommandLine.h"

#include "engine/foundation/codec/PercentEncode.h"
#include "engine/foundation/core/TextUtils.h"
#include "engine/runtime/system/System.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace Fm3
{

namespace
{

const char* const OptionNotFound = "option not found";
const char* const OptionRequiresArgument = "option requires an argument";
const char* const FileNameNotFound = "filename not found";
const char* const Delimiters = " \t\r\n";

bool BeginsWithDash(const String& argument)
{
    return argument.GetLength() > 0 && argument.GetText()[0] == '-';
}

} // namespace

CommandLine::CommandLine(const char* commandText)
    : count(0), arguments(8, 8), text(commandText), message(nullptr)
{
    if (text.GetLength() == 0)
        return;
    // The tokenizer gets a private copy to cut up, so that text keeps the command line as it was
    // given.
    char* work = static_cast<char*>(System::Allocate(static_cast<std::size_t>(text.GetLength()) + 1));
    if (!work)
        return;
    std::memcpy(work, text.GetText(), static_cast<std::size_t>(text.GetLength()) + 1);
    char* cursor = nullptr;
    for (char* token = System::Strtok(work, Delimiters, &cursor); token;
         token = System::Strtok(nullptr, Delimiters, &cursor))
    {
        if (*token == '\0')
            continue;
        // "prog -a 1" becomes prog, prog, -a, 1 with count 4. Index 0 thereby stays free to mean
        // "not found" in the getters.
        if (arguments.GetQuantity() == 0)
            arguments.Append(String(token)); // argument 0 repeats the program's name
        arguments.Append(String(token));
    }
    System::Deallocate(work);
    count = arguments.GetQuantity();
}

CommandLine::~CommandLine() = default;

String CommandLine::GetArgument(int index) const
{
    if (count == 0)
        return String();
    return arguments[index];
}

int CommandLine::FindOption(const char* name, int start)
{
    // A continued search skips the option found before and its value. In "prog -a 1 -a 2" the
    // first -a is at 2, and a search with start 2 goes on at 4, the second -a.
    const int first = start <= 0 ? 1 : start + 2;
    if (name)
    {
        const std::size_t nameLength = std::strlen(name);
        for (int i = first; i < count; ++i)
        {
            const String& argument = arguments[i];
            // The length is compared first, so a longer option that merely starts with name does
            // not match, and memcmp stays inside the argument.
            if (BeginsWithDash(argument) &&
                static_cast<std::size_t>(argument.GetLength()) == nameLength + 1 &&
                std::memcmp(argument.GetText() + 1, name, nameLength) == 0)
                return i;
        }
    }
    message = OptionNotFound;
    return 0;
}

int CommandLine::FindOptionWithValue(const char* name, int start, bool allowNegativeNumber)
{
    const int index = FindOption(name, start);
    if (index == 0)
        return 0;
    if (index + 1 >= count)
    {
        message = OptionRequiresArgument;
        return 0;
    }
    const String& value = arguments[index + 1];
    // A value with a dash is taken for the next option. With allowNegativeNumber "-5" passes,
    // while "-x" and a lone "-" are refused, as a digit must follow.
    if (BeginsWithDash(value))
    {
        const char next = value.GetText()[1];
        if (!allowNegativeNumber || next < '0' || next > '9')
        {
            message = OptionRequiresArgument;
            return 0;
        }
    }
    return index;
}

char* CommandLine::CopyText(const String& value)
{
    const std::size_t size = static_cast<std::size_t>(value.GetLength()) + 1;
    char* copy = static_cast<char*>(System::Allocate(size));
    // A failed allocation gives null, so a caller can get a valid index together with a null copy.
    if (copy)
        std::memcpy(copy, value.GetText(), size);
    return copy;
}

int CommandLine::GetFlag(const char* name, bool& value, int start)
{
    value = false;
    const int index = FindOptionWithValue(name, start, false);
    if (index == 0)
        return 0;
    value = std::strcmp(arguments[index + 1].GetText(), "0") != 0;
    return index;
}

bool CommandLine::IsFlagSet(const char* name)
{
    bool value = false;
    GetFlag(name, value);
    return value;
}

int CommandLine::GetInteger(const char* name, int& value, int start)
{
    const int index = FindOptionWithValue(name, start, true);
    if (index == 0)
        return 0;
    // Text that does not start with a number gives 0 with a valid index; value is left alone only
    // when the option is not found or has no usable value.
    value = std::atoi(arguments[index + 1].GetText());
    return index;
}

int CommandLine::GetCString(const char* name, char*& value, int start)
{
    const int index = FindOptionWithValue(name, start, false);
    if (index == 0)
        return 0;
    value = CopyText(arguments[index + 1]);
    return index;
}

int CommandLine::GetString(const char* name, String& value, int start)
{
    const int index = FindOptionWithValue(name, start, false);
    if (index == 0)
        return 0;
    value = arguments[index + 1];
    return index;
}

int CommandLine::GetDecodedString(const char* name, String& value, int start)
{
    // Reading into a local string keeps value unchanged when the option is missing.
    String raw;
    const int index = GetString(name, raw, start);
    if (index == 0)
        return 0;
    DecodeHtmlEntities(raw, value);
    return index;
}

int CommandLine::GetFileName(char*& value, int start)
{
    // The search starts one after start, so passing back the returned index finds the next
    // candidate.
    for (int i = (start < 0 ? 0 : start) + 1; i < count; ++i)
    {
        if (!BeginsWithDash(arguments[i]))
        {
            value = CopyText(arguments[i]);
            return i;
        }
    }
    message = FileNameNotFound;
    return 0;
}

String CommandLine::GetMaskedText(const char* name) const
{
    // Built in one growing buffer: the text is as long as the command line,
    // however many options it holds.
    std::string masked;
    bool hideNext = false;
    for (int i = 1; i < count; ++i)
    {
        const String& argument = arguments[i];
        const char* text = argument.GetText();
        const std::size_t length = static_cast<std::size_t>(argument.GetLength());
        if (i > 1)
            masked += ' ';
        if (hideNext)
            masked += "********";
        else if (std::memchr(text, ' ', length) || std::memchr(text, '\t', length) ||
                 std::memchr(text, '\r', length) || std::memchr(text, '\n', length))
            masked.append("\"").append(text, length).append("\"");
        else
            masked.append(text, length);
        // The test also runs on an argument that was itself masked, so a value that looks like the
        // option hides the argument after it as well.
        hideNext = name && BeginsWithDash(argument) && std::strcmp(text + 1, name) == 0;
    }
    return String(static_cast<int>(masked.size()), masked.data());
}

bool CommandLine::NextPair(int& position, String& name, String& value) const
{
    if (position < 0)
        position = 0;
    while (position + 1 < count)
    {
        const String& first = arguments[position];
        const String& second = arguments[position + 1];
        // Pairs are fixed by position, not by option: in "prog -a -b 1" the pair (2, 3) gives name
        // "a" and value "-b", and the 1 left over has no partner.
        position += 2;
        if (BeginsWithDash(first))
        {
            name = String(first.GetLength() - 1, first.GetText() + 1);
            value = second;
            return true;
        }
    }
    return false;
}

String CommandLine::ToQueryString() const
{
    String query;
    String name;
    String value;
    int position = 0;
    // Only the value is encoded; the name goes into the query as it stands.
    while (NextPair(position, name, value))
        query += String("&") + name + String("=") + PercentEncode(value);
    return query;
}

} // namespace Fm3
