#pragma once

#include "engine/foundation/object/Pointer.h"
#include "engine/services/image/SlicedFileImageDefinition.h"
#include "engine/scene/texture/StaticImageDefinition.h"

namespace Fm3
{

// A rectangle of a larger picture, in pixels of the picture as scaled to
// its target size. The image loader cuts it from the source's full image;
// parts outside the picture are zero. The source is not streamed.
class SlicedImageDefinition : public StaticImageDefinition
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    SlicedImageDefinition();
    SlicedImageDefinition(int x, int y, int width, int height, SlicedFileImageDefinition* source);
    ~SlicedImageDefinition() override;

    int GetX() const { return x; }
    int GetY() const { return y; }
    int GetWidth() const { return width; }
    int GetHeight() const { return height; }
    SlicedFileImageDefinition* GetSource() const { return source; }
    void SetSource(SlicedFileImageDefinition* newSource) { source = newSource; }

    // Stream form after the SceneObject part: x, y, width, height (int32 each).
    void Load(Stream& stream, StreamLink* record) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

private:
    int x;
    int y;
    int width;
    int height;
    Pointer<SlicedFileImageDefinition> source;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::SlicedImageDefinition)
