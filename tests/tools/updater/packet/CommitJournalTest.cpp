// The commit of a packet into the install folder is all or nothing: a rename
// that fails anywhere in it, a put-back that fails, a kill at any point
// followed by the next start, a full disk while unpacking, and two packets
// of one version file that disagree about a file.
#include "../UpdaterTestSupport.h"
#include "PacketTestSupport.h"

#include "tools/packet/InstalledForm.h"
#include "tools/updater/packet/CommitJournal.h"
#include "tools/updater/packet/DiskArchiveWriter.h"
#include "tools/updater/shell/DiskFaults.h"
#include "tools/updater/shell/UpdaterFiles.h"

#include <cerrno>
#include <csignal>
#include <map>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace PacketTest;
using Fm3::CommitJournal;
using Fm3::DiskFaults;

namespace
{

// Which steps of a kind the hook fails (with error) or kills the program
// at, counted from 1; the paths it was asked about.
struct FaultPlan
{
    DiskFaults::Step step = DiskFaults::Step::Rename;
    std::set<int> failAt;
    int error = EACCES;
    int killAt = 0;
    int seen = 0;
    std::vector<std::string> paths;
};

FaultPlan& Plan()
{
    static FaultPlan plan;
    return plan;
}

int PlannedFault(DiskFaults::Step step, const std::string& path, std::size_t)
{
    FaultPlan& plan = Plan();
    if (step != plan.step)
        return 0;
    ++plan.seen;
    plan.paths.push_back(path);
    if (plan.seen == plan.killAt)
        ::raise(SIGKILL);
    return plan.failAt.count(plan.seen) > 0 ? plan.error : 0;
}

using Files = std::vector<std::pair<std::string, std::string>>;

std::string InstalledForm(const std::string& path, std::string bytes)
{
    Fm3::MakeInstalledForm(path, bytes.data(), bytes.size());
    return bytes;
}

// An install folder at an old release, and the archive of the new one: a
// file replaced, a file that becomes a folder, a folder that becomes a file,
// a new folder, and a file the new release leaves alone.
const Files OldRelease = {{"data/a.txt", "old a"}, {"data/b.txt", "old b"}, {"thing", "old thing"},
                          {"dir/x.txt", "old x"},  {"keep.txt", "kept"}};
const Files NewRelease = {{"data/a.txt", "new a"}, {"data/b.txt", "new b"},   {"data/new/d.txt", "new d"},
                          {"dir", "new dir"},      {"thing/inner.txt", "new"}};
const std::vector<std::string> ReleaseFiles = {"data/a.txt", "data/b.txt", "thing", "dir/x.txt", "keep.txt"};

class CommitJournalTest : public UpdaterTest::UpdaterFolder
{
protected:
    void TearDown() override
    {
        DiskFaults::SetHook(nullptr);
        UpdaterTest::UpdaterFolder::TearDown();
    }

    // A fresh install folder of that name holding the files.
    std::string MakeInstall(const std::string& name, const Files& files) const
    {
        const std::string install = folder + "/" + name;
        EXPECT_EQ(::mkdir(install.c_str(), 0700), 0);
        for (const auto& [path, bytes] : files)
        {
            Fm3::DiskArchiveWriter::CreateDirectoriesFor(install + "/" + path);
            EXPECT_TRUE(WriteFileText(install + "/" + path, bytes)) << path;
        }
        return install;
    }

    // The tree and every file's bytes.
    static std::map<std::string, std::string> State(const std::string& install)
    {
        std::map<std::string, std::string> state;
        for (const std::string& entry : Tree(install))
            state[entry] = entry.back() == '/' ? std::string() : ReadFileText(install + "/" + entry);
        return state;
    }

    // Unpacks the new release into install; its commit's outcome.
    static bool Install(const std::string& install, std::string& errorText, Fm3::DiskArchiveWriter* given = nullptr)
    {
        Fm3::DiskArchiveWriter own(install);
        Fm3::DiskArchiveWriter& writer = given ? *given : own;
        writer.SetReleaseFiles(ReleaseFiles);
        const std::string archive = Descrambled(RawArchive(NewRelease));
        return Fm3::ExtractPacketArchive(archive.data(), archive.size(), errorText, nullptr, writer);
    }

