/*
 * Gives the class tree its root type, whose null base ends every walk from a derived type upwards.
 */
#include "engine/foundation/object/RttiObject.h"

namespace Fm3
{

const Rtti& RttiObject::ClassType()
{
    static const Rtti type("Fm3.RttiObject", nullptr);
    return type;
}

const Rtti* RttiObject::GetType() const
{
    return &ClassType();
}

RttiObject::~RttiObject() = default;

namespace
{
[[maybe_unused]] const Rtti& rttiObjectType = RttiObject::ClassType();
}

} // namespace Fm3
