/*
 * Gives textures their images through asynchronous loaders and reports the memory they take.
 * LoadImageOfTexture picks the levels to omit and returns a loader, UploadLoadedImages later polls
 * the loaders kept in the entries and uploads what has arrived, and AreAllLoaded tells whether
 * anything is outstanding. The entries array is shared by all of these and may hold null slots,
 * which each loop has to skip. The statistics node reads the same entries through a reference to
 * the manager and must not outlive it.
 */
#include "engine/platform/loading/TextureManagerImpl.h"

#include "engine/foundation/log/Log.h"
#include "engine/foundation/log/ServiceLogCategories.h"
#include "engine/foundation/log/StatisticsValue.h"
#include "engine/platform/loading/ImageLoaderCreation.h"
#include "engine/runtime/system/System.h"
#include "engine/scene/render/Renderer.h"
#include "engine/scene/texture/FileImageDefinition.h"
#include "engine/scene/texture/Texture.h"

#include <cstdio>

namespace Fm3
{

namespace
{
// The cast is unchecked: it relies on the entry holding what LoadImageOfTexture returned. An entry
// without a loader gives null.
ImageLoader* LoaderOf(const TextureManager::Entry& entry)
{
    return static_cast<ImageLoader*>(entry.loader.Get());
}
} // namespace

FmTextureManagerStatistics::FmTextureManagerStatistics(const TextureManagerImpl& owner)
    : Statistics(String("FmTextureManagerStatistics")), memory(AddValue(String("texmem"))),
      quantity(AddValue(String("texquantity"))), manager(owner)
{
}

String FmTextureManagerStatistics::Print() const
{
    return Statistics::Print() + List();
}

String FmTextureManagerStatistics::List() const
{
    String text;
    long long total = 0;
    char line[512];
    for (int i = 0; i < manager.GetEntrySlotCount(); ++i)
    {
        const TextureManager::Entry* entry = manager.GetEntry(i);
        if (!entry)
            continue;
        const char* state = "";
        if (const ImageLoader* loader = LoaderOf(*entry))
        {
            if (loader->HasFailed())
                state = "(loading failed)";
            else if (loader->IsFinished())
                state = "(loading finished)";
            else
                state = "(still loading)";
        }
        // The printed size is that of the level in use. With active slot 1, one omitted level and
        // a width of 1024, the bias is 2 and the line shows 256. The shift is kept within 0 to 31
        // because shifting a 32-bit int by any other count is undefined.
        const int bias = entry->activeSlot + entry->omittedLevels;
        const int shift = bias < 0 ? 0 : (bias > 31 ? 31 : bias);
        std::snprintf(line, sizeof(line), "%25s mmbias=%i w=%i h=%i mem=%8i %s\n",
                      entry->texture->GetName().GetText(), bias, entry->width >> shift, entry->height >> shift,
                      entry->bytes, state);
        text += String(line);
        total += entry->bytes;
    }
    std::snprintf(line, sizeof(line), "Total texture memory used %i", static_cast<int>(total));
    text += String(line);
    return text;
}

TextureManagerImpl::TextureManagerImpl(int quality, bool compression, FileIO* files, TaskManager* tasks)
    : textureQuality(quality), maxTextureSize(0), compressionSupported(compression), statistics(nullptr),
      fileIO(files), taskManager(tasks)
{
}

TextureManagerImpl::~TextureManagerImpl()
{
    for (int i = 0; i < entries.GetQuantity(); ++i)
    {
        if (entries[i])
            Release(entries[i]->texture);
    }
    // Deleted after the releases, since AddSamples writes through this pointer and would reach a
    // freed node if a release took a sample.
    delete statistics;
}

void TextureManagerImpl::Initialize(Renderer* newRenderer)
{
    TextureManager::Initialize(newRenderer);
    // A second call keeps the existing node, so the manager attaches no more than one to the root.
    if (!statistics)
    {
        statistics = new FmTextureManagerStatistics(*this);
        statistics->AttachToRoot();
    }
}

Pointer<Object> TextureManagerImpl::LoadImageOfTexture(Texture* texture)
{
    Log::CategoryDebug(TextureLogCategory, "loading image of texture '%s'", texture->GetName().GetText());
    const Pointer<SceneObject> definition = texture->GetImage();
    // Quality 0 omits nothing; quality q takes entry q - 1 of the definition's list. With the list
    // {0, 1}, quality 2 omits 1 level, and quality 3 logs an error and falls back to the last
    // entry, again 1. An empty list omits nothing.
    int omit = 0;
    if (definition && definition->IsKindOf(FileImageDefinition::ClassType()) && textureQuality != 0)
    {
        Array<int>& perQuality = static_cast<FileImageDefinition*>(definition.Get())->GetMipmapsToOmit();
        const int count = perQuality.GetQuantity();
        if (count > 0 && count < textureQuality)
        {
            Log::Error("texture '%s': number of mipmaps to omit not specified for texture quality %i",
                       texture->GetName().GetText(), textureQuality);
            omit = perQuality[count - 1];
        }
        else if (count > 0)
        {
            omit = perQuality[textureQuality - 1];
        }
    }
    System* system = System::Current();
    // The given file access decides for both: with it, the manager's own task manager is used even
    // if that is null, which means loading at once. Without it, both come from the running system.
    FileIO* files = fileIO ? fileIO : (system ? system->GetFileIO() : nullptr);
    TaskManager* tasks = fileIO ? taskManager : (system ? system->GetTaskManager() : nullptr);
    return Pointer<Object>(
        CreateImageLoader(files, definition, omit, maxTextureSize, compressionSupported, tasks).Get());
}

void TextureManagerImpl::UploadLoadedImages()
{
    // Nothing is lost by returning here: the loaders stay in their entries and are polled again by
    // the next call.
    if (!renderer->CanRender())
        return;
    for (int i = 0; i < entries.GetQuantity(); ++i)
    {
        Entry* entry = entries[i];
        ImageLoader* loader = entry ? LoaderOf(*entry) : nullptr;
        if (!loader)
            continue;
        // No image means that the loader is still busy or has failed. Its entry keeps the loader,
        // which lets the listing show the state.
        const Pointer<Image> image = loader->GetImage();
        if (!image)
            continue;
        if (!entry->uploaded && image->GetLevelData(0))
            Upload(*entry, image, loader->GetMipmapsToOmit(), image->GetWidth(0), image->GetHeight(0));
        // The loader is dropped only when it has finished, so one whose image was uploaded early
        // stays until its remaining work is done. The plain loader pointer must not be used after
        // this.
        if (loader->IsFinished())
            entry->loader = nullptr;
    }
}

void TextureManagerImpl::AddSamples(int totalBytes, int textureCount)
{
    // There is no node to write to before Initialize.
    if (!statistics)
        return;
    statistics->memory->AddSample(totalBytes);
    statistics->quantity->AddSample(textureCount);
}

bool TextureManagerImpl::AreAllLoaded()
{
    for (int i = 0; i < entries.GetQuantity(); ++i)
    {
        const Entry* entry = entries[i];
        if (!entry)
            continue;
        const ImageLoader* loader = LoaderOf(*entry);
        // Two cases are outstanding: an entry that has no loader, no upload and is not marked as
        // having no image, and an entry whose loader has not failed. A finished loader therefore
        // still counts until UploadLoadedImages drops it, while a failed one does not hold up the
        // answer.
        if ((!entry->uploaded && !loader && !entry->noImage) || (loader && !loader->HasFailed()))
            return false;
    }
    return true;
}

} // namespace Fm3
