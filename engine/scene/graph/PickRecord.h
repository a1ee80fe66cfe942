#pragma once

#include "engine/foundation/object/Pointer.h"

namespace Fm3
{

class Spatial;

// One hit of a pick: the object hit and the ray parameter of the hit. The
// picking code creates records with new and appends them to the caller's
// array; the caller owns and deletes them.
class PickRecord
{
public:
    PickRecord(Spatial* intersected, float t);
    virtual ~PickRecord();
    PickRecord(const PickRecord&) = delete;
    PickRecord& operator=(const PickRecord&) = delete;

    Pointer<Spatial> intersected;
    float t;
};

} // namespace Fm3
