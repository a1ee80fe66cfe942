/*
 * Carries one float, held either in storage of its own or in a member it is bound to. Loading and
 * saving use whichever address is set, and both still move four bytes through the stream when
 * there is none.
 */
#include "engine/foundation/object/AttributeFloat.h"

#include "engine/foundation/object/ArgumentTypes.h"
#include "engine/foundation/object/ReflectedMethod.h"
#include "engine/foundation/object/Rtti.h"
#include "engine/foundation/stream/Stream.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(AttributeFloat, "Fm3.AttributeFloat", Attribute)
FM3_IMPLEMENT_FACTORY_HOOK(AttributeFloat)

void AttributeFloat::InitializeFactory()
{
    Object::RegisterMethods();
    Object::InstallFactory(ClassType(), &AttributeFloat::Factory);
}

Object* AttributeFloat::Factory()
{
    return new AttributeFloat;
}

AttributeFloat::AttributeFloat() : Attribute("float", 4, true)
{
}

AttributeFloat::~AttributeFloat()
{
    FreeValue();
}

void AttributeFloat::CreateValue()
{
    FreeValue();
    value = new float();
    Attribute::CreateValue();
}

void AttributeFloat::FreeValue()
{
    // The delete comes before the base call, which clears the flag tested here.
    if (ownsValue)
        delete static_cast<float*>(value);
    Attribute::FreeValue();
}

bool AttributeFloat::LoadValue(Stream& stream)
{
    float scratch{};
    // Without a value the four bytes are read into a scratch variable, which keeps the stream in
    // step.
    float* target = value ? static_cast<float*>(value) : &scratch;
    return stream.ReadValue4(*target);
}

void AttributeFloat::SaveValue(Stream& stream)
{
    if (value)
        stream.WriteValue4(*static_cast<const float*>(value));
    else
        stream.WriteBytes(4, "\0\0\0\0\0\0\0\0");
}

void AttributeFloat::SetValue(const float* newValue)
{
    // Does nothing if either address is null, so a value must be created or bound first.
    if (value && newValue)
        *static_cast<float*>(value) = *newValue;
}

} // namespace Fm3
