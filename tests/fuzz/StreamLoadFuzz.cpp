// Fuzzes the object stream as the game meets it: Stream::Load and the link
// pass over every class a data file may name (the target links every library
// whole), then the loaded scene is walked as a frame walks it (the world
// update, a cull and draw on the null renderer), saved, and the save loaded
// once more. A failed load must leave no object; whatever a successful load
// made is released with the stream.
//
// Seeds (FM_FUZZ_SEEDS): one stream per registered class with a factory, a
// small generated scene and the sample streams of the stream tests.

#include "FuzzSeeds.h"
#include "engine/foundation/stream/StreamTestSupport.h"

#include "engine/foundation/core/HashTable.h"
#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/object/Main.h"
#include "engine/foundation/object/Object.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/foundation/stream/Stream.h"
#include "engine/foundation/stream/StreamBytes.h"
#include "engine/scene/animation/KeyframeController.h"
#include "engine/scene/buffers/FloatArray.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/QuaternionfArray.h"
#include "engine/scene/buffers/Vector2fArray.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/camera/Light.h"
#include "engine/scene/camera/PerspectiveCamera.h"
#include "engine/scene/effect/Effect.h"
#include "engine/scene/geometry/TriMesh.h"
#include "engine/scene/graph/Node.h"
#include "engine/scene/graph/Spatial.h"
#include "engine/scene/render/NullRenderer.h"
#include "engine/scene/state/AlphaState.h"
#include "engine/scene/state/ZBufferState.h"
#include "engine/scene/texture/Image.h"
#include "engine/scene/texture/Texture.h"
#include "engine/scene/texture/TextureManager.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

using namespace Fm3;

namespace
{

template <typename T>
T* Block(std::initializer_list<T> values)
{
    auto* block = static_cast<T*>(SystemCalls::Allocate(values.size() * sizeof(T)));
    int i = 0;
    for (const T& v : values)
        block[i++] = v;
    return block;
}

// A keyframe controller with all three channels filled.
class FilledKeyframes : public KeyframeController
{
public:
    FilledKeyframes()
    {
        translationTimes = new FloatArray(2, Block<float>({0.0f, 1.0f}));
        translationData = new Vector3fArray(2, Block<Vector3f>({Vector3f(0, 0, 0), Vector3f(1, 2, 3)}));
        rotationTimes = translationTimes;
        rotationData = new QuaternionfArray(2, Block<Quaternionf>({Quaternionf(1, 0, 0, 0), Quaternionf(1, 0, 0, 0)}));
        scaleTimes = new FloatArray(1, Block<float>({0.5f}));
        scaleData = new FloatArray(1, Block<float>({2.0f}));
        SetMaxTime(1.0);
    }
};

// A node holding a textured, animated triangle mesh, a light and two states.
Pointer<Node> GeneratedScene()
{
    Pointer<Node> root(new Node);
    root->SetName("scene");
    auto* mesh = new TriMesh(
        new Vector3fArray(4, Block<Vector3f>({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 1, 0)})),
        new IntArray(6, Block<std::int32_t>({0, 1, 2, 2, 1, 3})), true, false);
    mesh->SetName("mesh");
    auto* effect = new Effect;
    auto* image = new Image(Image::RGBA8, 4, 4, 0, "generated.mif");
    effect->AppendTexture(new Texture(image));
    effect->AppendTextureCoordinates(new Vector2fArray(
        4, Block<Vector2f>({Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1), Vector2f(1, 1)})));
    mesh->AttachEffect(effect);
    mesh->AttachController(new FilledKeyframes);
    root->AttachChild(mesh);
    auto* light = new Light(Light::Directional);
    root->AttachLight(light);
    root->SetGlobalState(new AlphaState);
    root->SetGlobalState(new ZBufferState);
    auto* inner = new Node;
    inner->AttachChild(new TriMesh(new Vector3fArray(3, Block<Vector3f>({Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(0, 1, 0)})),
                                   new IntArray(3, Block<std::int32_t>({0, 1, 2})), false, false));
    root->AttachChild(inner);
    return root;
}

// A libFuzzer dictionary entry: printable bytes as they are, others escaped.
std::string DictionaryEntry(const std::string& bytes)
{
    std::string entry = "\"";
    for (unsigned char c : bytes)
    {
        char escaped[8];
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\')
            entry += static_cast<char>(c);
        else
        {
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            entry += escaped;
        }
    }
    return entry + "\"\n";
}

// The stored form of a string: its int32 length, then its bytes.
std::string Stored(const std::string& text)
{
    const auto n = static_cast<std::uint32_t>(text.size());
    std::string bytes;
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>((n >> (8 * i)) & 0xff);
    return bytes + text;
}

