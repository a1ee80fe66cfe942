/*
 * Checks what a profile save leaves behind: the file's mode and text, the folder around it and the
 * lines logged. The tests load a fixed text under a chosen path, change the profiles where needed,
 * call Save and then look at the disk, the log or a second config read from the file. Listing the
 * folder afterwards shows that no helper file stays. Log level and file mask belong to the whole
 * process, so a test that changes one puts it back.
 */
#include "game/settings/profile/ProfileConfig.h"

#include "engine/foundation/log/LogCategory.h"
#include "engine/platform/TempDirectory.h"
#include "game/settings/profile/ProfileTestSupport.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

using Fm3::String;
using ProfileTesting::ProfileTest;

namespace
{

// Ann holds two fixed digests that differ from each other, so a test can tell which of the two it
// found.
const char* const SavedProfilesText =
    R"(<profiles active="Ann"><profile id="Ann"><player nickname="ann" )"
    R"(password="0123456789abcdef0123456789abcdef" passwordLegacy="fedcba9876543210fedcba9876543210"/>)"
    R"(</profile></profiles>)";

int SavedProfileMode(const std::string& path)
{
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 ? static_cast<int>(status.st_mode & 07777) : -1;
}

// Leaves out the two dot entries. readdir promises no order, so a direct comparison suits folders
// with at most one entry. A folder that cannot be opened gives an empty list.
std::vector<std::string> ProfileFolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* directory = ::opendir(folder.c_str()))
    {
        while (const dirent* entry = ::readdir(directory))
        {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(directory);
    }
    return names;
}

// Lets every line of the default category through while it lives.
class AllProfileLogLevels
{
public:
    AllProfileLogLevels() : previous(Fm3::DefaultLogCategory.GetLevel())
    {
        Fm3::DefaultLogCategory.SetLevel(3);
    }
    ~AllProfileLogLevels() { Fm3::DefaultLogCategory.SetLevel(previous); }
    // A copy would put the level back a second time when it dies, so copying is ruled out.
    AllProfileLogLevels(const AllProfileLogLevels&) = delete;
    AllProfileLogLevels& operator=(const AllProfileLogLevels&) = delete;

private:
    int previous;
};

} // namespace

class ProfileSaveTest : public ProfileTest
{
protected:
    // The base fixture is set up first. No profile file is written yet: path only names the one a
    // test may create or link.
    void SetUp() override
    {
        ProfileTest::SetUp();
        folder = MakeTempDirectory("profiles");
        ASSERT_FALSE(folder.empty());
        path = folder + "/ProfileConfig.xml";
    }

    std::string folder;
    std::string path;
};

// Whatever mode a file had and whatever the process's mask allows, the
// saved file is its owner's alone.
TEST_F(ProfileSaveTest, TheSavedFileIsReadableAndWritableByItsOwnerOnly)
{
    struct Case
    {
        const char* name;
        int previousMode; // -1: no file yet
        mode_t mask;
    };
    // With mask 0 a file created with the usual 0666 would stay open to all, and with 022 it would
    // be 0644, so 0600 has to come from the save itself. The cases with 0666 and 0640 show that an
    // old file's mode is not taken over.
    const Case cases[] = {
        {"new file", -1, 022},
        {"new file, open mask", -1, 0},
        {"file open to all", 0666, 0},
        {"file open to the group", 0640, 022},
        {"file of its owner", 0600, 077},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ::unlink(path.c_str());
        if (c.previousMode >= 0)
        {
            ASSERT_TRUE(WriteFileText(path, "<profiles/>"));
            // Set after writing, because the process's mask may have taken bits away when the file
            // was created.
            ASSERT_EQ(::chmod(path.c_str(), static_cast<mode_t>(c.previousMode)), 0);
        }
        // The mask affects the whole process, so it spans just the load and the save. The result
        // is kept in a variable and checked once the old mask is back.
        const mode_t previousMask = ::umask(c.mask);
        ProfileConfig& profiles = Load(SavedProfilesText, path.c_str());
        const bool saved = profiles.Save();
        ::umask(previousMask);

        EXPECT_TRUE(saved);
        EXPECT_EQ(SavedProfileMode(path), 0600);
        // The format is kept: the file reads back as it was written.
        EXPECT_EQ(ReadFileText(path), Print(*profiles.GetAt(0)->GetElement()->GetDocument()));
        EXPECT_EQ(ProfileFolderEntries(folder), std::vector<std::string>{"ProfileConfig.xml"});
    }
}

TEST_F(ProfileSaveTest, ASavedFileLoadsWithItsProfilesAndSettings)
{
    ProfileConfig& profiles = Load(SavedProfilesText, path.c_str());
    Profile* bob = profiles.Add(String("Bob"));
    ProfileConfig::SetMusicVolume(bob, 0.25f);
    ProfileConfig::SetTrainingRace(bob, 12, 3, String("run"));
    ASSERT_TRUE(profiles.Save());

    auto* document = new TiXmlDocument(path.c_str());
    ASSERT_TRUE(document->LoadFile());
    // A second config filled from the disk, so the values below come from the file and not from
    // memory.
    GameProfileConfig loaded;
    ASSERT_TRUE(loaded.Load(document));
    ASSERT_EQ(loaded.GetCount(), 2);
    EXPECT_STREQ(loaded.GetActiveProfileName().GetText(), "Ann");
    EXPECT_FLOAT_EQ(ProfileConfig::GetMusicVolume(loaded.Find(String("Bob"))), 0.25f);
    String run;
    EXPECT_TRUE(ProfileConfig::GetTrainingRace(loaded.Find(String("Bob")), 12, 3, run));
    String digest;
    String legacy;
    ProfileConfig::GetPasswords(loaded.Find(String("Ann")), digest, legacy);
    EXPECT_STREQ(digest.GetText(), "0123456789abcdef0123456789abcdef");
    EXPECT_STREQ(legacy.GetText(), "fedcba9876543210fedcba9876543210");
}

