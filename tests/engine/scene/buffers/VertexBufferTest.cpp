/*
 * Exercises vertex and index buffers held in memory, the declarations that describe their
 * elements, the interfaces that pair a memory copy with a hardware copy, and their streaming.
 * Small helpers build declarations and write or read the first float of an element, so most checks
 * come down to which copy holds which number. In the interface tests the hardware side is itself a
 * memory buffer, which lets its contents be inspected directly. Two flags, upload pending and
 * hardware newer, decide which way Synchronize copies, and the tests follow them through locks,
 * writes and synchronisation. The stream tests save objects, patch single bytes or counts, and
 * check what still loads.
 */
#include "engine/foundation/core/SystemCalls.h"
#include "engine/scene/RecordingRenderer.h"
#include "engine/scene/SceneStreamSupport.h"
#include "engine/scene/SceneTestSupport.h"

#include "engine/foundation/geometry/Ray.h"
#include "engine/scene/bounds/SphereBV.h"
#include "engine/scene/buffers/IndexInterface.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/MemoryIndexBuffer.h"
#include "engine/scene/buffers/MemoryVertexBuffer.h"
#include "engine/scene/buffers/VertexDeclaration.h"
#include "engine/scene/buffers/VertexInterface.h"
#include "engine/scene/effect/LockableEffect.h"
#include "engine/scene/geometry/LMesh.h"
#include "engine/scene/graph/SceneObject.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace
{

using namespace Fm3;
using namespace SceneTesting;

// Fields stand in the order AppendElement takes them, so {1, 6, 1, 2} means type 1, usage 6, usage
// index 1, access mode 2.
struct ElementSpec
{
    int type;
    int usage;
    int usageIndex;
    int accessMode;
};

// A refused element is reported as a test failure but does not stop the loop, so the returned
// declaration then simply lacks it.
Pointer<VertexDeclaration> MakeDeclaration(std::initializer_list<ElementSpec> elements)
{
    Pointer<VertexDeclaration> declaration(new VertexDeclaration);
    for (const ElementSpec& e : elements)
        EXPECT_TRUE(declaration->AppendElement(e.type, e.usage, e.usageIndex, e.accessMode));
    return declaration;
}

// Writes value + i into the first float of element (usage, 0) of every vertex.
void FillFirstFloats(VertexBuffer* buffer, int usage, float value)
{
    // A failed ASSERT returns from this helper alone; the calling test carries on with an unfilled
    // buffer.
    ASSERT_TRUE(buffer->Lock(usage, 0));
    auto* bytes = static_cast<std::uint8_t*>(buffer->GetElementPointer(usage, 0, 0));
    ASSERT_NE(bytes, nullptr);
    // Stepping by the element's own stride leaves its other components untouched. The loop covers
    // the stored vertex count, not the active count.
    const int stride = buffer->GetStride(usage, 0);
    for (int i = 0; i < buffer->GetVertexQuantity(); ++i)
    {
        const float v = value + static_cast<float>(i);
        std::memcpy(bytes + i * stride, &v, sizeof(float));
    }
    buffer->Unlock(usage, 0);
}

// Returns -1 if the element cannot be addressed. No test writes a negative value, so -1 in a
// failure message points to a missing element rather than wrong data.
float FirstFloat(VertexBuffer* buffer, int usage, int vertex)
{
    buffer->Lock(usage, 0);
    const auto* bytes = static_cast<const std::uint8_t*>(buffer->GetElementPointer(usage, 0, vertex));
    float v = -1.0f;
    if (bytes)
        std::memcpy(&v, bytes, sizeof(float));
    buffer->Unlock(usage, 0);
    return v;
}

// SetUp runs before each test, so the factory calls are repeated within one process and have to
// tolerate that.
class VertexBufferTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallSceneFactories();
        VertexDeclaration::InitializeFactory();
        MemoryVertexBuffer::InitializeFactory();
        MemoryIndexBuffer::InitializeFactory();
        IntArray::InitializeFactory();
    }
};

