// The OpenGL renderer's textures and vertex-buffer road on Mesa's software
// rasteriser, headless (256 x 256 pbuffer):
// - BM_UploadRgbaMipmapped: LoadTexture and ReleaseTexture of a 256 x 256
//   RGBA image with its 9 levels (uploads per second as items_per_second).
// - BM_UploadDxt5Mipmapped: the same for a DXT5 image, uploaded compressed.
// - BM_VertexBufferRoad50k: a mesh of 50,000 triangles drawn from a lockable
//   geometry's hardware buffers (static elements in buffer objects), a frame
//   per iteration.
// - BM_ClientArrays50k: the same mesh from static client arrays of a
//   TriMesh, the peer of the road above.
#include "compat/gl/EglContext.h"
#include "engine/foundation/core/SystemCalls.h"
#include "engine/renderers/opengl/GlExtensionLoader.h"
#include "engine/scene/buffers/IndexInterface.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/MemoryIndexBuffer.h"
#include "engine/scene/buffers/MemoryVertexBuffer.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/buffers/VertexDeclaration.h"
#include "engine/scene/buffers/VertexInterface.h"
#include "engine/scene/geometry/LockableGeometry.h"
#include "engine/scene/geometry/TriMesh.h"
#include "engine/scene/texture/Image.h"
#include "engine/scene/texture/Texture.h"
#include "tests/engine/renderers/opengl/TestGlRenderer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

using namespace Fm3;

// Used for the pbuffer, the renderer and the texture alike, so they stay the same size. Halving
// 256 down to 1 gives the 9 levels.
constexpr int Side = 256;
// 159 x 159 quads: 50,562 triangles.
constexpr int Cells = 159;

// Makes the context on the first call and hands the same one to every later caller. Each benchmark
// calls it before building its renderer. Failure ends the whole process, since no benchmark here
// can run without a context.
EglContext& Context()
{
    static std::unique_ptr<EglContext> context = [] {
        std::string error;
        auto made = EglContext::Create(GlTarget::Pbuffer, Side, Side, {}, error);
        if (!made)
        {
            std::fprintf(stderr, "no headless context: %s\n", error.c_str());
            std::exit(1);
        }
        LoadGlExtensions();
        return made;
    }();
    return *context;
}

// Returns a new image with each level filled, which Upload puts into a Pointer. The bytes follow i
// * 37 + level, cut to 8 bits: level 0 starts 0, 37, 74, and its byte 7 is 259 - 256 = 3. The same
// pattern serves both formats, as GetLevelLength gives the byte count.
Image* MakeImage(int format)
{
    auto* image = new Image(format, Side, Side, 32, "bench.mif");
    for (int level = 0; level < image->GetLevelCount(); ++level)
    {
        const int bytes = image->GetLevelLength(level);
        auto* data = static_cast<std::uint8_t*>(SystemCalls::Allocate(static_cast<std::size_t>(bytes)));
        for (int i = 0; i < bytes; ++i)
            data[i] = static_cast<std::uint8_t>(i * 37 + level);
        image->SetLevelData(level, data);
    }
    return image;
}

