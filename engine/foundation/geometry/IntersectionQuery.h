#pragma once

#include "engine/foundation/math/Vector3f.h"

namespace Fm3
{

// A test or computation of the intersection of two primitives, made on the
// stack for one query. The primitives are held by reference and must
// outlive the query. The moving forms let both primitives move with
// constant velocities during [0, tmax]. The base answers false throughout.
class IntersectionQuery
{
public:
    enum
    {
        IT_NONE = 0,
        IT_POINT = 1,
        IT_SEGMENT = 2
    };

    virtual ~IntersectionQuery();

    // Do the moving primitives meet during [0, tmax]?
    virtual bool Test(float tmax, const Vector3f& velocity0, const Vector3f& velocity1);
    // Do they intersect now?
    virtual bool Test();
    // As the moving test, and computes the first contact.
    virtual bool Find(float tmax, const Vector3f& velocity0, const Vector3f& velocity1);
    // As the static test, and computes the intersection set.
    virtual bool Find();

    // First time of contact of a moving query (0 until one sets it).
    float GetContactTime() const { return contactTime; }
    // IT_NONE, IT_POINT or IT_SEGMENT.
    int GetIntersectionType() const { return intersectionType; }

protected:
    IntersectionQuery();

    float contactTime;
    int intersectionType;
};

} // namespace Fm3