TEST_F(VertexBufferTest, DeclarationFindsElementsAndComparesKeys)
{
    Pointer<VertexDeclaration> a = MakeDeclaration({{2, 0, 0, 0}, {1, 6, 1, 2}, {2, 3, 0, 1}});
    // The result is the position in append order. Usage and usage index must both match, which is
    // why (6, 0) is not found although (6, 1) is.
    EXPECT_EQ(a->FindElement(6, 1), 1);
    EXPECT_EQ(a->FindElement(6, 0), -1);
    EXPECT_EQ(a->FindElement(9, 0), -1);
    EXPECT_EQ(a->GetTypeOf(3, 0), 2);
    EXPECT_EQ(a->GetAccessModeOf(6, 1), 2);
    // Keys are sorted whatever the element order.
    EXPECT_EQ(a->GetKey(0), 0x01060102u);
    // A key packs type, usage, usage index and access mode into one byte each, highest first, so
    // {2, 3, 0, 1} becomes 0x02030001. In ascending order 0x01060102 leads, 0x02000000 follows and
    // this one is last.
    EXPECT_EQ(a->GetKey(2), 0x02030001u);

    EXPECT_FALSE(a->IsDisjoint(*a));
    // Sharing only the largest key.
    Pointer<VertexDeclaration> b = MakeDeclaration({{0, 1, 0, 0}, {2, 3, 0, 1}});
    // The keys of b are 0x00010000 and 0x02030001. The match is the last key on both sides, so a
    // comparison that stops one key early would miss it.
    EXPECT_FALSE(a->IsDisjoint(*b));
    EXPECT_FALSE(b->IsDisjoint(*a));
    Pointer<VertexDeclaration> c = MakeDeclaration({{0, 1, 0, 0}, {3, 8, 0, 0}});
    // The keys of c, 0x00010000 and 0x03080000, lie below and above all of a's: overlapping key
    // ranges alone do not count as sharing.
    EXPECT_TRUE(a->IsDisjoint(*c));
    EXPECT_TRUE(VertexDeclaration().IsDisjoint(*a));

    Pointer<VertexDeclaration> d = MakeDeclaration({{2, 0, 0, 0}});
    d->AppendElements(*MakeDeclaration({{1, 6, 1, 2}, {2, 3, 0, 1}}));
    EXPECT_TRUE(d->Equals(*a));
    EXPECT_EQ(d->GetElementUsage(2), 3);
    // Appending a declaration to itself must take the element count before growing, or the loop
    // would chase its own end. Duplicates are accepted, so 3 elements become 6.
    d->AppendElements(*d);
    EXPECT_EQ(d->GetElementCount(), 6);

    // Usages and usage indices of 16 and types beyond the table cannot be held.
    EXPECT_FALSE(d->AppendElement(2, 16, 0, 0));
    EXPECT_FALSE(d->AppendElement(2, 0, 16, 0));
    EXPECT_FALSE(d->AppendElement(12, 0, 0, 0));
    // Sizes are in bytes. Type 12 is the first one past the table: its size is 0, and
    // AppendElement refuses it above.
    EXPECT_EQ(VertexDeclaration::GetTypeSize(2), 12);
    EXPECT_EQ(VertexDeclaration::GetTypeSize(7), 6);
    EXPECT_EQ(VertexDeclaration::GetTypeSize(12), 0);
}

