#pragma once

#include "engine/foundation/core/String.h"
#include "engine/foundation/object/Pointer.h"

namespace Fm3
{

class Attribute;
class Object;
class Rtti;

// Names an attribute of an object: its name and the run-time type of the
// attribute class that carries its value (null, or a type that is no
// attribute class, gives descriptors that produce no attribute).
class AttributeDescriptor
{
public:
    AttributeDescriptor(const String& name, const Rtti* attributeType);
    virtual ~AttributeDescriptor();
    AttributeDescriptor(const AttributeDescriptor&) = delete;
    AttributeDescriptor& operator=(const AttributeDescriptor&) = delete;

    // Hands out the attribute for that object (one more reference), or null.
    virtual void GetAttribute(Pointer<Attribute>& attribute, Object* object) = 0;

    const String& GetName() const { return name; }
    const Rtti* GetAttributeType() const { return attributeType; }

protected:
    String name;
    const Rtti* attributeType;
};

} // namespace Fm3
