/*
 * Checks the array classes that hold vertex, index and other numeric data for the scene. One
 * template runs the same stream checks over the element types, and further tests patch saved bytes
 * to see which counts a load accepts and how much memory it may take. Others cover where an array
 * is saved depending on its usage, and how bound renderers are told when an array is destroyed.
 * Blocks passed to the constructors come from the engine's allocator and belong to the array
 * afterwards.
 */
#include "engine/foundation/core/SystemCalls.h"
#include "engine/scene/buffers/ColorRGBAArray.h"
#include "engine/scene/buffers/ColorRGBArray.h"
#include "engine/scene/buffers/DoubleArray.h"
#include "engine/scene/buffers/FloatArray.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/Matrix2dArray.h"
#include "engine/scene/buffers/Matrix2fArray.h"
#include "engine/scene/buffers/Matrix3dArray.h"
#include "engine/scene/buffers/Matrix3fArray.h"
#include "engine/scene/buffers/Matrix4dArray.h"
#include "engine/scene/buffers/Matrix4fArray.h"
#include "engine/scene/buffers/Plane3dArray.h"
#include "engine/scene/buffers/Plane3fArray.h"
#include "engine/scene/buffers/QuaterniondArray.h"
#include "engine/scene/buffers/QuaternionfArray.h"
#include "engine/scene/buffers/Vector2dArray.h"
#include "engine/scene/buffers/Vector2fArray.h"
#include "engine/scene/buffers/Vector3dArray.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/buffers/Vector4dArray.h"
#include "engine/scene/buffers/Vector4fArray.h"

#include "engine/scene/RecordingRenderer.h"
#include "engine/scene/SceneStreamSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace Fm3;
using namespace SceneTesting;

