#pragma once

#include "engine/foundation/object/Attribute.h"

#include <cstdint>

namespace Fm3
{

// An attribute holding an int32 ("int", 4 bytes).
class AttributeInt : public Attribute
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    AttributeInt();
    ~AttributeInt() override;

    void CreateValue() override;
    bool LoadValue(Stream& stream) override;
    void SaveValue(Stream& stream) override;
    void SetValue(const std::int32_t* newValue);

    // The reflected accessors "int get()" and "void set(int i)".
    static std::int32_t Get(AttributeInt* attribute);
    static void Set(AttributeInt* attribute, std::int32_t i);

protected:
    void FreeValue() override;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::AttributeInt)
