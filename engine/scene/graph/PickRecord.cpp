/*
 * Fills in one pick hit; the record's pointer references the object hit.
 */
#include "engine/scene/graph/PickRecord.h"

#include "engine/scene/graph/Spatial.h"

namespace Fm3
{

PickRecord::PickRecord(Spatial* intersected, float t) : intersected(intersected), t(t)
{
}

PickRecord::~PickRecord() = default;

} // namespace Fm3
