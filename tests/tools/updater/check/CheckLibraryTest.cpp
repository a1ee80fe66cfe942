// The updater's shared library as a host program loads it: only its two
// entry points are exported, with C linkage, and they work without any
// set-up of the host's.
#include "tools/updater/UpdaterTestSupport.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <string>

namespace
{

using CheckVersionFunction = bool (*)(std::string&, const char*);
using CancelCheckVersionFunction = void (*)();

// Loaded once and kept: its threads and static objects live to the end.
void* Library()
{
    static void* library = ::dlopen(UPDATER_CHECK_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    return library;
}

} // namespace

class UpdaterCheckLibrary : public UpdaterTest::UpdaterFolder
{
};

TEST_F(UpdaterCheckLibrary, ExportsOnlyItsTwoEntryPointsWithCLinkage)
{
    ASSERT_NE(Library(), nullptr) << ::dlerror();
    EXPECT_NE(::dlsym(Library(), "CheckVersion"), nullptr);
    EXPECT_NE(::dlsym(Library(), "CancelCheckVersion"), nullptr);
    // What it is built from stays inside: a host's own symbols of these
    // names could not take their place (the updater's state, the HTTP
    // library's start).
    EXPECT_EQ(::dlsym(Library(), "_ZN3Fm37UpdaterEv"), nullptr);
    EXPECT_EQ(::dlsym(Library(), "_ZN3Fm314HTTPConnection7startupEb"), nullptr);
}

TEST_F(UpdaterCheckLibrary, AHostProgramsPathIsRefusedAndCancelIsLogged)
{
    ASSERT_NE(Library(), nullptr) << ::dlerror();
    const auto check = reinterpret_cast<CheckVersionFunction>(::dlsym(Library(), "CheckVersion"));
    const auto cancel = reinterpret_cast<CancelCheckVersionFunction>(::dlsym(Library(), "CancelCheckVersion"));
    ASSERT_NE(check, nullptr);
    ASSERT_NE(cancel, nullptr);
    ASSERT_TRUE(WriteFileText("updater", "the installed updater"));

    std::string versionHash = "stale";
    EXPECT_FALSE(check(versionHash, ("\"" + folder + "/host\" -check 1 -game alpha -edition de -language en").c_str()));
    EXPECT_EQ(versionHash, "");
    cancel();
    const std::string log = ReadFileText("updater.log");
    EXPECT_NE(log.find(" check 4\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" cancel\r\n"), std::string::npos) << log;
    EXPECT_EQ(ReadFileText("updater"), "the installed updater");
}
