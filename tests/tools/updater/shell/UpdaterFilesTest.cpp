/*
 * Exercises the file primitives of the updater on real files in a scratch folder: replacing a file
 * from bytes or from a copy, waiting until one can be written, and removing leftover temporary
 * files. The failure cases provoke real system errors and then check both halves of the contract:
 * the error left in errno, and a folder that holds the old content and no partial file.
 */
#include "tools/updater/shell/UpdaterFiles.h"

#include "tools/updater/UpdaterTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

using namespace Fm3;

class UpdaterFiles : public UpdaterTest::UpdaterFolder
{
protected:
    // Lists a folder without names that begin with a dot and without the "run" folder. A folder
    // that cannot be opened gives an empty list. The order is that of readdir, unsorted, so
    // comparing with a fixed list is only reliable for one entry.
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

TEST_F(UpdaterFiles, BytesReplaceTheFileWholeWithTheirModeAndLeaveNothingElse)
{
    ASSERT_TRUE(WriteFileText("12ab_updater", "old"));
    ASSERT_EQ(::chmod("12ab_updater", 0600), 0);
    // The length is given because the text holds a zero byte: 1 + 12 + 1 + 5 = 19 bytes, where a
    // plain C string would end after 13. The literal is split after \x7f because the E that
    // follows would be read as another hex digit.
    const std::string program("\x7f"
                              "ELF and more\0bytes",
                              19);
    ASSERT_TRUE(ReplaceWithBytes("12ab_updater", program.data(), program.size(), 0755));
    EXPECT_EQ(ReadFileText("12ab_updater"), program);
    struct stat status
    {
    };
    ASSERT_EQ(::stat("12ab_updater", &status), 0);
    // The mode comes from the argument, not from the replaced file, which had 0600.
    EXPECT_EQ(status.st_mode & 0777, 0755u);
    EXPECT_EQ(Names("."), (std::vector<std::string>{"12ab_updater"}));
}

TEST_F(UpdaterFiles, BytesThatCannotTakeTheNameLeaveNoHalfWrittenFile)
{
    // A folder in the way: the written copy cannot take its name.
    ASSERT_EQ(::mkdir("taken", 0700), 0);
    EXPECT_FALSE(ReplaceWithBytes("taken", "x", 1, 0755));
    EXPECT_FALSE(ReplaceWithBytes("missing/updater", "x", 1, 0755));
    EXPECT_FALSE(ReplaceWithBytes("", "x", 1, 0755));
    // Belongs to the call just before, with the empty name; a call added between them could change
    // errno.
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(Names("."), (std::vector<std::string>{"taken"}));
    EXPECT_TRUE(Names("taken").empty());
}

TEST_F(UpdaterFiles, ACopyReplacesTheTargetWithItsPermissionBits)
{
    ASSERT_TRUE(WriteFileText("new", std::string(100000, 'n')));
    ASSERT_EQ(::chmod("new", 0750), 0);
    ASSERT_TRUE(WriteFileText("old", "old"));
    ASSERT_TRUE(ReplaceWithCopy("new", folder + "/old"));
    EXPECT_EQ(ReadFileText("old"), std::string(100000, 'n'));
    struct stat status
    {
    };
    ASSERT_EQ(::stat("old", &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0750u);
    // A missing target is simply made.
    EXPECT_TRUE(ReplaceWithCopy("new", "made"));
    EXPECT_EQ(ReadFileText("made"), std::string(100000, 'n'));
}

TEST_F(UpdaterFiles, ACopyThatFailsHalfwayLeavesTheOldTarget)
{
    ASSERT_TRUE(WriteFileText("new", std::string(100000, 'n')));
    ASSERT_TRUE(WriteFileText("old", "old"));
    // Files may grow to 4 KiB only: the copy breaks off.
    struct rlimit saved
    {
    };
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Past the size limit the default action of SIGXFSZ ends the process. Ignored, it lets the
    // write fail with EFBIG instead.
    const sighandler_t previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered, so the process may raise it again afterwards. It holds for
    // every file this process writes, so it is restored before any result is checked.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool replaced = ReplaceWithCopy("new", "old");
    // Saved at once, since restoring the limit and the signal handler may overwrite errno.
    const int error = errno;
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_FALSE(replaced);
    EXPECT_EQ(error, EFBIG);
    EXPECT_EQ(ReadFileText("old"), "old");
    // Counts with ls -A because Names would not show a leftover whose name begins with a dot.
    EXPECT_EQ(std::system("test $(ls -A | wc -l) -eq 3"), 0) << "new, old and the lock folder only";
    EXPECT_FALSE(ReplaceWithCopy("missing", "old"));
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(UpdaterFiles, WaitingForAWritableFile)
{
    ASSERT_TRUE(WriteFileText("plain", "x"));
    EXPECT_EQ(WaitUntilWritable("plain"), 0);
    EXPECT_EQ(WaitUntilWritable("missing"), ENOENT);
    // Neither a writable file nor a missing one causes a wait: ENOENT is returned at the first
    // try.
    EXPECT_TRUE(UpdaterTest::Waits().empty());
    // A folder never opens for writing: 180 tries, 300 ms apart.
    ASSERT_EQ(::mkdir("folder", 0700), 0);
    EXPECT_EQ(WaitUntilWritable("folder"), EISDIR);
    // 179 waits lie between 180 tries, as none follows the last: 53.7 s in all.
    EXPECT_EQ(UpdaterTest::Waits(), std::vector<int>(179, 300));
}

// What a run killed in the middle of writing leaves: temporary files beside
// their targets, in any folder. Only those go; files of other names, a
// folder of such a name, and what links lead to stay.
TEST_F(UpdaterFiles, TemporaryFilesAnInterruptedRunLeftAreRemovedAndNothingElse)
{
    // Lies beside the test folder, so that only the links made below lead to it from the install
    // folder.
    const std::string outside = folder + "/../" + FileNameOf(folder) + "-outside";
    ASSERT_EQ(::mkdir(outside.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir("install", 0700), 0);
    ASSERT_EQ(::chdir("install"), 0);
    ASSERT_EQ(::mkdir("data", 0700), 0);
    ASSERT_EQ(::mkdir("data/maps", 0700), 0);
    std::vector<std::string> left;
    // MakeTemporaryFile takes the target in path and puts the name it made there. data/a.txt comes
    // twice to show that one target can have several temporary files at once.
    for (const char* target : {"data/maps/m.map", "data/a.txt", "game", "data/a.txt"})
    {
        std::string path = target;
        const int file = MakeTemporaryFile(path);
        ASSERT_GE(file, 0);
        ::close(file);
        EXPECT_TRUE(IsTemporaryFileName(FileNameOf(path))) << path;
        EXPECT_EQ(path.rfind(std::string(target) + ".", 0), 0u) << path;
        left.push_back(path);
    }
    // Near misses of the pattern, a dot, six letters or digits, then ".updating": b lacks the
    // ending, c the six characters, d has only five, e has a dash for the dot, and f has an
    // underscore among the six.
    const std::vector<std::string> kept = {"data/a.txt",          "data/b.Ab12Cd",   "data/c.updating",
                                           "data/d.Ab12C.updating", "data/e-Ab12Cd.updating",
                                           "data/f.Ab_2Cd.updating", "data/maps/m.map"};
    for (const std::string& path : kept)
        ASSERT_TRUE(WriteFileText(path, "kept"));
    ASSERT_EQ(::mkdir("g.Ab12Cd.updating", 0700), 0);
    ASSERT_TRUE(WriteFileText("g.Ab12Cd.updating/h.txt", "kept"));
    ASSERT_TRUE(WriteFileText(outside + "/z.Ab12Cd.updating", "outside"));
    ASSERT_EQ(::symlink(outside.c_str(), "link"), 0);
    ASSERT_EQ(::symlink((outside + "/z.Ab12Cd.updating").c_str(), "l.Ab12Cd.updating"), 0);

    // Four files made above plus the folder g.Ab12Cd.updating make 5. The h.txt inside it is not
    // counted separately, and the link l.Ab12Cd.updating is neither counted nor removed although
    // its name fits.
    EXPECT_EQ(RemoveTemporaryFiles(""), 5);
    for (const std::string& path : left)
        EXPECT_FALSE(UpdaterTest::Exists(path)) << path;
    for (const std::string& path : kept)
        EXPECT_EQ(ReadFileText(path), "kept") << path;
    // A folder a commit moved aside goes with what it holds.
    EXPECT_FALSE(UpdaterTest::Exists("g.Ab12Cd.updating"));
    EXPECT_EQ(ReadFileText(outside + "/z.Ab12Cd.updating"), "outside");
    EXPECT_EQ(ReadFileText("l.Ab12Cd.updating"), "outside");
    EXPECT_EQ(RemoveTemporaryFiles(""), 0);
    ASSERT_EQ(::chdir(".."), 0);
    std::system(("rm -rf '" + outside + "'").c_str());
}

