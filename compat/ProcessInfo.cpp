/*
 * Answers questions about the running process: its command line, rebuilt as one text from /proc,
 * its short name and a handle to the program itself.
 */
#include "compat/ProcessInfo.h"

#include <cerrno>
#include <dlfcn.h>
#include <fstream>
#include <iterator>

namespace Fm3
{

std::string BuildCommandLineText(const std::vector<std::string>& arguments)
{
    std::string text;
    for (const std::string& argument : arguments)
    {
        if (!text.empty())
            text += ' ';
        // The arguments game, -file and "a b" give: game -file "a b".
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
    // Each argument ends in a zero byte. For a, 0, b, 0 the starts are 0 and 2, and start 4 ends
    // the loop.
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

void* GetProgramModule()
{
    // A null path gives the main program's handle, opened once and kept.
    static void* const module = dlopen(nullptr, RTLD_LAZY);
    return module;
}

} // namespace Fm3
