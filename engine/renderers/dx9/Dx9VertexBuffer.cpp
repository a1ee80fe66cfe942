/*
 * Lays out a vertex declaration's elements in Direct3D 9 vertex buffers and hands out locked
 * memory to fill them. The constructor that gets a device runs Clear and then Build, which picks a
 * layout from the device's stream limit, records each element's stream and offset, and creates the
 * declaration and the buffers. Later calls name an element by usage and usage index, and StreamOf
 * turns that pair into a stream through elementOf. Elements in one stream share its lock count, so
 * a pointer from GetElementPointer is good only until the last open lock of that stream is undone.
 */
#include "engine/renderers/dx9/Dx9VertexBuffer.h"

#include <cstring>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(Dx9VertexBuffer, "Fm3.Dx9VertexBuffer", VertexBuffer)
FM3_IMPLEMENT_FACTORY(Dx9VertexBuffer)

namespace
{

// Indexed by the engine's element type, so the order must follow the type numbers of
// VertexDeclaration. D3DDECLTYPE_UNUSED stands where a type is given no device format.
constexpr std::uint8_t DeclarationTypes[VertexDeclaration::TypeCount] = {
    D3DDECLTYPE_FLOAT1, D3DDECLTYPE_FLOAT2, D3DDECLTYPE_FLOAT3, D3DDECLTYPE_FLOAT4,
    D3DDECLTYPE_D3DCOLOR, D3DDECLTYPE_UNUSED, D3DDECLTYPE_SHORT2, D3DDECLTYPE_UNUSED,
    D3DDECLTYPE_SHORT4, D3DDECLTYPE_UBYTE4, D3DDECLTYPE_UNUSED, D3DDECLTYPE_UNUSED,
};

// Indexed by the engine's usage number. Numbers 4 and 5 both become D3DDECLUSAGE_COLOR.
constexpr std::uint8_t DeclarationUsages[] = {
    D3DDECLUSAGE_POSITION, D3DDECLUSAGE_BLENDWEIGHT, D3DDECLUSAGE_BLENDINDICES,
    D3DDECLUSAGE_NORMAL,   D3DDECLUSAGE_COLOR,       D3DDECLUSAGE_COLOR,
    D3DDECLUSAGE_TEXCOORD, D3DDECLUSAGE_BINORMAL,    D3DDECLUSAGE_TANGENT,
};

std::uint8_t DeclarationType(int type)
{
    return type >= 0 && type < VertexDeclaration::TypeCount ? DeclarationTypes[type] : std::uint8_t{D3DDECLTYPE_UNUSED};
}

std::uint8_t DeclarationUsage(int usage)
{
    // sizeof gives the number of entries only because an entry is one byte wide; a wider entry
    // type would need a division.
    return usage >= 0 && usage < static_cast<int>(sizeof DeclarationUsages) ? DeclarationUsages[usage]
                                                                             : std::uint8_t{D3DDECLUSAGE_POSITION};
}

struct Placement
{
    DWORD usage;
    D3DPOOL pool;
};

// Update class 0 dynamic, 1 written only, 2 managed.
Placement PlacementOf(int updateClass)
{
    // Direct3D 9 does not allow dynamic usage in the managed pool, so class 0 has to live in the
    // default pool. Default pool buffers do not survive a device reset, while the runtime restores
    // managed ones from its own copy.
    switch (updateClass)
    {
    case 0:
        return {D3DUSAGE_DYNAMIC, D3DPOOL_DEFAULT};
    case 1:
        return {D3DUSAGE_WRITEONLY, D3DPOOL_DEFAULT};
    default:
        return {0, D3DPOOL_MANAGED};
    }
}

} // namespace

Dx9VertexBuffer::Dx9VertexBuffer()
{
    // The array and pointer members have no initialisers in the class, so this must run before
    // anything reads them.
    Clear();
    SetAcceptsMemoryElements(true);
}

