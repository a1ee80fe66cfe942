// Fuzzes the option parser with the command line the watchdog hands over:
// every getter, the option names taken from the text itself, and the masked
// text of the log line.

#include "FuzzSeeds.h"

#include "engine/foundation/core/SystemCalls.h"
#include "engine/runtime/startup/CommandLine.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace Fm3;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const char* const lines[] = {
        "game.exe",
        "game.exe -mode race -user \"Anna Berg\" -password secret",
        "\"C:\\Program Files\\game.exe\" -x -1 -y 0 file.fmof",
        "game -name &amp;&lt;&#65;&#x42; -n",
        "  \t\r\n",
        "g -a \"unterminated",
    };
    int n = 0;
    for (const char* line : lines)
        FuzzSeeds::Write("line" + std::to_string(n++) + ".txt", std::string(line));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 16))
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    CommandLine line(text.c_str());
    // The names asked for: fixed ones and every option of the text itself.
    std::string names[8] = {"mode", "password", "x", "", "-", "a", "n", "name"};
    for (int i = 1, k = 3; i < line.GetCount() && k < 8; ++i)
    {
        const String argument = line.GetArgument(i);
        if (argument.GetLength() > 1 && argument.GetText()[0] == '-')
            names[k++] = argument.GetText() + 1;
    }
    for (const std::string& name : names)
    {
        bool flag = false;
        int value = 0;
        String string;
        char* copy = nullptr;
        // Every occurrence, as repeated options are collected.
        for (int at = line.GetFlag(name.c_str(), flag), n = 0; at > 0 && n < 64; at = line.GetFlag(name.c_str(), flag, at), ++n)
        {
        }
        line.IsFlagSet(name.c_str());
        line.GetInteger(name.c_str(), value);
        if (line.GetCString(name.c_str(), copy) > 0)
            SystemCalls::Deallocate(copy);
        line.GetString(name.c_str(), string);
        line.GetDecodedString(name.c_str(), string);
        line.GetMaskedText(name.c_str());
    }
    for (int at = 0, n = 0; n < 64; ++n)
    {
        char* file = nullptr;
        at = line.GetFileName(file, at);
        SystemCalls::Deallocate(file);
        if (at <= 0)
            break;
    }
    line.GetArgument(-1);
    line.GetArgument(line.GetCount() + 1);
    return 0;
}
