/*
 * Maps a name to a lock file and holds an exclusive flock on it through an open descriptor. Create
 * tries the lock without waiting and hands the descriptor to the new object, whose destructor
 * closes it and thereby gives up the lock.
 */
#include "compat/NamedMutex.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace Fm3
{

std::string NamedMutex::GetLockPath(const std::u16string& name)
{
    const char* directory = std::getenv("XDG_RUNTIME_DIR");
    if (!directory || !*directory)
        directory = std::getenv("TMPDIR");
    if (!directory || !*directory)
        directory = "/tmp";
    std::string path(directory);
    if (path.back() != '/')
        path += '/';
    // For example "a/b c" ends as "a_b_c.lock"; replacing the slash keeps the file directly in the
    // chosen directory.
    for (char16_t c : name)
    {
        const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                           c == u'-' || c == u'_' || c == u'.';
        path += plain ? static_cast<char>(c) : '_';
    }
    path += ".lock";
    return path;
}

NamedMutex* NamedMutex::Create(const std::u16string& name, bool& alreadyExists)
{
    alreadyExists = false;
    const std::string path = GetLockPath(name);
    int descriptor;
    do
    {
        // O_CLOEXEC keeps a program started by exec from inheriting the descriptor and with it the
        // lock.
        descriptor = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0)
        return nullptr;
    int result;
    do
    {
        result = flock(descriptor, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0)
    {
        // errno is read before close, which may change it.
        alreadyExists = errno == EWOULDBLOCK;
        close(descriptor);
        return nullptr;
    }
    return new NamedMutex(descriptor);
}

NamedMutex::~NamedMutex()
{
    close(file);
}

} // namespace Fm3
