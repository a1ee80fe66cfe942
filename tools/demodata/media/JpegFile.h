#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace DemoData
{

// Writes JPEG pictures through the image library, under its one lock, at a
// fixed quality: the same pixels give the same bytes.
class JpegFile
{
public:
    // RGB pixels row by row from the top; false with a reason on failure.
    static bool Write(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgb,
                      std::string& error);

    static constexpr int Quality = 90;
};

} // namespace DemoData
