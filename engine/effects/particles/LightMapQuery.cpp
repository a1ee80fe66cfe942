/*
 * Gives the light map interface its out-of-line virtual destructor.
 */
#include "engine/effects/particles/LightMapQuery.h"

namespace Fm3
{

LightMapQuery::~LightMapQuery() = default;

} // namespace Fm3
