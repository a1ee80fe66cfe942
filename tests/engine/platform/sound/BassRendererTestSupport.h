#pragma once

// Test support for the sound back ends: the mixer's WAV-file device rendered
// on demand, a file access serving sound files from memory, the "sound"
// category opened up to its debug lines, and the log read by category.

#include "compat/sound/SoundTestFiles.h"
#include "engine/platform/CapturedLog.h"

#include "compat/sound/SoundMixer.h"
#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/log/ServiceLogCategories.h"
#include "engine/services/files/FileIO.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <unistd.h>

namespace SoundTesting
{

class MemoryFiles : public Fm3::FileIO
{
public:
    std::map<std::string, std::string> files;

    bool Load(const Fm3::String& name, char*& data, int& length) override
    {
        const auto found = files.find(name.GetText());
        if (found == files.end())
            return false;
        length = static_cast<int>(found->second.size());
        data = static_cast<char*>(Fm3::SystemCalls::Allocate(found->second.size() + 1));
        std::memcpy(data, found->second.data(), found->second.size());
        return true;
    }
};

// The WAV file the mixer writes during a test, the "sound" lines up to
// level 3 and the log.
class MixerOnWaveFile
{
public:
    MixerOnWaveFile() : path("/tmp/fm-renderer-" + std::to_string(::getpid()) + ".wav")
    {
        Fm3::SoundMixer::UseWaveFile(path, true);
        level = Fm3::SoundLogCategory.GetLevel();
        Fm3::SoundLogCategory.SetLevel(3);
    }
    ~MixerOnWaveFile()
    {
        Fm3::SoundLogCategory.SetLevel(level);
        Fm3::SoundMixer::UseWaveFile("", false);
        std::remove(path.c_str());
    }

    void Render(double seconds) { Fm3::SoundMixer::Instance().Render(static_cast<int>(seconds * 44100)); }

    // Lines of that category ("" the default one) and message.
    int Lines(const std::string& category, const std::string& message) const
    {
        int n = 0;
        for (const std::string& line : log.lines)
        {
            if (line == "|" + category + "|" + message)
                ++n;
        }
        return n;
    }

    std::string path;
    CapturedLog log;

private:
    int level;
};

} // namespace SoundTesting