TEST_F(VertexBufferTest, MemoryBuffersAddressElementsAndIndices)
{
    Pointer<MemoryVertexBuffer> buffer(
        new MemoryVertexBuffer(MakeDeclaration({{1, 6, 0, 2}, {2, 0, 0, 0}}), 8));
    ASSERT_TRUE(buffer->Lock(0, 0));
    auto* start = static_cast<std::uint8_t*>(buffer->GetElementPointer(0, 0, 0));
    ASSERT_NE(start, nullptr);
    // Each element has its own tightly packed stream. Vertex 5 of a 12-byte element is at 5 x 12 =
    // 60, and the 8-byte element declared before it adds nothing to the offset or the stride.
    EXPECT_EQ(buffer->GetElementPointer(0, 0, 5), start + 60);
    EXPECT_EQ(buffer->GetStride(0, 0), 12);
    EXPECT_EQ(buffer->GetStride(6, 0), 8);
    // An element that is not declared.
    EXPECT_EQ(buffer->GetElementPointer(3, 0, 0), nullptr);
    // Three ways to miss: a usage that is not declared, a declared usage with another usage index,
    // and a usage far out of range.
    EXPECT_FALSE(buffer->Lock(3, 0));
    EXPECT_FALSE(buffer->LockRange(0, 1, 0, 1));
    EXPECT_FALSE(buffer->Lock(99, 0));

    // The block is handed to the IntArray and not freed here. Its contents stay unset because the
    // checks below compare addresses and counts only.
    auto* block = static_cast<std::int32_t*>(SystemCalls::Allocate(10 * sizeof(std::int32_t)));
    Pointer<IntArray> indices(new IntArray(10, block, 1));
    Pointer<MemoryIndexBuffer> indexBuffer(new MemoryIndexBuffer(0, indices));
    EXPECT_EQ(indexBuffer->GetIndexQuantity(), 10);
    // Index 5 at 4 bytes each lies 20 bytes into the block, so the buffer exposes the array's
    // storage itself and not a copy.
    EXPECT_EQ(static_cast<std::uint8_t*>(indexBuffer->GetPointer(5)),
              reinterpret_cast<std::uint8_t*>(block) + 20);
    EXPECT_EQ(indexBuffer->GetStride(), 4);

    // The active count never reaches past the stored vertices.
    buffer->SetActiveQuantity(50);
    // The request for 50 is cut to the 8 vertices the buffer was created with.
    EXPECT_EQ(buffer->GetActiveQuantity(), 8);
}

TEST_F(VertexBufferTest, CopyElementChecksCountsTypesAndModes)
{
    Pointer<VertexDeclaration> declaration = MakeDeclaration({{2, 0, 0, 0}, {0, 6, 0, 2}});
    Pointer<MemoryVertexBuffer> source(new MemoryVertexBuffer(declaration, 4));
    Pointer<MemoryVertexBuffer> target(new MemoryVertexBuffer(declaration, 4));
    FillFirstFloats(source, 0, 10.0f);
    FillFirstFloats(source, 6, 20.0f);

    EXPECT_TRUE(target->CopyElement(source, 0, 0));
    // Vertex 3 was filled with 10 + 3.
    EXPECT_EQ(FirstFloat(target, 0, 3), 13.0f);
    // Access mode 2 needs the target's consent.
    EXPECT_FALSE(target->CopyElement(source, 6, 0));
    // The consent belongs to the receiving buffer; the same call that was refused just above
    // succeeds once it is given.
    target->SetAcceptsMemoryElements(true);
    EXPECT_TRUE(target->CopyElement(source, 6, 0));
    EXPECT_EQ(FirstFloat(target, 6, 2), 22.0f);

    // Different active counts are refused, and nothing is copied.
    FillFirstFloats(source, 0, 50.0f);
    // The source was refilled from 50 first, so a copy that slipped through would show up as 50 in
    // place of the earlier 10.
    source->SetActiveQuantity(3);
    EXPECT_FALSE(target->CopyElement(source, 0, 0));
    EXPECT_FALSE(target->CopyFrom(source));
    EXPECT_EQ(FirstFloat(target, 0, 0), 10.0f);

    // Same usage, other type.
    Pointer<MemoryVertexBuffer> other(new MemoryVertexBuffer(MakeDeclaration({{3, 0, 0, 0}}), 4));
    // Restores equal active counts, so that the refusal below can only come from type 3 meeting
    // type 2.
    source->SetActiveQuantity(4);
    EXPECT_FALSE(other->CopyElement(source, 0, 0));
    // An element the source lacks.
    EXPECT_FALSE(target->CopyElement(other, 6, 0));
}

// Adds a memory and a hardware buffer with the same declaration and vertex count, and an interface
// that starts with the memory buffer alone. Each test attaches the hardware buffer itself, since
// whether it counts as current is part of what is tested.
class VertexInterfaceTest : public VertexBufferTest
{
protected:
    void SetUp() override
    {
        VertexBufferTest::SetUp();
        // Position in the hardware copy (mode 0), colour in memory only (2).
        declaration = MakeDeclaration({{2, 0, 0, 0}, {0, 4, 0, 2}});
        memory = new MemoryVertexBuffer(declaration, 3);
        hardware = new MemoryVertexBuffer(declaration, 3);
        // Without this consent an upload could not carry the mode 2 colour element, as CopyElement
        // would refuse it.
        hardware->SetAcceptsMemoryElements(true);
        interface = new VertexInterface(memory);
    }

