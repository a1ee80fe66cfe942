/*
 * Defines the runtime type and factory of CompressedSolidBspTreef, with Object as parent type and
 * defaulted construction.
 */
#include "engine/scene/geometry/CompressedSolidBspTreef.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(CompressedSolidBspTreef, "Fm3.CompressedSolidBspTreef", Object)
FM3_IMPLEMENT_FACTORY(CompressedSolidBspTreef)

CompressedSolidBspTreef::CompressedSolidBspTreef() = default;

CompressedSolidBspTreef::~CompressedSolidBspTreef() = default;

} // namespace Fm3
