/*
 * Computes per-vertex light vectors for dot3 bump mapping and stores them as colours, and keeps
 * the light they are computed from. ComputeLightVectors reads the mesh's arrays and texture
 * coordinate array 0, and writes into the effect's own RGB array, which must exist beforehand. The
 * light is shared by copies and is streamed as a link: Load notes its id and Link later turns that
 * id into a pointer.
 */
#include "engine/effects/texturemap/BumpMapEffect.h"

#include "engine/foundation/stream/Stream.h"
#include "engine/foundation/stream/StreamLink.h"
#include "engine/scene/buffers/ColorRGBArray.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/Vector2fArray.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/camera/Light.h"
#include "engine/scene/geometry/Geometry.h"
#include "engine/scene/render/Renderer.h"

#include <cmath>
#include <cstdint>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(BumpMapEffect, "Fm3.BumpMapEffect", Effect)
FM3_IMPLEMENT_FACTORY(BumpMapEffect)

BumpMapEffect::BumpMapEffect()
{
    drawFunction = &Renderer::DrawBumpMap;
}

BumpMapEffect::~BumpMapEffect() = default;

Effect* BumpMapEffect::Clone() const
{
    BumpMapEffect* copy = new BumpMapEffect;
    CopyTo(copy);
    return copy;
}

void BumpMapEffect::CopyTo(Effect* target) const
{
    Effect::CopyTo(target);
    if (target && target != this && target->IsKindOf(ClassType()))
        static_cast<BumpMapEffect*>(target)->bumpLight = bumpLight;
}

Light* BumpMapEffect::GetBumpLight() const
{
    return bumpLight;
}

void BumpMapEffect::SetBumpLight(Light* light)
{
    bumpLight = light;
}

namespace
{

// Serves as the zero threshold for edge lengths, texture coordinate differences and the
// determinant alike.
constexpr float Tiny = 1e-6f;

Vector3f Normalized(Vector3f v)
{
    v.Normalize();
    return v;
}

} // namespace

// Works in the mesh's own space: it brings the light there once, then gives each vertex a tangent
// frame from the first usable triangle and projects the direction to the light onto it. Without a
// mesh, a light or a colour array nothing changes.
void BumpMapEffect::ComputeLightVectors(Geometry* mesh)
{
    if (!mesh || !bumpLight || !colorRGBs)
        return;
    const int type = bumpLight->GetLightType();
    Vector3f light;
    // A directional light shines along its direction, so the vector towards it is the negation.
    // For point and spot lights this is the offset from the mesh origin, still in world axes.
    if (type == Light::Directional)
        light = Vector3f::ZERO - bumpLight->GetDirection();
    else if (type == Light::Point || type == Light::Spot)
        light = bumpLight->GetLocation() - mesh->world.GetTranslate();
    else
        return;
    // Positions and normals are stored in mesh space, so turning the light once saves transforming
    // every vertex.
    light = mesh->world.ApplyInverseVector(light);

    ColorRGB* colors = colorRGBs->GetData();
    // Never past the end of the colour array, whatever the vertex count.
    int colorCount = colorRGBs->GetQuantity();
    if (mesh->GetVertexQuantity() < colorCount)
        colorCount = mesh->GetVertexQuantity();
    // Black doubles as the mark for a vertex not yet written. Without this reset, colours from an
    // earlier call would make the loop below skip their vertices.
    for (int i = 0; i < colorCount; ++i)
        colors[i] = ColorRGB(0.0f, 0.0f, 0.0f);

    Vector3fArray* normalArray = mesh->GetNormals();
    Vector3fArray* vertexArray = mesh->GetVertices();
    IntArray* indexArray = mesh->GetIndices();
    if (!normalArray || !vertexArray || !indexArray)
        return;
    const Vector3f* positions = vertexArray->GetData();
    const Vector3f* normals = normalArray->GetData();
    const int* indices = indexArray->GetData();
    Vector2fArray* uvArray = GetTextureCoordinates(0);
    const Vector2f* uvs = uvArray ? uvArray->GetData() : nullptr;
    // The smallest of the colour, vertex and normal counts becomes one bound for all three arrays.
    // Texture coordinates are checked apart, because a vertex lacking them still gets its normal.
    int vertexCount = colorCount;
    if (vertexArray->GetQuantity() < vertexCount)
        vertexCount = vertexArray->GetQuantity();
    if (normalArray->GetQuantity() < vertexCount)
        vertexCount = normalArray->GetQuantity();
    const int uvCount = uvArray ? uvArray->GetQuantity() : 0;
    const bool directional = type == Light::Directional;

    // Integer division drops an incomplete last triangle: 7 indices give 2 triangles.
    const int triangles = indexArray->GetQuantity() / 3;
    for (int t = 0; t < triangles; ++t)
    {
        const int corner[3] = {indices[3 * t], indices[3 * t + 1], indices[3 * t + 2]};
        bool valid = true;
        for (int c = 0; c < 3; ++c)
            valid = valid && corner[c] >= 0 && corner[c] < vertexCount;
        // One bad index rules out the whole triangle, since each corner also reads the positions
        // of the other two.
        if (!valid)
            continue;
        for (int c = 0; c < 3; ++c)
        {
            const int v = corner[c];
            ColorRGB& color = colors[v];
            // A colour other than black was set by an earlier triangle and is kept, so the order
            // of the indices decides which triangle shapes a shared vertex.
            if (color.r != 0.0f || color.g != 0.0f || color.b != 0.0f)
                continue;
            // The neighbours wrap around the triangle: corner 0 has next 1 and prev 2, corner 2
            // has next 0 and prev 1.
            const int next = corner[(c + 1) % 3];
            const int prev = corner[c == 0 ? 2 : c - 1];
            const Vector3f& p = positions[v];
            const Vector3f& n = normals[v];
            const ColorRGB plain(n.x, n.y, n.z);
            const Vector3f e1 = positions[next] - p;
            const Vector3f e2 = positions[prev] - p;
            // Coordinates that are missing have no area either.
            if (e1.Length() < Tiny || e2.Length() < Tiny || !uvs || v >= uvCount || next >= uvCount ||
                prev >= uvCount)
            {
                color = plain;
                continue;
            }
            const float du1 = uvs[next].x - uvs[v].x;
            const float dv1 = uvs[next].y - uvs[v].y;
            Vector3f tangent;
            // With no change in v along e1, that edge follows the tangent alone and dividing by
            // du1 is enough: e1 = (2, 0, 0) with du1 = 0.5 gives (4, 0, 0).
            if (std::fabs(dv1) < Tiny)
            {
                if (std::fabs(du1) < Tiny)
                {
                    color = plain;
                    continue;
                }
                tangent = e1 / du1;
            }
            else
            {
                const float du2 = uvs[prev].x - uvs[v].x;
                const float dv2 = uvs[prev].y - uvs[v].y;
                // Each edge is du * T + dv * B. Eliminating B from the two equations leaves dv1 *
                // e2 - dv2 * e1 = det * T. For e1 = (0, 1, 0) with du1 = 0, dv1 = 1 and e2 = (1,
                // 0, 0) with du2 = 1, dv2 = 0, det is 1 and T is (1, 0, 0).
                const float det = du2 * dv1 - dv2 * du1;
                if (std::fabs(det) < Tiny)
                {
                    color = plain;
                    continue;
                }
                tangent = (dv1 * e2 - dv2 * e1) / det;
            }
            // Removing the part along the normal makes the tangent perpendicular to it, which
            // holds only for normals of unit length. The binormal is then the cross product of the
            // two.
            tangent = Normalized(tangent - n.Dot(tangent) * n);
            const Vector3f binormal = Normalized(n.Cross(tangent));
            // A directional light has the same vector at each vertex; a point or spot light needs
            // the vertex position subtracted.
            const Vector3f toLight = Normalized(directional ? light : light - p);
            // Maps each component from -1..1 to 0..1, with the binormal negated for green. Light
            // straight along the normal gives (0.5, 0.5, 1).
            color = ColorRGB(0.5f * (tangent.Dot(toLight) + 1.0f), 0.5f * (-binormal.Dot(toLight) + 1.0f),
                             0.5f * (n.Dot(toLight) + 1.0f));
        }
    }
}