    // Writes through a write lock of the interface.
    void WriteThrough(int usage, float value)
    {
        // A lock yields a non-negative id, or -1 on failure. The id is the handle for both the
        // data pointer and the unlock. Only the first float of vertex 0 is written.
        const int id = interface->LockAll(VertexInterface::Write, usage, 0);
        ASSERT_GE(id, 0);
        auto* bytes = static_cast<std::uint8_t*>(interface->GetElementData(id));
        ASSERT_NE(bytes, nullptr);
        std::memcpy(bytes, &value, sizeof(float));
        interface->Unlock(id);
    }

    Pointer<VertexDeclaration> declaration;
    Pointer<MemoryVertexBuffer> memory;
    Pointer<MemoryVertexBuffer> hardware;
    Pointer<VertexInterface> interface;
};

TEST_F(VertexInterfaceTest, WithoutHardwareWritesGoToMemoryAndMarkAnUpload)
{
    // Usage 0 has mode 0 and would go to the hardware copy if there were one.
    WriteThrough(0, 7.0f);
    EXPECT_EQ(FirstFloat(memory, 0, 0), 7.0f);
    EXPECT_TRUE(interface->IsUploadPending());
    interface->Synchronize(); // no hardware copy: nothing to do
    // The mark has to survive, or a hardware buffer attached later would miss the write.
    EXPECT_TRUE(interface->IsUploadPending());
    EXPECT_EQ(interface->Lock(VertexInterface::Read, 5, 0, 0, 1), -1);
}

TEST_F(VertexInterfaceTest, MemoryOnlyElementIsWrittenInMemoryAndUploaded)
{
    // Passing true declares the hardware copy current, so attaching it marks no upload.
    interface->SetHardwareBuffer(hardware, true);
    EXPECT_FALSE(interface->IsUploadPending());
    WriteThrough(4, 3.0f);
    EXPECT_EQ(FirstFloat(memory, 4, 0), 3.0f);
    // The hardware copy still holds the zeros it was created with; the write reaches it through
    // Synchronize.
    EXPECT_EQ(FirstFloat(hardware, 4, 0), 0.0f);
    EXPECT_TRUE(interface->IsUploadPending());
    EXPECT_FALSE(interface->IsHardwareNewer());

    interface->Synchronize();
    EXPECT_FALSE(interface->IsUploadPending());
    EXPECT_EQ(FirstFloat(hardware, 4, 0), 3.0f);
}

TEST_F(VertexInterfaceTest, HardwareElementUploadsFirstThenReadsBack)
{
    interface->SetHardwareBuffer(hardware, true);
    WriteThrough(4, 3.0f); // leaves an upload pending
    // Filling the buffer directly bypasses the interface and sets no mark. The values 40, 41, 42
    // travel only because an upload is already pending.
    FillFirstFloats(memory, 0, 40.0f);
    WriteThrough(0, 9.0f);
    // The pending upload went first, then the write reached the hardware.
    EXPECT_FALSE(interface->IsUploadPending());
    EXPECT_TRUE(interface->IsHardwareNewer());
    EXPECT_EQ(FirstFloat(hardware, 4, 0), 3.0f);
    // Vertex 1 shows that the upload carried the memory values over, and vertex 0 shows that the
    // write came after it. In the opposite order vertex 0 would read 40 instead of 9.
    EXPECT_EQ(FirstFloat(hardware, 0, 1), 41.0f);
    EXPECT_EQ(FirstFloat(hardware, 0, 0), 9.0f);
    // Memory lags behind until Synchronize copies the hardware contents back.
    EXPECT_EQ(FirstFloat(memory, 0, 0), 40.0f);

    interface->Synchronize();
    EXPECT_FALSE(interface->IsHardwareNewer());
    EXPECT_EQ(FirstFloat(memory, 0, 0), 9.0f);

    // A read of a hardware element reads the hardware copy.
    const int id = interface->LockAll(VertexInterface::Read, 0, 0);
    ASSERT_GE(id, 0);
    EXPECT_EQ(interface->GetElementData(id), hardware->GetElementPointer(0, 0, 0));
    interface->Unlock(id);
    // An id is dead once unlocked and no longer yields a pointer.
    EXPECT_EQ(interface->GetElementData(id), nullptr);
}

