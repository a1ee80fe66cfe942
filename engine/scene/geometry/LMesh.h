#pragma once

#include "engine/scene/geometry/LockableGeometry.h"

namespace Fm3
{

// A triangle mesh held in vertex and index buffers.
class LMesh : public LockableGeometry
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    LMesh();
    ~LMesh() override;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::LMesh)
