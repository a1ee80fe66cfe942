/*
 * Works out the corners of an oriented box as the centre plus or minus each half-edge vector, the
 * first four on the minus side of axis 2.
 */
#include "engine/foundation/geometry/OrientedBox.h"

namespace Fm3
{

void OrientedBox::ComputeVertices(Vector3f vertex[8]) const
{
    const Vector3f e0 = extent[0] * axis[0];
    const Vector3f e1 = extent[1] * axis[1];
    const Vector3f e2 = extent[2] * axis[2];
    vertex[0] = center - e0 - e1 - e2;
    vertex[1] = center + e0 - e1 - e2;
    vertex[2] = center + e0 + e1 - e2;
    vertex[3] = center - e0 + e1 - e2;
    vertex[4] = center - e0 - e1 + e2;
    vertex[5] = center + e0 - e1 + e2;
    vertex[6] = center + e0 + e1 + e2;
    vertex[7] = center - e0 + e1 + e2;
}

} // namespace Fm3
