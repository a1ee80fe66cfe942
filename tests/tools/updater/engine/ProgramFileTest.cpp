/*
 * Checks that writing a program file replaces the old one whole and makes it executable, and that
 * a failed write leaves nothing behind, by listing the folder afterwards.
 */
#include "../UpdaterTestSupport.h"

#include "engine/platform/TempDirectory.h"
#include "tools/updater/engine/ProgramFile.h"

#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{

class ProgramFileTest : public UpdaterTest::UpdaterFolder
{
protected:
    // Leaves out "run" and names beginning with a dot; a folder that cannot be opened gives an
    // empty list.
    static std::vector<std::string> Names(const char* where)
    {
        std::vector<std::string> names;
        DIR* listing = ::opendir(where);
        while (dirent* entry = listing ? ::readdir(listing) : nullptr)
            if (entry->d_name[0] != '.' && std::string(entry->d_name) != "run")
                names.push_back(entry->d_name);
        if (listing)
            ::closedir(listing);
        return names;
    }
};

TEST_F(ProgramFileTest, ReplacesTheFileWholeWithTheExecuteBitsAndLeavesNothingElse)
{
    ASSERT_TRUE(WriteFileText("12ab_updater", "old"));
    // No execute bits beforehand, so the 0755 checked below must come from the write.
    ASSERT_EQ(::chmod("12ab_updater", 0600), 0);
    // The length, 1 + 12 + 1 + 5 = 19, keeps the bytes after the zero; the split literal keeps the
    // E out of the hex escape.
    const std::string program("\x7f"
                              "ELF and more\0bytes",
                              19);
    ASSERT_TRUE(Fm3::WriteProgramFile("12ab_updater", program.data(), program.size()));
    EXPECT_EQ(ReadFileText("12ab_updater"), program);
    struct stat status
    {
    };
    ASSERT_EQ(::stat("12ab_updater", &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0755u);
    EXPECT_EQ(Names("."), (std::vector<std::string>{"12ab_updater"}));
}

TEST_F(ProgramFileTest, FailureLeavesNoHalfWrittenFile)
{
    // A folder in the way: the written copy cannot take its name.
    ASSERT_EQ(::mkdir("taken", 0700), 0);
    EXPECT_FALSE(Fm3::WriteProgramFile("taken", "x", 1));
    EXPECT_FALSE(Fm3::WriteProgramFile("missing/updater", "x", 1));
    // Nor was the missing folder created.
    EXPECT_EQ(Names("."), (std::vector<std::string>{"taken"}));
    EXPECT_TRUE(Names("taken").empty());
}

} // namespace
