#include "compat/os/DesktopFolder.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Fm3
{

namespace
{

std::string HomeFolder()
{
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return home;
    const passwd* entry = getpwuid(getuid());
    if (entry && entry->pw_dir && entry->pw_dir[0] == '/')
        return entry->pw_dir;
    return std::string();
}

std::string WithoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The value of XDG_DESKTOP_DIR in the file: "$HOME/..." or an absolute path,
// in double quotes. Empty when the file has no such line or its value has
// another form.
std::string ReadDesktopEntry(const std::string& file, const std::string& home)
{
    std::ifstream in(file);
    std::string line;
    const std::string key = "XDG_DESKTOP_DIR=";
    std::string found;
    while (std::getline(in, line))
    {
        std::string::size_type start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#' || line.compare(start, key.size(), key) != 0)
            continue;
        std::string value = line.substr(start + key.size());
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
            value.pop_back();
        if (value.size() < 2 || value.front() != '"' || value.back() != '"')
            continue;
        value = value.substr(1, value.size() - 2);
        if (value == "$HOME" || value.compare(0, 6, "$HOME/") == 0)
        {
            if (!home.empty())
                found = home + value.substr(5);
        }
        else if (!value.empty() && value[0] == '/')
            found = value;
        // The last valid line wins, as when the file is read by a shell.
    }
    return found;
}

} // namespace

std::string FindDesktopFolder()
{
    const std::string home = HomeFolder();
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    std::string config;
    if (configHome && configHome[0] == '/')
        config = configHome;
    else if (!home.empty())
        config = home + "/.config";

    std::string desktop;
    if (!config.empty())
        desktop = ReadDesktopEntry(config + "/user-dirs.dirs", home);
    if (desktop.empty() && !home.empty())
        desktop = home + "/Desktop";
    return desktop.empty() ? desktop : WithoutTrailingSlashes(desktop);
}

std::string MakeDesktopFolder()
{
    const std::string desktop = FindDesktopFolder();
    if (desktop.empty())
        return desktop;
    // Each missing folder of the path in turn, the desktop itself last.
    for (std::string::size_type slash = desktop.find('/', 1);; slash = desktop.find('/', slash + 1))
    {
        const std::string part = desktop.substr(0, slash);
        if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
            break;
        if (slash == std::string::npos)
            break;
    }
    struct stat status;
    if (::stat(desktop.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
        return desktop;
    return WithoutTrailingSlashes(HomeFolder());
}

} // namespace Fm3
