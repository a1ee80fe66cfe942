#pragma once

// Test support for tests that run as root and drop to an ordinary user
// (nobody): a fresh folder under /tmp that such a user can enter wherever the
// build tree lies (a clone under /root or in a folder made by mktemp -d has
// parents closed to others), removed with all it holds at the end.

#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <string>
#include <sys/stat.h>

namespace FmTest
{

class OrdinaryUserFolder
{
public:
    explicit OrdinaryUserFolder(const char* prefix)
    {
        std::string pattern = std::string("/tmp/") + prefix + "XXXXXX";
        if (const char* made = ::mkdtemp(pattern.data()))
        {
            path = made;
            ::chmod(made, 0755);
        }
    }
    ~OrdinaryUserFolder()
    {
        if (!path.empty())
            ::nftw(
                path.c_str(), [](const char* entry, const struct stat*, int, FTW*) { return std::remove(entry); }, 16,
                FTW_DEPTH | FTW_PHYS);
    }
    OrdinaryUserFolder(const OrdinaryUserFolder&) = delete;
    OrdinaryUserFolder& operator=(const OrdinaryUserFolder&) = delete;

    // Empty when the folder could not be made.
    const std::string& Path() const { return path; }

private:
    std::string path;
};

} // namespace FmTest
