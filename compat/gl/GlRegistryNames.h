#pragma once

#include <cstddef>
#include <cstdint>

namespace Fm3
{

// One OpenGL command of the registry: the first core version that lists it
// (major * 10 + minor, 0 when none does) and the extensions that list it, as
// indices into the table's extension names.
struct GlRegistryCommand
{
    const char* name;
    std::uint8_t coreVersion;
    std::uint16_t firstProvider;
    std::uint8_t providerCount;
};

// The commands sorted by name; the extension names sorted as well.
struct GlRegistryTable
{
    const GlRegistryCommand* commands;
    std::size_t commandCount;
    const std::uint16_t* providers;
    const char* const* extensionNames;
    std::size_t extensionCount;
};

// The table generated from the registry files (scripts/gen-gl-tables).
const GlRegistryTable& GetGlRegistryTable();

} // namespace Fm3
