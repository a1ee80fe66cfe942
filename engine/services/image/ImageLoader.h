#pragma once

#include "engine/foundation/object/Object.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/texture/Image.h"

#include <atomic>
#include <cstdint>

namespace Fm3
{

class FileIO;
class FileImageDefinition;
class SceneObject;
class SlicedImageDefinition;

// Turns an image definition into an engine image with its mipmap levels.
// DDS files with DXT1, DXT3 or DXT5 blocks are read here, leaving out top
// levels for the texture quality and the size limit and expanding DXT1 and
// DXT5 where compressed textures cannot be uploaded; every other file goes
// through the image library. A loader loads once, on the task manager's
// worker or at once; the image is stored before the finished flag, which is
// written with release and read with acquire ordering.
class ImageLoader : public Object
{
    FM3_DECLARE_TYPE

public:
    ImageLoader(FileIO* fileIO, SceneObject* definition, int mipmapsToOmit, int maxTextureSize,
                bool compressionSupported);
    ~ImageLoader() override;

    bool IsFinished() const { return finished.load(std::memory_order_acquire); }
    bool HasFailed() const { return IsFinished() && !image; }
    // The image once finished, else null.
    Pointer<Image> GetImage() const { return IsFinished() ? image : Pointer<Image>(); }
    int GetMipmapsToOmit() const { return mipmapsToOmit; }
    // What it loads (a file or sliced image definition).
    SceneObject* GetDefinition() const { return definition; }

    // Loads the definition and publishes the result; run once.
    void Load();
    // The task function: holds a reference while loading; always succeeds.
    static bool Task(Object* loader);

    // The DDS reader: not handled unless the file name ends in ".dds" (any
    // letter case); handled with a null image on failure.
    Pointer<Image> LoadDds(const FileImageDefinition& definition, bool& handled);
    // The file's image with all its levels, the top levels to omit scaled
    // away first; a sliced file's picture is scaled to its target size
    // instead and has one level.
    Pointer<Image> LoadImage(const FileImageDefinition& definition);
    // The slice cut from its source's full picture, which is loaded once
    // and kept in the source.
    Pointer<Image> LoadImage(const SlicedImageDefinition& definition);

    // A level of half the size, max(w >> 1, 1) x max(h >> 1, 1), each
    // channel the truncated mean of the existing samples of its 2 x 2 block.
    // The buffer comes from SystemCalls::Allocate.
    static std::uint8_t* HalveLevel(const std::uint8_t* pixels, int width, int height, int bytesPerPixel);
    // The rectangle of the full image's top level (RGB or RGBA) as a new
    // image of the same format with all its levels; pixels outside the full
    // image are zero. Null for another format.
    static Pointer<Image> GetSlice(const Image& full, int x, int y, int width, int height);
    // Fills levels 1 and below by halving the level above.
    static void MakeMipmaps(Image& image);

private:
    Pointer<FileIO> fileIO;
    Pointer<SceneObject> definition;
    int mipmapsToOmit;
    int maxTextureSize;
    bool compressionSupported;
    std::atomic<bool> finished;
    Pointer<Image> image;
};

} // namespace Fm3
