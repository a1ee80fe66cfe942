#pragma once

#include <cstdint>

class Profile;
class RaceMode;

namespace Fm3
{
class Avatar;
}

// The player's seven race keys: the key codes the active profile binds them
// to and the state each was last polled in. A change goes to the own
// skier's controls; the camera key, on press and while the race follows the
// focus racer's main camera (camera mode 1), advances that racer's chase
// camera, which the profile keeps as its selection.
class RaceKeys
{
public:
    // In the order they are polled.
    enum Key
    {
        KeyAccelerate,
        KeyBrake,
        KeyLeft,
        KeyRight,
        KeyJump,
        KeyCamera,
        KeyCarve,
        KeyCount
    };

    // The profile's bindings (the defaults without a profile).
    static void ReadProfile(Profile* profile, std::int32_t codes[KeyCount]);
    // Asks the running system for every key; true when any changed.
    // Nothing without an own skier.
    static bool Poll(RaceMode& mode, Fm3::Avatar* ownSkier, const std::int32_t codes[KeyCount],
                     std::uint8_t states[KeyCount]);
    // The developer's camera keys: the characters '1', '2', '3' and '4'
    // select the camera modes 1, 0, 2 and 3. False for any other character.
    static bool SelectCamera(RaceMode& mode, char16_t character);
};
