/*
 * Reads what the system and the C library hold about the running process and returns it as strings
 * or a module handle. The command line is split into arguments first, then joined again by
 * BuildCommandLineText.
 */
#include "compat/os/ProcessInfo.h"

#include <cerrno>
#include <dlfcn.h>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace Fm3
{

std::string BuildCommandLineText(const std::vector<std::string>& arguments)
{
    std::string text;
    for (const std::string& argument : arguments)
    {
        if (!text.empty())
            text += ' ';
        // The arguments game, -map and my level become: game -map "my level".
        if (argument.find_first_of(" \t\r\n") != std::string::npos)
            text += '"' + argument + '"';
        else
            text += argument;
    }
    return text;
}

std::string GetProcessCommandLine()
{
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    if (!file)
        return std::string();
    const std::string raw((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    std::string::size_type start = 0;
    // Each argument ends in a zero byte, so the last step puts start at raw.size() and no empty
    // argument is added after it.
    while (start < raw.size())
    {
        std::string::size_type end = raw.find('\0', start);
        if (end == std::string::npos)
            end = raw.size();
        arguments.push_back(raw.substr(start, end - start));
        start = end + 1;
    }
    return BuildCommandLineText(arguments);
}

std::string GetProgramName()
{
    const char* name = program_invocation_short_name;
    return name && *name ? std::string(name) : std::string("program");
}

std::string GetProgramPath()
{
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    // readlink cuts a long path without an error and adds no terminator, so a completely filled
    // buffer counts as a failure.
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof path)
        return std::string();
    return std::string(path, static_cast<std::size_t>(length));
}

void* GetProgramModule()
{
    // Opened on the first call and kept, so later calls return the same handle.
    static void* const module = dlopen(nullptr, RTLD_LAZY);
    return module;
}

} // namespace Fm3
