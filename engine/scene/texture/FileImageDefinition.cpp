/*
 * Describes a texture image by the names of its image and alpha files, together with a list of how
 * many mipmaps to omit at each texture quality. GetMipmapsToOmit looks a quality up in that list,
 * and Load and Save stream the names and the list after the StaticImageDefinition part.
 */
#include "engine/scene/texture/FileImageDefinition.h"

#include "engine/foundation/log/Log.h"
#include "engine/foundation/stream/Stream.h"

#include <cstdint>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(FileImageDefinition, "Fm3.FileImageDefinition", StaticImageDefinition)
FM3_IMPLEMENT_FACTORY(FileImageDefinition)

FileImageDefinition::FileImageDefinition() : mipmapsToOmit(1, 1)
{
}

FileImageDefinition::FileImageDefinition(const String& imageFile, const String& alphaFile)
    : imageFile(imageFile), alphaFile(alphaFile), mipmapsToOmit(1, 1)
{
}

FileImageDefinition::~FileImageDefinition() = default;

int FileImageDefinition::GetMipmapsToOmit(int quality) const
{
    const int count = mipmapsToOmit.GetQuantity();
    // Quality 0 and below omits nothing, as does an empty list; this also keeps both index
    // expressions below from going negative.
    if (quality <= 0 || count == 0)
        return 0;
    // Qualities count from 1, so quality 2 reads entry 1.
    if (count >= quality)
        return mipmapsToOmit[quality - 1];
    // Past the end the last entry is used. With two entries, quality 3 takes entry 1 silently,
    // while quality 4 logs an error first and returns the same entry.
    if (count < quality - 1)
        Log::Error("texture '%s': number of mipmaps to omit not specified for texture quality %i",
                   imageFile.GetText(), quality);
    return mipmapsToOmit[count - 1];
}

void FileImageDefinition::Load(Stream& stream, StreamLink* record)
{
    StaticImageDefinition::Load(stream, record);
    if (stream.HasError())
        return;
    int count = 0;
    if (!stream.ReadString(imageFile) || !stream.ReadString(alphaFile) || !stream.ReadCount(count, 4))
        return;
    // The old list is dropped only once both names and the count have been read; a failure inside
    // the loop leaves the entries read so far.
    mipmapsToOmit.RemoveAll();
    for (int i = 0; i < count; ++i)
    {
        std::int32_t value = 0;
        if (!stream.ReadValue4(value))
            return;
        mipmapsToOmit.Append(value);
    }
}

void FileImageDefinition::Save(Stream& stream)
{
    StaticImageDefinition::Save(stream);
    stream.WriteString(imageFile);
    stream.WriteString(alphaFile);
    stream.WriteValue4(static_cast<std::int32_t>(mipmapsToOmit.GetQuantity()));
    for (int i = 0; i < mipmapsToOmit.GetQuantity(); ++i)
        stream.WriteValue4(static_cast<std::int32_t>(mipmapsToOmit[i]));
}

int FileImageDefinition::GetMemorySize() const
{
    // Counts the list by its capacity, whereas the stream size counts only the entries in use.
    return StaticImageDefinition::GetMemorySize() +
           static_cast<int>(sizeof(FileImageDefinition) - sizeof(StaticImageDefinition)) +
           imageFile.GetLength() + alphaFile.GetLength() + 4 * mipmapsToOmit.GetMaxQuantity();
}

int FileImageDefinition::GetStreamSize(const StreamFormatVersion& version) const
{
    // Names of 9 and 0 characters with two entries add 8 + 9 + 0 + 4 + 8 = 29 bytes.
    return StaticImageDefinition::GetStreamSize(version) + 8 + imageFile.GetLength() + alphaFile.GetLength() +
           4 + 4 * mipmapsToOmit.GetQuantity();
}

} // namespace Fm3
