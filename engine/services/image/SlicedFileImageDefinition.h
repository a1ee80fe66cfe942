#pragma once

#include "engine/foundation/object/Pointer.h"
#include "engine/scene/texture/FileImageDefinition.h"
#include "engine/scene/texture/Image.h"

#include <mutex>

namespace Fm3
{

// The file of a picture that is shown in slices: the decoded picture is
// scaled to the target size (set by the creator, not streamed) and kept
// here once loaded, so that every slice cuts from the same image.
class SlicedFileImageDefinition : public FileImageDefinition
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    SlicedFileImageDefinition();
    SlicedFileImageDefinition(const String& imageFile, const String& alphaFile, int targetWidth, int targetHeight);
    ~SlicedFileImageDefinition() override;

    int GetTargetWidth() const { return targetWidth; }
    int GetTargetHeight() const { return targetHeight; }
    void SetTargetSize(int width, int height)
    {
        targetWidth = width;
        targetHeight = height;
    }

    // The decoded full picture, null until a loader has stored it. Loaders
    // on different threads take the lock around looking it up, loading it
    // and storing it.
    Pointer<Image> GetFullImage() const { return fullImage; }
    void SetFullImage(Image* image) { fullImage = image; }
    std::mutex& GetFullImageLock() const { return fullImageLock; }

    // The stream form is that of the file definition.
    int GetMemorySize() const override;

private:
    int targetWidth;
    int targetHeight;
    Pointer<Image> fullImage;
    mutable std::mutex fullImageLock;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::SlicedFileImageDefinition)
