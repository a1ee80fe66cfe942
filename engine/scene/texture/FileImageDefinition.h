#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/core/String.h"
#include "engine/scene/texture/StaticImageDefinition.h"

namespace Fm3
{

// An image to be loaded from a file, with an optional separate alpha file,
// and per texture-quality setting the number of top mipmap levels to leave
// out.
class FileImageDefinition : public StaticImageDefinition
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    FileImageDefinition();
    FileImageDefinition(const String& imageFile, const String& alphaFile);
    ~FileImageDefinition() override;

    const String& GetImageFile() const { return imageFile; }
    void SetImageFile(const String& file) { imageFile = file; }
    // Empty when the alpha comes from the image file itself.
    const String& GetAlphaFile() const { return alphaFile; }
    void SetAlphaFile(const String& file) { alphaFile = file; }
    Array<int>& GetMipmapsToOmit() { return mipmapsToOmit; }

    // The levels to leave out at texture quality q: none at 0 or with an
    // empty list; entry q - 1, or the last entry when the list is shorter
    // (with an error line when it lacks more than that one entry).
    int GetMipmapsToOmit(int quality) const;

    // Stream form after the SceneObject part: image file, alpha file
    // (strings), int32 count and the entries.
    void Load(Stream& stream, StreamLink* record) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

private:
    String imageFile;
    String alphaFile;
    Array<int> mipmapsToOmit;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::FileImageDefinition)
