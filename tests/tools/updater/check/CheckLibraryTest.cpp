// The updater's shared library as a host program loads it: only its two
// entry points are exported, with C linkage, and they work without any
// set-up of the host's.
#include "tools/updater/UpdaterTestSupport.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <elf.h>
#include <set>
#include <vector>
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

// The shared libraries an ELF file names as needed (its DT_NEEDED entries).
std::vector<std::string> NeededLibraries(const std::string& bytes)
{
    std::vector<std::string> needed;
    if (bytes.size() < sizeof(Elf64_Ehdr) || bytes.compare(0, 4, ELFMAG) != 0 || bytes[EI_CLASS] != ELFCLASS64)
        return needed;
    const auto* header = reinterpret_cast<const Elf64_Ehdr*>(bytes.data());
    const auto section = [&](std::size_t index)
    {
        return reinterpret_cast<const Elf64_Shdr*>(bytes.data() + header->e_shoff + index * header->e_shentsize);
    };
    for (std::size_t i = 0; i < header->e_shnum; ++i)
    {
        const Elf64_Shdr* dynamic = section(i);
        if (dynamic->sh_type != SHT_DYNAMIC)
            continue;
        const Elf64_Shdr* strings = section(dynamic->sh_link);
        for (std::size_t at = 0; at + sizeof(Elf64_Dyn) <= dynamic->sh_size; at += sizeof(Elf64_Dyn))
        {
            const auto* entry = reinterpret_cast<const Elf64_Dyn*>(bytes.data() + dynamic->sh_offset + at);
            if (entry->d_tag == DT_NEEDED)
                needed.emplace_back(bytes.data() + strings->sh_offset + entry->d_un.d_val);
        }
    }
    return needed;
}

} // namespace

// A version check needs neither the window system nor the media: the
// library names only the C and C++ runtimes and the compression and XML
// libraries the check's own code uses.
TEST(UpdaterCheckLibraryFile, NeedsOnlyTheLibrariesOfTheCheck)
{
    const std::vector<std::string> needed = NeededLibraries(ReadFileText(UPDATER_CHECK_LIBRARY));
    ASSERT_FALSE(needed.empty());
    const std::set<std::string> allowed = {"libbz2", "libtinyxml", "libstdc++", "libm", "libgcc_s", "libc",
                                           "ld-linux-x86-64"};
    for (const std::string& name : needed)
        EXPECT_EQ(allowed.count(name.substr(0, name.find('.'))), 1u) << name;
}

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

    // A check of its own runs through the start, the HTTP client and the
    // worker: this build names no update host, an error.
    EXPECT_FALSE(check(versionHash, ("\"" + folder + "/updater\" -check 1 -game alpha -edition de -language en").c_str()));
    const std::string again = ReadFileText("updater.log");
    EXPECT_NE(again.find(" connect\r\n"), std::string::npos) << again;
    EXPECT_NE(again.find(" check 2\r\n"), std::string::npos) << again;
}
