/*
 * Carries an engine object as an attribute value, writing its whole record inline and rebuilding
 * it on load through the factory registry. The value pointer is the object itself, and holdsLoaded
 * tells whether the attribute owns a reference to it: LoadValue sets the flag, SetValue leaves it
 * clear. ReleaseLoaded is the shared way out of either state.
 */
#include "engine/foundation/object/AttributeObject.h"

#include "engine/foundation/log/Log.h"
#include "engine/foundation/object/ArgumentTypes.h"
#include "engine/foundation/object/Rtti.h"
#include "engine/foundation/stream/Stream.h"
#include "engine/foundation/stream/StreamFormatVersion.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(AttributeObject, "Fm3.AttributeObject", Attribute)
FM3_IMPLEMENT_FACTORY_HOOK(AttributeObject)

void AttributeObject::InitializeFactory()
{
    Object::RegisterMethods();
    Object::InstallFactory(ClassType(), &AttributeObject::Factory);
}

Object* AttributeObject::Factory()
{
    return new AttributeObject;
}

AttributeObject::AttributeObject() : Attribute("Object", 0, false), holdsLoaded(false)
{
}

AttributeObject::~AttributeObject()
{
    ReleaseLoaded();
}

void AttributeObject::ReleaseLoaded()
{
    // The fields are cleared before Release, since dropping the last reference may run a
    // destructor while this attribute would still point at the object.
    Object* held = holdsLoaded ? static_cast<Object*>(value) : nullptr;
    holdsLoaded = false;
    value = nullptr;
    if (held)
        held->Release();
}

void AttributeObject::CreateValue()
{
    // The value is the object pointer itself: nothing to allocate.
    ReleaseLoaded();
    Attribute::CreateValue();
}

int AttributeObject::GetValueSize() const
{
    const Object* object = GetObject();
    // A null object takes 4 bytes: the int32 length of an empty type name.
    return object ? object->GetStreamSize(StreamFormatVersion::Current()) : 4;
}

void AttributeObject::RegisterValue(Stream&, Object*, const char*)
{
    // The object is written inline, record and own id included: registered,
    // it would also be saved as a record of its own, and the load would meet
    // its id twice.
}

bool AttributeObject::LoadValue(Stream& stream)
{
    String typeName;
    if (!stream.ReadString(typeName))
        return false;
    if (typeName == String("Top Level") && !stream.ReadString(typeName))
        return false;
    // An empty type name is how SaveValue stores null, so this is a successful load.
    if (typeName.GetLength() == 0)
    {
        ReleaseLoaded();
        return true;
    }
    const HashTable<String, FactoryFunction>* factories = GetFactoryRegistry();
    const FactoryFunction* factory = factories ? factories->Find(typeName) : nullptr;
    Object* object = factory && *factory ? (*factory)() : nullptr;
    if (!object)
    {
        Log::Error("AttributeObject::LoadValue: no object of type %s can be made", typeName.GetText());
        return false;
    }
    // The reference is taken before Load runs, so a temporary holder letting go of the object
    // meanwhile cannot delete it.
    object->IncrementReferences();
    ReleaseLoaded();
    value = object;
    holdsLoaded = true;
    // Object::Load reads the stored id and files this link record under it. If reading fails, the
    // partly loaded object stays held as the value.
    object->Load(stream, stream.MakeLinkRecord(object));
    return !stream.HasError();
}

void AttributeObject::SaveValue(Stream& stream)
{
    if (Object* object = GetObject())
        object->Save(stream);
    else
        stream.WriteString(String());
}

void AttributeObject::SetValue(Object* object)
{
    // Setting the same object again must keep the loaded reference; releasing it could delete the
    // very object about to be stored.
    if (object == value)
        return;
    ReleaseLoaded();
    value = object;
}

} // namespace Fm3
