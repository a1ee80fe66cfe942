#pragma once

#include "engine/scene/render/RendererBinding.h"

#include <cstdint>

namespace Fm3
{

// This back end names its device objects in renderer identifiers by their
// address, all 8 bytes of it: textures, shaders and the records of drawn
// arrays alike.
inline RendererResourceId Dx9ResourceIdOf(const void* object)
{
    const auto address = reinterpret_cast<std::uintptr_t>(object);
    const std::uint64_t bits = address;
    RendererResourceId identifier;
    identifier.Set(8, &bits);
    return identifier;
}

template <typename T>
T* Dx9ObjectOf(const RendererResourceId& identifier)
{
    std::uint64_t bits = 0;
    identifier.CopyTo(8, &bits);
    return reinterpret_cast<T*>(static_cast<std::uintptr_t>(bits));
}

} // namespace Fm3