Dx9VertexBuffer::Dx9VertexBuffer(VertexDeclaration* declaration, int vertexCount, IDirect3DDevice9* device)
    : VertexBuffer(declaration, vertexCount)
{
    Clear();
    // The device draws every element it holds, those kept in memory too.
    SetAcceptsMemoryElements(true);
    if (device)
    {
        // Build is the last use of the device here, so the reference is given up only after it.
        Build(device);
        device->Release();
    }
}

Dx9VertexBuffer::~Dx9VertexBuffer()
{
    for (int i = 0; i < streamCount; ++i)
    {
        if (streams[i].buffer)
        {
            while (streams[i].locks > 0)
            {
                streams[i].buffer->Unlock();
                --streams[i].locks;
            }
            streams[i].buffer->Release();
        }
    }
    if (deviceDeclaration)
        deviceDeclaration->Release();
}

// Overwrites the device pointers without releasing them, so it fits only an object that holds no
// device objects yet, as at the start of a constructor.
void Dx9VertexBuffer::Clear()
{
    deviceElementCount = 0;
    deviceDeclaration = nullptr;
    streamCount = 0;
    for (Stream& stream : streams)
        stream = Stream{};
    for (int i = 0; i < MaxElements; ++i)
    {
        elementStream[i] = -1;
        elementOffset[i] = 0;
    }
    // Filling bytes with -1 gives entries of -1 because each entry is a single signed byte.
    std::memset(elementOf, -1, sizeof elementOf);
    std::memset(deviceElements, 0, sizeof deviceElements);
}

