/*
 * Fills the entry point slots and record statuses by walking each record's run in the name table.
 * Both public loaders share LoadRecords and differ only in their tables. A context must be
 * current, since addresses are asked of it.
 */
#include "engine/renderers/opengl/GlExtensionLoader.h"

#include "compat/gl/GlContext.h"

namespace Fm3
{

std::int32_t GlExtensionStatus[GlExtensionCount] = {};
std::int32_t WglExtensionStatus[WglExtensionCount] = {};

namespace
{

void LoadRecords(const GlExtensionRecord* records, int recordCount, const GlEntryPointName* names,
                 std::int32_t* statuses)
{
    for (int i = 0; i < recordCount; ++i)
    {
        const GlExtensionRecord& record = records[i];
        int resolved = 0;
        for (int n = record.firstEntryPoint; n < record.firstEntryPoint + record.entryPointCount; ++n)
        {
            const GlProc address = GetGlProcAddress(names[n].name);
            *names[n].slot = address;
            if (address)
                ++resolved;
        }
        // A record with 3 names of which 2 resolved is incomplete, yet those 2 slots remain
        // filled.
        statuses[i] = resolved == record.entryPointCount ? GlExtensionComplete : GlExtensionIncomplete;
    }
}

} // namespace

void LoadGlExtensions()
{
    LoadRecords(GlExtensionRecords, GlExtensionCount, GlEntryPointNames, GlExtensionStatus);
}

void LoadWglExtensions()
{
    LoadRecords(WglExtensionRecords, WglExtensionCount, WglEntryPointNames, WglExtensionStatus);
}

} // namespace Fm3