namespace
{

const StreamFormatVersion current = StreamFormatVersion::Current();

// A block of `count` elements from the engine's allocator whose components
// are 1.5, 2.5, ... (or 1, 2, ... for integers) in memory order.
template <typename A>
typename A::Element* NumberedBlock(int count)
{
    using Component = typename A::Component;
    // The caller hands the block to an array, which owns it from then on; nothing here frees it.
    auto* block =
        static_cast<typename A::Element*>(SystemCalls::Allocate(sizeof(typename A::Element) * count));
    std::vector<Component> values(static_cast<std::size_t>(count * A::ComponentCount));
    // Each component gets a different value, so exchanged or missing components show up. Two
    // Vector3f elements hold 1.5 to 6.5, two integers hold 1 and 2.
    for (std::size_t k = 0; k < values.size(); ++k)
        values[k] =
            static_cast<Component>(static_cast<double>(k) + (std::is_integral_v<Component> ? 1.0 : 1.5));
    // Works for every element type that is nothing but its components in a row, with no padding
    // between them.
    std::memcpy(static_cast<void*>(block), values.data(), values.size() * sizeof(Component));
    return block;
}

template <typename A>
void CheckClass(const char* typeName, int elementBytes)
{
    // The same checks run for many classes, so a failure has to say which one it belongs to.
    SCOPED_TRACE(typeName);
    A::InitializeFactory();
    EXPECT_STREQ(A::ClassType().GetName(), typeName);
    ASSERT_NE(A::ClassType().GetBase(), nullptr);
    EXPECT_STREQ(A::ClassType().GetBase()->GetName(), "Fm3.SceneObject");
    EXPECT_EQ(A::ElementBytes, elementBytes);

    // This pointer keeps the empty array alive until it is saved at the end; the raw pointer below
    // only borrows it.
    Pointer<Object> made(A::Factory());
    auto* empty = static_cast<A*>(made.Get());
    EXPECT_EQ(empty->GetQuantity(), 0);
    EXPECT_EQ(empty->GetMaxQuantity(), 0);
    EXPECT_EQ(empty->GetData(), nullptr);
    EXPECT_EQ(empty->GetUsage(), 1);

    // Usage 2 differs from the default of 1, so a load that left the usage out would be noticed.
    Pointer<A> array(new A(2, NumberedBlock<A>(2), 2));
    const int part = array->SceneObject::GetStreamSize(current);
    // The 12 bytes are three 32-bit integers: two counts before the elements and the usage after
    // them.
    EXPECT_EQ(array->GetStreamSize(current), part + 2 * elementBytes + 12);

    // quantity, maxQuantity, the components in memory order, usage.
    const std::string record = RecordOf(array);
    ASSERT_EQ(record.size(), static_cast<std::size_t>(part + 2 * elementBytes + 12));
    EXPECT_EQ(ReadAt<std::int32_t>(record, part), 2);
    EXPECT_EQ(ReadAt<std::int32_t>(record, part + 4), 2);
    EXPECT_EQ(std::memcmp(record.data() + part + 8, array->GetData(), 2 * elementBytes), 0);
    EXPECT_EQ(ReadAt<std::int32_t>(record, part + 8 + 2 * elementBytes), 2);

    const auto roots = LoadRoots(SaveRoots({array}));
    ASSERT_EQ(roots.size(), 1u);
    // Compares the address of the type object, so a base or sibling class would not pass.
    ASSERT_EQ(roots[0]->GetType(), &A::ClassType());
    auto* loaded = static_cast<A*>(roots[0].Get());
    EXPECT_EQ(loaded->GetQuantity(), 2);
    EXPECT_EQ(loaded->GetMaxQuantity(), 2);
    EXPECT_EQ(loaded->GetUsage(), 2);
    EXPECT_EQ(std::memcmp(loaded->GetData(), array->GetData(), 2 * elementBytes), 0);

    // An empty array loads as an empty one.
    const auto emptyRoots = LoadRoots(SaveRoots({empty}));
    ASSERT_EQ(emptyRoots.size(), 1u);
    EXPECT_EQ(static_cast<A*>(emptyRoots[0].Get())->GetQuantity(), 0);
    EXPECT_EQ(static_cast<A*>(emptyRoots[0].Get())->GetMaxQuantity(), 0);
}

TEST(SharedArrayTest, EveryClassStreamsWholeElements)
{
    // CheckClass registers the array classes, but not their common base.
    SceneObject::InitializeFactory();
    // The sizes are written out instead of taken from sizeof, so a change of an element's layout
    // breaks the test: 3 x 4 = 12 here, 9 x 8 = 72 for Matrix3d.
    CheckClass<Vector3fArray>("Fm3.Vector3fArray", 12);
    CheckClass<Vector3dArray>("Fm3.Vector3dArray", 24);
    CheckClass<Vector2fArray>("Fm3.Vector2fArray", 8);
    CheckClass<Vector2dArray>("Fm3.Vector2dArray", 16);
    CheckClass<Vector4fArray>("Fm3.Vector4fArray", 16);
    CheckClass<Vector4dArray>("Fm3.Vector4dArray", 32);
    CheckClass<ColorRGBArray>("Fm3.ColorRGBArray", 12);
    CheckClass<ColorRGBAArray>("Fm3.ColorRGBAArray", 16);
    CheckClass<IntArray>("Fm3.IntArray", 4);
    CheckClass<FloatArray>("Fm3.FloatArray", 4);
    CheckClass<DoubleArray>("Fm3.DoubleArray", 8);
    CheckClass<Matrix2fArray>("Fm3.Matrix2fArray", 16);
    CheckClass<Matrix2dArray>("Fm3.Matrix2dArray", 32);
    CheckClass<Matrix3fArray>("Fm3.Matrix3fArray", 36);
    CheckClass<Matrix3dArray>("Fm3.Matrix3dArray", 72);
    CheckClass<Matrix4fArray>("Fm3.Matrix4fArray", 64);
    CheckClass<Matrix4dArray>("Fm3.Matrix4dArray", 128);
    CheckClass<QuaternionfArray>("Fm3.QuaternionfArray", 16);
    CheckClass<QuaterniondArray>("Fm3.QuaterniondArray", 32);
    CheckClass<Plane3fArray>("Fm3.Plane3fArray", 16);
    CheckClass<Plane3dArray>("Fm3.Plane3dArray", 32);
}

TEST(SharedArrayTest, Vector3fArrayRecordIsCountsFloatsAndUsage)
{
    auto* block = static_cast<Vector3f*>(SystemCalls::Allocate(3 * sizeof(Vector3f)));
    block[0] = Vector3f(1, 2, 3);
    block[1] = Vector3f(4, 5, 6);
    // The values have exact float representations, so they can be compared without a tolerance.
    block[2] = Vector3f(7, 8, -9.25f);
    Pointer<Vector3fArray> array(new Vector3fArray(3, block, 0));
    const int part = array->SceneObject::GetStreamSize(current);
    // 4 + 4 for the counts, 3 x 12 = 36 for the elements and 4 for the usage.
    EXPECT_EQ(array->GetStreamSize(current), part + 48);

    const std::string record = RecordOf(array);
    ASSERT_EQ(record.size(), static_cast<std::size_t>(part + 48));
    EXPECT_EQ(ReadAt<std::int32_t>(record, part), 3);
    EXPECT_EQ(ReadAt<std::int32_t>(record, part + 4), 3);
    const float expected[9] = {1, 2, 3, 4, 5, 6, 7, 8, -9.25f};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(ReadAt<float>(record, part + 8 + 4 * i), expected[i]) << i;
    // The usage follows the two counts and the elements, at 8 + 36 = 44.
    EXPECT_EQ(ReadAt<std::int32_t>(record, part + 44), 0);
}

TEST(SharedArrayTest, LoadChecksTheCounts)
{
    SceneObject::InitializeFactory();
    Vector3fArray::InitializeFactory();
    Pointer<Vector3fArray> array(new Vector3fArray(2, NumberedBlock<Vector3fArray>(2), 1));
    const std::string bytes = SaveRoots({array});
    // Looks up the whole record in the stream, because headers or other data may come before it.
    const std::size_t at = bytes.find(RecordOf(array));
    ASSERT_NE(at, std::string::npos);
    // The counts come right after the base part, the quantity first and the maximum 4 bytes later.
    const std::size_t quantityAt = at + static_cast<std::size_t>(array->SceneObject::GetStreamSize(current));

    // With 2^30 elements of 12 bytes the size is 3 x 2^32. In 32 bits that product wraps to 0 and
    // would look like a tiny block, so the check needs wider arithmetic. The stored elements stay
    // the same two in all cases; only the counts are changed.
    struct Case
    {
        std::int32_t quantity, maxQuantity;
        bool loads;
    } cases[] = {
        {2, 4, true},        // a larger block: the first two slots are read
        {3, 2, false},       // quantity above the block
        {2, 1, false},       //
        {-1, 2, false},      // negative counts
        {2, -4, false},      //
        {1000, 1000, false}, // the elements cannot be in the bytes left
        {1 << 30, 1 << 30, false},
        {2, 1 << 25, false}, // a block of 384 MiB for two elements
    };
    for (const Case& k : cases)
    {
        // Each case patches a fresh copy, so earlier damage does not carry over.
        std::string damaged = bytes;
        WriteAt(damaged, quantityAt, k.quantity);
        WriteAt(damaged, quantityAt + 4, k.maxQuantity);
        const auto roots = LoadRoots(damaged);
        // A refused array leaves the load without any roots, not with an empty array in its place.
        ASSERT_EQ(roots.size(), k.loads ? 1u : 0u) << k.quantity << " of " << k.maxQuantity;
        if (!k.loads)
            continue;
        auto* loaded = static_cast<Vector3fArray*>(roots[0].Get());
        EXPECT_EQ(loaded->GetQuantity(), 2);
        ASSERT_EQ(loaded->GetMaxQuantity(), 4);
        EXPECT_EQ(std::memcmp(loaded->GetData(), array->GetData(), 24), 0);
        // Slot 3 was never in the stream, so the load must have set it to zero.
        EXPECT_EQ(loaded->GetData()[3], Vector3f::ZERO);
    }
}

// Each array may ask for a block far beyond its stored elements; together
// they draw on one budget per load, so a small stream cannot make the load
// allocate (and construct) gigabytes.
TEST(SharedArrayTest, BlocksOfOneLoadShareItsRoom)
{
    SceneObject::InitializeFactory();
    Vector3fArray::InitializeFactory();
    // A small stream still gets 64 MiB of room. One of 8 MiB gets 128 MiB, sixteen times its size,
    // so large streams are not held to the same fixed amount.
    EXPECT_EQ(Stream::LoadRoomFor(1000), std::int64_t(64) << 20);
    EXPECT_EQ(Stream::LoadRoomFor(8 << 20), std::int64_t(128) << 20);

    // 2^21 elements of 12 bytes: 24 MiB a block, two fit the 64 MiB a small
    // stream may take, a third does not; a hundred would be 2.4 GiB.
    const std::int32_t maximum = 1 << 21;
    struct Case
    {
        int arrays;
        bool loads;
    } cases[] = {{1, true}, {2, true}, {3, false}, {100, false}};
    for (const Case& k : cases)
    {
        // These pointers own the arrays while the plain pointers in the second list are passed to
        // SaveRoots.
        std::vector<Pointer<Vector3fArray>> arrays;
        std::vector<Object*> raw;
        for (int i = 0; i < k.arrays; ++i)
        {
            arrays.push_back(new Vector3fArray(2, NumberedBlock<Vector3fArray>(2), 0));
            raw.push_back(arrays.back().Get());
        }
        std::string bytes = SaveRoots(raw);
        // Every record starts with the stored type name.
        const std::string typeName = "Fm3.Vector3fArray";
        // Searching for the length together with the name keeps the search from stopping at a
        // longer type name or at the same text elsewhere.
        const auto nameLength = static_cast<std::int32_t>(typeName.size());
        std::string start(4, '\0');
        std::memcpy(start.data(), &nameLength, 4);
        start += typeName;
        const auto quantityOffset = static_cast<std::size_t>(arrays[0]->SceneObject::GetStreamSize(current));
        int patched = 0;
        for (std::size_t at = bytes.find(start); at != std::string::npos; at = bytes.find(start, at + 1))
        {
            // Raises only the maximum. The quantity stays 2, so the stored elements still fit the
            // stream and nothing but the block size can cause a refusal.
            WriteAt(bytes, at + quantityOffset + 4, maximum);
            ++patched;
        }
        // A missed record would ask for less memory and make the result below meaningless.
        ASSERT_EQ(patched, k.arrays);
        const auto roots = LoadRoots(bytes);
        // Three blocks need 72 MiB, above the 64 MiB of room, and the whole load fails, including
        // the two arrays that would have fitted.
        ASSERT_EQ(roots.size(), k.loads ? static_cast<std::size_t>(k.arrays) : 0u) << k.arrays << " arrays";
        for (const auto& root : roots)
            EXPECT_EQ(static_cast<Vector3fArray*>(root.Get())->GetMaxQuantity(), maximum);
    }
}

TEST(SharedArrayTest, UsageDecidesWhereTheArrayIsSaved)
{
    // The owner's name becomes the name of the external stream.
    SceneObject owner;
    owner.SetName(String("mesh"));
    struct Case
    {
        int usage;
        bool withOwner;
        const char* streamName; // null: saved with its owner
    } cases[] = {
        {0, true, nullptr},
        {1, true, "mesh"},
        {2, true, "mesh"},
        {1, false, nullptr},
    };
    for (const Case& k : cases)
    {
        Pointer<FloatArray> array(new FloatArray(0, nullptr, k.usage));
        // A new stream per case, so the count of external references starts at 0.
        Stream stream;
        // The result tells whether the array is saved along with its owner. With usage 1 or 2 and
        // an owner it becomes an external reference instead; without an owner there is no name to
        // file it under, so it is saved directly.
        const bool followed = array->Register(stream, k.withOwner ? &owner : nullptr, nullptr);
        EXPECT_EQ(followed, k.streamName == nullptr) << k.usage;
        ASSERT_EQ(stream.GetExternalReferenceCount(), k.streamName ? 1 : 0) << k.usage;
        if (!k.streamName)
            continue;
        String streamName;
        Object* object = nullptr;
        stream.GetExternalReference(0, streamName, object);
        EXPECT_STREQ(streamName.GetText(), k.streamName);
        EXPECT_EQ(object, array.Get());
    }
}

// Removes its own binding when told to release an array, as the back ends
// do, and notes who was told and how many bindings were left then.
class ReleasingRenderer : public RecordingRenderer
{
public:
    ReleasingRenderer(std::vector<std::string>& log, const char* name) : log(log), name(name) {}

