/*
 * Makes a fresh attribute per request and binds it to the member's memory inside the given object,
 * so it must not be used after that object is gone.
 */
#include "engine/foundation/object/MemberDescriptor.h"

namespace Fm3
{

MemberDescriptor::MemberDescriptor(const String& name, const Rtti* attributeType, int id, int offset,
                                   int flags)
    : AttributeDescriptor(name, attributeType), id(id), offset(offset), flags(flags)
{
}

MemberDescriptor::~MemberDescriptor()
{
}

void MemberDescriptor::GetAttribute(Pointer<Attribute>& out, Object* object)
{
    cached = nullptr;
    out = nullptr;
    if (!object)
        return;
    Attribute* made = CreateAttribute(attributeType);
    if (!made)
        return;
    cached = made;
    // The offset counts bytes from the Object pointer, hence the char cast.
    made->Bind(reinterpret_cast<char*>(object) + offset);
    made->SetName(name);
    out = cached;
}

} // namespace Fm3
