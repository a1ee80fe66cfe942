/*
 * Adds a pan slide to a channel and streams it. Load and Save must keep one field order, and
 * GetStreamSize must match it.
 */
#include "engine/services/sound/Channel2d.h"

#include "engine/foundation/stream/Stream.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(Channel2d, "Sound.Channel2d", Channel)
FM3_IMPLEMENT_FACTORY(Channel2d)

Channel2d::Channel2d(Source* source) : Channel(source), reserved(0.0)
{
}

Channel2d::~Channel2d() = default;

void Channel2d::Load(Stream& stream, StreamLink* record)
{
    Channel::Load(stream, record);
    stream.ReadValue8(reserved);
    stream.ReadValue8(panSlide.seconds);
    stream.ReadValue8(panSlide.from);
    stream.ReadValue8(panSlide.to);
    stream.ReadBool(panSlide.pending);
}

void Channel2d::Link(Stream& stream, StreamLink* record)
{
    // The base goes first, so its part of the link ids is taken before anything here.
    Channel::Link(stream, record);
    if (ownParameters)
        return;
    // Only the timing is replaced, whatever the stream held; the loaded target pan stays.
    panSlide.pending = true;
    reserved = 0.0;
    panSlide.seconds = 0.0;
}

void Channel2d::Save(Stream& stream)
{
    Channel::Save(stream);
    stream.WriteValue8(reserved);
    stream.WriteValue8(panSlide.seconds);
    stream.WriteValue8(panSlide.from);
    stream.WriteValue8(panSlide.to);
    stream.WriteBool(panSlide.pending);
}

int Channel2d::GetStreamSize(const StreamFormatVersion& version) const
{
    // Four doubles and one bool byte: 4 * 8 + 1 = 33.
    return Channel::GetStreamSize(version) + 33;
}

} // namespace Fm3
