/*
 * Runs the whole game over a profile file holding two digests and checks what ending it leaves on
 * disk and in the log. Each case writes the file, starts the game, ends it so that the profiles
 * are saved, and then searches the log for both digests. The second case puts a folder where the
 * file was, so the log of a failing save is searched too.
 */
#include "game/app/GameHarness.h"

#include "engine/foundation/log/LogCategory.h"
#include "game/settings/profile/ProfileStore.h"
#include "game/settings/profile/ProfileConfig.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>

using GameHarness::GameStart;

namespace
{

// The permission bits together with the set-id and sticky bits, so a comparison with 0600 covers
// those too; -1 when stat fails.
int StoredProfileMode(const char* path)
{
    struct stat status;
    return ::stat(path, &status) == 0 ? static_cast<int>(status.st_mode & 07777) : -1;
}

} // namespace

// The game's own run over a profile file that holds digests: saved for its
// owner only with the digests kept, and none of them in "game.log" even
// with every line of the default category let through.
TEST(ProfileConfigStore, TheGameSavesTheProfilesForItsOwnerAndLogsNoDigest)
{
    struct Case
    {
        const char* what;
        bool blocked; // a folder takes the file's place before the save
    };
    const Case cases[] = {{"saved", false}, {"save fails", true}};
    const int previousLevel = Fm3::DefaultLogCategory.GetLevel();
    Fm3::DefaultLogCategory.SetLevel(3);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string digest = ProfileConfig::HashPassword(u"secret").GetText();
        const std::string legacy = ProfileConfig::HashPasswordLegacy(u"secret").GetText();
        GameStart start;
        const std::string file =
            "<profiles active=\"Ann\"><profile id=\"Ann\"><player nickname=\"ann\" password=\"" + digest +
            "\" passwordLegacy=\"" + legacy + "\"/></profile></profiles>";
        ASSERT_TRUE(WriteFileText("ProfileConfig.xml", file));
        // Set by hand, as the mode of a new file depends on the process's mask; 0600 later then
        // shows that the save narrowed it.
        ASSERT_EQ(::chmod("ProfileConfig.xml", 0644), 0);
        ASSERT_TRUE(start.Start()) << start.Log();
        ProfileStore* profiles = start.game->GetProfiles();
        EXPECT_EQ(profiles->GetNickname(Fm3::String("Ann")), u"ann");
        // The profiles are loaded by now, so swapping the file for a folder hits only the save
        // that EndGame brings about.
        if (c.blocked)
        {
            ASSERT_EQ(::unlink("ProfileConfig.xml"), 0);
            ASSERT_EQ(::mkdir("ProfileConfig.xml", 0700), 0);
        }
        start.EndGame();

        const std::string log = start.Log();
        EXPECT_TRUE(start.Logged("ProfileConfig::Save, file=ProfileConfig.xml")) << log;
        EXPECT_EQ(start.Logged("ProfileConfig::Save, could not save file=ProfileConfig.xml"), c.blocked)
            << log;
        EXPECT_EQ(log.find(digest), std::string::npos) << log;
        EXPECT_EQ(log.find(legacy), std::string::npos) << log;
        if (!c.blocked)
        {
            EXPECT_EQ(StoredProfileMode("ProfileConfig.xml"), 0600);
            const std::string saved = ReadFileText("ProfileConfig.xml");
            EXPECT_NE(saved.find("password=\"" + digest + "\""), std::string::npos) << saved;
            EXPECT_NE(saved.find("passwordLegacy=\"" + legacy + "\""), std::string::npos) << saved;
        }
    }
    Fm3::DefaultLogCategory.SetLevel(previousLevel);
}
