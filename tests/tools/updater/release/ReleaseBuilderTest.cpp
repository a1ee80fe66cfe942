// The release tool over generated game folders: the hash list, the patch and
// install archives and the version text it writes, and the releases it
// refuses.
#include "tools/updater/UpdaterTestSupport.h"
#include "tools/updater/release/ReleaseTestSupport.h"
#include "tools/updater/version/VersionTestSupport.h"

#include "engine/foundation/codec/Md5.h"
#include "tools/packet/PacketArchive.h"
#include "tools/updater/release/ReleaseBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <map>
#include <string>
#include <vector>

using namespace Fm3;
using namespace ReleaseTest;

namespace
{

// Builds releases from generated game folders and compares what lands on disk, or the refusal
// text, with values worked out from the same tables. Each run starts from a version text: this
// seed for a first release, or the version text of the release before. Build in the fixture lays
// out the folder and runs the builder; the tests then read back the version text, hash list and
// archives. The seed's 7 and 6.txt.bin differ from the 0 and empty line a first release must
// write, so a builder that copied them would be caught.
const std::string SeedVersion = "MagicVersionFile\r\n" + std::string(64, 'a') +
                                " host/live/updater\r\n7\r\n6.txt.bin\r\n"
                                "\r\n";
const std::string Url = "host/live/de";
// Sixty-four zeros: the packet hash expected of an empty patch, and a filler digest for old hash
// lists.
const std::string Zeros(64, '0');

// The names of the files in a folder, sorted.
std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* directory = ::opendir(folder.c_str()))
    {
        while (const dirent* item = ::readdir(directory))
        {
            if (item->d_name[0] != '.')
                names.push_back(item->d_name);
        }
        ::closedir(directory);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Data and Program differ only in the third GameFile member, false here and true there. Rows use
// the pair to tell plain content from executables and libraries.
GameFile Data(const std::string& path, const std::string& bytes)
{
    return {path, bytes, false};
}

GameFile Program(const std::string& path, const std::string& bytes)
{
    return {path, bytes, true};
}

// Returns a pointer into the given vector, so it holds only while that vector lives and isn't
// changed. A path that isn't listed gives null.
const GameFile* Find(const std::vector<GameFile>& files, const std::string& path)
{
    for (const GameFile& file : files)
    {
        if (file.path == path)
            return &file;
    }
    return nullptr;
}

// Works out the packet hash a version text should carry, from the installed form of each file and
// in the order of paths. An unknown path returns a sentence instead of a hash, so the caller's
// comparison fails and its message names the path.
std::string PacketHashOfInstalled(const std::vector<GameFile>& game, const std::vector<std::string>& paths)
{
    std::vector<VersionTest::InstalledFile> installed;
    for (const std::string& path : paths)
    {
        const GameFile* file = Find(game, path);
        if (!file)
            return "no such file " + path;
        installed.emplace_back(path, InstalledForm(*file));
    }
    return VersionTest::PacketHashHex(installed);
}

} // namespace

// Fixture that turns one set of files into a game folder and one builder run. The builder gets
// absolute folders, while "out", the version text and the hash list are named relatively, so the
// working directory has to be the fixture's folder.
class Release : public UpdaterTest::UpdaterFolder
{
protected:
    // Releases the files from a folder of their own into the folder out/.
    bool Build(const std::string& name, const std::vector<GameFile>& files,
               const std::vector<GameFile>& unreleased, const std::string& oldHashes,
               const std::string& oldVersion, const std::string& module, std::string& versionHash,
               std::string& error, const std::vector<std::pair<std::string, std::string>>& links = {},
               bool followLinks = false)
    {
        // The folder carries the release's name, so r1 and r2 in one test get separate game
        // folders, and a file deleted between the releases is really gone from the second.
        const std::string source = folder + "/" + name + "-game/";
        // EXPECT and not ASSERT: the fatal form returns without a value, which doesn't compile in
        // a function returning bool.
        EXPECT_TRUE(WriteGame(source, files));
        EXPECT_TRUE(WriteGame(source, unreleased));
        // A link replaces a file written with the content it leads to.
        for (const auto& link : links)
            ::unlink((source + link.first).c_str());
        // A relative target is resolved from the folder the link lies in: data/b.txt to "a.txt"
        // leads to data/a.txt, and data/up to ".." leads to the game folder itself. The unlink
        // pass must come first, since symlink fails on a name that exists.
        for (const auto& link : links)
            EXPECT_EQ(::symlink(link.second.c_str(), (source + link.first).c_str()), 0) << link.first;
        ::mkdir("out", 0755);
        ReleaseBuilder builder(source, folder + "/out/", "rel", Url, module);
        // Off unless a row asks for it, so the refusal rows run with links forbidden.
        builder.SetFollowLinks(followLinks);
        const bool built = builder.Build(oldHashes, oldVersion, name + ".hashes", name, versionHash);
        error = builder.GetErrorText();
        // Replaced by each run, also a failed one; after two runs only the second's lines are
        // left.
        notes = builder.GetNotes();
        return built;
    }

