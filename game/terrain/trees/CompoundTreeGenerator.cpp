/*
 * Builds a tree in two stages: one draws a height and a list of branch placements from the random
 * generator, the other turns that list into a single mesh without drawing anything. Part sizes are
 * measured once at construction, so a wanted width or height can be turned into a scale factor.
 * Merging counts all vertices and indices first, fills blocks of exactly that size part by part,
 * then shades the finished positions. The parts are held as plain pointers and must outlive the
 * generator.
 */
#include "game/terrain/trees/CompoundTreeGenerator.h"

#include "engine/foundation/codec/RandomGenerator.h"
#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/math/ColorRGB.h"
#include "engine/foundation/math/Matrix3f.h"
#include "engine/scene/buffers/ColorRGBArray.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/Vector2fArray.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/effect/Effect.h"
#include "engine/scene/effect/TextureEffect.h"
#include "engine/scene/geometry/Geometry.h"
#include "engine/scene/texture/Texture.h"

#include <algorithm>
#include <numbers>

namespace Fm3
{

namespace
{

constexpr float Pi = std::numbers::pi_v<float>;
// The arrays of a tree never change: renderers may keep them on the device.
constexpr int StaticUsage = 2;
constexpr int ModulateApplyMode = 2;

// Measures from the part's origin, not from its lowest vertex: y values from -1 to 4 give 4. Axis
// 1 means y and any other value z. A part with nothing above zero measures 0, which ScaleTo treats
// as unscaled.
float LargestComponent(const Geometry* part, int axis)
{
    float largest = 0.0f;
    const Vector3fArray* vertices = part->GetVertices();
    for (int i = 0; i < vertices->GetQuantity(); ++i)
    {
        const Vector3f& v = vertices->GetData()[i];
        largest = std::max(largest, axis == 1 ? v.y : v.z);
    }
    return largest;
}

// A measure of 0 leaves the part unscaled instead of dividing by it.
float ScaleTo(float wanted, float measure)
{
    return measure != 0.0f ? wanted / measure : 1.0f;
}

const Vector2fArray* CoordinatesOf(const Geometry* part)
{
    return part->GetEffect(0)->GetTextureCoordinates(0);
}

template <typename T>
T* AllocateBlock(int count)
{
    return static_cast<T*>(
        SystemCalls::Allocate(sizeof(T) * static_cast<std::size_t>(count > 0 ? count : 1)));
}

} // namespace

// Reads the vertices of all parts at once, so each part should have passed IsUsablePart before it
// comes here.
CompoundTreeGenerator::CompoundTreeGenerator(const Settings& settings_, Geometry* trunk_, Geometry* top_,
                                             const std::vector<Geometry*>& branches_)
    : settings(settings_), trunk(trunk_), top(top_), branches(branches_),
      trunkHeight(LargestComponent(trunk_, 1)), topLength(LargestComponent(top_, 2))
{
    for (const Geometry* branch : branches)
        branchLengths.push_back(LargestComponent(branch, 2));
}

bool CompoundTreeGenerator::IsUsablePart(const Geometry* part)
{
    if (!part || !part->GetVertices() || !part->GetIndices() || part->GetEffectCount() < 1)
        return false;
    const Effect* effect = part->GetEffect(0);
    if (!effect || effect->GetTextureCount() < 1 || !effect->GetTexture(0) ||
        effect->GetTextureCoordinateCount() < 1 || !effect->GetTextureCoordinates(0))
        return false;
    // Merge reads one coordinate per vertex, so a shorter array would be read past its end.
    if (effect->GetTextureCoordinates(0)->GetQuantity() < part->GetVertices()->GetQuantity())
        return false;
    const int vertexCount = part->GetVertices()->GetQuantity();
    const IntArray* indices = part->GetIndices();
    for (int i = 0; i < indices->GetQuantity(); ++i)
    {
        const std::int32_t index = indices->GetData()[i];
        // Merge shifts indices by the part's first vertex, so one out of range would land in
        // another part or outside the tree.
        if (index < 0 || index >= vertexCount)
            return false;
    }
    return true;
}

// Every placed branch takes five draws after the one for the height, even the last branch, whose
// step leads past the top. Changing the number or order of draws changes every later tree from the
// same generator.
float CompoundTreeGenerator::DrawTree(RandomGenerator& random, std::vector<Branch>& out) const
{
    out.clear();
    const Settings& s = settings;
    const auto r = static_cast<float>(random.NextUnit());
    // Maps the draw to -1 to 1 around the mean: r = 0.75 with height 10 and variance 1 gives 10.5.
    const float height = s.height + (2.0f * r - 1.0f) * s.heightVariance;
    const float middle = (height + s.branchBegin) / 2.0f;
    // A height at or below 0, or no density, would never reach the top.
    if (!(height > 0.0f) || !(s.branchDensity > 0.0f) || branches.empty())
        return height;
    const int modelCount = static_cast<int>(branches.size());
    // t is the fraction of the height reached, so a lowest branch at or above the top ends the
    // loop before it starts.
    float t = s.branchBegin / height;
    while (t < 1.0f)
    {
        Branch branch{};
        const auto r1 = static_cast<float>(random.NextUnit());
        // The first branch may face any way; each later one turns a quarter circle from the last,
        // give or take 30 percent, so 63 to 117 degrees.
        branch.angle =
            out.empty() ? r1 * 2.0f * Pi : out.back().angle + ((2.0f * r1 - 1.0f) * 0.3f + 1.0f) * Pi / 2.0f;
        branch.height = t * height;
        const auto r2 = static_cast<float>(random.NextUnit());
        // A draw that rounds to 1 as a float would give an index one past the last model, hence
        // the cap.
        branch.model = std::min(static_cast<int>(r2 * static_cast<float>(modelCount)), modelCount - 1);
        const auto r3 = static_cast<float>(random.NextUnit());
        // Blends the pitch in degrees by height above the foot, adds up to one degree either way,
        // then converts to radians. With 10 at the bottom and -10 at the top, a branch halfway up
        // is level on average.
        branch.pitch =
            (branch.height / height * (s.pitchTop - s.pitchBottom) + s.pitchBottom + (2.0f * r3 - 1.0f)) *
            Pi / 180.0f;
        const auto r4 = static_cast<float>(random.NextUnit());
        // Dividing by the model's length lets the reach be given in world units: r4 = 0.75 with
        // variance 0.2 gives 1.1, and a branch 2 long then gets 0.55.
        const float variation = ScaleTo((2.0f * r4 - 1.0f) * s.branchWidthVariance + 1.0f,
                                        branchLengths[static_cast<std::size_t>(branch.model)]);
        float reach = 0.0f;
        // The reach runs linearly from the begin width to the centre width at middle, then on to
        // the top width. For height 10, begin 1 and widths 3, 2 and 1, middle is 5.5; a branch at
        // 3.25 has e = 0.5 and reach 2.5, one at 7.75 reach 1.5.
        if (middle > branch.height)
        {
            const float e = (branch.height - s.branchBegin) / (middle - s.branchBegin);
            reach = e * s.branchCenterWidth + (1.0f - e) * s.branchBeginWidth;
        }
        else
        {
            const float e = (branch.height - middle) / (height - middle);
            reach = e * s.branchTopWidth + (1.0f - e) * s.branchCenterWidth;
        }
        branch.scale = reach * variation;
        out.push_back(branch);
        const auto r5 = static_cast<float>(random.NextUnit());
        // The spacing is 1 / branchDensity in height units, give or take 20 percent; dividing by
        // height turns it into a step of t. Density 4 gives gaps of 0.2 to 0.3, whatever the
        // tree's height.
        const float next = t + ((2.0f * r5 - 1.0f) * 0.2f + 1.0f) / (height * s.branchDensity);
        // A step too small to move t would never end.
        if (!(next > t))
            break;
        t = next;
    }
    return height;
}

Pointer<TriMesh> CompoundTreeGenerator::Merge(const String& name, float height,
                                              const std::vector<Branch>& placed) const
{
    // These sums must cover exactly the parts appended below, since the blocks do not grow.
    int vertexCount = trunk->GetVertices()->GetQuantity() + top->GetVertices()->GetQuantity();
    int indexCount = trunk->GetIndices()->GetQuantity() + top->GetIndices()->GetQuantity();
    for (const Branch& branch : placed)
    {
        const Geometry* part = branches[static_cast<std::size_t>(branch.model)];
        vertexCount += part->GetVertices()->GetQuantity();
        indexCount += part->GetIndices()->GetQuantity();
    }
    auto* positions = AllocateBlock<Vector3f>(vertexCount);
    auto* uvs = AllocateBlock<Vector2f>(vertexCount);
    auto* indices = AllocateBlock<std::int32_t>(indexCount);
    int nextVertex = 0;
    int nextIndex = 0;
    const auto append =
        [&](const Geometry* part, const Matrix3f& rotation, float scale, const Vector3f& offset)
    {
        const Vector3fArray* source = part->GetVertices();
        const Vector2fArray* coordinates = CoordinatesOf(part);
        // Part indices start at 0, so they are shifted by the vertices already written: after a
        // trunk of 20 vertices, index 3 of the top becomes 23.
        const int base = nextVertex;
        for (int i = 0; i < source->GetQuantity(); ++i)
        {
            const Vector3f& v = source->GetData()[i];
            positions[nextVertex] = rotation * Vector3f(v.x * scale, v.y * scale, v.z * scale) + offset;
            uvs[nextVertex] = coordinates->GetData()[i];
            ++nextVertex;
        }
        const IntArray* partIndices = part->GetIndices();
        for (int i = 0; i < partIndices->GetQuantity(); ++i)
            indices[nextIndex++] = partIndices->GetData()[i] + base;
    };
    // The scale is uniform, so a taller trunk also gets thicker.
    append(trunk, Matrix3f::IDENTITY, ScaleTo(height, trunkHeight), Vector3f::ZERO);
    // The top is sized by its length along z, so that it reaches branchTopWidth, the same reach
    // the branches approach at the top.
    append(top, Matrix3f::IDENTITY, ScaleTo(settings.branchTopWidth, topLength),
           Vector3f(0.0f, height, 0.0f));
    for (const Branch& branch : placed)
    {
        // The right-hand factor acts first: the branch is tilted about x while it still lies along
        // z, then turned about the trunk. Swapped, the tilt would depend on the direction the
        // branch faces.
        const Matrix3f rotation = Matrix3f(Vector3f(0.0f, 1.0f, 0.0f), branch.angle) *
                                  Matrix3f(Vector3f(1.0f, 0.0f, 0.0f), branch.pitch);
        append(branches[static_cast<std::size_t>(branch.model)], rotation, branch.scale,
               Vector3f(0.0f, branch.height, 0.0f));
    }

    // Grey from a fixed light direction, lightest where the shade is least.
    auto* colors = AllocateBlock<ColorRGB>(vertexCount);
    float smallest = 0.0f;
    float largest = 0.0f;
    for (int i = 0; i < vertexCount; ++i)
    {
        const Vector3f& p = positions[i];
        const float shade = -0.37f * p.z - (0.099f * p.x + 0.321f * p.y);
        smallest = i == 0 ? shade : std::min(smallest, shade);
        largest = i == 0 ? shade : std::max(largest, shade);
        // The raw shade is parked in the colour block, because the range is known only after the
        // last vertex.
        colors[i] = ColorRGB(shade, shade, shade);
    }
    const float range = largest - smallest;
    for (int i = 0; i < vertexCount; ++i)
    {
        // Shades from -4 to 0 turn -1 into 1 - 3 / 4 = 0.25. When all shades are equal, the colour
        // is white instead of a division by zero.
        const float grey =
            range > 0.0f ? std::clamp(1.0f - (colors[i].r - smallest) / range, 0.0f, 1.0f) : 1.0f;
        colors[i] = ColorRGB(grey, grey, grey);
    }

    Pointer<Vector3fArray> vertexArray(new Vector3fArray(vertexCount, positions, StaticUsage));
    vertexArray->SetName(name + "_vertices");
    Pointer<IntArray> indexArray(new IntArray(indexCount, indices, StaticUsage));
    indexArray->SetName(name + "_indices");
    Pointer<Vector2fArray> uvArray(new Vector2fArray(vertexCount, uvs, StaticUsage));
    uvArray->SetName(name + "_uvs");
    Pointer<ColorRGBArray> colorArray(new ColorRGBArray(vertexCount, colors, StaticUsage));
    colorArray->SetName(name + "_colors");

    Pointer<TriMesh> mesh(new TriMesh(vertexArray, indexArray, false, false));
    mesh->SetName(name + "_mesh");
    // The whole tree uses the trunk's texture, so the coordinates of the top and branches must
    // suit it too. The apply mode is set on that shared texture itself and so affects its other
    // users.
    Texture* texture = trunk->GetEffect(0)->GetTexture(0);
    texture->SetApplyMode(ModulateApplyMode);
    Pointer<TextureEffect> effect(new TextureEffect(texture, uvArray));
    effect->SetName(name + "_textureeffect");
    effect->SetColorRGBs(colorArray);
    mesh->AttachEffect(effect);
    return mesh;
}

Pointer<TriMesh> CompoundTreeGenerator::Generate(const String& name, RandomGenerator& random) const
{
    std::vector<Branch> placed;
    const float height = DrawTree(random, placed);
    return Merge(name, height, placed);
}

} // namespace Fm3
