#pragma once

#include "engine/foundation/object/Attribute.h"

namespace Fm3
{

// An attribute whose value is an engine object ("Object"), stored inline as
// the object's record (type name, own id, name, class data). A null value is
// stored as an empty type name.
class AttributeObject : public Attribute
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    AttributeObject();
    ~AttributeObject() override;

    void CreateValue() override;
    int GetValueSize() const override;
    // Registers nothing: the object is part of the attribute's value, and
    // the save fails when nothing else registered it.
    void RegisterValue(Stream& stream, Object* owner, const char* streamName) override;
    // Makes the stored object through the factory registry; the attribute
    // holds one reference to the object it loaded.
    bool LoadValue(Stream& stream) override;
    void SaveValue(Stream& stream) override;
    // Replaces the object; takes no reference to it.
    void SetValue(Object* object);

    Object* GetObject() const { return static_cast<Object*>(value); }

private:
    void ReleaseLoaded();

    bool holdsLoaded;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::AttributeObject)
