#pragma once

#include "engine/foundation/object/Object.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/buffers/VertexDeclaration.h"

namespace Fm3
{

// Per-vertex data laid out by a vertex declaration, kept in memory or in a
// device. An element is named by its usage and usage index; it is locked
// before its data is read or written and unlocked afterwards.
class VertexBuffer : public Object
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    VertexBuffer();
    VertexBuffer(VertexDeclaration* declaration, int vertexCount);
    ~VertexBuffer() override;

    // Every element of this buffer's declaration from the source; an element
    // that cannot be copied is skipped. False when the active counts differ.
    virtual bool CopyFrom(VertexBuffer* source);
    // One element; false when it cannot be copied (see the body).
    virtual bool CopyElement(VertexBuffer* source, int usage, int usageIndex);
    virtual VertexDeclaration* GetDeclaration() const;
    virtual int GetVertexQuantity() const;
    virtual int GetActiveQuantity() const;
    // Clamped to 0 .. the vertex count: copies and locks never reach past
    // the stored vertices.
    virtual void SetActiveQuantity(int n);
    // Whether the device may change the data behind the buffer's back.
    virtual bool IsDynamic() const = 0;
    // Kept in device memory: elements of access mode 1 and 2 cannot be read
    // back.
    virtual bool IsDeviceBuffer() const = 0;
    virtual bool LockRange(int usage, int usageIndex, int firstVertex, int vertexCount) = 0;
    virtual bool Lock(int usage, int usageIndex) = 0;
    virtual void Unlock(int usage, int usageIndex) = 0;
    // The element's data of the first vertex; valid between a lock and its
    // unlock; null for an element the buffer does not hold.
    virtual void* GetElementPointer(int usage, int usageIndex, int firstVertex) = 0;
    // Bytes from one vertex's element to the next.
    virtual int GetStride(int usage, int usageIndex) = 0;
    // Must be given up when the device is lost.
    virtual bool IsDeviceResource() const = 0;

    bool IsShared() const { return shared; }
    void SetShared(bool value) { shared = value; }
    // Whether elements of access mode 2 may be copied into this buffer.
    bool AcceptsMemoryElements() const { return acceptsMemoryElements; }
    void SetAcceptsMemoryElements(bool value) { acceptsMemoryElements = value; }

    // Stream form after the Object part: link of the declaration, int32
    // vertex count, bool shared. The active count is not saved (0 after a
    // load). A shared buffer registered by an owner registers as an external
    // reference named after the owner; a new registration registers the
    // declaration with the buffer as owner and the same stream name.
    void Load(Stream& stream, StreamLink* record) override;
    void Link(Stream& stream, StreamLink* record) override;
    bool Register(Stream& stream, Object* owner, const char* streamName) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

protected:
    Pointer<VertexDeclaration> declaration;
    int vertexCount;
    int activeCount;
    bool shared;
    bool acceptsMemoryElements;
};

// Registers a buffer as Object::Register does, under the owner's name when
// shared is set and an owner is given; the stream name used is handed back
// (null for an ordinary registration). True when the registration is new.
bool RegisterSharedBuffer(Object* buffer, bool shared, Stream& stream, Object* owner, const char* streamName,
                          String& usedName, const char*& usedStreamName);

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::VertexBuffer)
