#pragma once

// Test support of the cash mode's tests: the running race system that knows
// the cash track, with the profile "Player" (nickname "Hanna") of a profiles
// file in a folder of the test's own as the active profile.

#include "game/race/RaceTestSupport.h"
#include "game/race/cash/CashProfileFolder.h"

#include "game/race/cash/CashMode.h"
#include "game/settings/profile/GameProfileConfig.h"
#include "game/settings/profile/ProfileConfig.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

namespace CashTesting
{

class CashProfileFixture : public ::testing::Test, public RaceTesting::RaceFixtureBase
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(started);
        host.knownTrack = CashMode::CashTrack;
        ASSERT_TRUE(profiles.Load(new TiXmlDocument(profileFolder.File().c_str())));
        profile = profiles.Add(Fm3::String("Player"));
        ASSERT_NE(profile, nullptr);
        ProfileConfig::SetNickname(profile, u"Hanna");
        host.profileConfig = &profiles;
        host.activeProfile = profile;
    }

    // The states save the profiles into a folder of the test's own.
    ProfileFolder profileFolder;
    GameProfileConfig profiles;
    Profile* profile = nullptr;
};

} // namespace CashTesting