    // The state after the new release installed without a fault, and the
    // renames that took.
    std::map<std::string, std::string> Installed(int& renames)
    {
        const std::string install = MakeInstall("reference", OldRelease);
        Plan() = FaultPlan();
        DiskFaults::SetHook(PlannedFault);
        std::string errorText;
        EXPECT_TRUE(Install(install, errorText)) << errorText;
        DiskFaults::SetHook(nullptr);
        renames = Plan().seen;
        return State(install);
    }
};

// Every rename of the commit, from the journal's first to its last, made to
// fail in turn: the folder is the old release again, with nothing left of
// the commit, and the error names the path of the step (a text that stays
// valid after the commit's lists were cleared).
TEST_F(CommitJournalTest, ARenameThatFailsAnywhereInACommitPutsBackEveryFileMoved)
{
    int renames = 0;
    const std::map<std::string, std::string> after = Installed(renames);
    ASSERT_GE(renames, 10);
    EXPECT_EQ(after.at("data/a.txt"), InstalledForm("data/a.txt", "new a"));
    EXPECT_EQ(after.at("keep.txt"), "kept");
    EXPECT_EQ(after.count("thing/"), 1u);

    std::set<std::string> stepPaths = {CommitJournal::FileName};
    for (const auto& [path, bytes] : NewRelease)
    {
        stepPaths.insert(path);
        for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
            stepPaths.insert(path.substr(0, slash));
    }
    for (int at = 1; at <= renames; ++at)
    {
        SCOPED_TRACE("rename " + std::to_string(at));
        const std::string install = MakeInstall("at" + std::to_string(at), OldRelease);
        const std::map<std::string, std::string> before = State(install);
        Plan() = FaultPlan();
        Plan().failAt = {at};
        DiskFaults::SetHook(PlannedFault);
        std::string errorText;
        EXPECT_FALSE(Install(install, errorText));
        DiskFaults::SetHook(nullptr);
        EXPECT_EQ(State(install), before);
        ASSERT_EQ(errorText.rfind("fail file update\n", 0), 0u) << errorText;
        EXPECT_EQ(stepPaths.count(errorText.substr(17)), 1u) << errorText;
    }
}

// A put-back that fails too is no success either: the journal stays, the
// writer says the folder is half done, and the next start's recovery puts
// the old release back.
TEST_F(CommitJournalTest, APutBackThatFailsLeavesTheJournalForTheNextStartWhichUndoesTheCommit)
{
    int renames = 0;
    Installed(renames);
    const std::string install = MakeInstall("half", OldRelease);
    const std::map<std::string, std::string> before = State(install);
    // The middle step fails, and so does the first put-back after it.
    const int middle = renames / 2;
    Plan() = FaultPlan();
    Plan().failAt = {middle, middle + 1};
    DiskFaults::SetHook(PlannedFault);
    Fm3::DiskArchiveWriter writer(install);
    std::string errorText;
    EXPECT_FALSE(Install(install, errorText, &writer));
    DiskFaults::SetHook(nullptr);
    EXPECT_TRUE(writer.IsHalfDone());
    EXPECT_TRUE(UpdaterTest::Exists(install + "/" + CommitJournal::FileName));
    EXPECT_NE(State(install), before);

    EXPECT_EQ(CommitJournal::Recover(install), CommitJournal::Recovery::Undone);
    Fm3::RemoveTemporaryFiles(install);
    EXPECT_EQ(State(install), before);
    EXPECT_EQ(CommitJournal::Recover(install), CommitJournal::Recovery::None);
}

// The program killed at several points of a commit (before the journal is
// there, after the first rename, in the middle, before the journal says
// done, while what went aside is removed): the next start finds the old
// release or the new one, whole, and nothing of the commit besides.
TEST_F(CommitJournalTest, AKillAtAnyPointOfACommitIsUndoneOrFinishedByTheNextStart)
{
    int renames = 0;
    const std::map<std::string, std::string> after = Installed(renames);
    struct
    {
        const char* name;
        DiskFaults::Step step;
        int at;
        bool finished;
    } const points[] = {
        {"before the journal", DiskFaults::Step::Rename, 1, false},
        {"after the first step", DiskFaults::Step::Rename, 3, false},
        {"in the middle", DiskFaults::Step::Rename, renames / 2, false},
        {"at the last step", DiskFaults::Step::Rename, renames - 1, false},
        {"before the journal says done", DiskFaults::Step::Rename, renames, false},
        {"removing what went aside", DiskFaults::Step::Remove, 2, true},
    };
    for (const auto& point : points)
    {
        SCOPED_TRACE(point.name);
        const std::string install = MakeInstall(std::string("kill ") + point.name, OldRelease);
        const std::map<std::string, std::string> before = State(install);
        std::fflush(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            Plan() = FaultPlan();
            Plan().step = point.step;
            Plan().killAt = point.at;
            DiskFaults::SetHook(PlannedFault);
            std::string errorText;
            Install(install, errorText);
            ::_exit(3);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

        // The next start.
        const CommitJournal::Recovery recovered = CommitJournal::Recover(install);
        EXPECT_NE(recovered, CommitJournal::Recovery::Failed);
        Fm3::RemoveTemporaryFiles(install);
        EXPECT_EQ(State(install), point.finished ? after : before);
    }
}

// A full disk while a file is unpacked: the failure says so and where, and
// nothing of the packet stays.
TEST_F(CommitJournalTest, AFullDiskWhileUnpackingIsReportedAsNotEnoughDiskSpaceInTheFolder)
{
    const std::string install = MakeInstall("full", OldRelease);
    const std::map<std::string, std::string> before = State(install);
    Plan() = FaultPlan();
    Plan().step = DiskFaults::Step::Write;
    Plan().failAt = {2};
    Plan().error = ENOSPC;
    DiskFaults::SetHook(PlannedFault);
    Fm3::DiskArchiveWriter writer(install);
    std::string errorText;
    EXPECT_FALSE(Install(install, errorText, &writer));
    DiskFaults::SetHook(nullptr);
    EXPECT_TRUE(writer.WasDiskFull());
    EXPECT_EQ(writer.GetFolder(), install);
    EXPECT_EQ(errorText, "not enough disk space in " + install + "\ndata/b.txt");
    EXPECT_EQ(State(install), before);
}

// The packets of a chain are held until their result is committed whole;
// a later release's file takes the place of an earlier one's, but two
// packets of one version file that give one path two contents are refused.
TEST_F(CommitJournalTest, HeldPacketsCommitTogetherAndTwoPacketsOfOneFileMustAgree)
{
    const std::string install = MakeInstall("held", {{"x.txt", "old"}});
    Fm3::DiskArchiveWriter writer(install);
    writer.SetHeldCommit(true);
    const auto unpack = [&](std::int64_t number, const Files& files, std::string& errorText)
    {
        writer.SetSourceNumber(number);
        const std::string archive = Descrambled(RawArchive(files));
        return Fm3::ExtractPacketArchive(archive.data(), archive.size(), errorText, nullptr, writer);
    };
    std::string errorText;
    ASSERT_TRUE(unpack(41, {{"x.txt", "at 41"}, {"y.txt", "y"}}, errorText)) << errorText;
    ASSERT_TRUE(unpack(42, {{"x.txt", "at 42"}}, errorText)) << errorText;
    ASSERT_TRUE(unpack(42, {{"x.txt", "at 42"}, {"z.txt", "z"}}, errorText)) << errorText;
    EXPECT_EQ(ReadFileText(install + "/x.txt"), "old");
    EXPECT_FALSE(UpdaterTest::Exists(install + "/y.txt"));
    EXPECT_EQ(ReadFileText(writer.HeldFile("x.txt")), InstalledForm("x.txt", "at 42"));

    EXPECT_FALSE(unpack(42, {{"x.txt", "other at 42"}}, errorText));
    EXPECT_EQ(errorText, "Refused version file: update 42 lists x.txt in two packets with different contents");
    writer.DropHeld();
    EXPECT_EQ(Tree(install), std::vector<std::string>{"x.txt"});

    ASSERT_TRUE(unpack(42, {{"x.txt", "at 42"}, {"z.txt", "z"}}, errorText));
    errorText.clear();
    ASSERT_TRUE(writer.CommitHeld(errorText)) << errorText;
    EXPECT_EQ(Tree(install), (std::vector<std::string>{"x.txt", "z.txt"}));
    EXPECT_EQ(ReadFileText(install + "/x.txt"), InstalledForm("x.txt", "at 42"));
}

// A whole install takes away the files only an older release listed, in the
// same commit (put back when it fails); a player's own file stays.
TEST_F(CommitJournalTest, AWholeInstallRemovesWhatOnlyAnOlderReleaseListed)
{
    const std::string install = MakeInstall("whole", {{"old.txt", "of 40"}, {"mine.txt", "the player's"}});
    for (const bool fails : {true, false})
    {
        SCOPED_TRACE(fails ? "the commit fails" : "the commit takes");
        Fm3::DiskArchiveWriter writer(install);
        writer.SetRemovedFiles({"old.txt", "gone-before.txt"});
        Plan() = FaultPlan();
        if (fails)
            Plan().failAt = {3};
        DiskFaults::SetHook(PlannedFault);
        const std::string archive = Descrambled(RawArchive({{"new.txt", "of 42"}}));
        std::string errorText;
        EXPECT_EQ(Fm3::ExtractPacketArchive(archive.data(), archive.size(), errorText, nullptr, writer), !fails)
            << errorText;
        DiskFaults::SetHook(nullptr);
        EXPECT_EQ(Tree(install), fails ? (std::vector<std::string>{"mine.txt", "old.txt"})
                                       : (std::vector<std::string>{"mine.txt", "new.txt"}));
    }
}

// A folder that becomes a file while an older release listed a file in it,
// which a whole install takes away: the file goes before its folder goes
// aside, and the commit takes. A rename failing anywhere in it puts the old
// release back; a kill anywhere is undone or finished by the next start.
TEST_F(CommitJournalTest, AFolderThatBecomesAFileInstallsWhenAnOlderReleaseListedAFileInIt)
{
    const Files old = {{"dir/x.txt", "old x"}, {"keep.txt", "kept"}};
    const auto install = [](const std::string& target, std::string& errorText)
    {
        Fm3::DiskArchiveWriter writer(target);
        writer.SetReleaseFiles({"dir/x.txt", "keep.txt"});
        writer.SetRemovedFiles({"dir/x.txt"});
        const std::string archive = Descrambled(RawArchive({{"dir", "new dir"}}));
        return Fm3::ExtractPacketArchive(archive.data(), archive.size(), errorText, nullptr, writer);
    };
    const std::string reference = MakeInstall("reference", old);
    Plan() = FaultPlan();
    DiskFaults::SetHook(PlannedFault);
    std::string errorText;
    ASSERT_TRUE(install(reference, errorText)) << errorText;
    DiskFaults::SetHook(nullptr);
    const int renames = Plan().seen;
    const std::map<std::string, std::string> after = State(reference);
    EXPECT_EQ(after, (std::map<std::string, std::string>{{"dir", InstalledForm("dir", "new dir")},
                                                         {"keep.txt", "kept"}}));

    for (int at = 1; at <= renames; ++at)
    {
        SCOPED_TRACE("rename " + std::to_string(at) + " fails");
        const std::string target = MakeInstall("fails at " + std::to_string(at), old);
        const std::map<std::string, std::string> before = State(target);
        Plan() = FaultPlan();
        Plan().failAt = {at};
        DiskFaults::SetHook(PlannedFault);
        errorText.clear();
        EXPECT_FALSE(install(target, errorText));
        DiskFaults::SetHook(nullptr);
        EXPECT_EQ(State(target), before);
    }
    for (int at = 1; at <= renames + 1; ++at)
    {
        // The last point is the removal of what went aside.
        const bool removing = at > renames;
        SCOPED_TRACE(removing ? std::string("killed removing what went aside")
                              : "killed at rename " + std::to_string(at));
        const std::string target = MakeInstall("killed at " + std::to_string(at), old);
        const std::map<std::string, std::string> before = State(target);
        std::fflush(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            Plan() = FaultPlan();
            Plan().step = removing ? DiskFaults::Step::Remove : DiskFaults::Step::Rename;
            Plan().killAt = removing ? 1 : at;
            DiskFaults::SetHook(PlannedFault);
            std::string text;
            install(target, text);
            ::_exit(3);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        EXPECT_NE(CommitJournal::Recover(target), CommitJournal::Recovery::Failed);
        Fm3::RemoveTemporaryFiles(target);
        EXPECT_EQ(State(target), removing ? after : before);
    }
}

// A commit finds the journal of another one it must not take the place of:
// it moves nothing, and that journal stays as it was for the start that
// finishes or undoes it.
TEST_F(CommitJournalTest, ACommitThatFindsAJournalChangesNothing)
{
    const std::string install = MakeInstall("journal", {{"a.txt", "old"}});
    const std::string other = "updater journal\nbegun\n";
    ASSERT_TRUE(WriteFileText(install + "/" + CommitJournal::FileName, other));
    const std::map<std::string, std::string> before = State(install);
    Fm3::DiskArchiveWriter writer(install);
    const std::string archive = Descrambled(RawArchive({{"a.txt", "new"}}));
    std::string errorText;
    EXPECT_FALSE(Fm3::ExtractPacketArchive(archive.data(), archive.size(), errorText, nullptr, writer));
    EXPECT_EQ(errorText, std::string("fail file update\n") + CommitJournal::FileName);
    EXPECT_EQ(State(install), before);
}

// The start that undoes a commit cut short removes the commit's temporary
// files itself: a new file not yet in place, and one it moved back out of
// place.
TEST_F(CommitJournalTest, TheUndoOfACommitCutShortRemovesItsTemporaryFiles)
{
    const std::string install = MakeInstall("cut", {{"a.txt", "new a"},
                                                    {"a.txt.Cc22dd.updating", "old a"},
                                                    {"b.txt", "old b"},
                                                    {"b.txt.Ee33ff.updating", "new b"}});
    ASSERT_TRUE(WriteFileText(install + "/" + CommitJournal::FileName,
                              "updater journal\nbegun\n"
                              "0\t0\ta.txt\ta.txt.Aa11bb.updating\ta.txt.Cc22dd.updating\n"
                              "0\t0\tb.txt\tb.txt.Ee33ff.updating\t\n"));
    EXPECT_EQ(CommitJournal::Recover(install), CommitJournal::Recovery::Undone);
    EXPECT_EQ(State(install), (std::map<std::string, std::string>{{"a.txt", "old a"}, {"b.txt", "old b"}}));
}

// What a start finds in the journal must name places inside the install
// folder, in lines of the fields a step has; any other journal is left
// alone, and so is the folder, also where its undo would find nothing in
// the way.
TEST_F(CommitJournalTest, AJournalNamingAPlaceOutsideTheFolderIsLeftAlone)
{
    const struct
    {
        const char* name;
        Files files;
        const char* line;
    } cases[] = {
        {"the path there, the aside outside", {{"a.txt", "a"}}, "0\t0\ta.txt\t\t../outside.txt"},
        {"the path absent, the aside outside", {{"b.txt", "b"}}, "0\t0\ta.txt\t\t../outside.txt"},
        {"the temporary file outside", {{"a.txt", "a"}}, "0\t0\ta.txt\t../moved.txt\t"},
        {"a line of six fields", {{"b.txt", "b"}}, "0\t0\ta.txt\t\tb.txt\tc.txt"},
    };
    int number = 0;
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.name);
        const std::string install = MakeInstall("forged " + std::to_string(++number), row.files);
        ASSERT_TRUE(WriteFileText(folder + "/outside.txt", "outside"));
        const std::string journal = std::string("updater journal\nbegun\n") + row.line + "\n";
        ASSERT_TRUE(WriteFileText(install + "/" + CommitJournal::FileName, journal));
        std::map<std::string, std::string> before = State(install);
        EXPECT_EQ(CommitJournal::Recover(install), CommitJournal::Recovery::Failed);
        EXPECT_EQ(State(install), before);
        EXPECT_EQ(ReadFileText(folder + "/outside.txt"), "outside");
        EXPECT_FALSE(UpdaterTest::Exists(folder + "/moved.txt"));
    }
}

} // namespace
