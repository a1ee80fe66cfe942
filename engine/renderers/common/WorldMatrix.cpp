/*
 * Packs a placement into the 16 floats a back end keeps, and unpacks them again for program
 * constants.
 */
#include "engine/renderers/common/WorldMatrix.h"

#include "engine/renderers/common/MatrixOption.h"
#include "engine/scene/graph/Transformation.h"

namespace Fm3
{

void BuildWorldMatrix(const Transformation& world, float* kept)
{
    const Matrix3f& m = world.GetRotate();
    const Vector3f& t = world.GetTranslate();
    const bool rotationScale = world.IsRotationScale();
    const float scale[3] = {world.GetScale().x, world.GetScale().y, world.GetScale().z};
    for (int c = 0; c < 3; ++c)
    {
        for (int r = 0; r < 3; ++r)
            kept[4 * c + r] = rotationScale ? m(r, c) * scale[c] : m(r, c);
        kept[4 * c + 3] = 0.0f;
    }
    kept[12] = t.x;
    kept[13] = t.y;
    kept[14] = t.z;
    kept[15] = 1.0f;
}

bool WorldScalesNormals(const Transformation& world)
{
    // Once the scale is known to be uniform, x stands for all three components.
    return !world.IsRotationScale() || !world.IsUniformScale() || world.GetScale().x != 1.0f;
}

void GetWorldMatrixConstant(const float* kept, int option, float* result)
{
    // The options are defined on the row-major layout, so this comes first; option 1 then gives
    // the kept order again. The result must not overlap kept.
    TransposeMatrix(kept, result);
    ApplyMatrixOption(option, result);
}

} // namespace Fm3
