#include "engine/foundation/log/LogCategory.h"

#include "engine/foundation/core/Array.h"

namespace Fm3
{

namespace
{

// Categories in registration order. Constant-initialised, so categories
// built by static initialisers of any unit find it in a defined state; the
// first constructor creates the array. A destroyed category leaves a null
// entry, so that ids stay unique.
struct Registry
{
    Array<LogCategory*> entries{0, 1};
};
Registry* registry = nullptr;

} // namespace

LogCategory DefaultLogCategory("default", 2);

LogCategory::LogCategory(const String& categoryName, int initialLevel)
    : level(initialLevel), id(0), name(categoryName)
{
    if (!registry)
        registry = new Registry;
    id = registry->entries.GetQuantity();
    registry->entries.Append(this);
}

LogCategory::~LogCategory()
{
    if (!registry)
        return;
    LogCategory** entries = registry->entries.GetArray();
    for (int i = 0; i < registry->entries.GetQuantity(); ++i)
    {
        if (entries[i] == this)
            entries[i] = nullptr;
    }
}

void LogCategory::RaiseAllLevels(int newLevel)
{
    if (!registry)
        return;
    LogCategory** entries = registry->entries.GetArray();
    for (int i = 0; i < registry->entries.GetQuantity(); ++i)
    {
        if (entries[i] && entries[i]->level < newLevel)
            entries[i]->level = newLevel;
    }
}

LogCategory* LogCategory::Find(const String& wanted)
{
    if (!registry)
        return nullptr;
    LogCategory** entries = registry->entries.GetArray();
    for (int i = 0; i < registry->entries.GetQuantity(); ++i)
    {
        if (entries[i] && entries[i]->name == wanted)
            return entries[i];
    }
    return nullptr;
}

void LogCategory::DestroyRegistry()
{
    delete registry;
    registry = nullptr;
}

} // namespace Fm3
