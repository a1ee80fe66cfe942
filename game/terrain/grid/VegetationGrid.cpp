/*
 * Keeps the camera's last known world position as the centre, starting at the world origin.
 */
#include "game/terrain/grid/VegetationGrid.h"

namespace Fm3
{

VegetationGrid::VegetationGrid() : centre(0.0f, 0.0f, 0.0f)
{
}

VegetationGrid::~VegetationGrid() = default;

void VegetationGrid::Update(const Pointer<Camera>& camera)
{
    if (camera)
        centre = camera->world.GetTranslate();
}

} // namespace Fm3
