#pragma once

#include "engine/foundation/object/Rtti.h"

namespace Fm3
{

// The root of the class tree: it only answers its run-time type.
class RttiObject
{
public:
    static const Rtti& ClassType();
    virtual const Rtti* GetType() const;
    virtual ~RttiObject();

    // True when this object is of the given type or derived from it.
    bool IsKindOf(const Rtti& type) const { return GetType()->InheritsFrom(&type); }
};

} // namespace Fm3
