#pragma once

#include "engine/foundation/object/AttributeSet.h"

namespace Fm3
{

// A set kept in the byte-wise order of its objects' names (String::Less),
// taken when an object is added; objects of equal names keep the order in
// which they were added. Removal keeps the order of the others.
class AttributeSetSorted : public AttributeSet
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    AttributeSetSorted();
    ~AttributeSetSorted() override;

    bool Add(Object* object) override;
    bool Remove(const Object* object) override;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::AttributeSetSorted)
