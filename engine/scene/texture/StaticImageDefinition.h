#pragma once

#include "engine/scene/graph/SceneObject.h"

namespace Fm3
{

// The base of the image definitions: what a texture points at when its
// image is still to be loaded. It adds nothing to a scene object.
class StaticImageDefinition : public SceneObject
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    StaticImageDefinition();
    ~StaticImageDefinition() override;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::StaticImageDefinition)
