/*
 * Saves a TinyXML document by replacing its file in one step, and clears away what interrupted
 * saves left behind. SaveXmlFile follows links to the real file, prints the text in memory, checks
 * its size, then writes, flushes and renames a temporary file. The order matters: nothing touches
 * the old file before the rename, so a failure up to there leaves it whole.
 * RemoveUnfinishedXmlSaves resolves the path in the same way and knows the temporary files by the
 * shape of their names.
 */
#include "engine/foundation/xml/XmlFileSaving.h"

#include <tinyxml.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Fm3
{

namespace
{

std::string Printed(const TiXmlDocument& document, bool indented)
{
    TiXmlPrinter printer;
    if (!indented)
        printer.SetStreamPrinting();
    document.Accept(&printer);
    return printer.Str();
}

std::string ErrorText(int error)
{
    return std::strerror(error);
}

bool WriteAll(int descriptor, const std::string& text, int& error)
{
    std::size_t done = 0;
    while (done < text.size())
    {
        // One call may take only part of the text, so the loop goes on from done. A signal that
        // arrives before a byte is written only causes a retry.
        const ssize_t written = ::write(descriptor, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
        {
            // A write of 0 bytes sets no errno, so it is reported as a full disk.
            error = written < 0 ? errno : ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

// The folder that holds path and the file's own name in it.
void SplitPath(const std::string& path, std::string& folder, std::string& name)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
    {
        folder = ".";
        name = path;
        return;
    }
    // "/a.xml" gives "/" and "a.xml"; a path that ends in '/' gives an empty name.
    folder = slash == 0 ? "/" : path.substr(0, slash);
    name = path.substr(slash + 1);
}

// The file that path names once its symbolic links are followed (a link's
// relative target is taken from the link's folder), so that a save writes
// the file the link leads to and leaves the link. The path itself when it is
// no link; empty for a loop of links.
std::string LinkTarget(const std::string& path)
{
    std::string current = path;
    // A chain of 40 or more links is taken for a loop; 39 still resolve.
    for (int links = 0; links < 40; ++links)
    {
        struct stat status;
        // A path that does not exist ends the search too, so a link to a file not yet made yields
        // that file's path and the save creates it.
        if (::lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
            return current;
        std::string target(4096, '\0');
        const ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= target.size())
            return current;
        target.resize(static_cast<std::size_t>(length));
        if (target[0] != '/')
        {
            std::string folder;
            std::string name;
            SplitPath(current, folder, name);
            target = folder + "/" + target;
        }
        current = target;
    }
    return std::string();
}

} // namespace

bool SaveXmlFile(const TiXmlDocument& document, const std::string& named, bool ownerOnly,
                 std::string& problem, std::size_t maxBytes)
{
    if (named.empty())
    {
        problem = "the document names no file";
        return false;
    }
    const std::string path = LinkTarget(named);
    if (path.empty())
    {
        problem = "its symbolic links lead round in a loop; the old file is kept";
        return false;
    }
    std::string text = Printed(document, true);
    if (text.size() > maxBytes)
        text = Printed(document, false);
    if (text.size() > maxBytes)
    {
        problem = std::to_string(text.size()) + " bytes, more than the " + std::to_string(maxBytes) +
                  " it could read again; the old file is kept";
        return false;
    }

    mode_t mode = S_IRUSR | S_IWUSR;
    if (!ownerOnly)
    {
        struct stat old;
        mode = ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : (S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH);
    }

    // A rename replaces a file in one step only within one file system, so the temporary file has
    // to lie in the same folder.
    std::string temporary = path + ".XXXXXX";
    const int descriptor = ::mkstemp(temporary.data());
    if (descriptor < 0)
    {
        problem = "cannot create a file beside it: " + ErrorText(errno) + "; the old file is kept";
        return false;
    }
    int error = 0;
    bool written = false;
    // mkstemp opens the file to its owner alone; the final mode is set before any text is written,
    // and fchmod is not cut down by the umask.
    if (::fchmod(descriptor, mode) != 0)
        error = errno;
    else if (!WriteAll(descriptor, text, error))
        written = false;
    else if (::fsync(descriptor) != 0)
        error = errno;
    else
        written = true;
    // The descriptor is closed on every path, but its error counts only if nothing failed earlier,
    // so that the first cause is reported.
    if (::close(descriptor) != 0 && written)
    {
        error = errno;
        written = false;
    }
    // The fsync has to come before this: otherwise a crash could leave the new file in place with
    // contents that never reached the disk.
    if (written && ::rename(temporary.c_str(), path.c_str()) != 0)
    {
        error = errno;
        written = false;
    }
    if (written)
        return true;
    ::unlink(temporary.c_str());
    problem = "cannot write it: " + ErrorText(error) + "; the old file is kept";
    return false;
}

// Must not run during a save of the same path: it would remove that save's temporary file and the
// rename would fail.
int RemoveUnfinishedXmlSaves(const std::string& named)
{
    std::string folderPath;
    std::string name;
    SplitPath(LinkTarget(named), folderPath, name);
    if (name.empty())
        return 0;
    DIR* folder = ::opendir(folderPath.c_str());
    if (!folder)
        return 0;
    int removed = 0;
    while (const dirent* entry = ::readdir(folder))
    {
        const std::string candidate = entry->d_name;
        // For "a.xml" a leftover has 5 + 7 = 12 characters, such as "a.xml.Qx3b9Z": the name, a
        // dot and the six characters mkstemp put in place of XXXXXX.
        if (candidate.size() != name.size() + 7 || candidate.compare(0, name.size(), name) != 0 ||
            candidate[name.size()] != '.')
            continue;
        bool made = true;
        for (std::size_t i = name.size() + 1; i < candidate.size(); ++i)
            made = made && std::isalnum(static_cast<unsigned char>(candidate[i]));
        if (!made)
            continue;
        const std::string full = folderPath == "/" ? "/" + candidate : folderPath + "/" + candidate;
        struct stat status;
        if (::lstat(full.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::unlink(full.c_str()) == 0)
            ++removed;
    }
    ::closedir(folder);
    return removed;
}

} // namespace Fm3
