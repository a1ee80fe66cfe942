#pragma once

#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/stream/Stream.h"
#include "engine/foundation/stream/StreamFormatVersion.h"
#include "engine/scene/graph/SceneObject.h"
#include "engine/scene/render/Renderer.h"
#include "engine/scene/render/RendererBinding.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

namespace Fm3
{

// How one element of a shared array is stored: its component type (float,
// double or int32) and how many components it has, in memory order. Each
// array class specialises it for its element type.
template <typename T>
struct SharedArrayElement;

// A reference-counted block of maths values (positions, normals, colours,
// indices, keys ...) that meshes, effects and controllers share through
// Pointer and the object stream saves like any other object. A renderer that
// holds a device copy of the array keeps a binding in it; the array classes
// that renderers can hold tell each such renderer when they go.
//
// Stream form after the SceneObject part: int32 quantity, int32 maxQuantity,
// `quantity` elements component by component, int32 usage.
template <typename T>
class SharedArray : public SceneObject
{
public:
    using Element = T;
    using Component = typename SharedArrayElement<T>::Component;
    static constexpr int ComponentCount = SharedArrayElement<T>::Count;
    static constexpr int ElementBytes = ComponentCount * static_cast<int>(sizeof(Component));

    static_assert(std::is_same_v<Component, float> || std::is_same_v<Component, double> ||
                      std::is_same_v<Component, std::int32_t>,
                  "components are float, double or int32");
    static_assert(sizeof(T) == static_cast<std::size_t>(ElementBytes), "elements are packed components");
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                  "elements are plain values");

    // The largest block a load allocates (256 MiB): far beyond any scene's
    // data, and it keeps a damaged maxQuantity from claiming the memory.
    static constexpr std::int64_t MaxLoadedBlockBytes = std::int64_t(1) << 28;

    // Takes over `block`, which must hold `quantity` elements and come from
    // SystemCalls::Allocate (the destructor frees it there).
    SharedArray(int quantity, T* block, int usage)
        : usage(usage), quantity(quantity > 0 && block ? quantity : 0), maxQuantity(this->quantity),
          data(block), bindings(1, 1)
    {
    }

    ~SharedArray() override { FreeData(); }

    // 0: saved with its owner; 1: saved as an external reference in the
    // stream named after the object that refers to it; 2: as 1, and the data
    // never changes, so renderers may keep it in device buffers.
    int GetUsage() const { return usage; }
    void SetUsage(int value) { usage = value; }
    // The elements in use: saved, counted in the sizes, handed to renderers.
    int GetQuantity() const { return quantity; }
    // The elements the block holds.
    int GetMaxQuantity() const { return maxQuantity; }
    // Changes the elements in use within the block; a value outside 0 ..
    // maxQuantity is refused with false.
    bool SetQuantity(int n)
    {
        if (n < 0 || n > maxQuantity)
            return false;
        quantity = n;
        return true;
    }
    T* GetData() { return data; }
    const T* GetData() const { return data; }

    RendererBindingArray& GetRendererBindings() { return bindings; }
    const RendererBindingArray& GetRendererBindings() const { return bindings; }

    // Counts read from a stream are checked before anything is allocated: a
    // negative count, a quantity above maxQuantity, one whose elements do not
    // fit the bytes left, a block beyond MaxLoadedBlockBytes, or blocks
    // beyond the load's room (Stream::TakeLoadRoom) fail the load.
    void Load(Stream& stream, StreamLink* record) override
    {
        SceneObject::Load(stream, record);
        if (stream.HasError())
            return;
        int loadedQuantity = 0;
        std::int32_t loadedMaximum = 0;
        if (!stream.ReadCount(loadedQuantity, ElementBytes) || !stream.ReadValue4(loadedMaximum))
            return;
        if (loadedMaximum < loadedQuantity ||
            static_cast<std::int64_t>(loadedMaximum) * ElementBytes > MaxLoadedBlockBytes)
        {
            stream.Fail();
            return;
        }
        // The room past the stored elements comes from the load's budget:
        // small records must not add up to more memory than the machine has.
        if (!stream.TakeLoadRoom(static_cast<std::int64_t>(loadedMaximum) * static_cast<std::int64_t>(sizeof(T))))
            return;
        T* block = AllocateBlock(loadedMaximum);
        if (!block)
        {
            stream.Fail();
            return;
        }
        std::int32_t loadedUsage = 0;
        if (!ReadElements(stream, loadedQuantity, block) || !stream.ReadValue4(loadedUsage))
        {
            SystemCalls::Deallocate(block);
            return;
        }
        FreeData();
        data = block;
        quantity = loadedQuantity;
        maxQuantity = loadedMaximum;
        usage = loadedUsage;
    }

