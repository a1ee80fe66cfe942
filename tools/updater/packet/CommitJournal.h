#pragma once

#include <string>
#include <vector>

namespace Fm3
{

// The moves of one commit into the install folder, written down and synced
// before the first of them, so that a commit cut short can be undone: by
// the commit itself when a step fails, or by the next start after a kill
// (Recover), before anything else looks at the files.
//
// Each step, in order: what lies at its path goes aside (renamed to its
// aside name), the folder of its path is made, its new file (a temporary
// file in the install folder) takes the path; any of the three may be
// missing. Undone in reverse order, each part only as far as the disk shows
// it was done, and back to the state before it: the new file goes back to
// its temporary file where that is gone, a folder made goes, what lies aside
// comes back. An undo cut short can so be taken up again. Once every step took place the
// journal says so; then what lies aside goes, and the journal last.
//
// The journal, "updater.journal" in the install folder: a line
// "updater journal", a line "begun" or "done", then per step a line of
// five fields between tabs: 1 when it makes its folder (else 0), 1 when
// what goes aside is a folder, the path, the temporary file and the aside
// name (the last two may be empty), all relative to the install folder.
class CommitJournal
{
public:
    static constexpr const char* FileName = "updater.journal";

    struct Step
    {
        std::string path;         // relative: the place the step changes
        std::string temporary;    // relative: the new file that takes it; empty for none
        std::string aside;        // relative: where what lies there goes; empty when nothing does
        bool makeFolder = false;  // the step makes path a folder
        bool folderAside = false; // what goes aside is a folder
    };

    // folder: the install folder, the current folder when empty.
    explicit CommitJournal(std::string folder);

    void Add(Step step);
    const std::vector<Step>& Steps() const { return steps; }

    // Writes the journal, then takes every step. True when all took place
    // (what went aside and the journal are then gone). False with failedPath
    // and error (the errno) naming the step that failed, after every step
    // was undone; when that too failed the journal stays for the next start
    // and IsUndone() is false.
    bool Run(std::string& failedPath, int& error);
    bool IsUndone() const { return undone; }

    enum class Recovery
    {
        None,     // no journal
        Finished, // the commit had taken every step: what lay aside went
        Undone,   // the commit was undone
        Failed,   // the journal could not be read or undone: it stays
    };
    // Finishes or undoes the commit whose journal lies in folder; logs what
    // it did ("commit finished", "commit undone", "cannot undo the commit").
    static Recovery Recover(const std::string& folder);

private:
    std::string Full(const std::string& relative) const;
    bool Write(const char* state);
    bool Take(const Step& step);
    // Undoes what of the step the disk shows was done; false when it could
    // not.
    bool Undo(const Step& step) const;
    bool UndoAll(std::size_t count) const;
    void RemoveAside() const;
    // Syncs the folders the steps changed.
    void SyncFolders() const;

    std::string folder;
    std::vector<Step> steps;
    bool undone = true;
};

} // namespace Fm3
