#pragma once

#include "engine/foundation/math/Vector3f.h"

namespace Fm3
{

class RigidBody;

// A point of one body found inside the terrain or inside another body during
// a step; contacts live in the world's contact array for one step only.
struct Contact
{
    // r1 and r2 from the bodies' positions, K_A, and the normal mass 1 / (K_A
    // + K_B), where K_B counts only for an awake B that is not fixed.
    void Prepare();

    // The body whose point penetrates, and the body penetrated (null for the
    // terrain).
    RigidBody* bodyA = nullptr;
    RigidBody* bodyB = nullptr;
    bool hit = false;   // the query's own verdict: depth > 0
    Vector3f normal;    // unit, world: the direction A has to move to get out
    Vector3f point;     // world: the penetrating point of A
    float depth = 0.0f; // along the normal; the sort key
    int id = 0;         // surface id
    Vector3f r1;        // point - A.position
    Vector3f r2;        // point - B.position
    float staticThreshold = 0.0f;
    float restitution = 0.0f;
    float friction = 0.0f;
    float normalMass = 0.0f; // 1 / (K_A + K_B)
    // K_A: A's inverse effective mass along the normal.
    float inverseEffectiveMassA = 0.0f;
};

} // namespace Fm3
