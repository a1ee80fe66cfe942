#pragma once

#include "engine/foundation/object/Pointer.h"
#include "engine/scene/graph/Node.h"

namespace Fm3
{

// One cell of a proximity grid: the node that holds the cell's objects.
class ProximityCell
{
public:
    ProximityCell();
    virtual ~ProximityCell();
    ProximityCell(const ProximityCell&) = delete;
    ProximityCell& operator=(const ProximityCell&) = delete;

    Node* GetNode() const { return node; }

private:
    Pointer<Node> node;
};

} // namespace Fm3
