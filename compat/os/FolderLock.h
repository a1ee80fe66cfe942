#pragma once

#include <string>

namespace Fm3
{

// An exclusive lock on a folder held for the life of the object: a flock on
// the folder itself, so that nothing is written into it. Every program that
// takes it for the same folder finds it, whatever its environment; the lock
// goes when the object is deleted or the process ends, and programs the
// process starts do not inherit it.
class FolderLock
{
public:
    // Takes the lock. Null when another holder has it (busy true), or when
    // no lock can be taken (busy false; problem, when given, says why: the
    // folder cannot be opened, the file system keeps no such locks).
    static FolderLock* Create(const std::string& folder, bool& busy, std::string* problem = nullptr);

    ~FolderLock();

    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    explicit FolderLock(int descriptor) : file(descriptor) {}

    int file;
};

} // namespace Fm3
