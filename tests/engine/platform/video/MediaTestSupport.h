#pragma once

// Test support for the video export: the output read back with ffprobe and
// libavformat (the music files come from the demo data, VideoFiles).

#include <cstdint>
#include <string>
#include <vector>

namespace MediaTest
{

// Writes bytes to a file; false on failure.
bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

// ffprobe's "key=value" lines about the file's streams and format (empty
// when ffprobe cannot be run).
std::string Probe(const std::string& path);

// The packets of a file as libavformat reads them.
struct Packet
{
    int stream;
    std::int64_t time; // 100-ns units
};
struct FileSummary
{
    std::vector<std::string> codecs; // per stream
    std::vector<Packet> packets;
};
FileSummary ReadPackets(const std::string& path);

// Decodes the first video frame of the file to 24-bit BGR, top row first;
// empty on failure.
std::vector<std::uint8_t> DecodeFirstFrame(const std::string& path, int& width, int& height);
// The same for the video frame of that index (0 the first).
std::vector<std::uint8_t> DecodeFrame(const std::string& path, int index, int& width, int& height);

} // namespace MediaTest
