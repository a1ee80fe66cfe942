#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/bounds/BoxBV.h"

#include <cstdint>

namespace Fm3
{

// One cell of a sliced mesh: its triangle indices into the mesh's shared
// vertex array and its box as stored.
struct SlicedCell
{
    Array<std::int32_t> indices;
    Pointer<BoxBV> bound;
};

} // namespace Fm3