TEST_F(VertexInterfaceTest, NewHardwareBufferThatIsNotCurrentIsUploaded)
{
    FillFirstFloats(memory, 0, 5.0f);
    // Passing false says the hardware copy is out of date, so the memory contents 5, 6, 7 are due
    // for upload.
    interface->SetHardwareBuffer(hardware, false);
    EXPECT_TRUE(interface->IsUploadPending());
    interface->Synchronize();
    EXPECT_EQ(FirstFloat(hardware, 0, 2), 7.0f);
    // One direction per call: nothing further to move.
    interface->Synchronize();
    EXPECT_FALSE(interface->IsUploadPending());
    EXPECT_FALSE(interface->IsHardwareNewer());
}

TEST_F(VertexBufferTest, IndexInterfaceFollowsTheHardwareBufferType)
{
    // Builds four consecutive indices from first. The ranges 0 to 3 and 100 to 103 do not overlap,
    // so a value tells which copy it came from.
    auto makeIndices = [](int first)
    {
        auto* block = static_cast<std::int32_t*>(SystemCalls::Allocate(4 * sizeof(std::int32_t)));
        for (int i = 0; i < 4; ++i)
            block[i] = first + i;
        return Pointer<IntArray>(new IntArray(4, block, 1));
    };
    Pointer<IntArray> memoryIndices = makeIndices(0);
    Pointer<IntArray> hardwareIndices = makeIndices(100);
    Pointer<MemoryIndexBuffer> memory(new MemoryIndexBuffer(2, memoryIndices));
    // The two buffers differ in their first argument, 2 for memory and 0 for hardware. The write
    // lock follows the hardware buffer's 0 and returns that buffer.
    Pointer<MemoryIndexBuffer> hardware(new MemoryIndexBuffer(0, hardwareIndices));
    Pointer<IndexInterface> interface(new IndexInterface(memory));
    interface->SetHardwareBuffer(hardware, false);

    IndexBuffer* locked = interface->Lock(IndexInterface::Write, 1, 2);
    EXPECT_EQ(locked, hardware.Get());
    // Index 3 lies outside the locked range of 1 and 2, yet it changed from 103 to 3: the upload
    // covers the whole array, not just the locked part.
    EXPECT_EQ(hardwareIndices->GetData()[3], 3); // the pending upload ran first
    EXPECT_EQ(interface->GetIndexPointer(locked), hardwareIndices->GetData() + 1);
    // The pointer starts at the first locked index, so element 0 here is index 1 of the array.
    static_cast<std::int32_t*>(interface->GetIndexPointer(locked))[0] = 77;
    interface->Unlock(locked);
    EXPECT_TRUE(interface->IsHardwareNewer());
    interface->Synchronize();
    EXPECT_EQ(memoryIndices->GetData()[1], 77);
}

