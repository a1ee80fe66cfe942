// The installation's writer against what lies in the install folder: a file
// where a folder must go, a folder where a file must go, and what may not go.
#include "../UpdaterTestSupport.h"
#include "PacketTestSupport.h"

#include "tools/packet/InstalledForm.h"
#include "tools/updater/packet/DiskArchiveWriter.h"

#include <functional>
#include <sys/stat.h>

using namespace PacketTest;

namespace
{

class DiskArchiveWriterTest : public UpdaterTest::UpdaterFolder
{
};

// The bytes a file should have on disk after it was installed under this path. MakeInstalledForm
// works in place on the by-value copy, so the caller's text stays as it was and the length does
// not change.
std::string Installed(const std::string& path, std::string bytes)
{
    Fm3::MakeInstalledForm(path, bytes.data(), bytes.size());
    return bytes;
}

// Each row lays out an install folder, runs one archive through ExtractPacketArchive into a
// DiskArchiveWriter, and compares the whole tree afterwards. An installed row must end as the
// after list says, a refused one exactly as it began.
TEST_F(DiskArchiveWriterTest, WhatLiesInTheWayGoesInTheSameStepOrNothingChanges)
{
    struct
    {
        // Also the name of the row's install folder, so it must differ from the other rows' names
        // and hold no slash; a repeated name would fail at mkdir.
        const char* name;
        // Runs with the install folder as the current folder, so its paths are relative to it. It
        // returns void because the ASSERT macros inside need a function that does.
        std::function<void()> before;                       // the install folder before
        std::vector<std::pair<std::string, std::string>> archive;
        // Decides what may make way. With "thing" listed, the file thing gives place to
        // thing/inner.txt; the same layout with an empty list is refused as FolderIsForeignFile.
        std::vector<std::string> releaseFiles;              // what the release lists
        bool installed;
        std::vector<std::string> after; // the tree after (the tree before when not installed)
        const char* error = "";         // why it was not installed
        // Looked at, like error, only when the row is not installed, so installed rows leave both
        // at their defaults.
        Fm3::PlaceFault fault = Fm3::PlaceFault::None;
    } const cases[] = {
        {"a file becomes a folder",
         [] { ASSERT_TRUE(WriteFileText("thing", "old file")); },
         {{"thing/inner.txt", "new"}},
         {"thing"},
         true,
         {"thing/", "thing/inner.txt"}},
        {"a file deeper up becomes a folder",
         [] { ASSERT_TRUE(WriteFileText("a", "old file")); },
         {{"a/b/c.txt", "new"}},
         {"a"},
         true,
         {"a/", "a/b/", "a/b/c.txt"}},
        {"an empty folder becomes a file",
         [] { ASSERT_EQ(::mkdir("thing", 0755), 0); },
         {{"thing", "new"}},
         {},
         true,
         {"thing"}},
        {"a folder of the release's files becomes a file",
         []
         {
             // Two levels deep, because the release lists files and not folders: thing/deeper is
             // named nowhere itself, yet it must go along with the listed files it holds.
             ASSERT_EQ(::mkdir("thing", 0755), 0);
             ASSERT_EQ(::mkdir("thing/deeper", 0755), 0);
             ASSERT_TRUE(WriteFileText("thing/inner.txt", "old"));
             ASSERT_TRUE(WriteFileText("thing/deeper/x.txt", "old"));
         },
         {{"thing", "new"}, {"z.txt", "new"}},
         {"thing/inner.txt", "thing/deeper/x.txt"},
         true,
         {"thing", "z.txt"}},
        {"a folder holding a file of the player's own stays",
         []
         {
             // One listed file and one unlisted: a single foreign file is enough to keep the
             // folder. The archive names a.txt before thing, so a.txt would show up in the tree if
             // files were put in place one by one.
             ASSERT_EQ(::mkdir("thing", 0755), 0);
             ASSERT_TRUE(WriteFileText("thing/inner.txt", "old"));
             ASSERT_TRUE(WriteFileText("thing/mine.txt", "the player's"));
         },
         {{"a.txt", "new"}, {"thing", "new"}},
         {"thing/inner.txt"},
         false,
         {},
         "fail file update\nthing\nthing is a folder that holds files that are not the game's",
         Fm3::PlaceFault::FolderHoldsForeignFiles},
        {"a folder holding a link stays",
         []
         {
             // The link has the very name the release lists, thing/inner.txt, and still counts as
             // foreign: being listed covers a plain file at that name, not a link.
             ASSERT_EQ(::mkdir("thing", 0755), 0);
             ASSERT_EQ(::symlink("/etc/hostname", "thing/inner.txt"), 0);
         },
         {{"thing", "new"}},
         {"thing/inner.txt"},
         false,
         {},
         "fail file update\nthing\nthing is a folder that holds files that are not the game's",
         Fm3::PlaceFault::FolderHoldsForeignFiles},
        {"a link to a folder where a folder must be is not written through",
         []
         {
             ASSERT_EQ(::mkdir("../linked", 0755), 0);
             // The target lies beside the install folder, in the test's folder. A write through
             // the link would leave inner.txt there, which the check after the loop would find.
             ASSERT_EQ(::symlink("../linked", "thing"), 0);
         },
         {{"thing/inner.txt", "new"}},
         {"thing"},
         false,
         {},
         "fail file update\nthing/inner.txt\nthing is a link, where a folder must be",
         Fm3::PlaceFault::FolderIsLink},
        {"a link to a file the release lists where a folder must be stays",
         [] { ASSERT_EQ(::symlink("/etc/hostname", "thing"), 0); },
         {{"thing/inner.txt", "new"}},
         {"thing"},
         false,
         {},
         "fail file update\nthing/inner.txt\nthing is a link, where a folder must be",
         Fm3::PlaceFault::FolderIsLink},
        {"a file of the player's own where a folder must be stays",
         [] { ASSERT_TRUE(WriteFileText("thing", "the player's")); },
         {{"thing/inner.txt", "new"}},
         {},
         false,
         {},
         "fail file update\nthing/inner.txt\nthing is a file that is not the game's, where a folder must be",
         Fm3::PlaceFault::FolderIsForeignFile},
        {"a packet whose file is the folder of another",
         [] {},
         {{"a", "one"}, {"a/b", "two"}},
         {},
         false,
         {},
         "fail file update\na/b\na is a file of the update and the folder of another of its files",
         Fm3::PlaceFault::FolderIsUpdateFile},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.name);
        const std::string install = folder + "/" + row.name;
        // A fresh folder for each row, so that what one row leaves behind cannot lie in the way of
        // the next.
        ASSERT_EQ(::mkdir(install.c_str(), 0700), 0);
        ASSERT_EQ(::chdir(install.c_str()), 0);
        row.before();
        // Taken after the row's layout is made and before the writer exists, so it is the state a
        // refused archive must leave.
        const std::vector<std::string> before = Tree(".");
        // Back out of the install folder: from here on the writer has to find its place by the
        // path it is given, not by the current folder. The log is read from the test's folder
        // below.
        ASSERT_EQ(::chdir(folder.c_str()), 0);

        Fm3::DiskArchiveWriter writer(install);
        // Must come before the extraction, since the writer needs the list to tell the game's
        // files from the player's.
        writer.SetReleaseFiles(row.releaseFiles);
        // Built in memory and handed over as bytes, so no archive file appears in the trees
        // compared.
        const std::string archive = Descrambled(RawArchive(row.archive));
        std::string errorText;
        EXPECT_EQ(Fm3::ExtractPacketArchive(archive.data(), archive.size(), errorText, nullptr, writer),
                  row.installed)
            << errorText;
        // Compares the complete listing, so a leftover temporary file or folder fails the row just
        // as a missing file does.
        EXPECT_EQ(Tree(install), row.installed ? row.after : before);
        if (row.installed)
        {
            for (const auto& [path, bytes] : row.archive)
                EXPECT_EQ(ReadFileText(install + "/" + path), Installed(path, bytes)) << path;
        }
        else
        {
            EXPECT_EQ(errorText, row.error);
            // What the window tells the player: why, the file and what is
            // in its way.
            const std::string error = row.error;
            // Takes the expected file and place out of the error text, whose three parts are split
            // by line ends. For "fail file update\nthing\nthing is a folder..." the first line end
            // is at 16, so file is 17; the second is at 22, so reason is 23. The file is then the
            // 5 characters from 17, and the place runs from 23 to the next space, at 28: "thing"
            // both times. This works only while a place holds no space.
            const std::size_t file = error.find('\n') + 1;
            const std::size_t reason = error.find('\n', file) + 1;
            const Fm3::UpdateFailure& failure = writer.GetPlaceFailure();
            EXPECT_EQ(failure.kind, Fm3::UpdateFailureKind::NoPlace);
            EXPECT_EQ(failure.fault, row.fault);
            EXPECT_EQ(failure.file, error.substr(file, reason - 1 - file));
            EXPECT_EQ(failure.place, error.substr(reason, error.find(' ', reason) - reason));
            // The log says why too.
            const std::string why = std::string(row.error).substr(std::string(row.error).rfind('\n') + 1);
            // The reason is the last line of the error text. Looking for it with "\r\n" behind it
            // makes sure that the log line ends there and nothing follows the reason.
            EXPECT_NE(ReadFileText(folder + "/updater.log").find(why + "\r\n"), std::string::npos) << why;
        }
    }
    // The folder behind the link row's link is still empty: nothing was written through it.
    EXPECT_EQ(Tree(folder + "/linked"), std::vector<std::string>{});
}

