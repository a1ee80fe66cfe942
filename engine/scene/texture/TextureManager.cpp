/*
 * Tracks the textures bound to one renderer and gets each an upload on the device. Bind makes an
 * entry and stores its index in the texture's binding, through which later calls find it again.
 * LoadTexture is the repeated pass: it uploads images at hand, starts loads for image definitions
 * and lets textures with the same picture key share one load and one upload. The pictures map
 * holds these shared uploads with a count of users, which Upload and TakeSharedUpload raise and
 * ReleaseUpload lowers.
 */
#include "engine/scene/texture/TextureManager.h"

#include "engine/foundation/log/Log.h"
#include "engine/scene/render/Renderer.h"
#include "engine/scene/texture/FileImageDefinition.h"
#include "engine/scene/texture/Image.h"
#include "engine/scene/texture/ImageSource.h"
#include "engine/scene/texture/StaticImageDefinition.h"
#include "engine/scene/texture/Texture.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace Fm3
{

TextureManager::TextureManager() : renderer(nullptr), entries(16, 16)
{
}

TextureManager::~TextureManager()
{
    // Release empties slots without shortening the array, so the index walk stays valid. The
    // second loop deletes entries Release could not find through a binding.
    for (int i = 0; i < entries.GetQuantity(); ++i)
    {
        if (entries[i])
            Release(entries[i]->texture);
    }
    for (int i = 0; i < entries.GetQuantity(); ++i)
        delete entries[i];
}

// Has to come before Bind: bindings are stored and looked up by this renderer, so entries bound
// under another one would no longer be found.
void TextureManager::Initialize(Renderer* newRenderer)
{
    renderer = newRenderer;
}

TextureManager::Entry* TextureManager::GetEntry(int index) const
{
    return index >= 0 && index < entries.GetQuantity() ? entries[index] : nullptr;
}

Texture* TextureManager::GetTexture(int index) const
{
    const Entry* entry = GetEntry(index);
    return entry ? entry->texture : nullptr;
}

// Reads the slot from the texture's binding for this renderer, then checks that the entry there
// really belongs to the texture; a stale or foreign index gives null.
TextureManager::Entry* TextureManager::FindEntry(Texture* texture) const
{
    if (!texture)
        return nullptr;
    std::int32_t slot = -1;
    if (!texture->GetRendererBindings().GetResourceId(renderer, 4, &slot))
        return nullptr;
    Entry* entry = GetEntry(slot);
    return entry && entry->texture == texture ? entry : nullptr;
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
    // Taken before Append, so it equals the index the new entry gets: with 3 slots in use or
    // emptied, the new one is 3. Emptied slots are not filled again.
    const std::int32_t identifier = entries.GetQuantity();
    Entry* entry =
        new Entry{texture, RendererResourceId(), false, 0, 0, 0, 0, Pointer<Object>(), 0, false, std::string()};
    if (!entries.Append(entry))
    {
        delete entry;
        return;
    }
    // Added only once the entry is in the array, so a failed Append leaves the texture unbound.
    texture->GetRendererBindings().Add(new RendererBinding(renderer, texture, 4, &identifier));
}

// Puts the entry back to not uploaded, so that LoadTexture can serve it again. With two textures
// on one picture, the first release lowers users from 2 to 1 and keeps the device texture; the
// second frees it and drops the record.
void TextureManager::ReleaseUpload(Entry& entry)
{
    auto shared = entry.picture.empty() ? pictures.end() : pictures.find(entry.picture);
    if (entry.uploaded && shared != pictures.end() && shared->second.users > 0)
    {
        // The last entry showing the picture frees its upload.
        if (--shared->second.users == 0)
        {
            if (renderer)
                renderer->ReleaseTexture(&shared->second.deviceTexture);
            pictures.erase(shared);
        }
    }
    else if (entry.uploaded && renderer)
    {
        renderer->ReleaseTexture(&entry.deviceTexture);
    }
    entry.deviceTexture = RendererResourceId();
    entry.uploaded = false;
    entry.bytes = 0;
    // Gives a texture whose image could not be made another try.
    entry.noImage = false;
}

void TextureManager::Release(Texture* texture)
{
    if (!texture)
        return;
    RendererBindingArray& bindings = texture->GetRendererBindings();
    if (!bindings.Find(renderer))
        return;
    Entry* entry = FindEntry(texture);
    if (entry)
    {
        // Entry first, binding last: FindEntry needs the binding to reach the entry.
        ReleaseUpload(*entry);
        // The slot is set to null, not removed, because the other textures' bindings hold indexes
        // into this array.
        for (int i = 0; i < entries.GetQuantity(); ++i)
        {
            if (entries[i] == entry)
                entries[i] = nullptr;
        }
        delete entry;
    }
    // Done even when no entry was found; the destructor of Texture counts on the binding going
    // away.
    bindings.Release(renderer);
}

// Entries and bindings stay, so the next LoadTexture uploads again. The map is cleared after the
// loop because ReleaseUpload needs its counts; otherwise textures sharing an upload would each
// release it.
void TextureManager::ReleaseAll()
{
    for (int i = 0; i < entries.GetQuantity(); ++i)
    {
        if (entries[i])
            ReleaseUpload(*entries[i]);
    }
    // The loads under way are started again for the next pass.
    pictures.clear();
}

std::string TextureManager::PictureKey(Texture* texture)
{
    const Pointer<SceneObject> image = texture ? texture->GetImage() : Pointer<SceneObject>();
    // Only a plain picture file: a sliced one is cut to a size of its own.
    if (!image || image->GetType() != &FileImageDefinition::ClassType())
        return std::string();
    auto* file = static_cast<FileImageDefinition*>(image.Get());
    std::string key = std::string(file->GetImageFile().GetText()) + '\n' + file->GetAlphaFile().GetText() + '\n';
    const Array<int>& omit = file->GetMipmapsToOmit();
    for (int i = 0; i < omit.GetQuantity(); ++i)
        key += std::to_string(omit[i]) + ',';
    const ColorRGBA& border = texture->GetBorderColor();
    char settings[160];
    // Wrapping, filters and border are in the key, so textures that differ in them get separate
    // uploads. Nine significant digits tell any two different floats apart.
    std::snprintf(settings, sizeof settings, "\n%d %d %d %d %.9g %.9g %.9g %.9g", texture->GetWrapS(),
                  texture->GetWrapT(), texture->GetMagnificationFilter(), texture->GetMinificationFilter(),
                  static_cast<double>(border.r), static_cast<double>(border.g), static_cast<double>(border.b),
                  static_cast<double>(border.a));
    return key + settings;
}

bool TextureManager::TakeSharedUpload(Entry& entry)
{
    if (entry.picture.empty())
        return false;
    auto shared = pictures.find(entry.picture);
    // A record with no users stands for a picture still loading, with no device texture to hand
    // out.
    if (shared == pictures.end() || shared->second.users == 0)
        return false;
    // Each user added here is taken off again by ReleaseUpload.
    ++shared->second.users;
    entry.deviceTexture = shared->second.deviceTexture;
    entry.omittedLevels = shared->second.omittedLevels;
    entry.width = shared->second.width;
    entry.height = shared->second.height;
    // The memory is counted once, with the first entry.
    entry.bytes = 0;
    entry.uploaded = true;
    return true;
}

// False for a texture that is not bound, as well as for one that is uploaded.
bool TextureManager::IsWithoutPicture(Texture* texture) const
{
    const Entry* entry = texture ? FindEntry(texture) : nullptr;
    return entry && !entry->uploaded;
}

void TextureManager::GetResourceId(Texture* texture, int size, void* out)
{
    if (!out || size <= 0)
        return;
    // Cleared first, so the caller reads zeros when there is no upload. At most 8 bytes are then
    // copied; with a size of 16 the last 8 stay zero.
    std::memset(out, 0, static_cast<std::size_t>(size));
    const Entry* entry = FindEntry(texture);
    if (entry && entry->uploaded)
        entry->deviceTexture.CopyTo(size < 8 ? size : 8, out);
}

void TextureManager::SetCompressionSupported(bool)
{
}

void TextureManager::SetMaxTextureSize(int)
{
}

Pointer<Object> TextureManager::LoadImageOfTexture(Texture*)
{
    // A null loader leaves the entry open, so LoadTexture asks again on later passes until it is
    // uploaded or marked as having no image.
    return Pointer<Object>();
}

// Goes by level sizes alone, whether or not a level has data. Compressed sides are widened to 4,
// so a 2 x 2 DXT1 level counts 4 * 4 * 4 / 8 = 8 bytes, one block. The sum is kept in 64 bits and
// capped to fit an int.
int TextureManager::CountBytes(const Image& image)
{
    const int bits = Image::GetBitsPerPixel(image.GetFormat());
    const bool compressed = image.IsCompressed();
    long long total = 0;
    for (int level = 0; level < image.GetLevelCount(); ++level)
    {
        long long width = image.GetWidth(level);
        long long height = image.GetHeight(level);
        if (compressed)
        {
            width = width < 4 ? 4 : width;
            height = height < 4 ? 4 : height;
        }
        total += width * height * bits / 8;
    }
    return total > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(total);
}

void TextureManager::Upload(Entry& entry, Image* image, int omittedLevels, int width, int height)
{
    // Of several textures waiting for one load, the first uploads and the others take that upload
    // here.
    if (TakeSharedUpload(entry))
        return;
    entry.omittedLevels = omittedLevels;
    entry.width = width;
    entry.height = height;
    entry.bytes = image ? CountBytes(*image) : 0;
    entry.deviceTexture = renderer->LoadTexture(entry.texture, image, 0);
    entry.uploaded = true;
    if (entry.picture.empty())
        return;
    ++pictureUploads;
    SharedPicture& shared = pictures[entry.picture];
    shared.deviceTexture = entry.deviceTexture;
    shared.users = 1;
    shared.omittedLevels = omittedLevels;
    shared.width = width;
    shared.height = height;
    // The load is over: from now on textures of this picture take the upload instead of waiting.
    shared.loader = nullptr;
}

void TextureManager::AddSamples(int, int)
{
}

// An entry marked as having no image counts as finished, otherwise one bad texture would keep this
// false. With no entries the answer is true.
bool TextureManager::AreAllLoaded()
{
    for (int i = 0; i < entries.GetQuantity(); ++i)
    {
        if (entries[i] && !entries[i]->uploaded && !entries[i]->noImage)
            return false;
    }
    return true;
}

void TextureManager::LoadTexture()
{
    if (!renderer)
        return;
    for (int i = 0; i < entries.GetQuantity(); ++i)
    {
        Entry* entry = entries[i];
        // Skips emptied slots and entries that are done, waiting for a loader or known to have no
        // image.
        if (!entry || entry->uploaded || entry->loader || entry->noImage)
            continue;
        const Pointer<SceneObject> source = entry->texture->GetImage();
        if (source && source->IsKindOf(StaticImageDefinition::ClassType()))
        {
            // A picture is decoded and uploaded once: a texture showing one
            // already up takes its upload, one being loaded waits for that
            // load.
            entry->picture = PictureKey(entry->texture);
            if (TakeSharedUpload(*entry))
                continue;
            auto shared = entry->picture.empty() ? pictures.end() : pictures.find(entry->picture);
            if (shared != pictures.end() && shared->second.loader)
            {
                entry->loader = shared->second.loader;
                continue;
            }
            entry->loader = LoadImageOfTexture(entry->texture);
            if (!entry->picture.empty() && entry->loader)
            {
                ++pictureLoads;
                // Noted under the key, so that further textures of this picture wait for this
                // loader instead of starting their own.
                pictures[entry->picture].loader = entry->loader;
            }
        }
        else if (source && source->IsKindOf(Image::ClassType()))
        {
            Image* image = static_cast<Image*>(source.Get());
            Upload(*entry, image, 0, image->GetWidth(0), image->GetHeight(0));
        }
        else if (auto* maker = dynamic_cast<ImageSource*>(source.Get()))
        {
            // Only this local pointer holds the made image for the manager; it lets go after the
            // upload.
            Pointer<Image> made;
            maker->CreateImage(made);
            if (made)
            {
                Upload(*entry, made, 0, made->GetWidth(0), made->GetHeight(0));
            }
            else
            {
                Log::Error("TextureManager::LoadTexture: no image made for texture '%s'",
                           entry->texture->GetName().GetText());
                // Keeps the source from being asked, and the error logged, on every pass;
                // ReleaseUpload clears it.
                entry->noImage = true;
            }
        }
        else if (!source)
        {
            // A texture without image is drawn into: its size comes from the render-target
            // settings and it counts 0 bytes.
            Upload(*entry, nullptr, 0, entry->texture->GetRenderTargetWidth(),
                   entry->texture->GetRenderTargetHeight());
        }
        else
        {
            // Another kind of scene object in the image's place: an image
            // source that made no image.
            Log::Error("TextureManager::LoadTexture: no image made for texture '%s'",
                       entry->texture->GetName().GetText());
            entry->noImage = true;
        }
    }
    // Comes before the totals, so bytes it gives to entries count in this pass.
    UploadLoadedImages();
    int total = 0;
    int count = 0;
    for (int i = 0; i < entries.GetQuantity(); ++i)
    {
        Entry* entry = entries[i];
        if (!entry)
            continue;
        if (entry->uploaded)
            entry->activeSlot = 0;
        // Sharing entries hold 0 bytes: three textures on one picture of 1000 bytes add 1000 to
        // the total but 3 to the count.
        total += entry->bytes;
        ++count;
    }
    AddSamples(total, count);
}

} // namespace Fm3
