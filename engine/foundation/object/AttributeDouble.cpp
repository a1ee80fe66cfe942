/*
 * Carries one double, held either in storage of its own or in a member it is bound to. Loading and
 * saving use whichever address is set, and both still move eight bytes through the stream when
 * there is none.
 */
#include "engine/foundation/object/AttributeDouble.h"

#include "engine/foundation/object/ArgumentTypes.h"
#include "engine/foundation/object/ReflectedMethod.h"
#include "engine/foundation/object/Rtti.h"
#include "engine/foundation/stream/Stream.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(AttributeDouble, "Fm3.AttributeDouble", Attribute)
FM3_IMPLEMENT_FACTORY_HOOK(AttributeDouble)

void AttributeDouble::InitializeFactory()
{
    Object::RegisterMethods();
    Object::InstallFactory(ClassType(), &AttributeDouble::Factory);
}

Object* AttributeDouble::Factory()
{
    return new AttributeDouble;
}

AttributeDouble::AttributeDouble() : Attribute("double", 8, true)
{
}

AttributeDouble::~AttributeDouble()
{
    FreeValue();
}

void AttributeDouble::CreateValue()
{
    // Frees earlier storage first, so calling this twice does not leak; the new value starts at 0.
    FreeValue();
    value = new double();
    Attribute::CreateValue();
}

void AttributeDouble::FreeValue()
{
    if (ownsValue)
        delete static_cast<double*>(value);
    Attribute::FreeValue();
}

bool AttributeDouble::LoadValue(Stream& stream)
{
    double scratch{};
    // Without a value the eight bytes are read into a scratch variable, which keeps the stream in
    // step.
    double* target = value ? static_cast<double*>(value) : &scratch;
    return stream.ReadValue8(*target);
}

void AttributeDouble::SaveValue(Stream& stream)
{
    // A missing value is saved as eight zero bytes, which load as 0.0.
    if (value)
        stream.WriteValue8(*static_cast<const double*>(value));
    else
        stream.WriteBytes(8, "\0\0\0\0\0\0\0\0");
}

void AttributeDouble::SetValue(const double* newValue)
{
    if (value && newValue)
        *static_cast<double*>(value) = *newValue;
}

} // namespace Fm3
