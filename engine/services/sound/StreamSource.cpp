/*
 * Implements a source that names its sound by file. The file name follows the fields of Source in
 * the stream, in Load, Save and the size alike.
 */
#include "engine/services/sound/StreamSource.h"

#include "engine/foundation/stream/Stream.h"
#include "engine/services/sound/SoundRenderer.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(StreamSource, "Sound.StreamSource", Source)
FM3_IMPLEMENT_FACTORY(StreamSource)

StreamSource::StreamSource(const String& name) : fileName(name), plainFile(false)
{
}

StreamSource::~StreamSource()
{
    // The renderer's binding points at this source, so it has to go first.
    if (GetRenderer())
        GetRenderer()->UnbindSource(this);
}

void StreamSource::Load(Stream& stream, StreamLink* record)
{
    Source::Load(stream, record);
    stream.ReadString(fileName);
}

void StreamSource::Save(Stream& stream)
{
    Source::Save(stream);
    stream.WriteString(fileName);
}

int StreamSource::GetStreamSize(const StreamFormatVersion& version) const
{
    // Four bytes plus one per character: a name of 8 characters adds 12.
    return Source::GetStreamSize(version) + 4 + fileName.GetLength();
}

} // namespace Fm3
