#pragma once

#include <string>

namespace Fm3
{

// A system-wide named lock held for the life of the object: an exclusive
// flock on a lock file named after the mutex in the user's own run-time
// folder (see GetLockFolder). The lock goes when the object is deleted or
// the process ends; the file itself stays.
class NamedMutex
{
public:
    // Takes the lock. Null when another holder already has it (alreadyExists
    // true) or when no lock can be taken at all (alreadyExists false; then
    // problem, when given, says why: the folder is missing or not private to
    // this user, the lock file cannot be opened or is not this user's own).
    static NamedMutex* Create(const std::u16string& name, bool& alreadyExists, std::string* problem = nullptr);

    ~NamedMutex();

    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    // The folder of the lock files: $XDG_RUNTIME_DIR, else the folder
    // "fm-<user id>" in $TMPDIR (else /tmp), made by Create with mode 0700.
    static std::string GetLockFolder();

    // The lock file of a name in that folder: characters other than ASCII
    // letters, digits, '-', '_' and '.' are written as '_'.
    static std::string GetLockPath(const std::u16string& name);

private:
    explicit NamedMutex(int descriptor) : file(descriptor) {}

    int file;
};

} // namespace Fm3