// Shared body of both upload benchmarks. The texture and image are built once, outside the loop,
// so filling the levels is not timed. Each iteration loads them under a new id and releases that
// id again.
void Upload(benchmark::State& state, int format)
{
    Context();
    FmTest::TestGlRenderer renderer(Side, Side);
    renderer.InitializeState();
    // Checked before the image is made, so a driver without S3TC reports a skip instead of a time.
    if (format == Image::DXT5 && !renderer.IsExtensionSupported("GL_EXT_texture_compression_s3tc"))
    {
        state.SkipWithError("no DXT formats");
        return;
    }
    Pointer<Texture> texture(new Texture);
    texture->SetMinificationFilter(5);
    Pointer<Image> image(MakeImage(format));
    for (auto _ : state)
    {
        RendererResourceId id = renderer.LoadTexture(texture, image, 0);
        // GL may queue commands, so without this wait an iteration could end before its upload had
        // been done.
        glFinish();
        renderer.ReleaseTexture(&id);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_UploadRgbaMipmapped(benchmark::State& state)
{
    Upload(state, Image::RGBA8);
}
// Real time, because the default CPU time covers the main thread only and would miss work done on
// rasteriser threads.
BENCHMARK(BM_UploadRgbaMipmapped)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_UploadDxt5Mipmapped(benchmark::State& state)
{
    Upload(state, Image::DXT5);
}
BENCHMARK(BM_UploadDxt5Mipmapped)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A flat grid of 160 x 160 = 25,600 vertices facing +z, with 159 x 159 x 6 = 151,686 indices.
struct Mesh
{
    std::vector<Vector3f> positions;
    std::vector<Vector3f> normals;
    std::vector<std::int32_t> indices;

    Mesh()
    {
        for (int j = 0; j <= Cells; ++j)
        {
            for (int i = 0; i <= Cells; ++i)
            {
                // Runs from -0.9 at index 0 to 0.9 at index 159. The product with 1.8f comes
                // first, so the division is done in float and not in integers.
                positions.emplace_back(-0.9f + 1.8f * i / Cells, -0.9f + 1.8f * j / Cells, 0.0f);
                normals.emplace_back(0.0f, 0.0f, 1.0f);
            }
        }
        for (int j = 0; j < Cells; ++j)
        {
            for (int i = 0; i < Cells; ++i)
            {
                // Vertices lie row by row, 160 to a row. The first quad has a = 0 and gives
                // triangles 0, 1, 161 and 0, 161, 160, both counter-clockwise seen from +z, in
                // line with the normals.
                const int a = j * (Cells + 1) + i;
                const int quad[6] = {a, a + 1, a + Cells + 2, a, a + Cells + 2, a + Cells + 1};
                indices.insert(indices.end(), quad, quad + 6);
            }
        }
    }

    // Copies into a block from SystemCalls::Allocate, because a vector's own storage cannot be
    // handed over. The bytes are copied raw, so T must be trivially copyable.
    template <typename T>
    static T* Copy(const std::vector<T>& values)
    {
        auto* block = static_cast<T*>(SystemCalls::Allocate(values.size() * sizeof(T)));
        std::memcpy(block, values.data(), values.size() * sizeof(T));
        return block;
    }
};

void BM_VertexBufferRoad50k(benchmark::State& state)
{
    Context();
    FmTest::TestGlRenderer renderer(Side, Side);
    renderer.InitializeState();
    const Mesh mesh;
    const int n = static_cast<int>(mesh.positions.size());
    Pointer<VertexDeclaration> declaration(new VertexDeclaration);
    declaration->AppendElement(2, 0, 0, 2);
    declaration->AppendElement(2, 3, 0, 2);
    Pointer<MemoryVertexBuffer> memory(new MemoryVertexBuffer(declaration, n));
    // Each vector is three floats, 12 bytes. One copy per element works only while an element's
    // values lie together without gaps, not interleaved with the other element.
    std::memcpy(memory->GetElementPointer(0, 0, 0), mesh.positions.data(), static_cast<std::size_t>(n) * 12);
    std::memcpy(memory->GetElementPointer(3, 0, 0), mesh.normals.data(), static_cast<std::size_t>(n) * 12);
    Pointer<LockableGeometry> geometry(new LockableGeometry);
    geometry->SetVertexInterface(new VertexInterface(memory));
    geometry->SetIndexInterface(new IndexInterface(new MemoryIndexBuffer(
        2, new IntArray(static_cast<int>(mesh.indices.size()), Mesh::Copy(mesh.indices), 2))));
    // The geometry is made current before its buffers are created, and both happen ahead of the
    // loop, so the timing covers drawing only.
    renderer.MakeCurrentLockable(geometry, nullptr);
    renderer.CreateHardwareBuffers();
    for (auto _ : state)
    {
        renderer.ClearBuffers();
        renderer.DrawVertexBuffer();
        glFinish();
    }
    // The geometry's Pointer is destroyed before the renderer, which was declared first, so the
    // renderer lets go of it here.
    renderer.MakeCurrentLockable(nullptr, nullptr);
    // One item is a frame, not a triangle.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VertexBufferRoad50k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ClientArrays50k(benchmark::State& state)
{
    Context();
    FmTest::TestGlRenderer renderer(Side, Side);
    renderer.InitializeState();
    const Mesh mesh;
    const int n = static_cast<int>(mesh.positions.size());
    // Only positions and indices are handed over; mesh.normals is not used here.
    Pointer<TriMesh> triangles(new TriMesh(new Vector3fArray(n, Mesh::Copy(mesh.positions), 2),
                                           new IntArray(static_cast<int>(mesh.indices.size()),
                                                        Mesh::Copy(mesh.indices), 2),
                                           true, false));
    renderer.MakeCurrent(triangles, nullptr);
    for (auto _ : state)
    {
        renderer.ClearBuffers();
        // The arrays are enabled and disabled within every frame, so that cost is part of the
        // measured time.
        renderer.EnableVertices();
        renderer.EnableNormals();
        renderer.DrawElements();
        renderer.DisableNormals();
        renderer.DisableVertices();
        glFinish();
    }
    renderer.MakeCurrent(nullptr, nullptr);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ClientArrays50k)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