    void ReleaseVector3fArray(Vector3fArray* array) override
    {
        // Records the call through the base class first, so that Names() shows how often this
        // renderer was told.
        RecordingRenderer::ReleaseVector3fArray(array);
        // Reads the number of bindings before releasing its own, so the first renderer still
        // counts itself.
        log.push_back(name + " sees " + std::to_string(array->GetRendererBindings().GetQuantity()));
        // Changes the list of bindings while the array's destruction is walking it, which is the
        // situation under test.
        array->GetRendererBindings().Release(this);
    }

    // A reference shared by several renderers, which puts their calls in one common order. The log
    // must outlive them.
    std::vector<std::string>& log;
    std::string name;
};

TEST(SharedArrayTest, DestructionTellsEveryBoundRendererOnceInBindingOrder)
{
    std::vector<std::string> log;
    // Declared outside the inner scope because the bindings keep the renderers' addresses, and
    // these are called when the array goes.
    ReleasingRenderer first(log, "first"), second(log, "second");
    RecordingRenderer third; // keeps its binding
    std::uint32_t id = 7;
    {
        // Holds the only reference, so the closing brace destroys the array and starts the
        // notifications.
        Pointer<Vector3fArray> array(new Vector3fArray(3, NumberedBlock<Vector3fArray>(3), 2));
        array->GetRendererBindings().Add(new RendererBinding(&first, nullptr, 4, &id));
        array->GetRendererBindings().Add(new RendererBinding(&second, nullptr, 4, &id));
        array->GetRendererBindings().Add(new RendererBinding(&third, nullptr, 4, &id));
    }
    // The walk does not skip the binding that moves into a released slot.
    EXPECT_EQ(log, (std::vector<std::string>{"first sees 3", "second sees 2"}));
    // One entry per renderer means that each was told once. The third never removes its binding,
    // so the walk cannot wait for the list to become empty.
    EXPECT_EQ(first.Names(), std::vector<std::string>{"ReleaseVector3fArray"});
    EXPECT_EQ(second.Names(), std::vector<std::string>{"ReleaseVector3fArray"});
    EXPECT_EQ(third.Names(), std::vector<std::string>{"ReleaseVector3fArray"});
}

template <typename A>
std::vector<std::string> ReleasesOnDestruction()
{
    RecordingRenderer renderer;
    std::uint32_t id = 1;
    {
        // The array is empty and has no block, yet its destruction still tells the renderer.
        Pointer<A> array(new A);
        array->GetRendererBindings().Add(new RendererBinding(&renderer, nullptr, 4, &id));
    }
    return renderer.Names();
}

TEST(SharedArrayTest, EachClassTellsItsOwnReleaseOrNone)
{
    using Names = std::vector<std::string>;
    EXPECT_EQ(ReleasesOnDestruction<Vector3fArray>(), Names{"ReleaseVector3fArray"});
    EXPECT_EQ(ReleasesOnDestruction<Vector2fArray>(), Names{"ReleaseVector2fArray"});
    EXPECT_EQ(ReleasesOnDestruction<Vector4fArray>(), Names{"ReleaseVector4fArray"});
    EXPECT_EQ(ReleasesOnDestruction<ColorRGBArray>(), Names{"ReleaseColorRGBArray"});
    EXPECT_EQ(ReleasesOnDestruction<ColorRGBAArray>(), Names{"ReleaseColorRGBAArray"});
    EXPECT_EQ(ReleasesOnDestruction<IntArray>(), Names{"ReleaseIntArray"});
    // From here on the classes have no release call of their own, so a bound renderer hears
    // nothing when they go.
    EXPECT_EQ(ReleasesOnDestruction<FloatArray>(), Names{});
    EXPECT_EQ(ReleasesOnDestruction<Vector3dArray>(), Names{});
    EXPECT_EQ(ReleasesOnDestruction<Matrix3fArray>(), Names{});
    EXPECT_EQ(ReleasesOnDestruction<QuaternionfArray>(), Names{});
}

TEST(SharedArrayTest, FloatArraySetDataAndCopy)
{
    const float values[3] = {0.5f, -1.0f, 2.0f};
    FloatArray array(0, nullptr, 2);
    // Copies the values into a block of the array's own; the source here is a local array that
    // could not be handed over.
    array.SetData(3, values);
    ASSERT_EQ(array.GetQuantity(), 3);
    EXPECT_EQ(array.GetMaxQuantity(), 3);
    EXPECT_NE(array.GetData(), values) << "a copy, not the caller's block";
    EXPECT_EQ(std::memcmp(array.GetData(), values, sizeof values), 0);

    // Bound to no renderer; it is there to show that the copy does not take bindings along.
    RendererBinding* binding = new RendererBinding(nullptr, nullptr, 0, nullptr);
    array.GetRendererBindings().Add(binding);
    const FloatArray copy(array);
    EXPECT_EQ(copy.GetQuantity(), 3);
    EXPECT_EQ(copy.GetMaxQuantity(), 3);
    EXPECT_EQ(copy.GetUsage(), 2);
    // Each array has its own block, so destroying one leaves the other's data intact.
    EXPECT_NE(copy.GetData(), array.GetData());
    EXPECT_EQ(std::memcmp(copy.GetData(), values, sizeof values), 0);
    // The bindings stay with the original. If they were copied, both arrays would report the same
    // renderer data for release.
    EXPECT_EQ(copy.GetRendererBindings().GetQuantity(), 0);

    struct Case
    {
        // A missing source, a count of 0 and a negative count all empty the array, whatever the
        // other argument says.
        int n;
        const float* data;
    } emptying[] = {{2, nullptr}, {0, values}, {-3, values}};
    for (const Case& k : emptying)
    {
        // Fills the array again before each case; after the first one it would already be empty
        // and the later checks would prove nothing.
        array.SetData(3, values);
        array.SetData(k.n, k.data);
        EXPECT_EQ(array.GetQuantity(), 0) << k.n;
        EXPECT_EQ(array.GetMaxQuantity(), 0) << k.n;
        // The old block is given up as well, not just hidden behind a quantity of 0.
        EXPECT_EQ(array.GetData(), nullptr) << k.n;
    }
}

} // namespace
