/*
 * Keeps a table of argument types, looked up by name or by code. Add and Find first make sure the
 * basic types are in, so these take the lowest codes whoever calls first; GetCount and GetEntry
 * read the table as it stands.
 */
#include "engine/foundation/object/ArgumentTypes.h"

#include "engine/foundation/object/Main.h"
#include "engine/foundation/object/Rtti.h"

namespace Fm3
{

namespace
{
// Created on first use from any static initialiser; lives until the process ends.
Array<ArgumentTypes::Entry>* entries = nullptr;
bool basicTypesBuilt = false;

Array<ArgumentTypes::Entry>& Entries()
{
    if (!entries)
        entries = new Array<ArgumentTypes::Entry>(8, 1);
    return *entries;
}
} // namespace

int ArgumentTypes::Add(const String& name, int words, int valueClass)
{
    BuildBasicTypes();
    Array<Entry>& table = Entries();
    Entry entry;
    // The code is the entry's index, which GetEntry relies on; the basic types take 0 to 6, so the
    // next type added gets 7.
    entry.code = table.GetQuantity();
    entry.name = name;
    entry.words = words;
    entry.valueClass = valueClass;
    table.Append(entry);
    return entry.code;
}

int ArgumentTypes::Find(const String& name, int& aliasIndex)
{
    // Stays 0 for a match on the main name and for a miss, so only the return value tells these
    // apart from the first alias.
    aliasIndex = 0;
    BuildBasicTypes();
    const Array<Entry>& table = Entries();
    for (int i = 0; i < table.GetQuantity(); ++i)
    {
        const Entry& entry = table[i];
        if (entry.name == name)
            return entry.code;
        for (int a = 0; a < entry.aliases.GetQuantity(); ++a)
        {
            if (entry.aliases[a] == name)
            {
                aliasIndex = a;
                return entry.code;
            }
        }
    }
    return -1;
}

int ArgumentTypes::GetCount()
{
    return Entries().GetQuantity();
}

const ArgumentTypes::Entry* ArgumentTypes::GetEntry(int code)
{
    const Array<Entry>& table = Entries();
    if (code < 0 || code >= table.GetQuantity())
        return nullptr;
    return &table[code];
}

bool ArgumentTypes::RegisterBasicTypes()
{
    static bool queued = false;
    if (!queued)
    {
        Main::AddInitializer(&ArgumentTypes::BuildBasicTypes, 0);
        queued = true;
    }
    return true;
}

void ArgumentTypes::BuildBasicTypes()
{
    if (basicTypesBuilt)
        return;
    // Set before the first Add, because Add calls this function again and would otherwise recurse
    // without end.
    basicTypesBuilt = true;
    Add(String("void"), 0, 0);
    Add(String("bool"), 1, 1);
    Add(String("int"), 1, 1);
    Add(String("float"), 1, 2);
    Add(String("double"), 2, 2);
    Add(String("String"), 1, 3);
    const int object = Add(String("Object"), 1, 3);
    // The names of the Rtti types listed at this moment become aliases of Object, so Find returns
    // the code of Object for each, with its position in aliasIndex.
    Array<String>& aliases = Entries()[object].aliases;
    for (Rtti* type = Rtti::GetFirstType(); type; type = Rtti::GetNextType())
        aliases.Append(String(type->GetName()));
}

} // namespace Fm3
