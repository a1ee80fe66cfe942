#pragma once

#include "engine/foundation/core/SystemCalls.h"
#include "engine/scene/buffers/SharedArray.h"

namespace Fm3
{

template <>
struct SharedArrayElement<double>
{
    using Component = double;
    static constexpr int Count = 1;
};

// Single doubles.
class DoubleArray : public SharedArray<double>
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    // Takes over `block` (quantity elements from SystemCalls::Allocate). The
    // factory makes an empty array with usage 1.
    explicit DoubleArray(int quantity = 0, double* block = nullptr, int usage = 1);
    ~DoubleArray() override;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::DoubleArray)
