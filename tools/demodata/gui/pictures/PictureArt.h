#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace DemoData
{

// How a GUI picture looks, decided by its name, and its pixels: a button's
// states are a rounded bar (hover lighter, pressed darker, pressed and hover
// between), "textback" a translucent dark panel, an input field a light
// field, a slider handle a knob, the weather pictures a sun, a snowflake and
// an ice crystal, a track map the run's line on snow, the radar markers
// dots, a check mark a tick, banners ("ad_...") a wide striped board, the
// arrow buttons ("arrowLeft", "arrowRight") a square key with a white
// triangle pointing their way, the symbol keys of buttons without a caption
// ("sign_plus", "sign_minus", "sign_up", "sign_down", "sign_ghost",
// "sign_remove")
// a key as wide as their buttons with a white symbol, and any other name a framed panel whose
// colour follows from the name.
class PictureArt
{
public:
    enum class Look
    {
        Bar,
        Panel,
        Field,
        Knob,
        Weather,
        Map,
        Marker,
        Check,
        TickBox,
        Gauge,
        Banner,
        Arrow,
        Globe,
        Symbol,
        Framed
    };

    // The state a name's suffix gives: 0 "_n" (or none), 1 "_mo", 2 "_dwn",
    // 3 "_dwnmo"; the base is the name without it.
    static int StateOf(const std::string& name, std::string& base);
    static Look LookOf(const std::string& name);
    // The picture's size in pixels (its aspect is the model's).
    static void SizeOf(const std::string& name, int& width, int& height);
    // RGBA pixels, row by row from the top.
    static std::vector<std::uint8_t> Draw(const std::string& name, int width, int height);
};

} // namespace DemoData
