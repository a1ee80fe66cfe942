#include "engine/effects/particles/Particles.h"

#include "engine/foundation/math/ColorRGBA.h"
#include "engine/foundation/math/Vector2f.h"
#include "engine/scene/bounds/BoundingVolume.h"
#include "engine/scene/buffers/ColorRGBAArray.h"
#include "engine/scene/buffers/ColorRGBArray.h"
#include "engine/scene/buffers/FloatArray.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/Vector2fArray.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/effect/TextureEffect.h"
#include "engine/scene/state/ColorState.h"

#include <cstdint>
#include <new>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(Particles, "Fm3.Particles", TriMesh)
FM3_IMPLEMENT_FACTORY(Particles)

namespace
{

// A block of count elements for a shared array, each set to value.
template <typename T>
T* FilledBlock(int count, const T& value)
{
    if (count <= 0)
        return nullptr;
    T* block = static_cast<T*>(SystemCalls::Allocate(static_cast<std::size_t>(count) * sizeof(T)));
    if (!block)
        return nullptr;
    for (int i = 0; i < count; ++i)
        new (block + i) T(value);
    return block;
}

template <typename ArrayType, typename T>
ArrayType* NewArray(int count, const T& value)
{
    return new ArrayType(count, FilledBlock<T>(count, value));
}

} // namespace

Particles::Particles()
    : sizeScale(0.0f), billboardMode(0), frameCount(0), colorA(0.0f, 0.0f, 0.0f), colorB(1.0f, 1.0f, 1.0f),
      activeQuantity(0), lastTime(0.0), inverseFrameTime(0.0), grid(0), frameWidth(0.0f), frameHeight(0.0f)
{
}

Particles::Particles(int capacity, Texture* texture, int gridSize)
    : TriMesh(NewArray<Vector3fArray>(4 * (capacity > 0 ? capacity : 0), Vector3f()), nullptr, false, false),
      sizeScale(1.0f), billboardMode(0), frameCount(0), colorA(0.0f, 0.0f, 0.0f), colorB(1.0f, 1.0f, 1.0f),
      activeQuantity(0), lastTime(0.0), inverseFrameTime(0.0), grid(gridSize), frameWidth(0.0f),
      frameHeight(0.0f)
{
    const int n = capacity > 0 ? capacity : 0;
    positions = NewArray<Vector3fArray>(n, Vector3f());
    sizes = NewArray<FloatArray>(n, 0.0f);
    Pointer<Vector2fArray> templateCoordinates(NewArray<Vector2fArray>(n, Vector2f()));
    Pointer<ColorRGBAArray> templateColors(NewArray<ColorRGBAArray>(n, ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f)));
    motion = NewArray<Vector3fArray>(n, Vector3f());
    alpha = NewArray<FloatArray>(n, 1.0f);
    light = NewArray<FloatArray>(n, 0.0f);
    frames = NewArray<IntArray>(n, std::int32_t(0));

    // Quad j: (4j, 4j + 1, 4j + 2) and (4j, 4j + 2, 4j + 3).
    std::int32_t* quadIndices = FilledBlock<std::int32_t>(6 * n, 0);
    for (int j = 0; quadIndices && j < n; ++j)
    {
        std::int32_t* q = quadIndices + 6 * j;
        q[0] = 4 * j;
        q[1] = 4 * j + 1;
        q[2] = 4 * j + 2;
        q[3] = 4 * j;
        q[4] = 4 * j + 2;
        q[5] = 4 * j + 3;
    }
    indices = new IntArray(6 * n, quadIndices);

    if (modelBound)
        modelBound->ComputeFromData(positions.Get());

    activeQuantity = n;
    switch (grid)
    {
    case 1:
    case 2:
    case 3:
    case 4:
        frameCount = grid * grid;
        frameWidth = 1.0f / static_cast<float>(grid);
        frameHeight = frameWidth;
        break;
    default:
        break; // only 1 to 4 are frame grids
    }

    templateEffect = new TextureEffect(texture, templateCoordinates);
    templateEffect->SetColorRGBAs(templateColors);

    Pointer<ColorState> white(new ColorState);
    white->color = ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
    SetGlobalState(white);
}

Particles::~Particles() = default;

int Particles::GetCapacity() const
{
    return positions ? positions->GetQuantity() : 0;
}

bool Particles::HasParticleArrays() const
{
    const int n = GetCapacity();
    return motion && motion->GetQuantity() >= n && alpha && alpha->GetQuantity() >= n && sizes &&
           sizes->GetQuantity() >= n && light && light->GetQuantity() >= n && frames &&
           frames->GetQuantity() >= n;
}

void Particles::SetTime(double time)
{
    inverseFrameTime = lastTime != 0.0 ? 1.0 / (time - lastTime) : 0.0;
    lastTime = time;
}

void Particles::SetActiveQuantity(int q)
{
    const int n = GetCapacity();
    activeQuantity = q < 0 || q > n ? n : q;
    // Within the storage made at construction; a quantity that does not fit
    // an array's storage leaves that array as it is.
    if (indices)
        indices->SetQuantity(6 * activeQuantity);
    if (vertices)
        vertices->SetQuantity(4 * activeQuantity);
    if (normals)
        normals->SetQuantity(4 * activeQuantity);
    if (Effect* active = GetActiveEffect())
    {
        if (ColorRGBArray* colors = active->GetColorRGBs())
            colors->SetQuantity(4 * activeQuantity);
        if (ColorRGBAArray* colors = active->GetColorRGBAs())
            colors->SetQuantity(4 * activeQuantity);
        if (Vector2fArray* coordinates = active->GetTextureCoordinates(0))
            coordinates->SetQuantity(4 * activeQuantity);
    }
}

int Particles::GetMemorySize() const
{
    return TriMesh::GetMemorySize() + static_cast<int>(sizeof(Particles) - sizeof(TriMesh));
}

} // namespace Fm3
