#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/object/Object.h"

namespace Fm3
{

class Channel;
class Spatial;

// Channels that are paused and resumed together (a skier's sounds). The
// group holds no references: each channel holds one to its group and leaves
// the list when it is destroyed, so an entry may be null.
class Group : public Object
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    Group();
    ~Group() override;

    // A new group of the channels of the sound nodes in a loaded scene: only
    // plain nodes are entered, so sound nodes below other kinds of objects
    // are left out. Null gives an empty group.
    static Group* CreateSoundGroup(Spatial* scene);

    // Puts the channel into the first free slot, or appends it, and makes
    // this its group. Nothing for null or a channel already listed here; a
    // channel of another group leaves that one.
    void AddChannel(Channel* channel);
    // Clears the channel's slot; nothing when it is not listed.
    void RemoveChannel(Channel* channel);
    // Every playing channel gets the pause request.
    void Pause();
    // Every paused channel gets the play request.
    void Resume();
    // Every channel gets the stop request, whatever its state.
    void Stop();

    // Stream form after the object part: int32 slot count, float volume,
    // then a link per slot (an empty slot as a null link). Registered by an
    // owner, the group goes under its own name as an external reference, so
    // it lives in a stream named after it; registered alone it is an object
    // of the stream with its channels.
    void Load(Stream& stream, StreamLink* record) override;
    void Link(Stream& stream, StreamLink* record) override;
    bool Register(Stream& stream, Object* owner, const char* streamName) override;
    void Save(Stream& stream) override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

    int GetSlotCount() const { return channels.GetQuantity(); }
    // The channel of the slot, or null.
    Channel* GetChannel(int slot) const;

    // Stored for game code; the sound layer does not apply it.
    float volume;

private:
    Array<Channel*> channels;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::Group)
