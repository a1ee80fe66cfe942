#pragma once

// Test support: short Windows Media clips made by our own encoder, with the
// header attributes, markers and scripts a test asks for.

#include "compat/media/MediaInterfaces.h"

#include <string>
#include <vector>

namespace WmvClips
{

struct Script
{
    std::u16string type;
    std::u16string command;
    std::uint64_t time; // 100 ns
};

struct Marker
{
    std::u16string name;
    std::uint64_t time; // 100 ns
};

struct Clip
{
    int frames = 25;            // at 25 a second
    int bitRate = 300000;
    bool variableBitRate = false;
    std::vector<std::pair<std::u16string, std::u16string>> attributes; // text attributes of the file
    std::vector<Marker> markers;
    std::vector<Script> scripts;
};

// Encodes the clip at 96 x 64 over a second of music into the file;
// empty bytes when that fails, else the file's bytes.
std::vector<std::uint8_t> Make(const Clip& clip, const std::string& path);

// The header of a file as our synchronous reader sees it (one reference,
// the caller's; null when the file cannot be read), and its profile.
Fm3::IWMHeaderInfo3* ReadHeader(const std::string& path, Fm3::IWMProfile** profile = nullptr);

// A text attribute of the file (stream 0), or "<none>".
std::u16string TextAttribute(Fm3::IWMHeaderInfo* header, const char16_t* name);
std::vector<Marker> Markers(Fm3::IWMHeaderInfo* header);
std::vector<Script> Scripts(Fm3::IWMHeaderInfo* header);

} // namespace WmvClips
