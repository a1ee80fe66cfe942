#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/object/Object.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/render/RendererBinding.h"

#include <map>
#include <string>

namespace Fm3
{

class Image;
class Renderer;
class Texture;

// The textures one renderer holds as device textures: one entry per bound
// texture, in binding order, whose index is the identifier of the texture's
// binding for that renderer; a released texture leaves a null slot. This
// base uploads images that are in memory, images that an image source makes
// and image-less textures; the platform layer loads image definitions
// (LoadImageOfTexture and the loader hooks). Main thread only.
class TextureManager
{
public:
    struct Entry
    {
        Texture* texture;
        // The renderer's identifier of the upload; valid while uploaded.
        RendererResourceId deviceTexture;
        bool uploaded;
        int activeSlot;
        int omittedLevels;
        // Size of the uploaded top level.
        int width;
        int height;
        // The loader of the texture's image (platform layer), or null.
        Pointer<Object> loader;
        // Bytes of the current upload.
        int bytes;
        // The texture's image source made no image: it is not asked again
        // until the uploads are released, and the texture stays without one.
        bool noImage = false;
        // The picture the texture shows (see PictureKey); empty when its
        // upload is its own.
        std::string picture;
    };

    TextureManager();
    virtual ~TextureManager();
    TextureManager(const TextureManager&) = delete;
    TextureManager& operator=(const TextureManager&) = delete;

    // Remembers the renderer it serves.
    virtual void Initialize(Renderer* renderer);
    Renderer* GetRenderer() const { return renderer; }

    // Appends an entry and adds a binding for the manager's renderer, unless
    // the texture has one already. A null texture is refused with an error
    // line. The upload is made by the next LoadTexture.
    virtual void Bind(Texture* texture);
    // Removes the texture's binding for the manager's renderer, frees the
    // upload of its entry and the entry; nothing without a binding.
    virtual void Release(Texture* texture);
    // The per-frame pass: starts loads, uploads what is ready.
    virtual void LoadTexture();
    // True when no entry is still waiting for its image (an image source that
    // made none waits no longer).
    virtual bool AreAllLoaded();
    // Frees every upload and keeps the registrations; the next pass loads
    // and uploads again.
    virtual void ReleaseAll();
    // Copies size bytes (at most 8) of the texture's upload identifier, or
    // zeros when it is not bound here or not uploaded.
    virtual void GetResourceId(Texture* texture, int size, void* out);
    // Whether the texture is bound here but has no upload: its picture is
    // missing, could not be made, or is still being loaded.
    bool IsWithoutPicture(Texture* texture) const;
    virtual void SetCompressionSupported(bool supported);
    virtual void SetMaxTextureSize(int size);
    // Starts loading the image of the texture; this base loads nothing.
    virtual Pointer<Object> LoadImageOfTexture(Texture* texture);

    // The texture of the slot, null for a released one.
    Texture* GetTexture(int index) const;
    int GetEntrySlotCount() const { return entries.GetQuantity(); }
    Entry* GetEntry(int index) const;

    // Bytes of an upload of the image: per level, each side raised to 4 for
    // compressed formats, times the bits per pixel, over 8.
    static int CountBytes(const Image& image);
    // The key under which textures share one decoded and uploaded picture:
    // the picture file with its alpha file and levels to leave out, and what
    // the upload keeps of the texture (wrap, filters, border colour). Empty
    // for a texture whose image is not a plain picture file.
    static std::string PictureKey(Texture* texture);
    // The pictures decoded (loads started) and uploaded since the start.
    int GetPictureLoadCount() const { return pictureLoads; }
    int GetPictureUploadCount() const { return pictureUploads; }

protected:
    // Step 2 of the pass: uploads the images of finished loaders.
    virtual void UploadLoadedImages() {}
    // Step 4: one sample of the memory and the count of entries.
    virtual void AddSamples(int totalBytes, int textureCount);
    // Uploads the image (or none) for the entry and keeps the upload.
    void Upload(Entry& entry, Image* image, int omittedLevels, int width, int height);
    void ReleaseUpload(Entry& entry);
    Entry* FindEntry(Texture* texture) const;

    Renderer* renderer;
    Array<Entry*> entries;

private:
    // One picture's upload shared by every entry that shows it, or the load
    // under way for the first of them.
    struct SharedPicture
    {
        RendererResourceId deviceTexture;
        int users = 0;
        int omittedLevels = 0;
        int width = 0;
        int height = 0;
        Pointer<Object> loader;
    };
    // Gives the entry the picture's upload when there is one.
    bool TakeSharedUpload(Entry& entry);

    std::map<std::string, SharedPicture> pictures;
    int pictureLoads = 0;
    int pictureUploads = 0;
};

} // namespace Fm3
