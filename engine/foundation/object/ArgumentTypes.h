#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/core/String.h"

namespace Fm3
{

// The table of argument and return types that reflected signatures are
// parsed against. An entry's code is its index: the basic types take 0 to 6
// ("void", "bool", "int", "float", "double", "String", "Object"); the
// "Object" entry also answers to the name of every run-time type that was
// registered when the table was built.
class ArgumentTypes
{
public:
    ArgumentTypes() = delete;

    struct Entry
    {
        int code = 0;
        String name;
        int words = 0;      // size in 32-bit words
        int valueClass = 0; // 0 none, 1 integral, 2 floating point, 3 reference
        Array<String> aliases;
    };

    // Appends an entry and returns its code.
    static int Add(const String& name, int words, int valueClass);
    // Searches the entries in order, each by its name and then by its
    // aliases: a name match gives (code, 0), an alias match (code, position
    // of the alias); no match gives code -1.
    static int Find(const String& name, int& aliasIndex);

    static int GetCount();
    // The entry with that code, or null.
    static const Entry* GetEntry(int code);

    // The first call queues BuildBasicTypes before every other initializer
    // (priority 0); later calls do nothing. Returns true.
    static bool RegisterBasicTypes();
    // Adds the basic types and the aliases of "Object"; a second call does
    // nothing. Add and Find build them first when the initializer has not
    // run yet (classes registered by hand, as in tests), so the basic codes
    // stay 0 to 6.
    static void BuildBasicTypes();
};

} // namespace Fm3

// Placed in the header of every unit that uses reflection.
[[maybe_unused]] static const bool fm3ArgumentTypesHook = ::Fm3::ArgumentTypes::RegisterBasicTypes();
