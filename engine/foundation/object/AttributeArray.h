#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/object/Attribute.h"

namespace Fm3
{

// An attribute whose value is an engine Array ("Array"). Owned (made by
// CreateValue), its elements are attribute objects; bound to another
// object's Array, its elements are plain values of the array's element type
// ("int", "float", "double", "bool" or "String").
//
// Stored form: a bool (owned or not) and an int32 element count, then for an
// owned array per element its attribute's type name and value, for a bound
// array the element type word once and the values one after another.
class AttributeArray : public Attribute
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    // The owned array: capacity 1, growth step 1.
    class Elements final : public Array<Pointer<Attribute>>
    {
    public:
        Elements() : Array<Pointer<Attribute>>(1, 1) {}
    };

    AttributeArray();
    ~AttributeArray() override;

    void CreateValue() override;
    int GetValueSize() const override;
    void RegisterValue(Stream& stream, Object* owner, const char* streamName) override;
    bool LoadValue(Stream& stream) override;
    void SaveValue(Stream& stream) override;
    // Binds the attribute to that array (not owned).
    void SetValue(ArrayBase* container);
    int GetQuantity() const;

    // Owned: the element attribute at that index (clamped). Bound: a new
    // attribute of the element type bound to that element. Null when the
    // array is empty or its element type has no attribute class.
    Pointer<Attribute> GetElement(int index) const;
    // Owned arrays only: appends an element attribute (one reference).
    void AppendElement(Attribute* element);

protected:
    void FreeValue() override;

private:
    ArrayBase* Container() const { return static_cast<ArrayBase*>(value); }
    Elements* Owned() const { return static_cast<Elements*>(static_cast<ArrayBase*>(value)); }
    bool LoadContents(Stream& stream);
    bool LoadOwnedElements(Stream& stream, int count);
    bool LoadPlainElements(Stream& stream, int count);
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::AttributeArray)
