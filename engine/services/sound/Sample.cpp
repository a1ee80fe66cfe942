/*
 * A source known by its file name, which is streamed after the source part.
 */
#include "engine/services/sound/Sample.h"

#include "engine/foundation/stream/Stream.h"
#include "engine/services/sound/SoundRenderer.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(Sample, "Sound.Sample", Source)
FM3_IMPLEMENT_FACTORY(Sample)

Sample::Sample(const String& name) : fileName(name), plainFile(false)
{
}

Sample::~Sample()
{
    // Done here, while the object is still a whole Sample; a sample without a renderer has nothing
    // to leave.
    if (GetRenderer())
        GetRenderer()->UnbindSource(this);
}

void Sample::Load(Stream& stream, StreamLink* record)
{
    Source::Load(stream, record);
    stream.ReadString(fileName);
}

void Sample::Save(Stream& stream)
{
    Source::Save(stream);
    stream.WriteString(fileName);
}

int Sample::GetStreamSize(const StreamFormatVersion& version) const
{
    // Four bytes beside the characters: a name of 7 characters takes 11.
    return Source::GetStreamSize(version) + 4 + fileName.GetLength();
}

} // namespace Fm3
