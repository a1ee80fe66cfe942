/*
 * Defines the tree's runtime type and factory; the type names Object as parent, not the template
 * base.
 */
#include "engine/scene/geometry/CompressedSolidBspTreed.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(CompressedSolidBspTreed, "Fm3.CompressedSolidBspTreed", Object)
FM3_IMPLEMENT_FACTORY(CompressedSolidBspTreed)

CompressedSolidBspTreed::CompressedSolidBspTreed() = default;

CompressedSolidBspTreed::~CompressedSolidBspTreed() = default;

} // namespace Fm3
