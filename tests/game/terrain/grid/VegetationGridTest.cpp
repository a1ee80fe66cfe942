// The vegetation window follows the camera.

#include "engine/scene/camera/PerspectiveCamera.h"
#include "game/terrain/grid/VegetationGrid.h"

#include <gtest/gtest.h>

TEST(VegetationGridTest, TheWindowMovesToTheCameraAndStaysWithoutOne)
{
    Fm3::VegetationGrid grid;
    EXPECT_EQ(grid.GetCentre(), Fm3::Vector3f(0.0f, 0.0f, 0.0f));
    Fm3::Pointer<Fm3::Camera> camera(new Fm3::PerspectiveCamera);
    camera->local.SetTranslate(Fm3::Vector3f(12.0f, 3.0f, -40.0f));
    // The translation went into the local transform, so the camera's transforms are refreshed
    // before the grid is given the camera.
    camera->UpdateTransformsAndBounds(0.0, true);
    grid.Update(camera);
    EXPECT_EQ(grid.GetCentre(), Fm3::Vector3f(12.0f, 3.0f, -40.0f));
    // A null camera keeps the centre from the last update; it does not put it back at the origin.
    grid.Update(Fm3::Pointer<Fm3::Camera>());
    EXPECT_EQ(grid.GetCentre(), Fm3::Vector3f(12.0f, 3.0f, -40.0f));
}