    // The lines of the last Build about files it left out.
    std::vector<std::string> notes;
};

TEST_F(Release, WritesTheHashListThePacketsAndTheVersionText)
{
    // 2 + 120 = 122 characters, exactly at the limit; the refusal test uses 123.
    const std::string longPath = "z/" + std::string(120, 'n'); // the longest path an archive holds
    const std::vector<GameFile> base = {Data("data/a.txt", "one\n"), Data("data/b.dat", Noise(5000, 1)),
                                        Program("game", "#!/bin/sh\n")};
    const std::string twoMiB = Noise(2 * 1024 * 1024, 2);
    struct Case
    {
        const char* name;
        std::vector<GameFile> before; // the previous release; none when empty
        std::vector<GameFile> now;
        std::vector<GameFile> unreleased; // in the folder too, left out of the release
        const char* module;
        // Paths per archive in the expected order, which is compared exactly. Each path named here
        // or in installs must also be in now, because the checks look its content up there.
        std::vector<std::string> patch;
        std::vector<std::vector<std::string>> installs;
        std::vector<std::pair<std::string, std::string>> links = {}; // path, target
        bool followLinks = false;
    };
    // Install files come in byte order, so bin/X.DLL precedes bin/tool.exe and "data/ c " precedes
    // "data/a b.txt". A chunk takes files until its total reaches 3 MiB: after one file of 2 MiB
    // it is still open, the second brings it to 4 MiB and closes it, and the third starts
    // install_02. With 2 + 1 MiB the total is exactly 3, so even the one byte of big/3 goes into
    // the next chunk. Rows with an unchanged data/b.dat need Noise to repeat its bytes for equal
    // arguments.
    const Case cases[] = {
        {"a first release puts every file into install packets",
         {},
         {Data("data/a.txt", "one\n"), Data("data/b.dat", Noise(5000, 1)), Program("game", "#!/bin/sh\n"),
          Program("lib/x.so", "ELF"), Program("bin/tool.exe", "MZ"), Program("bin/X.DLL", "MZ"),
          Data("empty.txt", ""), Data(longPath, "long")},
         {Program("updater", "ELF")},
         "",
         {},
         {{"bin/X.DLL", "bin/tool.exe", "data/a.txt", "data/b.dat", "empty.txt", "game", "lib/x.so",
           longPath}}},
        {"a changed data file goes into the patch, hashed as it lies installed",
         base,
         {Data("data/a.txt", "two\n"), Data("data/b.dat", Noise(5000, 1)), Program("game", "#!/bin/sh\n")},
         {},
         "",
         {"data/a.txt"},
         {{"data/b.dat", "game"}}},
        {"a changed program goes into the patch as it is",
         base,
         {Data("data/a.txt", "one\n"), Data("data/b.dat", Noise(5000, 1)),
          Program("game", "#!/bin/sh\nexit 1\n")},
         {},
         "",
         {"game"},
         {{"data/a.txt", "data/b.dat"}}},
        {"a new file goes into the patch after the listed ones",
         base,
         {Data("data/a.txt", "one\n"), Data("data/b.dat", Noise(5000, 1)), Program("game", "#!/bin/sh\n"),
          Data("data/0new.txt", "new\n")},
         {},
         "",
         {"data/0new.txt"},
         {{"data/a.txt", "data/b.dat", "game"}}},
        {"a deleted file is left out of the hash list and every packet",
         base,
         {Data("data/a.txt", "one\n"), Program("game", "#!/bin/sh\n")},
         {},
         "",
         {},
         {{"data/a.txt", "game"}}},
        {"files of 2 MiB go two to an install chunk",
         {},
         {Data("big/1", twoMiB), Data("big/2", twoMiB), Data("big/3", twoMiB)},
         {},
         "",
         {},
         {{"big/1", "big/2"}, {"big/3"}}},
        {"an install chunk closes when its files reach 3 MiB exactly",
         {},
         {Data("big/1", twoMiB), Data("big/2", Noise(1024 * 1024, 3)), Data("big/3", "x")},
         {},
         "",
         {},
         {{"big/1", "big/2"}, {"big/3"}}},
        {"a folder beginning with '.' is not entered, a file beginning with '.' is released",
         {},
         {Data(".profile", "p"), Data("data/a.txt", "one\n")},
         {Data(".git/config", "c"), Data("data/.cache/x", "x")},
         "music",
         {},
         {{".profile", "data/a.txt"}}},
        {"a name with blanks is one file",
         {},
         {Data("data/a b.txt", "one\n"), Data("data/ c ", "c")},
         {},
         "",
         {},
         {{"data/ c ", "data/a b.txt"}}},
        {"a name with blanks that did not change stays out of the patch",
         {Data("data/a b.txt", "one\n"), Data("data/c d.txt", "c")},
         {Data("data/a b.txt", "one\n"), Data("data/c d.txt", "d")},
         {},
         "",
         {"data/c d.txt"},
         {{"data/a b.txt"}}},
        {"asked to follow links, a link to a folder is not entered, a link to a file is released",
         {},
         {Data("data/a.txt", "one\n"), Data("data/b.txt", "one\n")},
         {},
         "",
         {},
         {{"data/a.txt", "data/b.txt"}},
         {{"data/up", ".."}, {"data/b.txt", "a.txt"}},
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // All rows run inside one test and one folder, so the state and files of the row before
        // have to go first; a leftover archive would break the exact listing of out/ below.
        ResetState();
        ASSERT_EQ(std::system("rm -rf out *-game *.hashes r0 r1 r2"), 0);
        ASSERT_TRUE(WriteFileText("r0", SeedVersion));
        std::string versionHash, error;
        std::string oldHashes, oldVersion = "r0", name = "r1";
        // A row with a previous release runs the builder twice. The first run's r1 and r1.hashes
        // become the input of the second, while its out/ is removed so that only the archives of
        // r2 are compared.
        if (!c.before.empty())
        {
            ASSERT_TRUE(Build("r1", c.before, {}, "", "r0", c.module, versionHash, error)) << error;
            ASSERT_EQ(std::system("rm -rf out"), 0);
            oldHashes = "r1.hashes";
            oldVersion = "r1";
            name = "r2";
        }
        ASSERT_TRUE(Build(name, c.now, c.unreleased, oldHashes, oldVersion, c.module, versionHash, error, c.links,
                          c.followLinks))
            << error;

        // The version text: the old one's first two lines, the update
        // number, the previous version file, an empty line, the packets.
        const std::string text = ReadFileText(name);
        EXPECT_EQ(versionHash, ComputeKeyedMd5Hex(text.data(), text.size()).GetText());
        const std::vector<std::string> lines = CrLfLines(text);
        // Fatal, because the lines below index up to lines[4].
        ASSERT_GE(lines.size(), 5u);
        EXPECT_EQ(lines[0], "MagicVersionFile");
        EXPECT_EQ(lines[1], std::string(64, 'a') + " host/live/updater");
        // Without an old hash list the numbering starts at 0 and no previous file is named,
        // whatever the seed says. The second release counts 0 + 1 = 1 and names r1.txt.bin, the
        // old version's name with .txt.bin added.
        EXPECT_EQ(lines[2], c.before.empty() ? "0" : "1");
        EXPECT_EQ(lines[3], c.before.empty() ? "" : "r1.txt.bin");
        EXPECT_EQ(lines[4], "");

        // With module "music" the archives are rel_music_patch.gar and rel_music_install_01.gar;
        // an empty module leaves its part and the underscore out, giving rel_patch.gar.
        const std::string prefix = std::string("rel_") + (*c.module ? std::string(c.module) + "_" : "");
        std::vector<std::string> archives = {prefix + "patch.gar"};
        // The patch comes first and is expected even when the row's patch list is empty; archives
        // and contents run in parallel with the packets.
        std::vector<std::vector<std::string>> contents = {c.patch};
        for (std::size_t i = 0; i < c.installs.size(); ++i)
        {
            archives.push_back(prefix + "install_0" + std::to_string(i + 1) + ".gar");
            contents.push_back(c.installs[i]);
        }
        const std::vector<PacketLines> packets = PacketsOf(text);
        ASSERT_EQ(packets.size(), archives.size()) << text;
        std::vector<std::string> released;
        for (std::size_t i = 0; i < packets.size(); ++i)
        {
            SCOPED_TRACE(archives[i]);
            EXPECT_EQ(packets[i].type, i == 0 ? "patch" : "install");
            EXPECT_EQ(packets[i].address, Url + "/" + archives[i]);
            EXPECT_EQ(packets[i].files, contents[i]);
            EXPECT_EQ(packets[i].hash, PacketHashOfInstalled(c.now, contents[i]));
            const std::string stored = ReadFileText("out/" + archives[i]);
            // The size is that of the archive as stored in out/, not the sum of the files in it.
            EXPECT_EQ(packets[i].size, std::to_string(stored.size()));
            // The archive carries the files under their paths; the reader
            // hands them over as they are installed.
            std::vector<std::pair<std::string, std::string>> files;
            ASSERT_TRUE(ReadArchive(stored, archives[i], files));
            ASSERT_EQ(files.size(), contents[i].size());
            for (std::size_t f = 0; f < files.size(); ++f)
            {
                EXPECT_EQ(files[f].first, contents[i][f]);
                const GameFile* file = Find(c.now, files[f].first);
                ASSERT_NE(file, nullptr);
                // Comparing inside EXPECT_TRUE keeps a mismatch from printing contents of up to 2
                // MiB; the path is printed instead.
                EXPECT_TRUE(files[f].second == InstalledForm(*file)) << files[f].first;
            }
            released.insert(released.end(), contents[i].begin(), contents[i].end());
        }
        // Holds in both directions: an empty patch has the all-zero hash, and a patch with files
        // must not have it.
        EXPECT_EQ(packets.front().hash == Zeros, c.patch.empty());
        std::vector<std::string> expectedArchives = archives;
        // FilesIn returns sorted names, while archives has the patch first; rel_install_01.gar
        // sorts before rel_patch.gar.
        std::sort(expectedArchives.begin(), expectedArchives.end());
        EXPECT_EQ(FilesIn("out"), expectedArchives);

        // The hash list: one line per released file with its installed
        // form's digest.
        std::vector<std::string> expectedHashes, hashes = CrLfLines(ReadFileText(name + ".hashes"));
        for (const std::string& path : released)
            expectedHashes.push_back(InstalledHash(*Find(c.now, path)) + " " + path);
        // Both sides are sorted, so this test leaves the order of the hash list open and checks
        // only that the lines are the same.
        std::sort(expectedHashes.begin(), expectedHashes.end());
        std::sort(hashes.begin(), hashes.end());
        EXPECT_EQ(hashes, expectedHashes);
        EXPECT_EQ(ReadFileText(name + ".hashes").back(), '\n');
    }
}

TEST_F(Release, RefusesABadOldHashListOverlongPathsAndLinksBeforeWritingAnything)
{
    // 2 + 121 = 123 characters, one more than an archive path may have.
    const std::string tooLong = "z/" + std::string(121, 'n');
    struct Case
    {
        const char* name;
        const char* oldHashes; // the old hash list's text; null: a first release
        std::vector<GameFile> now;
        std::string error;
        std::vector<std::pair<std::string, std::string>> links = {}; // path, target
    };
    const Case cases[] = {
        {"a link to a file outside the game folder",
         nullptr,
         {Data("data/a.txt", "one\n"), Data("leak.txt", "x")},
         "File Error: 'leak.txt' is a symbolic link; -follow_links 1 releases what it leads to",
         {{"leak.txt", "/etc/hostname"}}},
        {"a link to a folder",
         nullptr,
         {Data("data/a.txt", "one\n")},
         "File Error: 'data/up' is a symbolic link; -follow_links 1 releases what it leads to",
         {{"data/up", ".."}}},
        {"a file of the old hash list that became a link",
         "0000000000000000000000000000000000000000000000000000000000000000 data/b.txt\r\n",
         {Data("data/a.txt", "one\n"), Data("data/b.txt", "x")},
         "File Error: 'data/b.txt' is a symbolic link; -follow_links 1 releases what it leads to",
         {{"data/b.txt", "a.txt"}}},
        {"a line without a file name",
         "0000000000000000000000000000000000000000000000000000000000000000 data/a.txt\r\nabcd\r\n",
         {Data("data/a.txt", "one\n")},
         "Syntax Error: no filename found in old_hashes 'old.hashes' at line 2"},
        {"an empty line",
         "\r\n",
         {Data("data/a.txt", "one\n")},
         "Syntax Error: no hash found in old_hashes 'old.hashes' at line 1"},
        {"a file name the installer refuses",
         nullptr,
         {Data("data/a.txt", "one\n"), Data("data/c:d.txt", "x")},
         "File Error: the path 'data/c:d.txt' is not a safe relative path"},
        {"an old hash list naming a file outside the game folder",
         "0000000000000000000000000000000000000000000000000000000000000000 ../outside\r\n",
         {Data("data/a.txt", "one\n"), Data("../outside", "x")},
         "File Error: the path '../outside' is not a safe relative path"},
        {"a path over 122 characters",
         nullptr,
         {Data("data/a.txt", "one\n"), Data(tooLong, "x")},
         "File Error: the path '" + tooLong + "' is longer than 122 characters"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ResetState();
        // "outside" is in the list because the row with "../outside" writes it one level above
        // r1-game, where the *-game pattern doesn't reach.
        ASSERT_EQ(std::system("rm -rf out *-game r1 r1.hashes old.hashes outside"), 0);
        ASSERT_TRUE(WriteFileText("r0", SeedVersion));
        if (c.oldHashes)
        {
            ASSERT_TRUE(WriteFileText("old.hashes", c.oldHashes));
        }
        std::string versionHash, error;
        EXPECT_FALSE(
            Build("r1", c.now, {}, c.oldHashes ? "old.hashes" : "", "r0", "", versionHash, error, c.links));
        EXPECT_EQ(error, c.error);
        // Build makes out/ before the builder runs, so the folder is there but must hold no
        // archive; together with the two checks below, a refusal leaves no partial release.
        EXPECT_TRUE(FilesIn("out").empty());
        EXPECT_FALSE(UpdaterTest::Exists("r1"));
        EXPECT_FALSE(UpdaterTest::Exists("r1.hashes"));
    }
}

// The updater's own files in the publisher's game folder (where a test
// install of the updater left them), or named by the old hash list, are no
// part of the release: each is left out with one line that says so, once,
// and the rest is released. A file of such a name deeper in the game is the
// game's.
TEST_F(Release, LeavesTheUpdatersOwnFilesOutWithALineEach)
{
    // Has to be set before Build. The leading "./" isn't part of the path settings/my.cfg found in
    // the game folder, yet the two must be taken as the same file.
    Updater().configFile = String("./settings/my.cfg");
    // data/config.bin shares its name with the updater's file but lies in a subfolder, so it has
    // to be released.
    const std::vector<GameFile> game = {Data("data/a.txt", "one\n"), Data("data/config.bin", "the game's")};
    // Passed as unreleased files, so they are on disk but not expected in any packet. The
    // .updating name is left out in a subfolder too, unlike config.bin, which counts only at the
    // top.
    const std::vector<GameFile> own = {Data("config.bin", "-game alpha"),
                                       Program("updater", "ELF"),
                                       Data("updater.log", "log"),
                                       Data("watchdog.log", "log"),
                                       Data("updater.journal", "begun"),
                                       Data("updater.download", "part"),
                                       Program("0a1b2c_updater", "ELF"),
                                       Data("data/a.txt.Ab12cD.updating", "half"),
                                       Data("settings/my.cfg", "-game alpha")};
    ASSERT_TRUE(WriteFileText("r0", SeedVersion));
    // config.bin and updater are both listed here and present on disk, which is what could report
    // them twice.
    ASSERT_TRUE(WriteFileText("old.hashes", Zeros + " config.bin\r\n" + Zeros + " updater\r\n" + Zeros +
                                                " data/a.txt\r\n"));
    std::string versionHash, error;
    ASSERT_TRUE(Build("r1", game, own, "old.hashes", "r0", "", versionHash, error)) << error;
    // The order is part of the check: first the two names from the old hash list, in its order,
    // then the other files sorted by path.
    const std::vector<std::string> leftOut = {
        "config.bin",      "updater",          "0a1b2c_updater",  "data/a.txt.Ab12cD.updating",
        "settings/my.cfg", "updater.download", "updater.journal", "updater.log",
        "watchdog.log"};
    std::vector<std::string> expected;
    for (const std::string& path : leftOut)
        expected.push_back("left out " + path + ": the updater keeps it for itself");
    EXPECT_EQ(notes, expected);
    std::vector<std::string> hashes = CrLfLines(ReadFileText("r1.hashes"));
    // Compared unsorted, so the order counts here: data/a.txt, known from the old list, comes
    // before the new data/config.bin.
    EXPECT_EQ(hashes, (std::vector<std::string>{InstalledHash(game[0]) + " data/a.txt",
                                                InstalledHash(game[1]) + " data/config.bin"}));
    // Files of the patch and the install packets are pooled, so the check covers what is released
    // and not which packet carries it.
    std::vector<std::string> released;
    for (const PacketLines& packet : PacketsOf(ReadFileText("r1")))
        released.insert(released.end(), packet.files.begin(), packet.files.end());
    std::sort(released.begin(), released.end());
    EXPECT_EQ(released, (std::vector<std::string>{"data/a.txt", "data/config.bin"}));
}
