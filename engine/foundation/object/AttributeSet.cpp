/*
 * Holds a duplicate-free array of counted references and saves it as link ids. Loading takes two
 * passes: LoadValue only collects ids in loadedIds, and LinkValue later turns them into objects
 * and passes them to Add. Because Add is virtual, a derived set's own ordering applies to loaded
 * elements too. Lookups scan linearly by object address.
 */
#include "engine/foundation/object/AttributeSet.h"

#include "engine/foundation/log/Log.h"
#include "engine/foundation/object/Rtti.h"
#include "engine/foundation/stream/Stream.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(AttributeSet, "Fm3.AttributeSet", AttributeCollection)
FM3_IMPLEMENT_FACTORY(AttributeSet)

AttributeSet::AttributeSet() : AttributeSet("Set")
{
}

AttributeSet::AttributeSet(const char* word) : AttributeCollection(word)
{
}

AttributeSet::~AttributeSet()
{
    FreeValue();
}

void AttributeSet::CreateValue()
{
    FreeValue();
    // Stored as an Elements pointer, the type Items() casts back to from the untyped value.
    value = static_cast<Elements*>(new OwnedElements);
    Attribute::CreateValue();
}

void AttributeSet::FreeValue()
{
    if (ownsValue)
        delete static_cast<OwnedElements*>(Items());
    // Ids still waiting for the link pass belong to the value being dropped, so they go with it.
    loadedIds.clear();
    Attribute::FreeValue();
}

void AttributeSet::SetValue(Elements* elements)
{
    loadedIds.clear();
    Bind(elements);
}

int AttributeSet::GetQuantity() const
{
    return value ? Items()->GetQuantity() : 0;
}

Object* AttributeSet::GetElement(int index) const
{
    if (GetQuantity() == 0)
        return nullptr;
    return (*Items())[index];
}

int AttributeSet::IndexOf(const Object* object) const
{
    const int count = GetQuantity();
    for (int i = 0; i < count; ++i)
    {
        if ((*Items())[i].Get() == object)
            return i;
    }
    return -1;
}

bool AttributeSet::HasRoom() const
{
    // With capacity 1 and growth step 1, a set of one element still has room: 1 < 1 fails, but the
    // step is above 0. With step 0 it would be full.
    return value && (Items()->GetQuantity() < Items()->GetMaxQuantity() || Items()->GetGrowBy() > 0);
}

bool AttributeSet::Contains(const Object* object) const
{
    return object && IndexOf(object) >= 0;
}

bool AttributeSet::Add(Object* object)
{
    // The room test comes before Append, which on a full array without a growth step would
    // overwrite the last element.
    if (!object || !HasRoom() || IndexOf(object) >= 0)
        return false;
    return Items()->Append(Pointer<Object>(object)) != nullptr;
}

bool AttributeSet::Remove(const Object* object)
{
    const int index = object ? IndexOf(object) : -1;
    if (index < 0)
        return false;
    Items()->RemoveBySwap(index);
    return true;
}

void AttributeSet::SetCapacity(int capacity, int growBy)
{
    // Assigning a fresh array below drops the references held so far; capacity and step are raised
    // to at least 1.
    if (!value)
        return;
    *Items() = Elements(capacity < 1 ? 1 : capacity, growBy < 1 ? 1 : growBy);
}

int AttributeSet::GetValueSize() const
{
    // The bool, the count and 4 bytes per link id: three elements take 1 + 4 + 12 = 17 bytes.
    return 1 + 4 + 4 * GetQuantity();
}

void AttributeSet::RegisterValue(Stream& stream, Object*, const char*)
{
    // The elements are records of this stream, whoever holds them.
    const int count = GetQuantity();
    for (int i = 0; i < count; ++i)
        (*Items())[i]->Register(stream, nullptr, nullptr);
}

void AttributeSet::SaveValue(Stream& stream)
{
    const int count = GetQuantity();
    stream.WriteBool(true);
    stream.WriteValue4(static_cast<std::int32_t>(count));
    for (int i = 0; i < count; ++i)
        stream.WriteLink((*Items())[i]);
}

bool AttributeSet::LoadValue(Stream& stream)
{
    bool owned = false;
    int count = 0;
    if (!stream.ReadBool(owned) || !stream.ReadCount(count, 4))
        return false;
    if (!owned)
    {
        Log::Error("AttributeSet::LoadValue: a set is always stored as its own");
        return stream.Fail();
    }
    if (!value)
        CreateValue();
    // Replaces ids left from an earlier load; elements already in the set stay, and the link pass
    // adds to them.
    loadedIds.assign(static_cast<std::size_t>(count), 0);
    for (int i = 0; i < count; ++i)
    {
        if (!stream.ReadValue4(loadedIds[static_cast<std::size_t>(i)]))
            return false;
    }
    return true;
}

void AttributeSet::LinkValue(Stream& stream, StreamLink*)
{
    // The ids are moved out first, so a repeated link pass finds none left.
    std::vector<std::uint32_t> ids;
    ids.swap(loadedIds);
    for (std::uint32_t id : ids)
        Add(stream.GetLinkedObject(id));
}

} // namespace Fm3
