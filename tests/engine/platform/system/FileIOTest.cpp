/*
 * Checks how file names are looked up and loaded through a list of search paths, using real files
 * in a temporary folder. The fixture writes the tree, scrambles the installed files and makes the
 * install folder the current directory, because relative hits such as "both.txt" depend on it. The
 * first test builds its FileIO from a command line and runs a table of hits and misses; the second
 * adds the paths by hand. Both compare the path found, the scrambled flag and the loaded bytes.
 */
#include "engine/platform/CapturedLog.h"
#include "engine/platform/TempDirectory.h"

#include "engine/crypto/FileScrambler.h"
#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/log/LogCategory.h"
#include "engine/services/files/FileIO.h"
#include "engine/platform/system/WinSystem.h"
#include "engine/runtime/startup/CommandLine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace Fm3;

namespace
{

// Returns void because ASSERT_NE needs that; a failed open leaves this helper only, with the
// failure recorded. Binary mode keeps scrambled bytes exact.
void WriteFile(const std::string& path, std::string bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

std::string Scrambled(const char* key, std::string bytes)
{
    // Works in place on the by-value copy, so the caller's text stays as it was and the length
    // does not change.
    ScrambleData(key, bytes.data(), static_cast<int>(bytes.size()));
    return bytes;
}

// A folder tree with the installed game (the current directory during the
// test, its files scrambled under their own names) and a resource folder of
// plain files beside it:
//   install/only_installed.txt, install/both.txt, install/textures/alphaspot.png
//   res/only_res.txt, res/both.txt
//   resglued.txt (found only by a "res" without its trailing '/')
class FileIOTest : public ::testing::Test
{
protected:
    // Folders come before the files in them. The change of directory comes last, once the old one
    // is saved for TearDown. The key of an installed file is its path below install, written with
    // '/'.
    void SetUp() override
    {
        root = MakeTempDirectory("fileio");
        ASSERT_FALSE(root.empty());
        ASSERT_EQ(::mkdir((root + "/install").c_str(), 0700), 0);
        ASSERT_EQ(::mkdir((root + "/install/textures").c_str(), 0700), 0);
        ASSERT_EQ(::mkdir((root + "/res").c_str(), 0700), 0);
        WriteFile(root + "/install/only_installed.txt", Scrambled("only_installed.txt", "installed only"));
        WriteFile(root + "/install/both.txt", Scrambled("both.txt", "installed copy"));
        WriteFile(root + "/install/textures/alphaspot.png", Scrambled("textures/alphaspot.png", "spot"));
        WriteFile(root + "/res/only_res.txt", "resource only");
        WriteFile(root + "/res/both.txt", "resource copy");
        WriteFile(root + "/resglued.txt", "glued");

        char cwd[4096];
        ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
        previous = cwd;
        ASSERT_EQ(::chdir((root + "/install").c_str()), 0);
    }

    // The current directory belongs to the whole process, so later tests would inherit it.
    void TearDown() override { ASSERT_EQ(::chdir(previous.c_str()), 0); }

    std::string root;
    std::string previous;
};

} // namespace

TEST_F(FileIOTest, SearchPathsOfTheCommandLine)
{
    struct Case
    {
        std::string res;  // the option "res"; empty: not given
        const char* name; // as requested
        std::string path; // the hit; empty: not found
        bool scrambled;
        const char* content; // as loaded
    };
    const std::string res = root + "/res/";
    const std::string bare = root + "/res";
    // With "res" given, "both.txt" still comes from the install, so the current directory outranks
    // the resource folder. The bare "res" works as a plain prefix: "<root>/res" + "glued.txt" is
    // "<root>/resglued.txt". Both spellings of the texture name must decode bytes that SetUp
    // scrambled with the '/' form.
    const Case cases[] = {
        {"", "only_installed.txt", "only_installed.txt", true, "installed only"},
        {"", "both.txt", "both.txt", true, "installed copy"},
        {"", "only_res.txt", "", false, nullptr},
        {res, "only_res.txt", res + "only_res.txt", false, "resource only"},
        {res, "both.txt", "both.txt", true, "installed copy"},
        {res, "only_installed.txt", "only_installed.txt", true, "installed only"},
        // Glued to the name as it stands: "<root>/res" + "only_res.txt".
        {bare, "only_res.txt", "", false, nullptr},
        {bare, "glued.txt", bare + "glued.txt", false, "glued"},
        // '\' separates folders; the key is the name as asked.
        {"", "textures\\alphaspot.png", "textures/alphaspot.png", true, "spot"},
        {res, "textures/alphaspot.png", "textures/alphaspot.png", true, "spot"},
        {"", "missing.txt", "", false, nullptr},
        {"", "textures\\missing.png", "", false, nullptr},
    };
    const int level = DefaultLogCategory.GetLevel();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.res + " " + c.name);
        CommandLine commandLine(c.res.empty() ? "game" : ("game -res " + c.res).c_str());
        Pointer<FileIO> fileIO = WinSystem::CreateFileIO(commandLine);
        // The current directory alone counts as 1; the option adds the second.
        ASSERT_EQ(fileIO->GetSearchPathCount(), c.res.empty() ? 1 : 2);

