#pragma once

// gcc 12 warns of an overlapping copy (-Wrestrict) inside std::string's
// inlined concatenation of a C string and a string (operator+ inserting at
// the front) and its assignment of a short C string, for sizes no string
// can have. These marks silence that one diagnostic around the statements
// that concatenate or assign; other compilers see nothing.
#if defined(__GNUC__) && !defined(__clang__)
#define FM_STRING_CONCAT_BEGIN _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wrestrict\"")
#define FM_STRING_CONCAT_END _Pragma("GCC diagnostic pop")
#else
#define FM_STRING_CONCAT_BEGIN
#define FM_STRING_CONCAT_END
#endif
