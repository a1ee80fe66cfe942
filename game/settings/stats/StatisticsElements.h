#pragma once

#include <cstdint>

class TiXmlElement;

// What the play and the advertising statistics share in the profile: their
// records as elements with an "id" in a list element, whole-number
// attributes, and counts that stop at the limits of 32 bits.
class StatisticsElements
{
public:
    // The record element of the name with that id in the list; null when
    // there is none (or no list).
    static TiXmlElement* FindRecord(TiXmlElement* list, const char* recordName, int index);
    // The attribute as a whole number (0 when missing).
    static std::int32_t IntOf(const TiXmlElement* element, const char* name);
    // a + b, held to the 32-bit range.
    static std::int32_t Added(std::int32_t a, std::int64_t b);
};
