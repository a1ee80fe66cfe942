/*
 * Carries one bool, held either in storage of its own or in a member it is bound to. Loading and
 * saving use whichever address is set, and both still move one byte through the stream when there
 * is none.
 */
#include "engine/foundation/object/AttributeBool.h"

#include "engine/foundation/object/ArgumentTypes.h"
#include "engine/foundation/object/ReflectedMethod.h"
#include "engine/foundation/object/Rtti.h"
#include "engine/foundation/stream/Stream.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(AttributeBool, "Fm3.AttributeBool", Attribute)
FM3_IMPLEMENT_FACTORY_HOOK(AttributeBool)

void AttributeBool::InitializeFactory()
{
    Object::RegisterMethods();
    Object::InstallFactory(ClassType(), &AttributeBool::Factory);
}

Object* AttributeBool::Factory()
{
    return new AttributeBool;
}

AttributeBool::AttributeBool() : Attribute("bool", 1, true)
{
}

AttributeBool::~AttributeBool()
{
    FreeValue();
}

void AttributeBool::CreateValue()
{
    FreeValue();
    value = new bool();
    Attribute::CreateValue();
}

void AttributeBool::FreeValue()
{
    // Only storage of its own is deleted; a bound member belongs to its object.
    if (ownsValue)
        delete static_cast<bool*>(value);
    Attribute::FreeValue();
}

bool AttributeBool::LoadValue(Stream& stream)
{
    bool scratch{};
    // Without a value the byte goes to a scratch variable, so the stream still advances to the
    // next value.
    bool* target = value ? static_cast<bool*>(value) : &scratch;
    return stream.ReadBool(*target);
}

void AttributeBool::SaveValue(Stream& stream)
{
    // A missing value is saved as one zero byte, which loads as false.
    if (value)
        stream.WriteBool(*static_cast<const bool*>(value));
    else
        stream.WriteBytes(1, "\0\0\0\0\0\0\0\0");
}

void AttributeBool::SetValue(const bool* newValue)
{
    if (value && newValue)
        *static_cast<bool*>(value) = *newValue;
}

} // namespace Fm3
