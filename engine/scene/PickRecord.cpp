/*
 * Stores the object a pick hit together with its value t.
 */
#include "engine/scene/PickRecord.h"

#include "engine/scene/Spatial.h"

namespace Fm3
{

PickRecord::PickRecord(Spatial* intersected, float t) : intersected(intersected), t(t)
{
}

PickRecord::~PickRecord() = default;

} // namespace Fm3
