#pragma once

#include <string>

namespace Fm3
{

// A system-wide named lock held for the life of the object: an exclusive
// flock on a lock file named after the mutex in the run-time directory
// ($XDG_RUNTIME_DIR, else $TMPDIR, else /tmp). The lock goes when the object
// is deleted or the process ends; the file itself stays.
class NamedMutex
{
public:
    // Takes the lock. Null when another holder already has it (alreadyExists
    // true) or when the lock file cannot be opened (alreadyExists false).
    static NamedMutex* Create(const std::u16string& name, bool& alreadyExists);

    ~NamedMutex();

    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    // The lock file of a name: characters other than ASCII letters, digits,
    // '-', '_' and '.' are written as '_'.
    static std::string GetLockPath(const std::u16string& name);

private:
    explicit NamedMutex(int descriptor) : file(descriptor) {}

    int file;
};

} // namespace Fm3
