/*
 * Works out how many instances a scenery level gets and takes a planted population out of the
 * scene again. The destructor uses the same removal.
 */
#include "game/race/core/EcoGroupSetup.h"

#include "engine/scene/geometry/TriMesh.h"
#include "game/terrain/distribution/DistributionMap.h"
#include "game/terrain/eco/EcoSystem.h"
#include "game/terrain/grid/ProximityGrid.h"

EcoGroupSetup::EcoGroupSetup() : minCount(0), maxCount(0), batch(0), cameraFacing(0), animated(0)
{
}

EcoGroupSetup::~EcoGroupSetup()
{
    RemovePopulation();
}

int EcoGroupSetup::InstanceCount(int sceneryLevel) const
{
    // Stands for level 3 and above. Level 2 adds as double, so large counts cannot overflow: 3 and
    // 8 give 5.5, cut to 5.
    int count = maxCount;
    if (sceneryLevel < 1)
        count = 0;
    else if (sceneryLevel == 1)
        count = minCount;
    else if (sceneryLevel == 2)
        count = static_cast<int>((static_cast<double>(minCount) + maxCount) * 0.5);
    // A negative count from the configuration plants nothing.
    return count > 0 ? count : 0;
}

void EcoGroupSetup::RemovePopulation()
{
    grid.reset();
    if (populated)
    {
        Fm3::Spatial* parent = populated->GetParent();
        if (parent && parent->IsKindOf(Fm3::Node::ClassType()))
            static_cast<Fm3::Node*>(parent)->DetachChild(populated);
        // Cleared so that a second call, such as the destructor's, finds nothing to detach.
        populated = Fm3::Pointer<Fm3::Node>();
    }
}
