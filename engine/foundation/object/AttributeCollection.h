#pragma once

#include "engine/foundation/object/Attribute.h"

namespace Fm3
{

// The common base of the attributes whose value is a collection of objects
// (the sets). It has no factory and no instances of its own.
class AttributeCollection : public Attribute
{
    FM3_DECLARE_TYPE

public:
    ~AttributeCollection() override;

protected:
    explicit AttributeCollection(const char* word);
};

} // namespace Fm3
