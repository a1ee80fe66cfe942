#include "engine/scene/texture/TextureManager.h"

#include "engine/foundation/log/Log.h"
#include "engine/scene/render/Renderer.h"
#include "engine/scene/texture/Image.h"
#include "engine/scene/texture/Texture.h"

#include <cstdint>

namespace Fm3
{

TextureManager::TextureManager() : renderer(nullptr), entries(16, 16)
{
}

TextureManager::~TextureManager()
{
    for (int i = 0; i < entries.GetQuantity(); ++i)
        delete entries[i];
}

void TextureManager::Initialize(Renderer* newRenderer)
{
    renderer = newRenderer;
}

TextureManager::Entry* TextureManager::GetEntry(int index) const
{
    return index >= 0 && index < entries.GetQuantity() ? entries[index] : nullptr;
}

void TextureManager::Bind(Texture* texture)
{
    if (!texture)
    {
        Log::Error("TextureManagerImpl::Bind() pTexture == NULL");
        return;
    }
    if (texture->GetRendererBindings().Find(renderer))
        return;
    int slot = -1;
    for (int i = 0; i < entries.GetQuantity() && slot < 0; ++i)
    {
        if (!entries[i])
            slot = i;
    }
    Entry* entry = new Entry{texture, RendererResourceId()};
    if (slot >= 0)
    {
        entries[slot] = entry;
    }
    else
    {
        slot = entries.GetQuantity();
        if (!entries.Append(entry))
        {
            delete entry;
            return;
        }
    }
    const std::int32_t identifier = slot;
    texture->GetRendererBindings().Add(new RendererBinding(renderer, texture, 4, &identifier));
}

void TextureManager::Release(Texture* texture)
{
    if (!texture)
        return;
    RendererBindingArray& bindings = texture->GetRendererBindings();
    const RendererBinding* binding = bindings.Find(renderer);
    if (!binding)
        return;
    std::int32_t slot = -1;
    binding->GetIdentifier().CopyTo(4, &slot);
    Entry* entry = GetEntry(slot);
    if (entry && entry->texture == texture)
    {
        if (renderer && !entry->deviceTexture.IsEmpty())
            renderer->ReleaseTexture(&entry->deviceTexture);
        delete entry;
        entries[slot] = nullptr;
    }
    bindings.Release(renderer);
}

void TextureManager::LoadTexture()
{
    if (!renderer)
        return;
    for (int i = 0; i < entries.GetQuantity(); ++i)
    {
        Entry* entry = entries[i];
        if (!entry || !entry->deviceTexture.IsEmpty())
            continue;
        const Pointer<SceneObject> image = entry->texture->GetImage();
        if (image && image->IsKindOf(Image::ClassType()))
            entry->deviceTexture = renderer->LoadTexture(entry->texture, static_cast<Image*>(image.Get()), 0);
    }
}

} // namespace Fm3
