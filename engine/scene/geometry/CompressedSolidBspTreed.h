#pragma once

#include "engine/scene/geometry/CompressedSolidBspTree.h"

namespace Fm3
{

// The compact BSP tree with double planes: a node record is 4 doubles and two
// int32 children, saved in that order.
class CompressedSolidBspTreed : public CompressedSolidBspTree<double>
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    // An empty tree (capacity 1, growth step 1).
    CompressedSolidBspTreed();
    ~CompressedSolidBspTreed() override;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::CompressedSolidBspTreed)
