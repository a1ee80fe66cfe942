/*
 * Maps a name to a lock file and holds an exclusive flock on it for as long as the object lives.
 * Create settles the folder, which it makes and checks only when XDG_RUNTIME_DIR is not set, then
 * opens the file, examines it through the descriptor and tries the lock without waiting. The
 * descriptor passes to the new object on success and is closed otherwise.
 */
#include "compat/os/NamedMutex.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Fm3
{

namespace
{

const char* RuntimeFolder()
{
    const char* folder = std::getenv("XDG_RUNTIME_DIR");
    return folder && *folder ? folder : nullptr;
}

// The per-user folder under the temporary folder: made when missing, and
// refused unless it is a real folder of this user that nobody else may use.
bool MakePrivateFolder(const std::string& folder, std::string& problem)
{
    // An existing entry is no failure here; the tests below decide whether it can be used.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    {
        problem = "cannot make the folder " + folder + ": " + std::strerror(errno);
        return false;
    }
    struct stat info;
    // lstat does not follow a symbolic link, so a link in the folder's place fails the S_ISDIR
    // test even when it points to a folder.
    if (lstat(folder.c_str(), &info) != 0)
    {
        problem = "cannot read the folder " + folder + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(info.st_mode))
        problem = "the folder " + folder + " is not a folder";
    else if (info.st_uid != geteuid())
        problem = "the folder " + folder + " belongs to another user";
    else if ((info.st_mode & 077) != 0)
        problem = "the folder " + folder + " is open to other users";
    return problem.empty();
}

} // namespace

std::string NamedMutex::GetLockFolder()
{
    if (const char* runtime = RuntimeFolder())
        return runtime;
    const char* temporary = std::getenv("TMPDIR");
    std::string folder = temporary && *temporary ? temporary : "/tmp";
    if (folder.back() != '/')
        folder += '/';
    return folder + "fm-" + std::to_string(geteuid());
}

std::string NamedMutex::GetLockPath(const std::u16string& name)
{
    std::string path = GetLockFolder();
    if (path.back() != '/')
        path += '/';
    // One '_' is written for each UTF-16 unit outside the set, so "My Game" gives "My_Game.lock"
    // and a character made of a surrogate pair gives two.
    for (char16_t c : name)
    {
        const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                           c == u'-' || c == u'_' || c == u'.';
        path += plain ? static_cast<char>(c) : '_';
    }
    path += ".lock";
    return path;
}

NamedMutex* NamedMutex::Create(const std::u16string& name, bool& alreadyExists, std::string* problem)
{
    alreadyExists = false;
    std::string why;
    NamedMutex* mutex = nullptr;
    const std::string path = GetLockPath(name);
    if (RuntimeFolder() || MakePrivateFolder(GetLockFolder(), why))
    {
        int descriptor;
        do
        {
            // O_NOFOLLOW makes a link at the last part of the path fail with ELOOP, which is
            // reported below. O_CLOEXEC matters for the lock: a flock belongs to the open file, so
            // a started program that inherited the descriptor would keep it held.
            descriptor = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        } while (descriptor < 0 && errno == EINTR);
        struct stat info;
        if (descriptor < 0)
            why = errno == ELOOP ? std::string("it is a symbolic link") : std::strerror(errno);
        else if (fstat(descriptor, &info) != 0)
            why = std::strerror(errno);
        else if (!S_ISREG(info.st_mode))
            why = "it is not a regular file";
        else if (info.st_uid != geteuid())
            why = "it belongs to another user";
        else
        {
            if ((info.st_mode & 077) != 0)
                fchmod(descriptor, 0600);
            int result;
            do
            {
                result = flock(descriptor, LOCK_EX | LOCK_NB);
            } while (result != 0 && errno == EINTR);
            if (result == 0)
                mutex = new NamedMutex(descriptor);
            else if (errno == EWOULDBLOCK)
                alreadyExists = true;
            else
                why = std::strerror(errno);
        }
        if (!mutex && descriptor >= 0)
            close(descriptor);
    }
    if (problem)
        *problem = mutex || alreadyExists ? std::string() : why;
    return mutex;
}

NamedMutex::~NamedMutex()
{
    // Closing gives up the flock. The file is not unlinked, since one process could then hold the
    // old file while another locks a new one of the same name.
    close(file);
}

} // namespace Fm3
