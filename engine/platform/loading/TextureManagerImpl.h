#pragma once

#include "engine/foundation/log/Statistics.h"
#include "engine/scene/texture/TextureManager.h"

namespace Fm3
{

class FileIO;
class StatisticsValue;
class TaskManager;
class TextureManagerImpl;

// The texture manager's statistics node: "texmem" and "texquantity", and in
// its text a line per texture and the total memory.
class FmTextureManagerStatistics : public Statistics
{
public:
    explicit FmTextureManagerStatistics(const TextureManagerImpl& manager);
    String Print() const override;
    // The listing alone.
    String List() const;

    StatisticsValue* memory;
    StatisticsValue* quantity;

private:
    const TextureManagerImpl& manager;
};

// Loads the images of the textures bound to one renderer, through image
// loaders on the task manager's worker, and uploads each once it is decoded
// and the renderer can render. Main thread only.
class TextureManagerImpl : public TextureManager
{
public:
    // Without file access or task manager the system's are taken when a
    // load starts (no task manager at all: loads at once).
    TextureManagerImpl(int textureQuality, bool compressionSupported, FileIO* fileIO = nullptr,
                       TaskManager* taskManager = nullptr);
    ~TextureManagerImpl() override;

    void Initialize(Renderer* renderer) override;
    bool AreAllLoaded() override;
    void SetCompressionSupported(bool supported) override { compressionSupported = supported; }
    void SetMaxTextureSize(int size) override { maxTextureSize = size; }
    Pointer<Object> LoadImageOfTexture(Texture* texture) override;

    FmTextureManagerStatistics* GetStatistics() const { return statistics; }
    int GetTextureQuality() const { return textureQuality; }
    bool IsCompressionSupported() const { return compressionSupported; }
    int GetMaxTextureSize() const { return maxTextureSize; }

protected:
    void UploadLoadedImages() override;
    void AddSamples(int totalBytes, int textureCount) override;

private:
    int textureQuality;
    int maxTextureSize;
    bool compressionSupported;
    FmTextureManagerStatistics* statistics;
    FileIO* fileIO;
    TaskManager* taskManager;
};

} // namespace Fm3