// A save that cannot be done names the file in an error line, leaves
// what was there and no half-written file beside it.
TEST_F(ProfileSaveTest, AFailedSaveLogsAnErrorWithTheFileName)
{
    struct Case
    {
        const char* name;
        std::string file;
        const char* why;
    };
    // The folder holds a file, so that a save that cleared its way would be noticed by the loss of
    // "inside".
    ASSERT_EQ(::mkdir((folder + "/taken").c_str(), 0700), 0);
    ASSERT_TRUE(WriteFileText(folder + "/taken/inside", "x"));
    const Case cases[] = {
        {"missing folder", folder + "/missing/ProfileConfig.xml",
         ": cannot create a file beside it: No such file or directory; the old file is kept"},
        {"a folder in its place", folder + "/taken", ": cannot write it: Is a directory; the old file is kept"},
        {"no file name", "", ": the document names no file"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ProfileConfig& profiles = Load(SavedProfilesText, c.file.c_str());
        // Comes after the load, so that the lines looked at are the save's alone.
        ClearLog();
        EXPECT_FALSE(profiles.Save());
        const std::vector<std::string> expected = {"ProfileConfig::Save, could not save file=" + c.file + c.why};
        std::vector<std::string> errors;
        for (const std::string& line : Lines())
        {
            if (line.find("could not save") != std::string::npos)
                errors.push_back(line);
        }
        EXPECT_EQ(errors, expected);
        EXPECT_EQ(ProfileFolderEntries(folder), std::vector<std::string>{"taken"});
        EXPECT_EQ(ProfileFolderEntries(folder + "/taken"), std::vector<std::string>{"inside"});
    }
}

// The digests are as good as the password: none reaches the log, whatever
// the level, through the profile's whole life.
TEST_F(ProfileSaveTest, NoDigestReachesTheLogAtAnyLevel)
{
    AllProfileLogLevels all;
    // These replace Ann's fixed digests, so four strings are sought in the end: this pair and the
    // pair first loaded.
    const String digest = ProfileConfig::HashPassword(u"secret");
    const String legacy = ProfileConfig::HashPasswordLegacy(u"secret");
    ProfileConfig& profiles = Load(SavedProfilesText, path.c_str());
    Profile* ann = profiles.GetAt(0);
    ASSERT_TRUE(ProfileConfig::SetPasswords(ann, digest, legacy));
    String read;
    String readLegacy;
    ProfileConfig::GetPasswords(ann, read, readLegacy);
    Profile* copy = profiles.Add(String("Copy"));
    ProfileConfig::CopySettings(ann, copy);
    // A name already taken gives null. This call and the removal of an unknown name are here for
    // whatever they log.
    EXPECT_EQ(profiles.Add(String("Ann")), nullptr);
    profiles.Remove(String("nobody"));
    ASSERT_TRUE(profiles.Save());
    // A damaged copy of the file read back reports its place, not its values.
    ASSERT_TRUE(WriteFileText(folder + "/other.xml",
                              std::string(R"(<profiles><profile id="Ann" password=")") + digest.GetText() +
                                  R"("/><profile password=")" + legacy.GetText() + R"("/></profiles>)"));
    auto* document = new TiXmlDocument((folder + "/other.xml").c_str());
    ASSERT_TRUE(document->LoadFile());
    GameProfileConfig other;
    // The result is left unchecked, as the load is run only for its log lines.
    other.Load(document);
    Load(SavedProfilesText, (folder + "/missing/ProfileConfig.xml").c_str()).Save();

    const std::vector<std::string> lines = Lines();
    ASSERT_FALSE(lines.empty());
    // Shows that the save's ordinary line was captured, so the search below does not pass merely
    // because such lines are absent.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "ProfileConfig::Save, file=" + path), lines.end());
    for (const char* secret : {digest.GetText(), legacy.GetText(), "0123456789abcdef0123456789abcdef",
                               "fedcba9876543210fedcba9876543210"})
    {
        for (const std::string& line : lines)
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
}

// A profile file kept elsewhere behind a symbolic link: the save writes the
// file the link leads to, the link stays, and a load through it finds the
// new profile.
TEST_F(ProfileSaveTest, ALinkedProfileFileIsWrittenWhereTheLinkLeads)
{
    // Lies in a second temporary folder, so that a file left beside the link would show up in the
    // listing of the first.
    const std::string kept = MakeTempDirectory("keptprofiles") + "/ProfileConfig.xml";
    ASSERT_TRUE(WriteFileText(kept, SavedProfilesText));
    ASSERT_EQ(::symlink(kept.c_str(), path.c_str()), 0);
    ProfileConfig& profiles = Load(SavedProfilesText, path.c_str());
    profiles.Add(String("Bob"));
    ASSERT_TRUE(profiles.Save());

    struct stat status;
    // lstat looks at the link itself where stat would follow it, so the next check fails if the
    // save put a plain file in the link's place.
    ASSERT_EQ(::lstat(path.c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    EXPECT_EQ(ProfileFolderEntries(folder), std::vector<std::string>{"ProfileConfig.xml"});
    EXPECT_EQ(SavedProfileMode(kept), 0600);
    EXPECT_NE(ReadFileText(kept).find("\"Bob\""), std::string::npos) << ReadFileText(kept);
    auto* document = new TiXmlDocument(path.c_str());
    ASSERT_TRUE(document->LoadFile());
    GameProfileConfig loaded;
    ASSERT_TRUE(loaded.Load(document));
    EXPECT_NE(loaded.Find(String("Bob")), nullptr);
}
