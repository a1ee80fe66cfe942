#pragma once

#include "engine/foundation/object/Attribute.h"

#include <cstdint>

namespace Fm3
{

// An attribute holding a bool (one byte; any non-zero byte reads as true) ("bool", 1 bytes).
class AttributeBool : public Attribute
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    AttributeBool();
    ~AttributeBool() override;

    void CreateValue() override;
    bool LoadValue(Stream& stream) override;
    void SaveValue(Stream& stream) override;
    void SetValue(const bool* newValue);

protected:
    void FreeValue() override;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::AttributeBool)
