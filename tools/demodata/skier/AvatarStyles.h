#pragma once

namespace DemoData
{

// The edition's avatar: what its "avatar" element counts and names, and
// what the skier's style pictures under "textures/skier/" are written for.
struct AvatarStyles
{
    static constexpr int DressCount = 2;
    static constexpr const char* DressName = "gold";
    static constexpr int SkiCount = 2;
    static constexpr const char* SkiName = "gold";
    static constexpr const char* ShirtName = "demo";
    static constexpr const char* HelmetName = "demo";
};

} // namespace DemoData
