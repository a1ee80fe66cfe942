/*
 * Builds the file definition with its target size, 0 x 0 by default, and adds its own share to the
 * memory figure; the full picture starts out null in both constructors and is stored later through
 * SetFullImage.
 */
#include "engine/services/image/SlicedFileImageDefinition.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(SlicedFileImageDefinition, "Fm3.SlicedFileImageDefinition", FileImageDefinition)
FM3_IMPLEMENT_FACTORY(SlicedFileImageDefinition)

SlicedFileImageDefinition::SlicedFileImageDefinition() : targetWidth(0), targetHeight(0)
{
}

SlicedFileImageDefinition::SlicedFileImageDefinition(const String& imageFile, const String& alphaFile, int width,
                                                     int height)
    : FileImageDefinition(imageFile, alphaFile), targetWidth(width), targetHeight(height)
{
}

SlicedFileImageDefinition::~SlicedFileImageDefinition() = default;

int SlicedFileImageDefinition::GetMemorySize() const
{
    // The target size and the reference to the full picture.
    return FileImageDefinition::GetMemorySize() + 12;
}

} // namespace Fm3