    // With a usage other than 0 and an owner, the array goes to the stream
    // named after its owner as an external reference.
    bool Register(Stream& stream, Object* owner, const char* streamName) override
    {
        if (usage != 0 && owner)
            streamName = owner->GetName().GetText();
        return SceneObject::Register(stream, owner, streamName);
    }

    void Save(Stream& stream) override
    {
        SceneObject::Save(stream);
        stream.WriteValue4(static_cast<std::int32_t>(quantity));
        stream.WriteValue4(static_cast<std::int32_t>(maxQuantity));
        WriteElements(stream);
        stream.WriteValue4(static_cast<std::int32_t>(usage));
    }

    int GetMemorySize() const override
    {
        return static_cast<int>(sizeof(SharedArray)) + quantity * ElementBytes;
    }

    int GetStreamSize(const StreamFormatVersion& version) const override
    {
        return SceneObject::GetStreamSize(version) + quantity * ElementBytes + 12;
    }

protected:
    // A block of `count` value-initialised elements from the engine's
    // allocator; null for a negative count or when memory is exhausted.
    static T* AllocateBlock(int count)
    {
        if (count < 0)
            return nullptr;
        const std::size_t bytes = static_cast<std::size_t>(count) * sizeof(T);
        T* block = static_cast<T*>(SystemCalls::Allocate(bytes));
        if (!block)
            return nullptr;
        for (int i = 0; i < count; ++i)
            new (block + i) T();
        return block;
    }

    void FreeData()
    {
        SystemCalls::Deallocate(data);
        data = nullptr;
    }

    // Tells every renderer that holds a binding, once each and in binding
    // order, through its release operation for this class. The release
    // removes the renderer's own binding, so the renderers are taken from a
    // copy of the list made before the first call; one whose binding went in
    // the meantime is skipped.
    template <typename Derived>
    void ReleaseFromRenderers(Derived* self, void (Renderer::*release)(Derived*))
    {
        std::vector<Renderer*> holders;
        for (int i = 0; i < bindings.GetQuantity(); ++i)
        {
            const RendererBinding* binding = bindings.GetArray()[i];
            Renderer* renderer = binding ? binding->GetRenderer() : nullptr;
            bool seen = false;
            for (Renderer* holder : holders)
                seen = seen || holder == renderer;
            if (renderer && !seen)
                holders.push_back(renderer);
        }
        for (Renderer* renderer : holders)
        {
            if (bindings.Find(renderer))
                (renderer->*release)(self);
        }
    }

    int usage;
    int quantity;
    int maxQuantity;
    T* data;
    RendererBindingArray bindings;

    // For copies that start without bindings.
    SharedArray(int usage, int bindingCapacity, int bindingGrowth)
        : usage(usage), quantity(0), maxQuantity(0), data(nullptr), bindings(bindingCapacity, bindingGrowth)
    {
    }

private:
    // Elements are packed components: the whole block goes through the
    // stream at once (one check, one copy on a little-endian host).
    static bool ReadComponents(Stream& stream, int count, float* values)
    {
        return stream.ReadValues4(count, values);
    }
    static bool ReadComponents(Stream& stream, int count, std::int32_t* values)
    {
        return stream.ReadValues4(count, values);
    }
    static bool ReadComponents(Stream& stream, int count, double* values)
    {
        return stream.ReadValues8(count, values);
    }
    static bool WriteComponents(Stream& stream, int count, const float* values)
    {
        return stream.WriteValues4(count, values);
    }
    static bool WriteComponents(Stream& stream, int count, const std::int32_t* values)
    {
        return stream.WriteValues4(count, values);
    }
    static bool WriteComponents(Stream& stream, int count, const double* values)
    {
        return stream.WriteValues8(count, values);
    }

    static bool ReadElements(Stream& stream, int count, T* block)
    {
        if (count <= 0)
            return true;
        if (count > INT_MAX / ComponentCount)
            return stream.Fail();
        return ReadComponents(stream, count * ComponentCount, reinterpret_cast<Component*>(block));
    }

    void WriteElements(Stream& stream) const
    {
        if (quantity > 0)
            WriteComponents(stream, quantity * ComponentCount, reinterpret_cast<const Component*>(data));
    }
};

} // namespace Fm3
