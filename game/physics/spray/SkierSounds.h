#pragma once

#include "engine/foundation/math/Vector3f.h"
#include "engine/foundation/object/Pointer.h"

namespace Fm3
{

class Channel;
class Group;
class Object;
struct SkiContacts;

// The sounds a skier makes: wind that rises with speed, three layers of
// ski-on-snow noise mixed by how the skier carves, a landing thud, a knock
// on boards, nets and banners, and a hit on a gate flag. The channels come
// from the sound nodes of the skier's model; a missing node leaves its
// channel out.
class SkierSounds
{
public:
    enum Slot
    {
        Wind = 0,
        Landing,
        Knock,
        FlagHit,
        Ground0,
        Ground1,
        Ground2,
        SlotCount
    };

    SkierSounds();
    ~SkierSounds();

    SkierSounds(const SkierSounds&) = delete;
    SkierSounds& operator=(const SkierSounds&) = delete;

    // Takes the channels of the sound nodes "windNode", "jumpNode",
    // "collision0Node", "collision1Node", "ground0Node" .. "ground2Node"
    // under the skeleton and puts them into a new group; the wind starts
    // silent.
    void SetUp(Object* skeleton);

    Channel* GetChannel(int slot) const;
    Group* GetGroup() const { return group; }

    // The race mode's volume for this skier's sounds.
    void SetSoundVolume(float volume) { soundVolume = volume; }
    float GetSoundVolume() const { return soundVolume; }
    // Pauses or resumes the whole group.
    void Pause(bool paused);

    // Filled by the contact callback: the impulses on track-side boxes, and
    // the impulses of a gate-flag hit, which starts at the skier's last
    // update time unless one is pending or sounding.
    void AddObstacleImpulse(const Vector3f& impulse);
    void AddFlagHit(const Vector3f& impulse, double lastUpdateTime);
    const Vector3f& GetObstacleImpulse() const { return obstacleImpulse; }

    // One frame of the skier at its last update time.
    void Update(const SkiContacts& contacts, const Vector3f& velocity, double time);

private:
    Pointer<Channel> channels[SlotCount];
    Pointer<Group> group;
    float soundVolume;
    // 0 on the ground, -2 in the air, -1 before the first update.
    int groundState;
    int previousGroundState;
    Vector3f obstacleImpulse;
    bool flagHitPending;
    bool flagHitPlaying;
    double flagHitTime;
    Vector3f flagHitImpulse;
};

} // namespace Fm3
