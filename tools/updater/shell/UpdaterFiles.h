#pragma once

#include <cstddef>
#include <string>

namespace Fm3
{

// The updater's waits for its own files: up to 180 attempts, 300 ms apart,
// to open a file for writing (a file in use, also a running program's, is
// not writable).

// 0 when the file opened for writing (and was closed again), ENOENT at once
// when there is no file, else the error of the last attempt.
int WaitUntilWritable(const std::string& path);

// Replaces target by a copy of source: the copy is written to a new file in
// the target's folder with the source's permission bits, then renamed over
// the target, so that any failure leaves the old target in place. False with
// errno set on failure.
bool ReplaceWithCopy(const std::string& source, const std::string& target);

// Replaces target by a file of these bytes with the permission bits mode:
// the bytes go to a new file beside target, which then takes its name, so
// that nobody ever sees (or starts) a half-written file. False with errno
// set when any step failed; nothing is left behind then.
bool ReplaceWithBytes(const std::string& target, const char* data, std::size_t size, unsigned mode);

// Every file the updater writes goes first to a temporary file beside its
// target, named "<target>.XXXXXX.updating" (six random letters or digits),
// which then takes the target's name. One that an interrupted run left is
// removed by the next start (RemoveTemporaryFiles).
inline constexpr const char* TemporarySuffix = ".updating";
// Creates a new temporary file for path (and turns path into its name);
// the open file, or -1 with errno set.
int MakeTemporaryFile(std::string& path);
// Whether a file name is one MakeTemporaryFile makes.
bool IsTemporaryFileName(const std::string& name);
// Removes the temporary files below folder (the current folder when empty),
// and the folders of such a name a commit moved aside, with all they hold;
// links not followed, each logged "removed " and its path; their count.
int RemoveTemporaryFiles(const std::string& folder);
// The updater program's file name; a program started under another name is
// a new updater that renews this one.
inline constexpr const char* UpdaterProgramName = "updater";
// Whether a file name is that of an updater a run saved beside the program
// to renew itself (hex digits, '_' and the program's name), which the next
// start removes.
bool IsSavedUpdaterName(const std::string& name);
// Whether a relative path in its plain form (IsSafeArchivePath) names a file
// the updater keeps for itself in the install folder, or lies inside one:
// the configuration file ("config.bin", or the one the run names), its logs
// ("updater.log", "watchdog.log"), the journal of a commit
// ("updater.journal"), a packet's download ("updater.download"), the
// program (which only its renewal replaces, once the new one's hash holds)
// and the updaters a renewal saves, and any temporary file. No packet may
// install such a file, and the release tool leaves them out.
bool IsUpdaterOwnFile(const std::string& path);

// Whether anything (a link too) lies at path, and whether a folder does
// (not a link to one).
bool EntryExists(const std::string& path);
bool IsRealFolder(const std::string& path);
// Removes a folder and everything in it, links not followed.
void RemoveTree(const std::string& path);
// Removes whatever lies at path: a file, a link (not what it leads to) or a
// folder with all it holds. True when nothing lies there any more.
bool RemoveEntry(const std::string& path);
// Syncs the folder's entries to the disk (the current folder when empty);
// false when it could not.
bool SyncFolder(const std::string& folder);

// Writes all the bytes to the open file, writing on where a signal
// interrupts; false when a write fails or writes nothing.
bool WriteAll(int file, const char* data, std::size_t size);

// The folder part of a path, with its trailing '/', or "" for a bare name.
std::string FolderOf(const std::string& path);
// The folder of the file path names with every link resolved, absolute,
// with its trailing '/': where a program that was started as path really
// lies. FolderOf made absolute when the path cannot be resolved.
std::string RealFolderOf(const std::string& path);
// The path made absolute against the current folder (as it is when it
// begins with '/').
std::string AbsolutePathOf(const std::string& path);
// The part after the last '/'.
std::string FileNameOf(const std::string& path);

} // namespace Fm3