        // Debug lines included: a miss writes none at all.
        CapturedLog log;
        DefaultLogCategory.SetLevel(3);
        // Both outputs start with wrong values: the path with a marker, the flag inverted. A hit
        // that fails to write them then shows up below, and so does a miss that overwrites the
        // path.
        String path("untouched");
        bool scrambled = !c.scrambled;
        const bool found = fileIO->Find(c.name, path, scrambled);
        const bool exists = fileIO->Exists(c.name);
        char* data = nullptr;
        int length = 0;
        const bool loaded = fileIO->Load(c.name, data, length);
        // Restored before the checks, so the raised level does not reach other tests.
        DefaultLogCategory.SetLevel(level);

        EXPECT_EQ(found, !c.path.empty());
        EXPECT_EQ(exists, !c.path.empty());
        EXPECT_EQ(loaded, !c.path.empty());
        if (!c.path.empty())
        {
            EXPECT_EQ(std::string(path.GetText()), c.path);
            EXPECT_EQ(scrambled, c.scrambled);
            // Built from pointer and length, so the check does not count on a terminating zero.
            EXPECT_EQ(std::string(data, static_cast<std::size_t>(length)), c.content);
        }
        else
        {
            EXPECT_EQ(std::string(path.GetText()), "untouched");
            EXPECT_TRUE(log.lines.empty()) << log.All();
        }
        SystemCalls::Deallocate(data);
    }
}

TEST_F(FileIOTest, PathsAreSearchedInOrderAndTheLastHitWins)
{
    // Without any search path nothing is found, not even a file in the current directory.
    Pointer<FileIO> fileIO(new FileIO);
    EXPECT_FALSE(fileIO->Exists("both.txt"));
    fileIO->AddSearchPath("", false);
    fileIO->AddSearchPath(String((root + "/res/").c_str()), false);

    String path;
    bool scrambled = true;
    ASSERT_TRUE(fileIO->Find("both.txt", path, scrambled));
    EXPECT_EQ(std::string(path.GetText()), root + "/res/both.txt");
    EXPECT_FALSE(scrambled);

    // A plain path gives the bytes as stored.
    char* data = nullptr;
    int length = 0;
    // The resource folder lacks this name, so the hit comes from the first path, "". That path was
    // added as not scrambled, so the stored bytes come back undecoded.
    ASSERT_TRUE(fileIO->Load("only_installed.txt", data, length));
    EXPECT_EQ(std::string(data, static_cast<std::size_t>(length)),
              Scrambled("only_installed.txt", "installed only"));
    SystemCalls::Deallocate(data);

    // A scrambled path with a prefix: the key is the name, not the path.
    fileIO->AddSearchPath(String((root + "/install/").c_str()), true);
    ASSERT_TRUE(fileIO->Load("both.txt", data, length));
    EXPECT_EQ(std::string(data, static_cast<std::size_t>(length)), "installed copy");
    SystemCalls::Deallocate(data);
}
