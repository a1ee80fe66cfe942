/*
 * Supplies the defaults for derived queries: contact time 0, no intersection set, and false from
 * whichever Test or Find form they do not override.
 */
#include "engine/foundation/geometry/IntersectionQuery.h"

namespace Fm3
{

IntersectionQuery::IntersectionQuery() : contactTime(0.0f), intersectionType(IT_NONE)
{
}

IntersectionQuery::~IntersectionQuery() = default;

bool IntersectionQuery::Test(float, const Vector3f&, const Vector3f&)
{
    return false;
}

bool IntersectionQuery::Test()
{
    return false;
}

bool IntersectionQuery::Find(float, const Vector3f&, const Vector3f&)
{
    return false;
}

bool IntersectionQuery::Find()
{
    return false;
}

} // namespace Fm3
