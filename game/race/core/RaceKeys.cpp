/*
 * Turns key states into skier input. ReadProfile fills the code array in Key order; Poll compares
 * each of those keys with its last state, kept in the caller's array, and passes on only the
 * changes. SelectCamera works apart from both and sets the mode's camera from a typed character.
 */
#include "game/race/core/RaceKeys.h"

#include "engine/runtime/system/System.h"
#include "game/physics/skier/Avatar.h"
#include "game/race/app/RaceHost.h"
#include "game/race/core/RaceMode.h"
#include "game/settings/profile/ProfileConfig.h"

void RaceKeys::ReadProfile(Profile* profile, std::int32_t codes[KeyCount])
{
    codes[KeyAccelerate] = ProfileConfig::GetKeyAccel(profile);
    codes[KeyBrake] = ProfileConfig::GetKeyBreak(profile);
    codes[KeyLeft] = ProfileConfig::GetKeyLeft(profile);
    codes[KeyRight] = ProfileConfig::GetKeyRight(profile);
    codes[KeyJump] = ProfileConfig::GetKeyJump(profile);
    codes[KeyCamera] = ProfileConfig::GetKeyCamera(profile);
    codes[KeyCarve] = ProfileConfig::GetKeyCarve(profile);
}

bool RaceKeys::Poll(RaceMode& mode, Fm3::Avatar* ownSkier, const std::int32_t codes[KeyCount],
                    std::uint8_t states[KeyCount])
{
    // The states stay as they were, so a key already held counts as a change at the first poll
    // that has a skier.
    if (!ownSkier)
        return false;
    Fm3::System* system = Fm3::System::Current();
    if (!system)
        return false;
    // The skier's control of each key; the camera key has none.
    static constexpr int Controls[KeyCount] = {2, 3, 0, 1, 4, -1, 5};
    bool changed = false;
    for (int key = 0; key < KeyCount; ++key)
    {
        const bool down = system->IsKeyDown(codes[key]);
        if (down == (states[key] != 0))
            continue;
        // Stored for the camera key too, so holding it down advances the camera once and not at
        // every poll.
        states[key] = down ? 1 : 0;
        changed = true;
        if (key != KeyCamera)
        {
            ownSkier->SetInput(Controls[key], down ? 1 : 0);
            continue;
        }
        Fm3::Avatar* focus = mode.GetFocusAvatar();
        if (!down || mode.cameraMode != 1 || !focus)
            continue;
        const int chaseMode = focus->SetCameraMode(focus->GetCameraMode() + 1);
        RaceHost* host = RaceHost::Get();
        // The profile gets the mode SetCameraMode returned, not the number that was asked for.
        ProfileConfig::SetCameraMode(host ? host->GetActiveProfile() : nullptr, chaseMode);
    }
    return changed;
}

bool RaceKeys::SelectCamera(RaceMode& mode, char16_t character)
{
    // Indexed by the distance from '1': the character '2' is index 1 and gives camera mode 0.
    static constexpr int Modes[4] = {1, 0, 2, 3};
    if (character < u'1' || character > u'4')
        return false;
    mode.cameraMode = Modes[character - u'1'];
    return true;
}
