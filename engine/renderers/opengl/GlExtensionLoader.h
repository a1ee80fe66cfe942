#pragma once

#include "engine/renderers/opengl/GlEntryPoints.h"

#include <cstdint>

namespace Fm3
{

// The status of an extension record.
constexpr std::int32_t GlExtensionNotLoaded = 0;
// Loaded, but at least one entry point did not resolve (also when none did).
constexpr std::int32_t GlExtensionIncomplete = 1;
constexpr std::int32_t GlExtensionComplete = 2;

// The statuses, one per record in the order of the records; process-wide and
// 0 until the loaders run.
extern std::int32_t GlExtensionStatus[GlExtensionCount];
extern std::int32_t WglExtensionStatus[WglExtensionCount];

inline std::int32_t GetExtensionStatus(GlExtension record)
{
    return GlExtensionStatus[static_cast<int>(record)];
}

inline std::int32_t GetExtensionStatus(WglExtension record)
{
    return WglExtensionStatus[static_cast<int>(record)];
}

// Fills every OpenGL slot and sets the status of every OpenGL record, asking
// the resolver of the calling thread's current context (GetGlProcAddress) for
// each name once, in the order of the records. A record is complete when all
// its names resolved, else incomplete; a record without entry points is
// complete without a question. A name that does not resolve leaves its slot
// null, also over an earlier value. The driver's extension string is not
// read: a status tells only whether the names resolved.
void LoadGlExtensions();

// The same for the WGL slots and records.
void LoadWglExtensions();

} // namespace Fm3
