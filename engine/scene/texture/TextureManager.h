#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/scene/render/RendererBinding.h"

namespace Fm3
{

class Renderer;
class Texture;

// The textures one renderer holds as device textures: one entry per bound
// texture, whose index is the identifier of the texture's binding for that
// renderer. Loading and uploading the images is the platform layer's part.
class TextureManager
{
public:
    struct Entry
    {
        Texture* texture;
        // The device texture made from it; empty until uploaded.
        RendererResourceId deviceTexture;
    };

    TextureManager();
    virtual ~TextureManager();
    TextureManager(const TextureManager&) = delete;
    TextureManager& operator=(const TextureManager&) = delete;

    // Remembers the renderer it serves.
    void Initialize(Renderer* renderer);
    Renderer* GetRenderer() const { return renderer; }

    // Adds a binding for the manager's renderer and an entry, unless the
    // texture has one already. A null texture is refused with an error line.
    // The device texture is made by the next preparation step.
    void Bind(Texture* texture);
    // Removes the texture's binding for the manager's renderer, frees the
    // device texture of its entry and the entry; nothing without a binding.
    void Release(Texture* texture);

    // The preparation step, once per frame: makes the device texture of
    // every entry whose image is in memory and has none yet. Images that are
    // still definitions are loaded by the platform layer, which extends this.
    virtual void LoadTexture();

    // Entry slots; a released slot holds null until a new entry reuses it.
    int GetEntrySlotCount() const { return entries.GetQuantity(); }
    Entry* GetEntry(int index) const;

private:
    Renderer* renderer;
    Array<Entry*> entries;
};

} // namespace Fm3
