/*
 * Gathers the points that a shadow map has to cover, from a camera and a scene box. Compute builds
 * the frustum as six faces, sends it through the plane cuts of ClipByBox, flattens the remaining
 * faces into a list and extends it with the RayExit points. A body is just a list of faces, so a
 * cut has to close the hole it makes: ClipPolygon trims a face and reports its crossings, and
 * ClipByPlane chains those into a new face. Arrays are returned by value but share registry
 * buffers, so results last until the scratch registry is released.
 */
#include "engine/effects/shadow/FocusedBody.h"

#include <cfloat>
#include <cmath>
#include <utility>

namespace Fm3
{

namespace
{

// Allocation sites, kept with each scratch buffer for diagnostics.
enum ScratchTag : std::int32_t
{
    TagFrustum = 1,
    TagClippedBody,
    TagClippedFace,
    TagCrossings,
    TagCap,
    TagPoints
};

// Solves normal . (from + t * edge) = d for t. With from.y = 0, to.y = 4 and the plane y = 1, h is
// 4 and t is 0.25. An edge parallel to the plane has h = 0 and is refused before the division.
bool Crossing(const BodyPoint& from, const BodyPoint& to, const BodyPoint& normal, double d, BodyPoint& at)
{
    const BodyPoint edge = to - from;
    const double h = edge.Dot(normal);
    if (h == 0.0)
        return false;
    const double t = (d - normal.Dot(from)) / h;
    if (t < 0.0 || t > 1.0)
        return false;
    at = from + edge * t;
    return true;
}

} // namespace

ConvexBody FocusedBody::FrustumBody(const ShadowMatrix& inverseEye)
{
    static const double cube[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                      {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
    static const int faces[6][4] = {{0, 1, 2, 3}, {7, 6, 5, 4}, {0, 3, 7, 4},
                                    {1, 5, 6, 2}, {4, 5, 1, 0}, {6, 7, 3, 2}};
    BodyPoint corners[8];
    for (int i = 0; i < 8; ++i)
        corners[i] = inverseEye.Transform({cube[i][0], cube[i][1], cube[i][2]});
    ConvexBody body(TagFrustum);
    for (const auto& face : faces)
    {
        // A new polygon per face, because the copy stored by Append shares its buffer with the
        // original.
        BodyPolygon polygon(TagFrustum);
        for (int corner : face)
            polygon.Append(corners[corner]);
        body.Append(polygon);
    }
    return body;
}

void FocusedBody::ClipPolygon(const BodyPolygon& polygon, const BodyPoint& normal, double d,
                              BodyPolygon& face, PointList& crossings)
{
    const int n = polygon.GetCount();
    if (n < 3)
        return;
    bool fromOutside = normal.Dot(polygon[0]) - d > 0.0;
    // A corner on the plane counts as inside. The square (0,0), (4,0), (4,4), (0,4) cut to x <= 1
    // gives the face (1,0), (1,4), (0,4), (0,0) and the crossings (1,0), (1,4).
    for (int j = 0; j < n; ++j)
    {
        const int k = j + 1 < n ? j + 1 : 0;
        const bool toOutside = normal.Dot(polygon[k]) - d > 0.0;
        BodyPoint at{};
        if (fromOutside && !toOutside)
        {
            if (Crossing(polygon[j], polygon[k], normal, d, at))
            {
                // The crossing goes in ahead of the inner corner to keep the face in order around
                // its edge.
                face.Append(at);
                crossings.Append(at);
            }
            face.Append(polygon[k]);
        }
        else if (!fromOutside && !toOutside)
        {
            face.Append(polygon[k]);
        }
        else if (!fromOutside && toOutside)
        {
            if (Crossing(polygon[j], polygon[k], normal, d, at))
            {
                face.Append(at);
                crossings.Append(at);
            }
        }
        fromOutside = toOutside;
    }
}

bool FocusedBody::Matches(const BodyPoint& capPoint, const BodyPoint& candidate)
{
    const double cap[3] = {capPoint.x, capPoint.y, capPoint.z};
    const double other[3] = {candidate.x, candidate.y, candidate.z};
    for (int i = 0; i < 3; ++i)
    {
        const double tolerance = std::fmax(0.001, 0.001 * std::fabs(other[i]));
        // The equality test lets equal infinities match, whose difference is NaN; the negated
        // comparison makes a NaN coordinate a mismatch.
        if (cap[i] != other[i] && !(std::fabs(cap[i] - other[i]) <= tolerance))
            return false;
    }
    return true;
}

ConvexBody FocusedBody::ClipByPlane(const ConvexBody& body, const BodyPoint& normal, double d)
{
    ConvexBody clipped(TagClippedBody);
    ScratchArray<PointList> crossings(TagCrossings);
    for (int i = 0; i < body.GetCount(); ++i)
    {
        BodyPolygon face(TagClippedFace);
        PointList entry(TagCrossings);
        ClipPolygon(body[i], normal, d, face, entry);
        if (face.GetCount() == 0)
            continue;
        clipped.Append(face);
        crossings.Append(entry);
    }

    // The cap: the crossing segments of the faces, chained end to end.
    while (crossings.GetCount() > 0 && crossings.Last().GetCount() != 2)
        crossings.RemoveLast();
    // Too few segments to enclose an area. A plane that misses the body gets here with no entries,
    // since faces without crossings were stripped from the end.
    if (crossings.GetCount() < 3)
        return clipped;
    // A cube cut straight across leaves four segments: the first gives two points, the other three
    // add one each, and dropping the repeated fifth leaves four corners.
    BodyPolygon cap(TagCap);
    cap.Append(crossings.Last()[0]);
    cap.Append(crossings.Last()[1]);
    for (;;)
    {
        // Takes out the segment used last, which the swap below has moved to the end. One entry
        // goes per round, so the loop ends even when nothing matches.
        crossings.RemoveLast();
        if (crossings.GetCount() == 0)
            break;
        for (int i = crossings.GetCount() - 1; i >= 0; --i)
        {
            const PointList& entry = crossings[i];
            if (entry.GetCount() != 2)
                continue;
            int other = -1;
            if (Matches(cap.Last(), entry[0]))
                other = 1;
            else if (Matches(cap.Last(), entry[1]))
                other = 0;
            if (other < 0)
                continue;
            // Copied before the swap, because entry refers to the slot whose contents the swap
            // replaces.
            const BodyPoint next = entry[other];
            std::swap(crossings[i], crossings.Last());
            cap.Append(next);
            break;
        }
    }
    cap.RemoveLast(); // it repeats the first
    clipped.Append(cap);
    return clipped;
}

ConvexBody FocusedBody::ClipByBox(const ConvexBody& body, const BodyPoint& min, const BodyPoint& max)
{
    ConvexBody clipped = ClipByPlane(body, {0.0, -1.0, 0.0}, std::fabs(min.y));
    clipped = ClipByPlane(clipped, {0.0, 1.0, 0.0}, std::fabs(max.y));
    clipped = ClipByPlane(clipped, {-1.0, 0.0, 0.0}, std::fabs(min.x));
    clipped = ClipByPlane(clipped, {1.0, 0.0, 0.0}, std::fabs(max.x));
    clipped = ClipByPlane(clipped, {0.0, 0.0, -1.0}, std::fabs(min.z));
    return ClipByPlane(clipped, {0.0, 0.0, 1.0}, std::fabs(max.z));
}

bool FocusedBody::RayExit(const BodyPoint& origin, const BodyPoint& direction, const BodyPoint& min,
                          const BodyPoint& max, BodyPoint& exit)
{
    // Starting at 0 ignores the part of the line behind the origin. From (0, 0, 0) along (0, 0, 1)
    // in a box from -1 to 2, z gives enter -1 and leave 2, so the exit is (0, 0, 2).
    double first = 0.0;
    double last = DBL_MAX;
    // The slabs in the order z, y, x.
    const double from[3] = {origin.z, origin.y, origin.x};
    const double along[3] = {direction.z, direction.y, direction.x};
    const double low[3] = {min.z, min.y, min.x};
    const double high[3] = {max.z, max.y, max.x};
    for (int axis = 0; axis < 3; ++axis)
    {
        // A ray parallel to a slab never crosses its planes, so it is either inside for its whole
        // length or misses the box.
        if (along[axis] == 0.0)
        {
            if (from[axis] < low[axis] || from[axis] > high[axis])
                return false;
            continue;
        }
        double enter = (low[axis] - from[axis]) / along[axis];
        double leave = (high[axis] - from[axis]) / along[axis];
        if (enter > leave)
            std::swap(enter, leave);
        first = std::fmax(first, enter);
        last = std::fmin(last, leave);
        if (first > last)
            return false;
    }
    exit = origin + direction * last;
    return true;
}

PointList FocusedBody::Compute(const ShadowMatrix& inverseEye, const BodyPoint& light, const BodyPoint& min,
                               const BodyPoint& max)
{
    const ConvexBody body = ClipByBox(FrustumBody(inverseEye), min, max);
    PointList points(TagPoints);
    for (int i = 0; i < body.GetCount(); ++i)
    {
        for (int j = 0; j < body[i].GetCount(); ++j)
            points.Append(body[i][j]);
    }
    const BodyPoint towardsLight = -light;
    // Fixed before the loop, since the list grows inside it and exit points must not cast rays of
    // their own. Corners repeat once per face: an uncut frustum gives 24 points, and at most 48
    // with the exits.
    const int bodyPoints = points.GetCount();
    for (int i = 0; i < bodyPoints; ++i)
    {
        BodyPoint exit{};
        if (RayExit(points[i], towardsLight, min, max, exit))
            points.Append(exit);
    }
    return points;
}

} // namespace Fm3
