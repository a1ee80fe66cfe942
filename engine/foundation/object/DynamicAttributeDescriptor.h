#pragma once

#include "engine/foundation/object/Attribute.h"
#include "engine/foundation/object/AttributeDescriptor.h"

namespace Fm3
{

// One named attribute that an object carries, with storage of its own.
class DynamicAttributeDescriptor : public AttributeDescriptor
{
public:
    // Makes the attribute when the type is an attribute class with a factory.
    DynamicAttributeDescriptor(const String& name, const Rtti* attributeType);
    ~DynamicAttributeDescriptor() override;

    // The held attribute, whatever the object.
    void GetAttribute(Pointer<Attribute>& out, Object* object) override;

private:
    Pointer<Attribute> attribute;
};

} // namespace Fm3
