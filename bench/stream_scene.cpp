// Object stream on a scene the way real data looks: a few hundred nodes,
// 200 meshes of 10,000 vertices with normals, two texture-coordinate sets and
// indices, 20 images of 512 x 512 with their mip levels and key-frame
// animation, saved to a file. Load plus link is measured against the floor:
// reading the same file into memory and copying it once.

#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/object/Main.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/foundation/stream/Stream.h"
#include "engine/scene/animation/KeyframeController.h"
#include "engine/scene/buffers/FloatArray.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/QuaternionfArray.h"
#include "engine/scene/buffers/Vector2fArray.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/effect/TextureEffect.h"
#include "engine/scene/geometry/TriMesh.h"
#include "engine/scene/graph/Node.h"
#include "engine/scene/texture/Image.h"
#include "engine/scene/texture/Texture.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <malloc.h>
#include <unistd.h>

using namespace Fm3;

namespace
{

constexpr int MeshCount = 200;
constexpr int GridSide = 100; // 10,000 vertices a mesh
constexpr int ImageCount = 20;
constexpr int ImageSide = 512;
constexpr int GroupCount = 40; // nodes between the root and the meshes
constexpr int KeyCount = 64;
// Arrays of usage 0 are stored in the stream of their owner.
constexpr int InStream = 0;

template <typename T>
T* Block(int count)
{
    return static_cast<T*>(SystemCalls::Allocate(static_cast<std::size_t>(count) * sizeof(T)));
}

// Sets the channels of a key-frame controller, which loads them only from a stream.
class KeyframeSetup : public KeyframeController
{
public:
    void Set(FloatArray* times, Vector3fArray* translations, QuaternionfArray* rotations)
    {
        translationTimes = times;
        translationData = translations;
        rotationTimes = times;
        rotationData = rotations;
    }
};

Pointer<TriMesh> MakeMesh(int seed, Texture* texture)
{
    const int vertexCount = GridSide * GridSide;
    Vector3f* positions = Block<Vector3f>(vertexCount);
    Vector3f* normals = Block<Vector3f>(vertexCount);
    Vector2f* uv0 = Block<Vector2f>(vertexCount);
    Vector2f* uv1 = Block<Vector2f>(vertexCount);
    for (int y = 0; y < GridSide; ++y)
    {
        for (int x = 0; x < GridSide; ++x)
        {
            const int i = y * GridSide + x;
            positions[i] = Vector3f(static_cast<float>(x), static_cast<float>((x * y + seed) % 17) * 0.1f,
                                    static_cast<float>(y));
            normals[i] = Vector3f(0.0f, 1.0f, 0.0f);
            uv0[i] = Vector2f(static_cast<float>(x) / GridSide, static_cast<float>(y) / GridSide);
            uv1[i] = Vector2f(static_cast<float>(x) / 8.0f, static_cast<float>(y) / 8.0f);
        }
    }
    const int indexCount = (GridSide - 1) * (GridSide - 1) * 6;
    std::int32_t* indices = Block<std::int32_t>(indexCount);
    int k = 0;
    for (int y = 0; y + 1 < GridSide; ++y)
    {
        for (int x = 0; x + 1 < GridSide; ++x)
        {
            const int i = y * GridSide + x;
            const int corner[6] = {i, i + GridSide, i + 1, i + 1, i + GridSide, i + GridSide + 1};
            for (int c : corner)
                indices[k++] = c;
        }
    }
    Pointer<TriMesh> mesh(new TriMesh(new Vector3fArray(vertexCount, positions, InStream), new IntArray(indexCount, indices, InStream),
                                      false, false));
    mesh->SetNormals(new Vector3fArray(vertexCount, normals, InStream));
    mesh->AttachEffect(new TextureEffect(texture, new Vector2fArray(vertexCount, uv0, InStream)));
    mesh->AttachEffect(new TextureEffect(texture, new Vector2fArray(vertexCount, uv1, InStream)));
    char name[32];
    std::snprintf(name, sizeof name, "mesh%d", seed);
    mesh->SetName(String(name));
    return mesh;
}

Pointer<Texture> MakeTexture(int seed)
{
    char name[32];
    std::snprintf(name, sizeof name, "image%d.mif", seed);
    auto* image = new Image(Image::RGBA8, ImageSide, ImageSide, Image::CountLevels(ImageSide, ImageSide), name);
    for (int level = 0; level < image->GetLevelCount(); ++level)
    {
        const int bytes = image->GetLevelLength(level);
        auto* pixels = static_cast<std::uint8_t*>(SystemCalls::Allocate(static_cast<std::size_t>(bytes)));
        for (int i = 0; i < bytes; ++i)
            pixels[i] = static_cast<std::uint8_t>(i * 31 + seed + level);
        image->SetLevelData(level, pixels);
    }
    return Pointer<Texture>(new Texture(image));
}

Pointer<KeyframeController> MakeAnimation()
{
    float* times = Block<float>(KeyCount);
    Vector3f* translations = Block<Vector3f>(KeyCount);
    Quaternionf* rotations = Block<Quaternionf>(KeyCount);
    for (int i = 0; i < KeyCount; ++i)
    {
        times[i] = static_cast<float>(i) / 30.0f;
        translations[i] = Vector3f(static_cast<float>(i), 0.0f, 0.0f);
        rotations[i] = Quaternionf();
    }
    auto* controller = new KeyframeSetup;
    controller->Set(new FloatArray(KeyCount, times, InStream), new Vector3fArray(KeyCount, translations, InStream),
                    new QuaternionfArray(KeyCount, rotations, InStream));
    return Pointer<KeyframeController>(controller);
}

// The file the scene is saved to, made once.
struct SceneFile
{
    std::string path;
    std::int64_t bytes = 0;

