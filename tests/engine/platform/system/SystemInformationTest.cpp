#include "compat/os/machine/FakeMachineInformation.h"
#include "engine/services/machine/SystemInfo.h"
#include "engine/platform/system/NullSystem.h"

#include <gtest/gtest.h>

// The system object describes the machine once, when it is made, and keeps
// the record for the login.
TEST(WinSystem, CollectsTheSystemInformationWhenMade)
{
    FakeMachineInformation machine;
    machine.os = Fm3::OsVersion{5, 10, 0, 5, "Linux"};
    Fm3::NullSystem system;
    ASSERT_NE(system.GetSystemInfo(), nullptr);
    EXPECT_STREQ(system.GetSystemInfo()->GetField(0).GetText(), "5.10.0.5.Linux");

    machine.os->major = 6;
    EXPECT_STREQ(system.GetSystemInfo()->GetField(0).GetText(), "5.10.0.5.Linux");
}
