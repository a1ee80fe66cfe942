/*
 * Carries out a list of renames and folder creations as one unit, with a journal on disk that
 * tells a later start how far it got. Run writes the journal as begun, takes the steps in order,
 * syncs the folders and rewrites the journal as done; only then is what went aside deleted, and
 * the journal after it. A failure before the done state undoes the steps in reverse. Recover reads
 * a journal left behind and, going by the recorded state, either completes the deletion or undoes
 * the steps.
 */
#include "tools/updater/packet/CommitJournal.h"

#include "tools/packet/PacketArchive.h"
#include "tools/updater/shell/DiskFaults.h"
#include "tools/updater/shell/UpdaterFiles.h"
#include "tools/updater/shell/UpdaterLog.h"

#include <cerrno>
#include <cstdio>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace Fm3
{

namespace
{

const char* const JournalMagic = "updater journal";
const char* const StateBegun = "begun";
const char* const StateDone = "done";

// Keeps empty parts. The journal needs that, since a step may have neither a temporary nor an
// aside name: its line then ends in two tabs and still splits into five fields.
std::vector<std::string> SplitAt(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;)
    {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

// Reads the journal of folder; false when there is none (missing true) or
// it does not hold (a name that leaves the install folder, say).
bool ReadJournal(const std::string& path, std::string& state, std::vector<CommitJournal::Step>& steps,
                 bool& missing)
{
    missing = false;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
    {
        missing = errno == ENOENT;
        return false;
    }
    std::string text;
    char piece[4096];
    std::size_t got;
    while ((got = std::fread(piece, 1, sizeof piece, file)) > 0)
        text.append(piece, got);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed)
        return false;
    std::vector<std::string> lines = SplitAt(text, '\n');
    // Write ends the last line with a newline, which leaves one empty part after it; that part is
    // no step line.
    if (!lines.empty() && lines.back().empty())
        lines.pop_back();
    if (lines.size() < 2 || lines[0] != JournalMagic || (lines[1] != StateBegun && lines[1] != StateDone))
        return false;
    state = lines[1];
    // These names are later renamed and deleted, so one that IsSafeArchivePath rejects makes the
    // whole journal unreadable before a step is acted on. Only the temporary and aside names may
    // be empty.
    const auto safe = [](const std::string& name, bool mayBeEmpty)
    { return (mayBeEmpty && name.empty()) || IsSafeArchivePath(name); };
    for (std::size_t i = 2; i < lines.size(); ++i)
    {
        const std::vector<std::string> fields = SplitAt(lines[i], '\t');
        if (fields.size() != 5 || (fields[0] != "0" && fields[0] != "1") || (fields[1] != "0" && fields[1] != "1") ||
            !safe(fields[2], false) || !safe(fields[3], true) || !safe(fields[4], true))
            return false;
        CommitJournal::Step step;
        step.makeFolder = fields[0] == "1";
        step.folderAside = fields[1] == "1";
        step.path = fields[2];
        step.temporary = fields[3];
        step.aside = fields[4];
        steps.push_back(std::move(step));
    }
    return true;
}

} // namespace

CommitJournal::CommitJournal(std::string given) : folder(std::move(given))
{
}

std::string CommitJournal::Full(const std::string& relative) const
{
    return folder.empty() ? relative : folder + "/" + relative;
}

void CommitJournal::Add(Step step)
{
    steps.push_back(std::move(step));
}

bool CommitJournal::Write(const char* state)
{
    std::string text = std::string(JournalMagic) + "\n" + state + "\n";
    for (const Step& step : steps)
        text += std::string(step.makeFolder ? "1" : "0") + "\t" + (step.folderAside ? "1" : "0") + "\t" + step.path +
                "\t" + step.temporary + "\t" + step.aside + "\n";
    // Written beside it and synced, then renamed over it: a journal is
    // there whole or not at all.
    std::string temporary = Full(FileName);
    const int file = MakeTemporaryFile(temporary);
    if (file < 0)
        return false;
    // The contents are synced before the rename, so the journal's name is not given to a file
    // whose bytes might still be lost.
    bool written = DiskFaults::WriteAll(file, text.data(), text.size(), temporary) && ::fsync(file) == 0;
    int error = errno;
    written = ::close(file) == 0 && written;
    if (written && DiskFaults::Rename(temporary, Full(FileName)) == 0)
    {
        SyncFolder(folder);
        return true;
    }
    error = errno != 0 ? errno : error;
    ::unlink(temporary.c_str());
    // Set again because unlink may have changed errno, which Run reads as the reason.
    errno = error;
    return false;
}

// Leaves errno from the call that failed. Parts already taken stay taken, and Undo finds them by
// looking at the disk. The order matters: the path must be free before a folder is made there.
bool CommitJournal::Take(const Step& step)
{
    if (!step.aside.empty() && DiskFaults::Rename(Full(step.path), Full(step.aside)) != 0)
        return false;
    if (step.makeFolder && ::mkdir(Full(step.path).c_str(), 0755) != 0)
        return false;
    return step.temporary.empty() || DiskFaults::Rename(Full(step.temporary), Full(step.path)) == 0;
}

bool CommitJournal::Undo(const Step& step) const
{
    const std::string path = Full(step.path);
    // The new file is in place once its temporary file is gone; it goes
    // back there, so that every part undone leaves the step as it was
    // before it (and a later undo reads the disk the same way).
    if (!step.temporary.empty() && !EntryExists(Full(step.temporary)) && EntryExists(path))
    {
        // A real folder here is not the file the step moved in, so it is left alone and the undo
        // fails.
        if (IsRealFolder(path) || DiskFaults::Rename(path, Full(step.temporary)) != 0)
            return false;
    }
    // rmdir removes only an empty folder. Files that later steps put inside have already been
    // moved out, since steps are undone last to first.
    if (step.makeFolder && IsRealFolder(path) && ::rmdir(path.c_str()) != 0)
        return false;
    if (!step.aside.empty() && EntryExists(Full(step.aside)))
    {
        if (EntryExists(path) || DiskFaults::Rename(Full(step.aside), path) != 0)
            return false;
    }
    return true;
}

bool CommitJournal::UndoAll(std::size_t count) const
{
    bool all = true;
    // Tests i before lowering it: a count of 3 visits 2, 1, 0, and a count of 0 visits nothing. A
    // step that fails does not keep the others from being put back.
    for (std::size_t i = count; i-- > 0;)
    {
        if (!Undo(steps[i]))
        {
            LastErrorMessage(("cannot put back " + LogEscaped(steps[i].path)).c_str());
            all = false;
        }
    }
    if (all)
        SyncFolders();
    return all;
}

void CommitJournal::RemoveAside() const
{
    for (const Step& step : steps)
    {
        if (step.aside.empty() || DiskFaults::Reach(DiskFaults::Step::Remove, Full(step.aside)) != 0)
            continue;
        if (step.folderAside)
            RemoveTree(Full(step.aside));
        else
            ::unlink(Full(step.aside).c_str());
    }
}

void CommitJournal::SyncFolders() const
{
    std::set<std::string> folders;
    for (const Step& step : steps)
        folders.insert(FolderOf(Full(step.path)));
    for (const std::string& changed : folders)
        SyncFolder(changed);
}

bool CommitJournal::Run(std::string& failedPath, int& error)
{
    undone = true;
    // A journal left by another commit is that one's to finish or undo.
    if (EntryExists(Full(FileName)))
    {
        error = EEXIST;
        failedPath = FileName;
        return false;
    }
    if (!Write(StateBegun))
    {
        error = errno;
        failedPath = FileName;
        ::unlink(Full(FileName).c_str());
        return false;
    }
    for (std::size_t i = 0; i < steps.size(); ++i)
    {
        if (Take(steps[i]))
            continue;
        error = errno;
        failedPath = steps[i].path;
        // i + 1 takes in the step that failed, as it may be half taken: the old file already
        // aside, say, and the new one not yet in place.
        undone = UndoAll(i + 1);
        if (undone)
            ::unlink(Full(FileName).c_str());
        else
            UpdaterLog("the commit stays half done until the next start");
        return false;
    }
    // The renames must reach the disk before the journal says done, or a restart could delete the
    // old files while the new ones are not in place.
    SyncFolders();
    // Done from here on: a kill after this finishes the commit at the next
    // start.
    if (!Write(StateDone))
    {
        error = errno;
        failedPath = FileName;
        undone = UndoAll(steps.size());
        if (undone)
            ::unlink(Full(FileName).c_str());
        return false;
    }
    // The journal goes last: a kill between the two leaves it saying done, and Recover repeats the
    // removal.
    RemoveAside();
    ::unlink(Full(FileName).c_str());
    return true;
}

CommitJournal::Recovery CommitJournal::Recover(const std::string& folder)
{
    CommitJournal journal(folder);
    std::string state;
    bool missing = false;
    // Looking for no journal leaves no error behind for a later message.
    const int before = errno;
    if (!ReadJournal(journal.Full(FileName), state, journal.steps, missing))
    {
        if (missing)
        {
            errno = before;
            return Recovery::None;
        }
        UpdaterLog(("cannot undo the commit: damaged " + LogEscaped(journal.Full(FileName))).c_str());
        return Recovery::Failed;
    }
    if (state == StateDone)
    {
        journal.RemoveAside();
        ::unlink(journal.Full(FileName).c_str());
        UpdaterLog("commit finished");
        return Recovery::Finished;
    }
    if (!journal.UndoAll(journal.steps.size()))
    {
        UpdaterLog("cannot undo the commit");
        return Recovery::Failed;
    }
    ::unlink(journal.Full(FileName).c_str());
    // After the undo the new files lie under their temporary names again, and no writer of this
    // run holds them, so they are deleted here. Run leaves them to its caller instead.
    for (const Step& step : journal.steps)
    {
        if (!step.temporary.empty())
            ::unlink(journal.Full(step.temporary).c_str());
    }
    UpdaterLog("commit undone");
    return Recovery::Undone;
}

} // namespace Fm3
