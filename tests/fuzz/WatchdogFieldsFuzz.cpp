// Fuzzes the field format of the watchdog lines: a line from the other end
// is split and decoded; the decoded fields, joined again, must split back to
// the same fields, and every field must survive its escape.

#include "FuzzSeeds.h"

#include "engine/platform/watchdog/WatchdogFields.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace Fm3;

namespace
{

[[noreturn]] void Fault(const char* what)
{
    std::fprintf(stderr, "watchdog fields fuzz: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const char* const lines[] = {
        "", "start;game", "options;-mode\\61race;C:\\92games\\92frost", "a\\10b;c\\38d;e\\59f", "x;;y;", "bad\\7",
        "text\\", "\\92\\92;\\61\\61",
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
    const String line(std::string(reinterpret_cast<const char*>(data), size).c_str());
    Array<String> fields;
    const bool decoded = WatchdogSplitFields(line, fields);
    if (fields.GetQuantity() < 1)
        Fault("a line gave no field");
    if (!decoded)
        return 0;
    const String joined = WatchdogJoinFields(fields);
    Array<String> again;
    if (!WatchdogSplitFields(joined, again) || again.GetQuantity() != fields.GetQuantity())
        Fault("joined fields did not split back");
    for (int i = 0; i < fields.GetQuantity(); ++i)
    {
        if (again[i] != fields[i])
            Fault("a field changed between a join and a split");
        String field;
        if (!WatchdogUnescape(WatchdogEscape(fields[i]), field) || field != fields[i])
            Fault("a field did not survive its escape");
    }
    return 0;
}
