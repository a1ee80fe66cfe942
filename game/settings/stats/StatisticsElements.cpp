/*
 * Looks up records by walking the list's children of one name, reads whole-number attributes and
 * adds counts without wrapping round.
 */
#include "game/settings/stats/StatisticsElements.h"

#include "engine/foundation/xml/XmlValues.h"

#include <tinyxml.h>

#include <limits>

TiXmlElement* StatisticsElements::FindRecord(TiXmlElement* list, const char* recordName, int index)
{
    for (TiXmlElement* element = list ? list->FirstChildElement(recordName) : nullptr; element;
         element = element->NextSiblingElement(recordName))
    {
        // An element without an id is passed over, not read as 0; of duplicates the first is
        // returned.
        const char* id = element->Attribute("id");
        if (id && Fm3::ParseXmlInt(id) == index)
            return element;
    }
    return nullptr;
}

std::int32_t StatisticsElements::IntOf(const TiXmlElement* element, const char* name)
{
    // The element must not be null here, unlike the list in FindRecord.
    return Fm3::ParseXmlInt(element->Attribute(name));
}

std::int32_t StatisticsElements::Added(std::int32_t a, std::int64_t b)
{
    // Added in 64 bits so that the overflow can be seen: 2147483647 + 1 gives 2147483648, which is
    // returned as 2147483647.
    const std::int64_t sum = static_cast<std::int64_t>(a) + b;
    if (sum > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (sum < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(sum);
}
