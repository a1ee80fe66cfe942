/*
 * Declares the attribute for one double: it supplies the typed storage and stream steps, while
 * binding and the ownership flag stay in the base class.
 */
#pragma once

#include "engine/foundation/object/Attribute.h"

#include <cstdint>

namespace Fm3
{

// An attribute holding a double ("double", 8 bytes).
class AttributeDouble : public Attribute
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    AttributeDouble();
    ~AttributeDouble() override;

    void CreateValue() override;
    bool LoadValue(Stream& stream) override;
    void SaveValue(Stream& stream) override;
    // Writes through to a bound member.
    void SetValue(const double* newValue);

protected:
    void FreeValue() override;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::AttributeDouble)