// The files are unpacked into temporary files in the install folder while
// the archive is read, and none stays when the archive turns out bad at its
// end.
TEST_F(DiskArchiveWriterTest, AnArchiveBadAtItsEndLeavesNothingOfWhatWasUnpacked)
{
    // The install folder here is the test's own folder, so the listing at the end covers
    // everything the writer could have left in it.
    Fm3::DiskArchiveWriter writer(folder);
    // The long a.txt comes first, so there is plenty to unpack before the end of the stream shows
    // the archive to be bad.
    const std::string raw = RawArchive({{"a.txt", std::string(600000, 'a')}, {"b.txt", "b"}});
    // Not const, because the damage is done here, to the bytes ExtractPacketArchive reads, and not
    // to the raw archive they were made from.
    std::string archive = Descrambled(raw);
    // A raw length one byte longer than the stream unpacks to: found at the
    // stream's end.
    archive[0] = static_cast<char>(archive[0] + 1);
    std::string errorText;
    EXPECT_FALSE(Fm3::ExtractPacketArchive(archive.data(), archive.size(), errorText, nullptr, writer));
    // A search backwards from position 0 can match only at the start, so this checks the beginning
    // of the text and leaves the code after it open.
    EXPECT_EQ(errorText.rfind("Decompression Error ", 0), 0u) << errorText;
    // This test makes no folder, so run/ comes from the fixture; neither a.txt, b.txt nor a
    // temporary file may stand beside it.
    EXPECT_EQ(Tree("."), std::vector<std::string>{"run/"});
}

} // namespace
