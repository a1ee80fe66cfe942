#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace DemoData
{

// The skier's pictures under "textures/skier/": the colour-blend masks,
// details and equipment of every dress and ski style of AvatarStyles (the
// extra styles included), the shirt, shoes, gloves, helmet and equipment
// palette, and the textures the skier scene's parts name. Each picture is a
// small pattern of its own colour.
class SkierTextures
{
public:
    // The file names, relative to the data folder, in the order written.
    static std::vector<std::string> Files();
    // Writes them all; false with a reason on failure.
    static bool Write(const std::string& folder, std::string& error);

    // The pixels of a picture of Files() (a name under "textures/skier/")
    // as the game reads it: RGB, or RGBA with the alpha of its "_alpha.png"
    // file when withAlpha; Size x Size, the top row first.
    static std::vector<std::uint8_t> Pixels(const std::string& name, bool withAlpha);

    static constexpr int Size = 64;
};

} // namespace DemoData
