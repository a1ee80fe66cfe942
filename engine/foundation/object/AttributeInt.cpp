/*
 * Keeps an int32 behind the inherited value pointer, either allocated here or bound from
 * elsewhere, and moves it to and from streams as four bytes. Reflection reaches it through the
 * static Get and Set; for a null attribute, Get yields 0 and Set does nothing.
 */
#include "engine/foundation/object/AttributeInt.h"

#include "engine/foundation/object/ArgumentTypes.h"
#include "engine/foundation/object/ReflectedMethod.h"
#include "engine/foundation/object/Rtti.h"
#include "engine/foundation/stream/Stream.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(AttributeInt, "Fm3.AttributeInt", Attribute)
FM3_IMPLEMENT_FACTORY_HOOK(AttributeInt)

void AttributeInt::InitializeFactory()
{
    ClassType().RegisterMethod(AsReflectedFunction(&AttributeInt::Get), "int get()");
    ClassType().RegisterMethod(AsReflectedFunction(&AttributeInt::Set), "void set(int i)");
    Object::InstallFactory(ClassType(), &AttributeInt::Factory);
}

Object* AttributeInt::Factory()
{
    return new AttributeInt;
}

AttributeInt::AttributeInt() : Attribute("int", 4, true)
{
}

AttributeInt::~AttributeInt()
{
    // Freed here because virtual dispatch from the base destructor would no longer reach this
    // class's FreeValue.
    FreeValue();
}

void AttributeInt::CreateValue()
{
    FreeValue();
    // The parentheses matter: they start the new integer at zero.
    value = new std::int32_t();
    Attribute::CreateValue();
}

void AttributeInt::FreeValue()
{
    if (ownsValue)
        delete static_cast<std::int32_t*>(value);
    Attribute::FreeValue();
}

bool AttributeInt::LoadValue(Stream& stream)
{
    // Without a value the four bytes are still consumed, into scratch, so that the stream stays in
    // step for whatever follows.
    std::int32_t scratch{};
    std::int32_t* target = value ? static_cast<std::int32_t*>(value) : &scratch;
    return stream.ReadValue4(*target);
}

void AttributeInt::SaveValue(Stream& stream)
{
    if (value)
        stream.WriteValue4(*static_cast<const std::int32_t*>(value));
    else
        stream.WriteBytes(4, "\0\0\0\0\0\0\0\0");
}

void AttributeInt::SetValue(const std::int32_t* newValue)
{
    if (value && newValue)
        *static_cast<std::int32_t*>(value) = *newValue;
}

std::int32_t AttributeInt::Get(AttributeInt* attribute)
{
    const void* data = attribute ? attribute->GetData() : nullptr;
    return data ? *static_cast<const std::int32_t*>(data) : 0;
}

void AttributeInt::Set(AttributeInt* attribute, std::int32_t i)
{
    if (attribute)
        attribute->SetValue(&i);
}

} // namespace Fm3
