/*
 * Stores a descriptor's name and attribute type; the type is kept by address and not owned.
 */
#include "engine/foundation/object/AttributeDescriptor.h"

#include "engine/foundation/object/Attribute.h"

namespace Fm3
{

AttributeDescriptor::AttributeDescriptor(const String& name, const Rtti* attributeType)
    : name(name), attributeType(attributeType)
{
}

AttributeDescriptor::~AttributeDescriptor()
{
}

} // namespace Fm3
