#pragma once

#include "engine/foundation/math/Vector3f.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/graph/Spatial.h"

namespace Fm3
{

class EcoIncarnation;
class EcoType;

// One planted thing: where it stands, its type and model variant, and once
// spawned its scene node.
class EcoInstance
{
public:
    EcoInstance();
    virtual ~EcoInstance();
    EcoInstance(const EcoInstance&) = delete;
    EcoInstance& operator=(const EcoInstance&) = delete;

    void SetPosition(const Vector3f& newPosition) { position = newPosition; }
    const Vector3f& GetPosition() const { return position; }
    // Stores the type and takes its incarnation for r.
    void SetType(EcoType* newType, double r);
    EcoType* GetType() const { return type; }
    EcoIncarnation* GetIncarnation() const { return incarnation; }
    Spatial* GetNode() const { return node; }

    // When r is below this type's infection rate the neighbour takes this
    // type and its incarnation for the same r: true. Else nothing changes.
    bool Infect(EcoInstance& neighbour, double r) const;
    // A copy of an incarnation model chosen with r, placed at the position;
    // null (logged) without incarnation or models.
    Pointer<Spatial> Spawn(double r);

private:
    Vector3f position;
    Pointer<Spatial> node;
    EcoType* type;
    EcoIncarnation* incarnation;
};

} // namespace Fm3