    SceneFile()
    {
        Main::Initialize();
        std::vector<Pointer<Texture>> textures;
        for (int i = 0; i < ImageCount; ++i)
            textures.push_back(MakeTexture(i));
        Pointer<Node> root(new Node);
        root->SetName(String("root"));
        std::vector<Pointer<Node>> groups;
        for (int g = 0; g < GroupCount; ++g)
        {
            Pointer<Node> group(new Node);
            root->AttachChild(group.Get());
            group->AttachController(MakeAnimation().Get());
            groups.push_back(group);
        }
        for (int m = 0; m < MeshCount; ++m)
        {
            // Each mesh under a node of its own, as exported scenes have them.
            Pointer<Node> holder(new Node);
            holder->AttachChild(MakeMesh(m, textures[m % ImageCount].Get()).Get());
            groups[m % GroupCount]->AttachChild(holder.Get());
        }

        Stream stream;
        stream.Insert(root.Get());
        stream.RegisterObjects();
        char* buffer = nullptr;
        int length = 0;
        if (!stream.Save(buffer, length))
            return;
        path = "/tmp/fm_bench_scene_" + std::to_string(static_cast<long long>(::getpid())) + ".fmof";
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (file)
        {
            bytes = static_cast<std::int64_t>(std::fwrite(buffer, 1, static_cast<std::size_t>(length), file));
            std::fclose(file);
        }
        SystemCalls::Deallocate(buffer);
    }
    ~SceneFile()
    {
        if (!path.empty())
            std::remove(path.c_str());
    }
};

SceneFile& TheScene()
{
    static SceneFile scene;
    return scene;
}

std::vector<char> ReadFile(const std::string& path, std::int64_t bytes)
{
    std::vector<char> data(static_cast<std::size_t>(bytes));
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return {};
    const std::size_t got = std::fread(data.data(), 1, data.size(), file);
    std::fclose(file);
    data.resize(got);
    return data;
}

bool LoadOnce(const SceneFile& scene, std::unique_ptr<Stream>& stream)
{
    const std::vector<char> data = ReadFile(scene.path, scene.bytes);
    stream = std::make_unique<Stream>();
    return stream->Load(data.data(), static_cast<int>(data.size())) && stream->Link() &&
           stream->GetObjectCount() == 1;
}

// With warm set, one load runs before the timed ones, as in a program that
// has loaded before.
void SceneLoad(benchmark::State& state, bool warm)
{
    const SceneFile& scene = TheScene();
    if (scene.bytes <= 0)
    {
        state.SkipWithError("no scene file");
        return;
    }
    std::unique_ptr<Stream> stream;
    if (warm && !LoadOnce(scene, stream))
    {
        state.SkipWithError("load failed");
        return;
    }
    stream.reset();
    for (auto _ : state)
    {
        if (!LoadOnce(scene, stream))
        {
            state.SkipWithError("load failed");
            break;
        }
        state.PauseTiming();
        stream.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * scene.bytes);
    state.counters["file_MB"] = static_cast<double>(scene.bytes) / (1 << 20);
}

// The floor: the file read into memory and copied once.
void SceneFloor(benchmark::State& state, bool warm)
{
    const SceneFile& scene = TheScene();
    if (scene.bytes <= 0)
    {
        state.SkipWithError("no scene file");
        return;
    }
    if (warm)
    {
        const std::vector<char> data = ReadFile(scene.path, scene.bytes);
        char* copy = static_cast<char*>(SystemCalls::Allocate(data.size()));
        if (copy)
            std::memcpy(copy, data.data(), data.size());
        benchmark::DoNotOptimize(copy);
        SystemCalls::Deallocate(copy);
    }
    for (auto _ : state)
    {
        const std::vector<char> data = ReadFile(scene.path, scene.bytes);
        char* copy = static_cast<char*>(SystemCalls::Allocate(data.size()));
        std::memcpy(copy, data.data(), data.size());
        benchmark::DoNotOptimize(copy);
        state.PauseTiming();
        SystemCalls::Deallocate(copy);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * scene.bytes);
}

// With the allocator's defaults every block this large is mapped fresh and
// handed back when freed, and the first write to fresh pages costs more than
// the whole load (a few milliseconds a megabyte on a virtual machine).
void BM_SceneLoad(benchmark::State& state)
{
    SceneLoad(state, false);
}
BENCHMARK(BM_SceneLoad)->Unit(benchmark::kMillisecond);

void BM_SceneFloor(benchmark::State& state)
{
    SceneFloor(state, false);
}
BENCHMARK(BM_SceneFloor)->Unit(benchmark::kMillisecond);

// The same with the memory kept by the process from one load to the next, as
// a game or a server that loads again and again keeps it: large blocks come
// from the heap and the heap is not trimmed.
void KeepHeap()
{
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
}

void BM_SceneLoadHeapKept(benchmark::State& state)
{
    KeepHeap();
    SceneLoad(state, true);
}
BENCHMARK(BM_SceneLoadHeapKept)->Unit(benchmark::kMillisecond);

void BM_SceneFloorHeapKept(benchmark::State& state)
{
    KeepHeap();
    SceneFloor(state, true);
}
BENCHMARK(BM_SceneFloorHeapKept)->Unit(benchmark::kMillisecond);

} // namespace
