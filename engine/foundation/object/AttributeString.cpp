/*
 * Holds a String, owned or bound, and streams it as a length followed by its bytes. Loading and
 * setting write into the existing String, so a bound attribute changes the string it stands for
 * and keeps its binding.
 */
#include "engine/foundation/object/AttributeString.h"

#include "engine/foundation/object/ArgumentTypes.h"
#include "engine/foundation/object/Rtti.h"
#include "engine/foundation/stream/Stream.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(AttributeString, "Fm3.AttributeString", Attribute)
FM3_IMPLEMENT_FACTORY_HOOK(AttributeString)

void AttributeString::InitializeFactory()
{
    Object::RegisterMethods();
    Object::InstallFactory(ClassType(), &AttributeString::Factory);
}

Object* AttributeString::Factory()
{
    return new AttributeString;
}

AttributeString::AttributeString() : Attribute("String", 0, false)
{
}

AttributeString::~AttributeString()
{
    // The base destructor could no longer dispatch to this class's FreeValue.
    FreeValue();
}

void AttributeString::CreateValue()
{
    FreeValue();
    value = new String;
    Attribute::CreateValue();
}

void AttributeString::FreeValue()
{
    if (ownsValue)
        delete static_cast<String*>(value);
    Attribute::FreeValue();
}

int AttributeString::GetValueSize() const
{
    // "abc" takes 4 + 3 = 7 bytes; without a value the empty string that SaveValue writes takes 4.
    return 4 + (value ? static_cast<const String*>(value)->GetLength() : 0);
}

bool AttributeString::LoadValue(Stream& stream)
{
    String scratch;
    // With no value the text is read into scratch, which moves the stream past it.
    return stream.ReadString(value ? *static_cast<String*>(value) : scratch);
}

void AttributeString::SaveValue(Stream& stream)
{
    stream.WriteString(value ? *static_cast<const String*>(value) : String());
}

void AttributeString::SetValue(const String* newValue)
{
    if (value && newValue)
        *static_cast<String*>(value) = *newValue;
}

} // namespace Fm3
