/*
 * Creates one attribute with its own value at construction and hands that same attribute to each
 * caller, so they share its state.
 */
#include "engine/foundation/object/DynamicAttributeDescriptor.h"

namespace Fm3
{

DynamicAttributeDescriptor::DynamicAttributeDescriptor(const String& name, const Rtti* attributeType)
    : AttributeDescriptor(name, attributeType)
{
    Attribute* made = CreateAttribute(attributeType);
    // The held pointer stays null, and GetAttribute then yields null.
    if (!made)
        return;
    attribute = made;
    attribute->SetName(name);
    attribute->CreateValue();
}

DynamicAttributeDescriptor::~DynamicAttributeDescriptor()
{
}

void DynamicAttributeDescriptor::GetAttribute(Pointer<Attribute>& out, Object*)
{
    out = attribute;
}

} // namespace Fm3
