#pragma once

#include "compat/gl/GlProc.h"

#include <cstdint>

namespace Fm3
{

template <typename Signature>
struct GlEntryPoint;

// The slot of one entry point: the address the loader found, null until it
// has run and whenever the name did not resolve. Called like the entry point
// itself; test it before calling (`if (Gl::glActiveTextureARB)`).
template <typename Result, typename... Arguments>
struct GlEntryPoint<Result(Arguments...)>
{
    GlProc address;

    Result operator()(Arguments... arguments) const
    {
        return reinterpret_cast<Result (*)(Arguments...)>(address)(arguments...);
    }

    explicit operator bool() const { return address != nullptr; }
};

// An entry point's registry name and its slot.
struct GlEntryPointName
{
    const char* name;
    GlProc* slot;
};

// An extension (or core version) record: its registry name and its entry
// points, a run of the name table.
struct GlExtensionRecord
{
    const char* name;
    std::uint16_t firstEntryPoint;
    std::uint16_t entryPointCount;
};

} // namespace Fm3
