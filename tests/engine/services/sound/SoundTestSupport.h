#pragma once

// Test support: a file access that serves made-up sound files of given sizes
// and counts its reads, and a count of log lines.

#include "engine/platform/CapturedLog.h"

#include "engine/foundation/core/SystemCalls.h"
#include "engine/services/files/FileIO.h"

#include <cstring>
#include <map>
#include <string>

namespace SoundTesting
{

class SizedFileIO : public Fm3::FileIO
{
public:
    std::map<std::string, int> sizes;
    int reads = 0;

    bool Load(const Fm3::String& name, char*& data, int& length) override
    {
        ++reads;
        const auto found = sizes.find(name.GetText());
        if (found == sizes.end())
            return false;
        length = found->second;
        data = static_cast<char*>(Fm3::SystemCalls::Allocate(static_cast<std::size_t>(length > 0 ? length : 1)));
        std::memset(data, 0, static_cast<std::size_t>(length > 0 ? length : 1));
        return true;
    }
};

// Lines of the log whose message is exactly this one.
inline int CountLines(const CapturedLog& log, const std::string& message)
{
    int n = 0;
    for (const std::string& line : log.lines)
    {
        if (line.size() > message.size() && line.compare(line.size() - message.size(), message.size(), message) == 0 &&
            line[line.size() - message.size() - 1] == '|')
            ++n;
    }
    return n;
}

} // namespace SoundTesting
