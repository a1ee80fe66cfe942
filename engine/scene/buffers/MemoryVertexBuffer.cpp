/*
 * Keeps vertex data in memory as one separately allocated byte block per declaration element, and
 * finds a block by usage and usage index through lookup tables. The tables are filled only when
 * every block matches the declaration, so locks, pointers and strides all report an absent element
 * until then. The declaration constructor allocates the blocks and fills the tables at once; a
 * loaded buffer reads its blocks in Load and fills the tables in Link, when the declaration is
 * known.
 */
#include "engine/scene/buffers/MemoryVertexBuffer.h"

#include "engine/foundation/log/Log.h"
#include "engine/foundation/stream/Stream.h"

#include <cstring>
#include <new>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(MemoryVertexBuffer, "Fm3.MemoryVertexBuffer", VertexBuffer)
FM3_IMPLEMENT_FACTORY(MemoryVertexBuffer)

MemoryVertexBuffer::MemoryVertexBuffer() : streams(1, 1)
{
    ClearTables();
}

MemoryVertexBuffer::MemoryVertexBuffer(VertexDeclaration* declaration, int vertexCount)
    : VertexBuffer(declaration, vertexCount), streams(1, 1)
{
    ClearTables();
    if (!declaration)
        return;
    for (int i = 0; i < declaration->GetElementCount(); ++i)
    {
        // The length is element size times vertex count: a 12-byte element over 100 vertices takes
        // 1200 bytes.
        const int length = VertexDeclaration::GetTypeSize(declaration->GetElementType(i)) * this->vertexCount;
        std::uint8_t* bytes = length > 0 ? new (std::nothrow) std::uint8_t[length]() : nullptr;
        // A failed allocation is stored with length 0. BuildTables then finds a mismatch and
        // leaves the tables empty, so no lock succeeds on a partly allocated buffer.
        streams.Append(ElementStream{bytes, bytes ? length : 0});
    }
    BuildTables();
}

MemoryVertexBuffer::~MemoryVertexBuffer()
{
    FreeStreams();
}

void MemoryVertexBuffer::FreeStreams()
{
    // ElementStream has no destructor, so the blocks must be freed before the list is emptied.
    for (int i = 0; i < streams.GetQuantity(); ++i)
        delete[] streams[i].bytes;
    streams.RemoveAll();
}

void MemoryVertexBuffer::ClearTables()
{
    for (int u = 0; u < VertexDeclaration::UsageLimit; ++u)
    {
        for (int k = 0; k < VertexDeclaration::UsageLimit; ++k)
        {
            positions[u][k] = -1;
            sizes[u][k] = -1;
        }
    }
}

// All checks come before the first table entry is written, so a false result never leaves the
// tables half filled.
bool MemoryVertexBuffer::BuildTables()
{
    ClearTables();
    if (!declaration)
        return false;
    const int count = declaration->GetElementCount();
    if (streams.GetQuantity() != count)
        return false;
    for (int i = 0; i < count; ++i)
    {
        const int size = VertexDeclaration::GetTypeSize(declaration->GetElementType(i));
        // The product is taken in 64 bits so that a large vertex count cannot overflow and match
        // by accident.
        if (static_cast<long long>(size) * vertexCount != streams[i].length)
            return false;
    }
    // The first element of a usage pair wins, as FindElement answers.
    for (int i = count - 1; i >= 0; --i)
    {
        const int usage = declaration->GetElementUsage(i);
        const int usageIndex = declaration->GetElementUsageIndex(i);
        // An element beyond the table limits keeps its stream and is still saved, but cannot be
        // looked up.
        if (usage >= VertexDeclaration::UsageLimit || usageIndex >= VertexDeclaration::UsageLimit)
            continue;
        positions[usage][usageIndex] = i;
        sizes[usage][usageIndex] = VertexDeclaration::GetTypeSize(declaration->GetElementType(i));
    }
    return true;
}

// Checks both indices before touching the table, so callers may pass any pair; -1 means the
// element is not there.
int MemoryVertexBuffer::Position(int usage, int usageIndex) const
{
    if (usage < 0 || usage >= VertexDeclaration::UsageLimit || usageIndex < 0 ||
        usageIndex >= VertexDeclaration::UsageLimit)
        return -1;
    return positions[usage][usageIndex];
}

// The vertex range is not looked at: the answer depends only on whether the element exists.
bool MemoryVertexBuffer::LockRange(int usage, int usageIndex, int, int)
{
    return Position(usage, usageIndex) >= 0;
}