void Dx9VertexBuffer::Build(IDirect3DDevice9* device)
{
    if (!declaration)
        return;
    D3DCAPS9 caps{};
    device->GetDeviceCaps(&caps);
    const int count =
        declaration->GetElementCount() < MaxElements ? declaration->GetElementCount() : MaxElements;

    // The update classes that occur, numbered 0, 1, 2 in class order.
    int classNumber[3] = {-1, -1, -1};
    for (int e = 0; e < count; ++e)
    {
        const int updateClass = declaration->GetElementAccessMode(e);
        if (updateClass <= 2)
            classNumber[updateClass] = 0;
    }
    int classes = 0;
    // Turns the marks into consecutive stream numbers. If only classes 0 and 2 occur, classNumber
    // goes from {0, -1, 0} to {0, -1, 1} and classes ends at 2.
    for (int& number : classNumber)
    {
        if (number == 0)
            number = classes++;
    }
    auto classOf = [&](int e) {
        const int updateClass = declaration->GetElementAccessMode(e);
        return updateClass <= 2 ? updateClass : 2;
    };
    auto sizeOf = [&](int e) { return VertexDeclaration::GetTypeSize(declaration->GetElementType(e)); };

    // The smaller of the device's limit and the size of the streams array, so no stream index
    // below can pass the array's end.
    const int maxStreams = static_cast<int>(caps.MaxStreams < MaxStreams ? caps.MaxStreams : MaxStreams);
    // With a stream to spare for each element, none are interleaved: the offset is 0, the stride
    // is the element's own size, and locking one element leaves the others alone.
    if (count > 0 && maxStreams >= count)
    {
        for (int e = 0; e < count; ++e)
        {
            elementStream[e] = e;
            elementOffset[e] = 0;
            streams[e].stride = sizeOf(e);
            streams[e].updateClass = classOf(e);
        }
        streamCount = count;
    }
    else if (count > 0 && maxStreams >= classes)
    {
        // Fewer streams than elements, but enough for one per update class. Each stream must know
        // its class before the buffers are made, because PlacementOf chooses usage and pool from
        // it.
        for (int c = 0; c <= 2; ++c)
        {
            if (classNumber[c] >= 0)
                streams[classNumber[c]].updateClass = c;
        }
        for (int e = 0; e < count; ++e)
        {
            // The stride grown so far is the next element's offset. Two elements of 12 and 8 bytes
            // in one class get offsets 0 and 12, and the stride ends at 20.
            Stream& stream = streams[classNumber[classOf(e)]];
            elementStream[e] = classNumber[classOf(e)];
            elementOffset[e] = stream.stride;
            stream.stride += sizeOf(e);
        }
        streamCount = classes;
    }
    else if (count > 0 && maxStreams == 1)
    {
        // A single stream has to carry elements of different classes, so it takes class 2 and goes
        // to the managed pool.
        streams[0].updateClass = 2;
        for (int e = 0; e < count; ++e)
        {
            elementStream[e] = 0;
            elementOffset[e] = streams[0].stride;
            streams[0].stride += sizeOf(e);
        }
        streamCount = 1;
    }

    // Without a layout streamCount is 0, so no element is entered and the declaration consists of
    // the end marker alone.
    for (int e = 0; e < count && streamCount > 0; ++e)
    {
        const int usage = declaration->GetElementUsage(e);
        const int usageIndex = declaration->GetElementUsageIndex(e);
        // The first element with a given usage and index wins; a later duplicate still enters the
        // device declaration but cannot be found through StreamOf. Element numbers stay below 64
        // and so fit the signed byte.
        if (usage < VertexDeclaration::UsageLimit && usageIndex < VertexDeclaration::UsageLimit &&
            elementOf[usage][usageIndex] < 0)
            elementOf[usage][usageIndex] = static_cast<std::int8_t>(e);
        D3DVERTEXELEMENT9& element = deviceElements[deviceElementCount++];
        element.Stream = static_cast<std::uint16_t>(elementStream[e]);
        element.Offset = static_cast<std::uint16_t>(elementOffset[e]);
        element.Type = DeclarationType(declaration->GetElementType(e));
        element.Method = D3DDECLMETHOD_DEFAULT;
        element.Usage = DeclarationUsage(usage);
        element.UsageIndex = static_cast<std::uint8_t>(usageIndex);
    }
    // Direct3D finds the end of the list by this entry with stream 0xFF. The array has one place
    // more than MaxElements, so it fits even after 64 elements.
    deviceElements[deviceElementCount] = D3DVERTEXELEMENT9{0xFF, 0, D3DDECLTYPE_UNUSED, 0, 0, 0};
    device->CreateVertexDeclaration(deviceElements, &deviceDeclaration);

    for (int s = 0; s < streamCount; ++s)
    {
        const Placement placement = PlacementOf(streams[s].updateClass);
        // Stride times vertex count: a stride of 20 and 100 vertices make 2000 bytes.
        const auto length = static_cast<UINT>(streams[s].stride) * static_cast<UINT>(this->vertexCount);
        if (device->CreateVertexBuffer(length, placement.usage, 0, placement.pool, &streams[s].buffer,
                                       nullptr) < 0)
            streams[s].buffer = nullptr;
    }
}

bool Dx9VertexBuffer::IsDynamic() const
{
    for (int s = 0; s < streamCount; ++s)
    {
        if (streams[s].updateClass == 0)
            return true;
    }
    return false;
}

Dx9VertexBuffer::Stream* Dx9VertexBuffer::StreamOf(int usage, int usageIndex, int* element)
{
    if (usage < 0 || usageIndex < 0 || usage >= VertexDeclaration::UsageLimit ||
        usageIndex >= VertexDeclaration::UsageLimit)
        return nullptr;
    // -1 means that the declaration has no element for this pair, or that Build laid out no
    // streams.
    const int e = elementOf[usage][usageIndex];
    if (e < 0 || elementStream[e] < 0)
        return nullptr;
    if (element)
        *element = e;
    return &streams[elementStream[e]];
}

const Dx9VertexBuffer::Stream* Dx9VertexBuffer::StreamOf(int usage, int usageIndex) const
{
    // The cast only reuses the lookup above, which changes nothing in the object.
    return const_cast<Dx9VertexBuffer*>(this)->StreamOf(usage, usageIndex);
}

