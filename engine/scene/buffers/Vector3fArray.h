#pragma once

#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/math/Vector3f.h"
#include "engine/scene/buffers/SharedArray.h"

namespace Fm3
{

template <>
struct SharedArrayElement<Vector3f>
{
    using Component = float;
    static constexpr int Count = 3;
};

// Three-float vectors: vertex positions, normals, key values. A renderer holding a device copy is told
// through ReleaseVector3fArray when the array goes.
class Vector3fArray : public SharedArray<Vector3f>
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    // Takes over `block` (quantity elements from SystemCalls::Allocate). The
    // factory makes an empty array with usage 1.
    explicit Vector3fArray(int quantity = 0, Vector3f* block = nullptr, int usage = 1);
    ~Vector3fArray() override;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::Vector3fArray)
