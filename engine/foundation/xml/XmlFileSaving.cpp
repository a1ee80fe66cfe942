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
        const ssize_t written = ::write(descriptor, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
        {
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
    folder = slash == 0 ? "/" : path.substr(0, slash);
    name = path.substr(slash + 1);
}

} // namespace

bool SaveXmlFile(const TiXmlDocument& document, const std::string& path, bool ownerOnly, std::string& problem,
                 std::size_t maxBytes)
{
    if (path.empty())
    {
        problem = "the document names no file";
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

    std::string temporary = path + ".XXXXXX";
    const int descriptor = ::mkstemp(temporary.data());
    if (descriptor < 0)
    {
        problem = "cannot create a file beside it: " + ErrorText(errno) + "; the old file is kept";
        return false;
    }
    int error = 0;
    bool written = false;
    if (::fchmod(descriptor, mode) != 0)
        error = errno;
    else if (!WriteAll(descriptor, text, error))
        written = false;
    else if (::fsync(descriptor) != 0)
        error = errno;
    else
        written = true;
    if (::close(descriptor) != 0 && written)
    {
        error = errno;
        written = false;
    }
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

int RemoveUnfinishedXmlSaves(const std::string& path)
{
    std::string folderPath;
    std::string name;
    SplitPath(path, folderPath, name);
    if (name.empty())
        return 0;
    DIR* folder = ::opendir(folderPath.c_str());
    if (!folder)
        return 0;
    int removed = 0;
    while (const dirent* entry = ::readdir(folder))
    {
        const std::string candidate = entry->d_name;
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
