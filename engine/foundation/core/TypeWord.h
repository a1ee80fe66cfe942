#pragma once

#include <type_traits>

namespace Fm3
{

class String;
class ArrayBase;

// The element type word of the engine containers: "int", "float", "bool",
// "char", "String", "Array" for any array type, "void" for everything else.
template <typename T>
constexpr const char* TypeWordOf()
{
    if constexpr (std::is_same_v<T, int>)
        return "int";
    else if constexpr (std::is_same_v<T, float>)
        return "float";
    else if constexpr (std::is_same_v<T, bool>)
        return "bool";
    else if constexpr (std::is_same_v<T, char>)
        return "char";
    else if constexpr (std::is_same_v<T, String>)
        return "String";
    else if constexpr (std::is_base_of_v<ArrayBase, T>)
        return "Array";
    else
        return "void";
}

} // namespace Fm3