bool MemoryVertexBuffer::Lock(int usage, int usageIndex)
{
    return Position(usage, usageIndex) >= 0;
}

void MemoryVertexBuffer::Unlock(int, int)
{
}

void* MemoryVertexBuffer::GetElementPointer(int usage, int usageIndex, int firstVertex)
{
    const int position = Position(usage, usageIndex);
    // With zero vertices an element can be in the tables and still have no bytes.
    if (position < 0 || !streams[position].bytes)
        return nullptr;
    // For a 12-byte element, firstVertex 5 gives byte offset 60. The caller keeps the vertex
    // within the buffer.
    return streams[position].bytes + static_cast<long long>(firstVertex) * sizes[usage][usageIndex];
}

int MemoryVertexBuffer::GetStride(int usage, int usageIndex)
{
    const int position = Position(usage, usageIndex);
    return position < 0 ? 0 : sizes[usage][usageIndex];
}

void MemoryVertexBuffer::Load(Stream& stream, StreamLink* record)
{
    VertexBuffer::Load(stream, record);
    if (stream.HasError())
        return;
    // Old streams and tables go together, as a position left behind would index a removed stream.
    FreeStreams();
    ClearTables();
    int count = 0;
    // Each stream takes at least the 4 bytes of its length field, which bounds the count.
    if (!stream.ReadCount(count, 4))
        return;
    for (int i = 0; i < count; ++i)
    {
        int length = 0;
        if (!stream.ReadCount(length, 1))
            return;
        // Every stream holds one value of some element type per vertex; the
        // declaration checks the exact size when it is linked.
        bool fits = false;
        // For 100 vertices, 1250 bytes would be 12.5 per vertex, which no type can match, so the
        // load fails.
        for (int type = 0; type < VertexDeclaration::TypeCount && !fits; ++type)
            fits = static_cast<long long>(VertexDeclaration::GetTypeSize(type)) * vertexCount == length;
        if (!fits)
        {
            Log::Error("MemoryVertexBuffer::Load stream %d has %d bytes for %d vertices", i, length,
                       vertexCount);
            stream.Fail();
            return;
        }
        std::uint8_t* bytes = length > 0 ? new (std::nothrow) std::uint8_t[length] : nullptr;
        if (length > 0 && !bytes)
        {
            stream.Fail();
            return;
        }
        // Appended before its bytes are read, so that FreeStreams still releases the block if the
        // read fails.
        streams.Append(ElementStream{bytes, length});
        if (length > 0 && !stream.ReadBytes(length, bytes))
            return;
    }
}

void MemoryVertexBuffer::Link(Stream& stream, StreamLink* record)
{
    VertexBuffer::Link(stream, record);
    // The base Link must run first, since the tables are built from the declaration. A mismatch is
    // only logged: the buffer stays, with none of its elements reachable.
    if (!BuildTables())
    {
        Log::Error("MemoryVertexBuffer::Link %s: the element streams do not match the declaration",
                   GetName().GetText());
    }
}

void MemoryVertexBuffer::Save(Stream& stream)
{
    VertexBuffer::Save(stream);
    // The count and the length before each block must keep the order in which Load reads them.
    stream.WriteValue4(static_cast<std::int32_t>(streams.GetQuantity()));
    for (int i = 0; i < streams.GetQuantity(); ++i)
    {
        stream.WriteValue4(static_cast<std::int32_t>(streams[i].length));
        if (streams[i].length > 0)
            stream.WriteBytes(streams[i].length, streams[i].bytes);
    }
}

int MemoryVertexBuffer::GetMemorySize() const
{
    // Unlike the object's fixed size, the stream blocks are separate allocations and are added
    // here.
    int bytes = 0;
    for (int i = 0; i < streams.GetQuantity(); ++i)
        bytes += streams[i].length;
    return VertexBuffer::GetMemorySize() +
           static_cast<int>(sizeof(MemoryVertexBuffer) - sizeof(VertexBuffer)) + bytes;
}

int MemoryVertexBuffer::GetStreamSize(const StreamFormatVersion& version) const
{
    // 4 bytes for the stream count, then 4 for each length: streams of 1200 and 800 bytes add 2012
    // in all.
    int size = VertexBuffer::GetStreamSize(version) + 4;
    for (int i = 0; i < streams.GetQuantity(); ++i)
        size += 4 + streams[i].length;
    return size;
}

} // namespace Fm3