TEST_F(VertexBufferTest, StreamsRoundTripAndRefuseWhatCannotBeHeld)
{
    Pointer<MemoryVertexBuffer> buffer(
        new MemoryVertexBuffer(MakeDeclaration({{2, 0, 0, 0}, {0, 6, 0, 2}}), 4));
    FillFirstFloats(buffer, 6, 1.5f);
    const std::string bytes = SaveRoots({buffer});
    ASSERT_FALSE(bytes.empty());

    std::vector<Pointer<Object>> roots = LoadRoots(bytes);
    ASSERT_EQ(roots.size(), 1u);
    auto* loaded = static_cast<MemoryVertexBuffer*>(roots[0].Get());
    EXPECT_EQ(loaded->GetVertexQuantity(), 4);
    EXPECT_EQ(loaded->GetActiveQuantity(), 0); // not saved
    // Vertex 2 was filled with 1.5 + 2.
    EXPECT_EQ(FirstFloat(loaded, 6, 2), 3.5f);
    ASSERT_NE(loaded->GetDeclaration(), nullptr);
    EXPECT_TRUE(loaded->GetDeclaration()->Equals(*buffer->GetDeclaration()));

    // The vertex count sits after the type name, the id, the empty name and
    // the declaration link: 5 vertices do not divide into the streams.
    const std::string typeName = "Fm3.MemoryVertexBuffer";
    // Type names are stored behind a 4-byte length. Searching for length and name together finds
    // the start of the record's type field.
    std::string prefix(4, '\0');
    const auto nameLength = static_cast<std::int32_t>(typeName.size());
    std::memcpy(prefix.data(), &nameLength, 4);
    const std::size_t at = bytes.find(prefix + typeName);
    ASSERT_NE(at, std::string::npos);
    const std::size_t countAt = at + 4 + typeName.size() + 4 + 4 + 4;
    // Confirms the computed offset before anything is patched; if the record layout changes, the
    // test stops here instead of damaging some other field.
    ASSERT_EQ(ReadAt<std::int32_t>(bytes, countAt), 4);
    std::string damaged = bytes;
    WriteAt<std::int32_t>(damaged, countAt, 5);
    // Neither 48 nor 16 bytes divides by 5, so the whole load fails and yields no roots.
    EXPECT_TRUE(LoadRoots(damaged).empty());
    // 8 vertices divide the streams (48 = 8 x 6, 16 = 8 x 2) but do not
    // match the declaration: the buffer loads without elements.
    WriteAt<std::int32_t>(damaged, countAt, 8);
    roots = LoadRoots(damaged);
    ASSERT_EQ(roots.size(), 1u);
    auto* mismatched = static_cast<MemoryVertexBuffer*>(roots[0].Get());
    // With 8 vertices the streams give 6 and 2 bytes per vertex where the declaration asks for 12
    // and 4. The object survives, but locks and pointers are refused.
    EXPECT_FALSE(mismatched->Lock(0, 0));
    EXPECT_EQ(mismatched->GetElementPointer(6, 0, 0), nullptr);
}

TEST_F(VertexBufferTest, DeclarationRecordWithUsageOrIndexOf16FailsTheLoad)
{
    struct Case
    {
        int byteInElement; // 1 usage, 2 usage index, 0 type
        std::uint8_t value;
        bool loads;
    };
    // 15 is the largest usage that still loads and 16 the first that fails. Type 12 is refused as
    // in AppendElement, so a stream cannot bring in an element that code could not add.
    const Case cases[] = {{1, 15, true}, {1, 16, false}, {2, 16, false}, {2, 255, false}, {0, 12, false}};
    for (const Case& c : cases)
    {
        Pointer<VertexDeclaration> declaration = MakeDeclaration({{2, 0, 0, 0}, {2, 3, 0, 0}});
        std::string bytes = SaveRoots({declaration});
        const std::string record = RecordOf(declaration);
        // The record is located inside the full stream because other data surrounds it; offsets
        // are then counted back from the record's end.
        const std::size_t at = bytes.find(record);
        ASSERT_NE(at, std::string::npos);
        // The last element's four bytes end the record.
        bytes[at + record.size() - 4 + c.byteInElement] = static_cast<char>(c.value);
        EXPECT_EQ(LoadRoots(bytes).size(), c.loads ? 1u : 0u) << c.byteInElement << " " << int(c.value);
    }
}

TEST_F(VertexBufferTest, LockableGeometryBoundIgnoresVerticesAndEffectsMustNotOverlap)
{
    Pointer<LMesh> mesh(new LMesh);
    EXPECT_EQ(mesh->GetGeometryType(), 4);
    Pointer<MemoryVertexBuffer> buffer(new MemoryVertexBuffer(MakeDeclaration({{2, 0, 0, 0}}), 3));
    mesh->SetVertexInterface(new VertexInterface(buffer));
    mesh->UpdateModelBound();
    mesh->local.SetTranslate(Vector3f(1.0f, 2.0f, 3.0f));
    mesh->local.SetUniformScale(2.0f);
    mesh->UpdateTransformsAndBounds(0.0, true);
    // The model bound keeps radius 100 around the origin whatever the three vertices hold. Scale 2
    // doubles it to 200, and the translation alone gives the centre.
    EXPECT_EQ(mesh->GetWorldBound()->GetRadius(), 200.0f);
    EXPECT_EQ(mesh->GetWorldBound()->GetCenter(), Vector3f(1.0f, 2.0f, 3.0f));

    Pointer<LockableEffect> overlapping(new LockableEffect);
    overlapping->SetVertexInterface(
        new VertexInterface(new MemoryVertexBuffer(MakeDeclaration({{2, 0, 0, 0}, {1, 6, 0, 2}}), 3)));
    mesh->SetEffect(overlapping);
    // The effect repeats the mesh's own {2, 0, 0, 0} element, so it is refused and the mesh stays
    // without one. The next effect declares only {1, 6, 0, 2} and is accepted.
    EXPECT_EQ(mesh->GetEffect(), nullptr);
    Pointer<LockableEffect> extra(new LockableEffect);
    extra->SetVertexInterface(
        new VertexInterface(new MemoryVertexBuffer(MakeDeclaration({{1, 6, 0, 2}}), 3)));
    mesh->SetEffect(extra);
    EXPECT_EQ(mesh->GetEffect(), extra.Get());
}

