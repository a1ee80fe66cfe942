/*
 * Splits a signature text at its parentheses, spaces and commas and looks up the type words in
 * ArgumentTypes. The constructor runs Parse once and records the outcome in valid, which callers
 * should check before relying on the rest.
 */
#include "engine/foundation/object/MethodSignature.h"

#include "engine/foundation/core/TextUtils.h"
#include "engine/foundation/log/Log.h"

namespace Fm3
{

MethodSignature::MethodSignature(const char* text)
    : returnType(-1), returnAlias(0), arguments(1, 1), valid(false)
{
    const String whole(text);
    valid = Parse(whole);
    if (!valid)
        Log::Error("parsing signature %s failed", whole.GetText());
}

bool MethodSignature::Parse(const String& text)
{
    const int open = text.FindChar('(');
    const int close = text.FindChar(')');
    if (open < 0 || close < 0 || close < open)
        return false;

    // Substring ends are inclusive. In "void set(int i)" the parentheses are at 8 and 14, so the
    // head is 0 to 7 and the arguments are 9 to 13.
    const String head = open > 0 ? text.GetSubstring(0, open - 1) : String();
    const String argumentText = close > open + 1 ? text.GetSubstring(open + 1, close - 1) : String();

    Array<String> headTokens(1, 1);
    SplitString(headTokens, head, ' ', true, 0);
    if (headTokens.GetQuantity() != 2)
        return false;

    Array<String> pieces(1, 1);
    SplitString(pieces, argumentText, ',', false, 0);

    int alias = 0;
    const int type = ArgumentTypes::Find(headTokens[0], alias);
    if (type < 0)
    {
        Log::Error("Return type %s unknown", headTokens[0].GetText());
        return false;
    }
    // Stored before the arguments are parsed, so the return type and name survive a bad argument.
    returnType = type;
    returnAlias = alias;
    name = headTokens[1];

    // Empty parentheses mean no arguments, whether the split gives no piece or one empty piece.
    if (pieces.GetQuantity() == 0 || (pieces.GetQuantity() == 1 && pieces[0].GetLength() == 0))
        return true;

    // The count is set up front: after a failure, arguments not yet reached keep type -1.
    arguments.SetQuantity(pieces.GetQuantity());
    for (int i = 0; i < pieces.GetQuantity(); ++i)
    {
        Array<String> tokens(1, 1);
        SplitString(tokens, pieces[i], ' ', true, 0);
        // An argument needs exactly a type word and a name; the name is required but not kept.
        if (tokens.GetQuantity() != 2)
        {
            Log::Error("Could not parse argument '%s'", pieces[i].GetText());
            return false;
        }
        int argumentAlias = 0;
        const int argumentType = ArgumentTypes::Find(tokens[0], argumentAlias);
        if (argumentType < 0)
        {
            Log::Error("Argument type '%s' unknown", tokens[0].GetText());
            return false;
        }
        arguments[i].type = argumentType;
        arguments[i].alias = argumentAlias;
    }
    return true;
}

} // namespace Fm3
