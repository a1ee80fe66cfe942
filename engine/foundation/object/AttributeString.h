#pragma once

#include "engine/foundation/object/Attribute.h"

namespace Fm3
{

// An attribute holding a String ("String"); stored as an int32 length and the bytes.
class AttributeString : public Attribute
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    AttributeString();
    ~AttributeString() override;

    void CreateValue() override;
    int GetValueSize() const override;
    bool LoadValue(Stream& stream) override;
    void SaveValue(Stream& stream) override;
    void SetValue(const String* newValue);

protected:
    void FreeValue() override;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::AttributeString)
