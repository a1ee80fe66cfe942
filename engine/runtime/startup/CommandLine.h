#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/core/String.h"

namespace Fm3
{

// The option parser. The text is cut into arguments at blanks, tabs and line
// ends; an argument in double quotes may hold blanks and loses its quotes.
// Argument 1 is the first token (the program's name) and argument k the k-th;
// argument 0 repeats the first token and is never searched. An option is an
// argument "-" directly followed by its name (case-sensitive), and its value
// is the next argument.
//
// Every getter returns the index of the option (or file name) it found, or 0
// with the reason in GetMessage(). With start 0 the search begins at argument
// 1; with the index a getter returned it begins after that option's value, so
// repeated options can be collected.
class CommandLine
{
public:
    explicit CommandLine(const char* text);
    ~CommandLine();

    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;

    // Tokens plus one; 0 for a text without tokens.
    int GetCount() const { return count; }
    // The argument at index (clamped to the arguments); empty when there are none.
    String GetArgument(int index) const;
    // The whole text as it was given.
    const String& GetText() const { return text; }
    // "option not found", "option requires an argument", "filename not found",
    // or null before the first failure.
    const char* GetMessage() const { return message; }

    // False for a following argument of exactly "0", true for any other; the
    // value must not begin with "-". value is false whenever 0 is returned.
    int GetFlag(const char* name, bool& value, int start = 0);
    // GetFlag from the start, and its value.
    bool IsFlagSet(const char* name);
    // atoi of the value; a value beginning with "-" must be a negative number.
    int GetInteger(const char* name, int& value, int start = 0);
    // A new copy of the value, freed by the caller with System::Deallocate.
    int GetCString(const char* name, char*& value, int start = 0);
    // The value into value; unchanged on failure.
    int GetString(const char* name, String& value, int start = 0);
    // GetString, then the HTML entities of the value decoded.
    int GetDecodedString(const char* name, String& value, int start = 0);
    // The first argument after start that does not begin with "-" (from 0:
    // the program's name), as a new copy freed with System::Deallocate. Option
    // values are not skipped.
    int GetFileName(char*& value, int start = 0);

    // The text for a log line with the value of every option of that name
    // replaced by "********": the arguments joined by blanks, those holding a
    // blank in double quotes.
    String GetMaskedText(const char* name) const;

    // Walks the arguments in consecutive pairs (0, 1), (2, 3), ... from
    // position 0, which starts at argument 0. A pair whose first argument
    // begins with '-' gives name (without the '-') and value; any other pair
    // is skipped whole. False when no complete pair is left. For "prog -game
    // alpha" the pair (0, 1) is the program's name twice and is skipped.
    bool NextPair(int& position, String& name, String& value) const;
    // "&name=value" for every pair NextPair yields, the value percent-encoded,
    // in order.
    String ToQueryString() const;

private:
    // Index of the option at or after the search start of start, or 0.
    int FindOption(const char* name, int start);
    // Index of the option with a value that may be used, or 0.
    int FindOptionWithValue(const char* name, int start, bool allowNegativeNumber);
    static char* CopyText(const String& value);

    int count;
    Array<String> arguments;
    String text;
    const char* message;
};

} // namespace Fm3
