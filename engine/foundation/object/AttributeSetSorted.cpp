/*
 * Keeps the set ordered by name through insertion at the right place and order-preserving removal.
 * A later rename does not move an element.
 */
#include "engine/foundation/object/AttributeSetSorted.h"

#include "engine/foundation/object/Rtti.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(AttributeSetSorted, "Fm3.AttributeSetSorted", AttributeSet)
FM3_IMPLEMENT_FACTORY(AttributeSetSorted)

AttributeSetSorted::AttributeSetSorted() : AttributeSet("SetSorted")
{
}

AttributeSetSorted::~AttributeSetSorted()
{
}

bool AttributeSetSorted::Add(Object* object)
{
    if (!object || !HasRoom() || IndexOf(object) >= 0)
        return false;
    Elements& items = *Items();
    // After every element whose name does not sort after the new one's.
    int at = items.GetQuantity();
    // Scanning from the end puts equal names after the older ones.
    while (at > 0 && object->GetName().Less(items[at - 1]->GetName()))
        --at;
    const int count = items.GetQuantity();
    // Append makes the extra slot. Adding B to A, C gives A, C, B; the shift makes it A, C, C, and
    // B then goes to index 1.
    if (!items.Append(Pointer<Object>(object)) || items.GetQuantity() != count + 1)
        return false;
    for (int i = count; i > at; --i)
        items[i] = items[i - 1];
    items[at] = Pointer<Object>(object);
    return true;
}

bool AttributeSetSorted::Remove(const Object* object)
{
    const int index = object ? IndexOf(object) : -1;
    if (index < 0)
        return false;
    Items()->Remove(index);
    return true;
}

} // namespace Fm3