// FM_FUZZ_DICT: the header texts and every type name a stream may hold,
// plain and in their stored form.
void WriteDictionary()
{
    const char* path = std::getenv("FM_FUZZ_DICT");
    if (!path || !*path)
        return;
    std::FILE* file = std::fopen(path, "w");
    if (!file)
        return;
    std::set<std::string> entries = {"Frost Magic Object File 1.04", "Frost Magic Object File 1.05",
                                     "Top Level", Stored("Top Level")};
    HashTable<String, FactoryFunction>* factories = Object::GetFactoryRegistry();
    String name;
    for (FactoryFunction* f = factories ? factories->GetFirst(&name) : nullptr; f; f = factories->GetNext(&name))
    {
        entries.insert(name.GetText());
        entries.insert(Stored(name.GetText()));
    }
    for (const std::string& entry : entries)
        std::fputs(DictionaryEntry(entry).c_str(), file);
    std::fclose(file);
}

void WriteSeeds()
{
    WriteDictionary();
    if (FuzzSeeds::Directory().empty())
        return;
    const std::vector<std::string> samples = StreamTesting::SampleStreams();
    for (std::size_t i = 0; i < samples.size(); ++i)
        FuzzSeeds::Write("sample" + std::to_string(i) + ".fmof", samples[i]);

    // A default instance of every class a stream can name.
    std::set<std::string> written;
    HashTable<String, FactoryFunction>* factories = Object::GetFactoryRegistry();
    std::vector<FactoryFunction> functions;
    for (FactoryFunction* f = factories ? factories->GetFirst() : nullptr; f; f = factories->GetNext())
        functions.push_back(*f);
    for (FactoryFunction function : functions)
    {
        Object* object = function();
        if (!object)
            continue;
        Pointer<Object> held(object);
        const std::string name = object->GetType()->GetName();
        if (!written.insert(name).second)
            continue;
        const std::string bytes = StreamTesting::StreamBytes({object});
        if (!bytes.empty())
            FuzzSeeds::Write("class-" + name + ".fmof", bytes);
    }
    StreamTesting::DestroyAllTracked();

    Pointer<Node> scene = GeneratedScene();
    FuzzSeeds::Write("scene.fmof", StreamTesting::StreamBytes({scene.Get()}));
}

// One frame over every loaded spatial object, as the game draws a scene.
void Walk(const std::vector<Object*>& roots)
{
    NullRenderer renderer(new TextureManager);
    Pointer<PerspectiveCamera> camera(new PerspectiveCamera);
    camera->SetFrustum(-1.0f, 1.0f, -1.0f, 1.0f, 1.0f, 1000.0f);
    camera->UpdateTransformsAndBounds(0.0, true);
    for (Object* object : roots)
    {
        if (!object->GetType()->InheritsFrom(&Spatial::ClassType()))
            continue;
        auto* spatial = static_cast<Spatial*>(object);
        if (spatial->GetParent())
            continue; // walked from its root
        spatial->UpdateRenderStateStacks(nullptr, nullptr);
        spatial->UpdateTransformsAndBounds(0.5, true);
        spatial->SelectEffect(&renderer, 0);
        if (renderer.SetCamera(camera))
        {
            renderer.DrawScene(spatial);
            renderer.EndScene();
        }
    }
}

[[noreturn]] void Fault(const char* what)
{
    std::fprintf(stderr, "stream fuzz: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Main::Initialize();
    StreamTesting::InstallFactories();
    WriteSeeds();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 20))
        return 0;
    // An exact-size copy, so that a read past the end is caught.
    std::vector<char> exact(data, data + size);
    {
        // Objects an earlier input's records left (see below) are not this
        // load's.
        const int objectsBefore = Object::GetLiveObjectCount();
        Stream stream;
        const bool loaded = stream.Load(exact.data(), static_cast<int>(exact.size()));
        if (!loaded && Object::GetLiveObjectCount() != objectsBefore)
            Fault("a failed load left objects");
        if (loaded && stream.Link())
        {
            std::vector<Object*> roots;
            for (int i = 0; i < stream.GetObjectCount(); ++i)
                roots.push_back(stream.GetObjectAt(i));
            Walk(roots);
            // What was loaded saves, and the save loads again.
            const std::string saved = StreamTesting::StreamBytes(roots);
            if (!saved.empty())
            {
                Stream again;
                if (!again.Load(saved.data(), static_cast<int>(saved.size())) || !again.Link())
                    Fault("the save of a loaded stream did not load");
                if (again.GetObjectCount() != stream.GetObjectCount())
                    Fault("the save of a loaded stream has other roots");
            }
        }
    }
    // The stream tests' classes may link into cycles. Records that no root
    // holds after linking stay alive by design (a controller saved alone
    // brings its object, which only the controller's back pointer reaches),
    // so the objects a successful load leaves are not counted here; a failed
    // load must leave none (checked above).
    StreamTesting::DestroyAllTracked();
    return 0;
}