Object* BumpMapEffect::FindObjectNamed(const String& objectName)
{
    if (Object* found = Effect::FindObjectNamed(objectName))
        return found;
    return bumpLight ? bumpLight->FindObjectNamed(objectName) : nullptr;
}

void BumpMapEffect::CollectObjectsNamed(const String& objectName, Array<Object*>& found)
{
    Effect::CollectObjectsNamed(objectName, found);
    if (bumpLight)
        bumpLight->CollectObjectsNamed(objectName, found);
}

void BumpMapEffect::Load(Stream& stream, StreamLink* record)
{
    Effect::Load(stream, record);
    std::uint32_t id = 0;
    stream.ReadValue4(id);
    // The id goes in after those of the Effect part, and Link must take them out in that same
    // order.
    if (record)
        record->AddId(id);
}

void BumpMapEffect::Link(Stream& stream, StreamLink* record)
{
    Effect::Link(stream, record);
    if (!record)
        return;
    Object* target = stream.GetLinkedObject(record->GetNextId());
    // An id that leads to nothing or to an object of another class clears the light.
    bumpLight = target && target->IsKindOf(Light::ClassType()) ? static_cast<Light*>(target) : nullptr;
}

bool BumpMapEffect::Register(Stream& stream, Object* owner, const char* streamName)
{
    // When the Effect part returns false, the light is not registered through this call.
    if (!Effect::Register(stream, owner, streamName))
        return false;
    if (bumpLight)
        bumpLight->Register(stream, this, streamName);
    return true;
}

void BumpMapEffect::Save(Stream& stream)
{
    Effect::Save(stream);
    stream.WriteLink(bumpLight.Get());
}

int BumpMapEffect::GetMemorySize() const
{
    return Effect::GetMemorySize() + static_cast<int>(sizeof(BumpMapEffect) - sizeof(Effect));
}

int BumpMapEffect::GetStreamSize(const StreamFormatVersion& version) const
{
    // The link takes the 4 bytes that Load reads as an id.
    return Effect::GetStreamSize(version) + 4;
}

} // namespace Fm3
