#pragma once

#include <cstddef>
#include <string>

namespace Fm3
{

// The updater's renames in the install folder and its writes of downloaded
// and unpacked bytes go through here, so that a test can make any one of
// them fail (a full disk, a folder that refuses) or stop the program right
// before it (a kill in the middle of a commit). Without a hook each is the
// system call.
class DiskFaults
{
public:
    enum class Step
    {
        Write,
        Rename,
        Remove, // of what a finished commit moved aside
    };
    // Asked before each step with the file it writes (and the bytes it
    // writes), or the name a rename gives: 0 lets the step run, any other
    // value fails it with that errno.
    using Hook = int (*)(Step step, const std::string& path, std::size_t bytes);

    // Installs hook (null: none).
    static void SetHook(Hook hook);

    // Asks the hook about a step the caller takes itself: 0 to take it.
    static int Reach(Step step, const std::string& path);
    // rename(2), 0 or -1 with errno set.
    static int Rename(const std::string& from, const std::string& to);
    // Writes all size bytes to the open file path names, writing on where a
    // signal interrupts: false with errno set when a write fails or writes
    // nothing (ENOSPC then).
    static bool WriteAll(int file, const char* data, std::size_t size, const std::string& path);
};

// Whether errno value error says that the disk (or the user's share of it)
// is full.
bool IsDiskFull(int error);

} // namespace Fm3
