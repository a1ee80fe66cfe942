/*
 * Constructs a slice and streams its rectangle behind the base part. Load, Save and GetStreamSize
 * describe the same layout, so a change to one needs the others changed too.
 */
#include "engine/services/image/SlicedImageDefinition.h"

#include "engine/foundation/stream/Stream.h"

#include <cstdint>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(SlicedImageDefinition, "Fm3.SlicedImageDefinition", StaticImageDefinition)
FM3_IMPLEMENT_FACTORY(SlicedImageDefinition)

SlicedImageDefinition::SlicedImageDefinition() : x(0), y(0), width(0), height(0)
{
}

SlicedImageDefinition::SlicedImageDefinition(int sliceX, int sliceY, int sliceWidth, int sliceHeight,
                                             SlicedFileImageDefinition* sliceSource)
    : x(sliceX), y(sliceY), width(sliceWidth), height(sliceHeight), source(sliceSource)
{
}

SlicedImageDefinition::~SlicedImageDefinition() = default;

void SlicedImageDefinition::Load(Stream& stream, StreamLink* record)
{
    StaticImageDefinition::Load(stream, record);
    // An error in the base part leaves the rectangle as it was.
    if (stream.HasError())
        return;
    std::int32_t values[4] = {};
    for (std::int32_t& value : values)
    {
        if (!stream.ReadValue4(value))
            return;
    }
    // Assigned only after all four reads succeeded, so a stream that breaks off never leaves a
    // half-replaced rectangle.
    x = values[0];
    y = values[1];
    width = values[2];
    height = values[3];
}

void SlicedImageDefinition::Save(Stream& stream)
{
    StaticImageDefinition::Save(stream);
    // Same order as the values array in Load.
    for (int value : {x, y, width, height})
        stream.WriteValue4(static_cast<std::int32_t>(value));
}

int SlicedImageDefinition::GetMemorySize() const
{
    return StaticImageDefinition::GetMemorySize() +
           static_cast<int>(sizeof(SlicedImageDefinition) - sizeof(StaticImageDefinition));
}

int SlicedImageDefinition::GetStreamSize(const StreamFormatVersion& version) const
{
    // Four int32 values of 4 bytes each.
    return StaticImageDefinition::GetStreamSize(version) + 16;
}

} // namespace Fm3
