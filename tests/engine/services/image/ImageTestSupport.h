#pragma once

// Test support for the image loading: a file access over files held in
// memory, and the demo data's writers of PNG pictures and DDS files, so that
// the tests make their own data.

#include "engine/foundation/LineCapture.h"

#include "engine/foundation/core/String.h"
#include "engine/foundation/core/SystemCalls.h"
#include "engine/services/files/FileIO.h"
#include "tools/demodata/media/PictureFiles.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace ImageTesting
{

using Bytes = DemoData::Bytes;

class MemoryFileIO : public Fm3::FileIO
{
public:
    void Add(const std::string& name, const Bytes& bytes)
    {
        std::lock_guard<std::mutex> guard(mutex);
        files[name] = bytes;
    }

    bool Load(const Fm3::String& name, char*& data, int& length) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        auto found = files.find(name.GetText());
        if (found == files.end())
            return false;
        length = static_cast<int>(found->second.size());
        data = static_cast<char*>(Fm3::SystemCalls::Allocate(found->second.size() + 1));
        if (!found->second.empty())
            std::memcpy(data, found->second.data(), found->second.size());
        return true;
    }

private:
    std::mutex mutex;
    std::map<std::string, Bytes> files;
};

using DemoData::DdsBlockBytes;
using DemoData::DdsLevelBytes;
using DemoData::WriteDds;
using DemoData::WritePng;

// Whether a captured line holds the text.
inline bool Mentions(LineCapture& log, const std::string& text)
{
    for (const std::string& line : log.Lines())
    {
        if (line.find(text) != std::string::npos)
            return true;
    }
    return false;
}

} // namespace ImageTesting
