#pragma once

namespace Fm3
{

// Advisory locks on a whole open file, held by the open file (not by the
// process): they end when the descriptor is closed, by the process's end
// included, and a process may hold locks on several files of its own
// without them interfering. Any number of shared locks, or one exclusive.
enum class FileLockResult
{
    Taken,      // the lock is held now
    Busy,       // another open file holds a lock that conflicts
    Unsupported // the file system keeps no such locks (or another error)
};

// Takes (or converts to) a shared or exclusive lock without waiting. A
// conversion of a lock already held is one step: nobody else can take the
// file in between.
FileLockResult LockFile(int descriptor, bool exclusive);
// The same, waiting for as long as another open file holds a lock that
// conflicts: Busy never comes back.
FileLockResult WaitForFileLock(int descriptor, bool exclusive);

} // namespace Fm3
