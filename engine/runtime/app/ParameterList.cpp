/*
 * Keeps names and values alternately in one array, a name at each even index and its value right
 * after it. Lookups walk the names in steps of two, and Set writes through the same lookup, so
 * each name has one pair. FirstPair and NextPair share one cursor in the object, so two walks
 * cannot be interleaved.
 */
#include "engine/runtime/app/ParameterList.h"

namespace Fm3
{

namespace
{

// Folds A to Z only; other characters are compared as they are.
char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualNoCase(const String& a, const String& b)
{
    if (a.GetLength() != b.GetLength())
        return false;
    const char* x = a.GetText();
    const char* y = b.GetText();
    for (int i = 0; i < a.GetLength(); ++i)
    {
        if (LowerAscii(x[i]) != LowerAscii(y[i]))
            return false;
    }
    return true;
}

} // namespace

ParameterList::ParameterList() : pairs(), index(0)
{
}

int ParameterList::FindKey(const String& name, int start) const
{
    if (start < 0)
        start = 0;
    for (int i = start; i < pairs.GetQuantity(); i += 2)
    {
        if (EqualNoCase(pairs[i], name))
            return i;
    }
    return -1;
}

// An absent name and a name set to an empty value both give an empty string; Has tells them apart.
String ParameterList::GetValue(const String& name) const
{
    const int key = FindKey(name, 0);
    if (key < 0 || key + 1 >= pairs.GetQuantity())
        return String();
    return pairs[key + 1];
}

bool ParameterList::Has(const String& name) const
{
    return FindKey(name, 0) >= 0;
}

// With A, 1, B, 2 stored, setting b to 3 finds index 2 and overwrites element 3.
void ParameterList::Set(const String& name, const String& value)
{
    const int key = FindKey(name, 0);
    if (key >= 0)
    {
        pairs.SetElement(key + 1, value);
        return;
    }
    pairs.Append(name);
    pairs.Append(value);
}

bool ParameterList::FirstPair(String& name, String& value)
{
    index = 0;
    return NextPair(name, value);
}

bool ParameterList::NextPair(String& name, String& value)
{
    if (index < 0 || index + 1 >= pairs.GetQuantity())
        return false;
    name = pairs[index];
    value = pairs[index + 1];
    index += 2;
    return true;
}

} // namespace Fm3
