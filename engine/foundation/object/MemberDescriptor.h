#pragma once

#include "engine/foundation/object/Attribute.h"
#include "engine/foundation/object/AttributeDescriptor.h"

namespace Fm3
{

// A reflected member of a class: its name, the attribute class that carries
// its value, its id within the class, where it lies in the object and the
// flags byte stored with it (kept, not interpreted).
class MemberDescriptor : public AttributeDescriptor
{
public:
    MemberDescriptor(const String& name, const Rtti* attributeType, int id, int offset, int flags);
    ~MemberDescriptor() override;

    // A new attribute bound to the member inside the object (the last one
    // made is kept until the next call); null without an attribute class.
    void GetAttribute(Pointer<Attribute>& out, Object* object) override;

    int GetId() const { return id; }
    int GetOffset() const { return offset; }
    int GetFlags() const { return flags; }

private:
    int id;
    int offset;
    int flags;
    Pointer<Attribute> cached;
};

} // namespace Fm3