TEST_F(VertexBufferTest, SharedBuffersRegisterUnderTheirOwnersName)
{
    SceneObject owner;
    owner.SetName(String("track"));
    struct Case
    {
        bool shared;
        bool withOwner;
        const char* givenName;    // stream name handed to Register
        const char* expectedName; // null: saved with the object that registers it
    };
    // A shared buffer with an owner takes the owner's name, even over a given one. Otherwise the
    // given name applies, and with neither the buffer is saved in the registering object's stream.
    const Case cases[] = {
        {true, true, nullptr, "track"},  {true, true, "other", "track"},  {false, true, nullptr, nullptr},
        {true, false, nullptr, nullptr}, {false, true, "other", "other"},
    };
    for (const Case& c : cases)
    {
        const std::string label =
            std::to_string(c.shared) + std::to_string(c.withOwner) + (c.givenName ? "n" : "-");
        Pointer<MemoryVertexBuffer> vertices(new MemoryVertexBuffer(MakeDeclaration({{2, 0, 0, 0}}), 3));
        vertices->SetShared(c.shared);
        Stream vertexStream;
        // Register returns true when the buffer is newly taken into this stream, and false when it
        // is recorded as an external reference under a name.
        EXPECT_EQ(vertices->Register(vertexStream, c.withOwner ? &owner : nullptr, c.givenName),
                  c.expectedName == nullptr)
            << label;
        // A second registration of the same buffer is not new.
        EXPECT_FALSE(vertices->Register(vertexStream, c.withOwner ? &owner : nullptr, c.givenName)) << label;
        // The declaration follows the buffer into the same stream.
        ASSERT_EQ(vertexStream.GetExternalReferenceCount(), c.expectedName ? 2 : 0) << label;
        // Runs only when a name is expected. Reference 0 is the buffer and reference 1 its
        // declaration, both under the same name.
        for (int i = 0; c.expectedName && i < 2; ++i)
        {
            String streamName;
            Object* object = nullptr;
            vertexStream.GetExternalReference(i, streamName, object);
            EXPECT_STREQ(streamName.GetText(), c.expectedName) << label;
            EXPECT_EQ(object, i == 0 ? static_cast<Object*>(vertices.Get())
                                     : static_cast<Object*>(vertices->GetDeclaration()))
                << label;
        }

        // Usage 0: the index array goes wherever its buffer goes.
        auto* block = static_cast<std::int32_t*>(SystemCalls::Allocate(3 * sizeof(std::int32_t)));
        for (int i = 0; i < 3; ++i)
            block[i] = i;
        Pointer<MemoryIndexBuffer> indices(new MemoryIndexBuffer(0, new IntArray(3, block, 0)));
        indices->SetShared(c.shared);
        Stream indexStream;
        EXPECT_EQ(indices->Register(indexStream, c.withOwner ? &owner : nullptr, c.givenName),
                  c.expectedName == nullptr)
            << label;
        ASSERT_EQ(indexStream.GetExternalReferenceCount(), c.expectedName ? 2 : 0) << label;
        // Same order as for vertices: the index buffer comes first, then its array.
        for (int i = 0; c.expectedName && i < 2; ++i)
        {
            String streamName;
            Object* object = nullptr;
            indexStream.GetExternalReference(i, streamName, object);
            EXPECT_STREQ(streamName.GetText(), c.expectedName) << label;
            EXPECT_EQ(object, i == 0 ? static_cast<Object*>(indices.Get())
                                     : static_cast<Object*>(indices->GetIndices()))
                << label;
        }
    }
}

} // namespace