bool Dx9VertexBuffer::LockRange(int usage, int usageIndex, int firstVertex, int count)
{
    Stream* stream = StreamOf(usage, usageIndex);
    if (!stream || !stream->buffer)
        return false;
    // Only the first lock reaches the device. A nested call, from this method or Lock, keeps the
    // range that is already open and merely raises the count.
    if (stream->locks == 0)
    {
        if (firstVertex < 0 || count < 0 || firstVertex + count > vertexCount)
            return false;
        void* data = nullptr;
        const auto offset = static_cast<UINT>(firstVertex) * static_cast<UINT>(stream->stride);
        const auto size = static_cast<UINT>(count) * static_cast<UINT>(stream->stride);
        // An empty range would read as the whole buffer.
        if (size == 0 || stream->buffer->Lock(offset, size, &data, 0) < 0 || !data)
            return false;
        stream->locked = static_cast<std::uint8_t*>(data);
        stream->lockedFirst = firstVertex;
    }
    ++stream->locks;
    return true;
}

bool Dx9VertexBuffer::Lock(int usage, int usageIndex)
{
    Stream* stream = StreamOf(usage, usageIndex);
    if (!stream || !stream->buffer)
        return false;
    if (stream->locks == 0)
    {
        void* data = nullptr;
        // Offset 0 and size 0 mean the whole buffer to Direct3D.
        if (stream->buffer->Lock(0, 0, &data, 0) < 0 || !data)
            return false;
        stream->locked = static_cast<std::uint8_t*>(data);
        stream->lockedFirst = 0;
    }
    ++stream->locks;
    return true;
}

void Dx9VertexBuffer::Unlock(int usage, int usageIndex)
{
    Stream* stream = StreamOf(usage, usageIndex);
    if (!stream || stream->locks == 0)
        return;
    // The device buffer was locked once however often locks were nested, so it is unlocked once,
    // when the count returns to 0.
    if (--stream->locks == 0)
    {
        stream->buffer->Unlock();
        stream->locked = nullptr;
        stream->lockedFirst = 0;
    }
}

void* Dx9VertexBuffer::GetElementPointer(int usage, int usageIndex, int firstVertex)
{
    int element = -1;
    Stream* stream = StreamOf(usage, usageIndex, &element);
    if (!stream || !stream->locked || firstVertex < stream->lockedFirst)
        return nullptr;
    // locked points at vertex lockedFirst, not at vertex 0. With lockedFirst 10, stride 20 and
    // element offset 12, vertex 12 lies at 12 + 2 * 20 = 52 bytes. The caller must keep to the
    // vertices it locked.
    return stream->locked + elementOffset[element] +
           static_cast<std::ptrdiff_t>(firstVertex - stream->lockedFirst) * stream->stride;
}

int Dx9VertexBuffer::GetStride(int usage, int usageIndex)
{
    const Stream* stream = StreamOf(usage, usageIndex);
    return stream ? stream->stride : 0;
}

IDirect3DVertexBuffer9* Dx9VertexBuffer::GetStreamBuffer(int stream) const
{
    return stream >= 0 && stream < streamCount ? streams[stream].buffer : nullptr;
}

int Dx9VertexBuffer::GetStreamStride(int stream) const
{
    return stream >= 0 && stream < streamCount ? streams[stream].stride : 0;
}

int Dx9VertexBuffer::GetStreamClass(int stream) const
{
    return stream >= 0 && stream < streamCount ? streams[stream].updateClass : -1;
}

int Dx9VertexBuffer::GetLockCount(int usage, int usageIndex) const
{
    const Stream* stream = StreamOf(usage, usageIndex);
    return stream ? stream->locks : 0;
}

int Dx9VertexBuffer::GetElementStream(int element) const
{
    return element >= 0 && element < MaxElements ? elementStream[element] : -1;
}

int Dx9VertexBuffer::GetElementOffset(int element) const
{
    return element >= 0 && element < MaxElements ? elementOffset[element] : 0;
}

int Dx9VertexBuffer::GetMemorySize() const
{
    // Adds just the bytes this class has beyond its base; the lengths of the device buffers are
    // not added here.
    return VertexBuffer::GetMemorySize() + static_cast<int>(sizeof(Dx9VertexBuffer) - sizeof(VertexBuffer));
}

} // namespace Fm3
