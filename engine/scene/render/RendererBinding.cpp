/*
 * Stores renderer identifiers of up to eight bytes and finds them again by renderer in a list that
 * owns its records. Both byte copies pass their length through ClampByteCount, so a caller's count
 * cannot run past the two words. Add takes a record over, Find returns the first match,
 * GetResourceId builds on Find, and Release and the destructor free what is stored.
 */
#include "engine/scene/render/RendererBinding.h"

#include <cstring>

namespace Fm3
{

namespace
{

// Limits a count to the size of words: -3 gives 0, 4 stays 4 and 12 gives 8.
int ClampByteCount(int n)
{
    if (n < 0)
        return 0;
    return n > 8 ? 8 : n;
}

} // namespace

RendererResourceId::RendererResourceId() : words{0, 0}
{
}

void RendererResourceId::Set(int n, const void* source)
{
    n = ClampByteCount(n);
    if (n > 0 && source)
        std::memcpy(words, source, static_cast<std::size_t>(n));
}

void RendererResourceId::CopyTo(int n, void* destination) const
{
    n = ClampByteCount(n);
    if (n > 0 && destination)
        std::memcpy(destination, words, static_cast<std::size_t>(n));
}

RendererBinding::RendererBinding(Renderer* renderer, Object* owner, int n, const void* identifierBytes)
    : renderer(renderer), owner(owner)
{
    // The identifier starts as zeros, so with n of 4 the second word stays 0.
    identifier.Set(n, identifierBytes);
}

RendererBinding::RendererBinding(Renderer* renderer, Object* owner, const RendererResourceId& identifier)
    : renderer(renderer), owner(owner), identifier(identifier)
{
}

RendererBindingArray::RendererBindingArray(int capacity, int growth)
    : Array<RendererBinding*>(capacity, growth)
{
}

RendererBindingArray::~RendererBindingArray()
{
    for (int i = 0; i < GetQuantity(); ++i)
        delete GetArray()[i];
}

void RendererBindingArray::Add(RendererBinding* binding)
{
    if (!binding)
        return;
    // Count and last record are read before Append, because an unchanged count afterwards is the
    // only sign that the array did not grow.
    const int before = GetQuantity();
    RendererBinding* last = before > 0 ? GetArray()[before - 1] : nullptr;
    Append(binding);
    if (GetQuantity() != before)
        return;
    // An array that may not grow overwrites its last record (or, without
    // storage, keeps nothing): free whichever record it no longer holds.
    if (before > 0 && GetArray()[before - 1] == binding)
        delete last;
    else
        delete binding;
}

RendererBinding* RendererBindingArray::Find(const Renderer* renderer) const
{
    for (int i = 0; i < GetQuantity(); ++i)
    {
        RendererBinding* binding = GetArray()[i];
        if (binding && binding->GetRenderer() == renderer)
            return binding;
    }
    return nullptr;
}

bool RendererBindingArray::GetResourceId(const Renderer* renderer, int n, void* destination) const
{
    const RendererBinding* binding = Find(renderer);
    if (binding)
    {
        binding->GetIdentifier().CopyTo(n, destination);
        return true;
    }
    n = ClampByteCount(n);
    if (n > 0 && destination)
        std::memset(destination, 0, static_cast<std::size_t>(n));
    return false;
}

void RendererBindingArray::Release(const Renderer* renderer)
{
    for (int i = 0; i < GetQuantity(); ++i)
    {
        RendererBinding* binding = GetArray()[i];
        if (binding && binding->GetRenderer() == renderer)
        {
            // The search ends here because Remove changes the array being walked.
            delete binding;
            Remove(i);
            return;
        }
    }
}

} // namespace Fm3
