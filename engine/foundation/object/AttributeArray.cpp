/*
 * Carries a whole array through the object stream in one of two forms. An array of its own holds
 * attribute objects, each stored with its type name; a bound array holds plain values, reached
 * through an element attribute that is pointed at each value's address. ownsValue picks the form
 * in memory, since the value pointer alone cannot tell them apart. Loading reads the flag and
 * count, makes an own array if there is no value yet, and then follows the form named in the
 * stream, which may differ from the one in memory.
 */
#include "engine/foundation/object/AttributeArray.h"

#include "engine/foundation/log/Log.h"
#include "engine/foundation/object/ArgumentTypes.h"
#include "engine/foundation/object/AttributeBool.h"
#include "engine/foundation/object/AttributeDouble.h"
#include "engine/foundation/object/AttributeFloat.h"
#include "engine/foundation/object/AttributeInt.h"
#include "engine/foundation/object/AttributeString.h"
#include "engine/foundation/object/Rtti.h"
#include "engine/foundation/stream/Stream.h"

#include <cstring>

namespace Fm3
{

namespace
{
// The attribute class that carries one element of a plain array; null for
// an element type without one.
Attribute* MakeElementAttribute(const char* word)
{
    // The new attribute is returned without a reference taken, so callers put it into a Pointer at
    // once.
    if (std::strcmp(word, "int") == 0)
        return new AttributeInt;
    if (std::strcmp(word, "float") == 0)
        return new AttributeFloat;
    if (std::strcmp(word, "double") == 0)
        return new AttributeDouble;
    if (std::strcmp(word, "bool") == 0)
        return new AttributeBool;
    if (std::strcmp(word, "String") == 0)
        return new AttributeString;
    return nullptr;
}

// Elements of a plain array are only written when their type has an
// attribute class; otherwise the count is written as 0.
int StoredCount(ArrayBase* container)
{
    // Made only to learn whether the element type has an attribute class; the Pointer lets go of
    // it on return.
    Pointer<Attribute> probe(MakeElementAttribute(container->GetTypeName()));
    return probe ? container->GetQuantity() : 0;
}

void* ElementAddress(ArrayBase* container, int index)
{
    // Steps in bytes: element 3 of an array of 8-byte values lies 24 bytes in. Widening the index
    // before the multiplication keeps large offsets from overflowing int.
    return static_cast<char*>(container->GetData()) +
           static_cast<std::ptrdiff_t>(index) * container->GetElementSize();
}

} // namespace

FM3_IMPLEMENT_TYPE(AttributeArray, "Fm3.AttributeArray", Attribute)
FM3_IMPLEMENT_FACTORY_HOOK(AttributeArray)

void AttributeArray::InitializeFactory()
{
    Object::RegisterMethods();
    Object::InstallFactory(ClassType(), &AttributeArray::Factory);
}

Object* AttributeArray::Factory()
{
    return new AttributeArray;
}

AttributeArray::AttributeArray() : Attribute("Array", 0, false)
{
}

AttributeArray::~AttributeArray()
{
    // The derived part still exists here, so this call reaches the FreeValue that can delete the
    // array.
    FreeValue();
}

void AttributeArray::CreateValue()
{
    FreeValue();
    // Converted to ArrayBase* before it becomes void*, because Container and Owned cast back
    // through ArrayBase*. Storing the Elements* directly would break them if the base did not sit
    // at the same address.
    value = static_cast<ArrayBase*>(new Elements);
    Attribute::CreateValue();
}

void AttributeArray::FreeValue()
{
    // The delete must come before the base call, which clears both the pointer and the ownership
    // flag.
    if (ownsValue)
        delete Owned();
    Attribute::FreeValue();
}

void AttributeArray::SetValue(ArrayBase* container)
{
    Bind(container);
}

int AttributeArray::GetQuantity() const
{
    return value ? Container()->GetQuantity() : 0;
}

Pointer<Attribute> AttributeArray::GetElement(int index) const
{
    const int count = GetQuantity();
    if (count == 0)
        return Pointer<Attribute>();
    // Out-of-range indexes are clamped: with 3 elements, -2 gives element 0 and 7 gives element 2.
    // The empty array has already returned, as its last index would be -1.
    if (index < 0)
        index = 0;
    if (index >= count)
        index = count - 1;
    if (ownsValue)
        return (*Owned())[index];
    // The result points into the bound array's storage, so it must not be used after that storage
    // moves or is freed.
    Pointer<Attribute> element(MakeElementAttribute(Container()->GetTypeName()));
    if (element)
        element->Bind(ElementAddress(Container(), index));
    return element;
}

void AttributeArray::AppendElement(Attribute* element)
{
    if (ownsValue && element)
        Owned()->Append(Pointer<Attribute>(element));
}

int AttributeArray::GetValueSize() const
{
    // One byte for the owned flag and four for the count.
    int size = 1 + 4;
    if (!value)
        return size;
    if (ownsValue)
    {
        const Elements& elements = *Owned();
        for (int i = 0; i < elements.GetQuantity(); ++i)
        {
            // Null elements are skipped just as SaveValue skips them, so the size matches the
            // bytes written. A float element takes 4 for the name length, 18 for
            // "Fm3.AttributeFloat" and 4 for the value, 26 in all.
            if (const Attribute* element = elements[i])
                size += 4 + static_cast<int>(std::strlen(element->GetType()->GetName())) +
                        element->GetValueSize();
        }
        return size;
    }
    ArrayBase* container = Container();
    size += 4 + static_cast<int>(std::strlen(container->GetTypeName()));
    Pointer<Attribute> element(MakeElementAttribute(container->GetTypeName()));
    if (!element)
        return size;
    for (int i = 0; i < container->GetQuantity(); ++i)
    {
        // One attribute is rebound to each element in turn and asked for its size. Three floats
        // give 5 for the header, 4 + 5 for the word "float" and 12 for the values, 26 in all.
        element->Bind(ElementAddress(container, i));
        size += element->GetValueSize();
    }
    return size;
}

void AttributeArray::SaveValue(Stream& stream)
{
    // A missing value is written as an owned array with no elements, which needs no element type
    // word after the count.
    stream.WriteBool(ownsValue || !value);
    if (!value)
    {
        stream.WriteValue4(std::int32_t(0));
        return;
    }
    if (ownsValue)
    {
        const Elements& elements = *Owned();
        std::int32_t count = 0;
        // Nulls are left out of the count because the loader reads exactly that many name and
        // value pairs.
        for (int i = 0; i < elements.GetQuantity(); ++i)
            count += elements[i] ? 1 : 0;
        stream.WriteValue4(count);
        for (int i = 0; i < elements.GetQuantity(); ++i)
        {
            if (Attribute* element = elements[i])
            {
                stream.WriteString(String(element->GetType()->GetName()));
                element->SaveValue(stream);
            }
        }
        return;
    }
    ArrayBase* container = Container();
    // For an element type without an attribute class this is 0, which also keeps the loop below
    // from using a null element attribute.
    const int count = StoredCount(container);
    stream.WriteValue4(static_cast<std::int32_t>(count));
    stream.WriteString(String(container->GetTypeName()));
    Pointer<Attribute> element(MakeElementAttribute(container->GetTypeName()));
    for (int i = 0; i < count; ++i)
    {
        element->Bind(ElementAddress(container, i));
        element->SaveValue(stream);
    }
}

void AttributeArray::RegisterValue(Stream& stream, Object* owner, const char* streamName)
{
    // A bound array holds only plain values, so there are no element attributes to pass the call
    // on to.
    if (!ownsValue || !value)
        return;
    const Elements& elements = *Owned();
    for (int i = 0; i < elements.GetQuantity(); ++i)
    {
        if (Attribute* element = elements[i])
            element->RegisterValue(stream, owner, streamName);
    }
}

bool AttributeArray::LoadValue(Stream& stream)
{
    if (!EnterNestedLoad())
    {
        Log::Error("AttributeArray::LoadValue: arrays and tables nested too deeply");
        return false;
    }
    // The reading sits in a function of its own so that each of its early returns still comes back
    // to LeaveNestedLoad.
    const bool loaded = LoadContents(stream);
    LeaveNestedLoad();
    return loaded;
}

bool AttributeArray::LoadContents(Stream& stream)
{
    bool owned = false;
    int count = 0;
    // The second argument matches the fewest bytes an element takes: 4 for the length of an owned
    // element's type name, 1 for a plain bool.
    if (!stream.ReadBool(owned) || !stream.ReadCount(count, owned ? 4 : 1))
        return false;
    if (!value)
        CreateValue();
    if (owned)
        return LoadOwnedElements(stream, count);
    return LoadPlainElements(stream, count);
}

bool AttributeArray::LoadOwnedElements(Stream& stream, int count)
{
    // A bound array stores raw values and cannot hold attribute objects, so the owned form is
    // refused, even with a count of 0.
    if (!ownsValue)
    {
        Log::Error("AttributeArray::LoadValue: attributes cannot go into an array of %s",
                   Container()->GetTypeName());
        return false;
    }
    for (int i = 0; i < count; ++i)
    {
        String typeName;
        if (!stream.ReadString(typeName))
            return false;
        Pointer<Attribute> element(CreateAttribute(typeName));
        if (!element)
        {
            Log::Error("AttributeArray::LoadValue: no attribute of type %s can be made", typeName.GetText());
            return false;
        }
        // Storage must exist before loading: a bool, float or double attribute without a value
        // reads its bytes and drops them.
        element->CreateValue();
        if (!element->LoadValue(stream))
            return false;
        // Elements are added after those already present, and they stay in the array if a later
        // one fails to load.
        Owned()->Append(element);
    }
    return true;
}

bool AttributeArray::LoadPlainElements(Stream& stream, int count)
{
    String word;
    if (!stream.ReadString(word))
        return false;
    // The word is read before this test because SaveValue writes it even for an empty array;
    // skipping it would leave the stream in the wrong place.
    if (count == 0)
        return true;
    // Values are not converted: stored "float" values are refused by a bound array of "int". An
    // owned array takes any word that has an attribute class.
    if (!ownsValue && word != String(Container()->GetTypeName()))
    {
        Log::Error("AttributeArray::LoadValue: stored %s values do not fit an array of %s", word.GetText(),
                   Container()->GetTypeName());
        return false;
    }
    for (int i = 0; i < count; ++i)
    {
        // Each value gets a fresh attribute because an owned array keeps it; sharing one would
        // make all entries show the last value read.
        Pointer<Attribute> element(MakeElementAttribute(word.GetText()));
        if (!element)
        {
            Log::Error("AttributeArray::LoadValue: no attribute class for %s values", word.GetText());
            return false;
        }
        element->CreateValue();
        if (!element->LoadValue(stream))
            return false;
        // An owned array keeps each value as an element attribute of its own.
        if (ownsValue)
            Owned()->Append(element);
        else
            Container()->AppendByAddress(element->GetData());
    }
    return true;
}

} // namespace Fm3
