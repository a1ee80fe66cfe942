#pragma once

#include "engine/foundation/core/Array.h"

#include <cstdint>

namespace Fm3
{

class Object;
class Renderer;

// Eight bytes naming a renderer's device copy of a resource: a texture name,
// a buffer name, a device object or a texture-manager entry, as the back end
// chooses. All zero when nothing is bound.
class RendererResourceId
{
public:
    RendererResourceId();

    // Copies n bytes (at most 8) into the identifier from its start; the bytes
    // beyond n keep their value.
    void Set(int n, const void* source);
    // Copies the first n bytes (at most 8) out.
    void CopyTo(int n, void* destination) const;

    std::uint32_t GetWord(int index) const { return words[index & 1]; }
    bool IsEmpty() const { return words[0] == 0 && words[1] == 0; }

private:
    std::uint32_t words[2];
};

// One renderer's device copy of a resource. The owner is the object the copy
// was made for; the binding holds no reference to it.
class RendererBinding
{
public:
    RendererBinding(Renderer* renderer, Object* owner, int n, const void* identifierBytes);
    RendererBinding(Renderer* renderer, Object* owner, const RendererResourceId& identifier);

    Renderer* GetRenderer() const { return renderer; }
    Object* GetOwner() const { return owner; }
    const RendererResourceId& GetIdentifier() const { return identifier; }

private:
    Renderer* renderer;
    Object* owner;
    RendererResourceId identifier;
};

// The bindings of one resource, one per renderer holding a copy. The array
// owns its records.
class RendererBindingArray final : public Array<RendererBinding*>
{
public:
    RendererBindingArray(int capacity, int growth);
    ~RendererBindingArray();

    RendererBindingArray(const RendererBindingArray&) = delete;
    RendererBindingArray& operator=(const RendererBindingArray&) = delete;

    // Takes ownership of the record.
    void Add(RendererBinding* binding);
    RendererBinding* Find(const Renderer* renderer) const;
    // Copies the first n bytes of the renderer's identifier; without a binding
    // writes n zero bytes and answers false.
    bool GetResourceId(const Renderer* renderer, int n, void* destination) const;
    // Frees and removes the first record of that renderer, if any.
    void Release(const Renderer* renderer);
};

} // namespace Fm3
