/*
 * Gives the abstract ground interface its virtual destructor, so implementations can be deleted
 * through it.
 */
#include "engine/foundation/geometry/GroundQuery.h"

namespace Fm3
{

GroundQuery::~GroundQuery() = default;

} // namespace Fm3
