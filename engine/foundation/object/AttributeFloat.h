/*
 * Declares the attribute for one float: it supplies the typed storage and stream steps, while
 * binding and the ownership flag stay in the base class.
 */
#pragma once

#include "engine/foundation/object/Attribute.h"

#include <cstdint>

namespace Fm3
{

// An attribute holding a float ("float", 4 bytes).
class AttributeFloat : public Attribute
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    AttributeFloat();
    ~AttributeFloat() override;

    void CreateValue() override;
    bool LoadValue(Stream& stream) override;
    void SaveValue(Stream& stream) override;
    // Writes through to a bound member.
    void SetValue(const float* newValue);

protected:
    void FreeValue() override;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::AttributeFloat)
