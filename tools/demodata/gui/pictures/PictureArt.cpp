#include "tools/demodata/gui/pictures/PictureArt.h"

#include "tools/demodata/track/EditionTrack.h"

#include <algorithm>
#include <cmath>

namespace DemoData
{

namespace
{

constexpr double Pi = 3.14159265358979323846;

struct Colour
{
    double r, g, b, a;
};

Colour Mix(const Colour& x, const Colour& y, double t)
{
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

Colour Scaled(const Colour& c, double f)
{
    return {std::min(1.0, c.r * f), std::min(1.0, c.g * f), std::min(1.0, c.b * f), c.a};
}

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A colour that follows from the name: the hue from a hash of it.
Colour NameColour(const std::string& name, double saturation, double value)
{
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : name)
        hash = (hash ^ c) * 16777619u;
    const double h = (hash % 360u) / 60.0;
    const double c = value * saturation;
    const double x = c * (1.0 - std::fabs(std::fmod(h, 2.0) - 1.0));
    const double m = value - c;
    Colour rgb{m, m, m, 1.0};
    const int sector = static_cast<int>(h);
    const double parts[6][3] = {{c, x, 0}, {x, c, 0}, {0, c, x}, {0, x, c}, {x, 0, c}, {c, 0, x}};
    rgb.r += parts[sector][0];
    rgb.g += parts[sector][1];
    rgb.b += parts[sector][2];
    return rgb;
}

// The signed distance of (x, y) from a rectangle with rounded corners (all
// in pixels): negative inside.
double RoundedBox(double x, double y, double left, double top, double right, double bottom, double radius)
{
    const double cx = (left + right) / 2.0;
    const double cy = (top + bottom) / 2.0;
    const double hx = (right - left) / 2.0 - radius;
    const double hy = (bottom - top) / 2.0 - radius;
    const double dx = std::max(std::fabs(x - cx) - hx, 0.0);
    const double dy = std::max(std::fabs(y - cy) - hy, 0.0);
    const double inside = std::min(std::max(std::fabs(x - cx) - hx, std::fabs(y - cy) - hy), 0.0);
    return std::sqrt(dx * dx + dy * dy) + inside - radius;
}

// Coverage of a shape at a signed distance, smoothed over one pixel.
double Cover(double distance)
{
    return std::clamp(0.5 - distance, 0.0, 1.0);
}

// Paints c over the pixel with coverage t.
void Blend(Colour& pixel, const Colour& c, double t)
{
    const double a = c.a * t;
    const double out = a + pixel.a * (1.0 - a);
    if (out <= 0.0)
    {
        pixel = {0, 0, 0, 0};
        return;
    }
    pixel.r = (c.r * a + pixel.r * pixel.a * (1.0 - a)) / out;
    pixel.g = (c.g * a + pixel.g * pixel.a * (1.0 - a)) / out;
    pixel.b = (c.b * a + pixel.b * pixel.a * (1.0 - a)) / out;
    pixel.a = out;
}

// Brightness of a state: hover lighter, pressed darker.
double StateLight(int state)
{
    const double light[4] = {1.0, 1.25, 0.7, 0.9};
    return light[state & 3];
}

// A rounded bar with a top sheen and a rim, in the colour.
Colour Bar(double x, double y, int w, int h, const Colour& base, int state)
{
    const double radius = h * 0.45;
    const double d = RoundedBox(x, y, 1.0, 1.0, w - 1.0, h - 1.0, radius);
    Colour pixel{0, 0, 0, 0};
    const double v = y / h;
    const bool pressed = state >= 2;
    // Pressed bars are lit from below.
    const double shade = pressed ? 0.8 + 0.35 * v : 1.2 - 0.45 * v;
    Blend(pixel, Scaled(Scaled(base, StateLight(state)), shade), Cover(d));
    // The rim.
    Blend(pixel, Scaled(base, 0.45), Cover(std::fabs(d + 1.0) - 0.75));
    return pixel;
}

// The edition's track of a map picture ("map_" and the track's name); null
// for a name of no track.
const EditionTrack* TrackOfMap(const std::string& base)
{
    static const std::vector<EditionTrack> tracks = EditionTrack::All();
    for (const EditionTrack& track : tracks)
        if (base == "map_" + track.config.name)
            return &track;
    return nullptr;
}

Colour Pixel(PictureArt::Look look, const std::string& name, const std::string& base, int state, double x,
             double y, int w, int h)
{
    using Look = PictureArt::Look;
    Colour pixel{0, 0, 0, 0};
    const double u = x / w;
    const double v = y / h;
    switch (look)
    {
        case Look::Bar:
        {
            const Colour colour =
                base == "simpleButton" ? Colour{0.22, 0.42, 0.72, 1.0} : NameColour(base, 0.55, 0.75);
            return Bar(x, y, w, h, colour, state);
        }
        case Look::Field:
        {
            const double d = RoundedBox(x, y, 1.0, 1.0, w - 1.0, h - 1.0, 3.0);
            // Light, but not so light that the white text (with its dark
            // shadow) cannot be read on it.
            const Colour field = state & 1 ? Colour{0.7, 0.76, 0.84, 0.95} : Colour{0.62, 0.68, 0.76, 0.92};
            Blend(pixel, field, Cover(d));
            Blend(pixel, state >= 2 ? Colour{0.2, 0.4, 0.8, 1.0} : Colour{0.45, 0.5, 0.6, 1.0},
                  Cover(std::fabs(d + 1.0) - 0.75));
            return pixel;
        }
        case Look::Knob:
        {
            const double r = std::min(w, h) / 2.0 - 1.0;
            const double dx = x - w / 2.0;
            const double dy = y - h / 2.0;
            const double d = std::sqrt(dx * dx + dy * dy) - r;
            const double light = 1.15 - 0.5 * (dx + dy) / (2.0 * r);
            Blend(pixel, Scaled(Scaled(Colour{0.75, 0.78, 0.85, 1.0}, StateLight(state)), light), Cover(d));
            Blend(pixel, Colour{0.25, 0.28, 0.35, 1.0}, Cover(std::fabs(d + 1.0) - 0.75));
            return pixel;
        }
        case Look::Panel:
        {
            const double d = RoundedBox(x, y, 0.0, 0.0, w, h, std::min(w, h) * 0.2);
            // A box opened over a page hides the page beneath it whole:
            // even a twentieth of a white caption shows through the dark.
            const double opacity = base == "boxback" ? 1.0 : 0.62;
            Blend(pixel, Colour{0.04, 0.08, 0.16, opacity}, Cover(d));
            Blend(pixel, Colour{0.6, 0.7, 0.85, 0.5}, Cover(std::fabs(d + 1.0) - 0.5));
            return pixel;
        }
        case Look::Weather:
        {
            const double dx = x - w / 2.0;
            const double dy = y - h / 2.0;
            const double r = std::sqrt(dx * dx + dy * dy);
            const double angle = std::atan2(dy, dx);
            const double size = std::min(w, h) / 2.0;
            Blend(pixel, Scaled(Colour{0.55, 0.75, 0.95, 1.0}, StateLight(state)),
                  Cover(RoundedBox(x, y, 0.0, 0.0, w, h, size * 0.25)));
            if (base.find("sunny") != std::string::npos)
            {
                Blend(pixel, Colour{1.0, 0.85, 0.1, 1.0}, Cover(r - size * 0.35));
                const double ray = std::fabs(std::sin(angle * 4.0));
                if (r > size * 0.45 && r < size * 0.85)
                    Blend(pixel, Colour{1.0, 0.75, 0.1, 1.0}, Cover((ray - 0.25) * r));
            }
            else
            {
                // Six arms; the icy crystal is thicker and blue.
                const bool icy = base.find("icy") != std::string::npos;
                const double arm = std::fabs(std::sin(angle * 3.0)) * r;
                const Colour c = icy ? Colour{0.2, 0.45, 0.85, 1.0} : Colour{1.0, 1.0, 1.0, 1.0};
                if (r < size * 0.8)
                    Blend(pixel, c, Cover(arm - (icy ? 3.0 : 1.5)));
                Blend(pixel, c, Cover(r - size * (icy ? 0.22 : 0.12)));
            }
            return pixel;
        }
        case Look::Map:
        {
            // Snow with the piste and its course from the start (top) to the
            // finish, start and finish marked: the track's own course, to the
            // scale of the race's radar (the ground's width across, the
            // course's length down). The practice slope ("gen") and any name
            // of no winding track run straight.
            Blend(pixel, Colour{0.92, 0.95, 1.0, 1.0}, 1.0);
            const EditionTrack* track = TrackOfMap(base);
            const double reach = track ? track->HalfExtent() : 1.0;
            auto across = [&](double metres) { return 0.84 * metres / (2.0 * reach); };
            auto centre = [&](double at)
            {
                if (!track)
                    return 0.5;
                const double z = std::clamp((at - 0.08) / 0.84, 0.0, 1.0) * track->length;
                return 0.5 + across(track->CentreX(static_cast<float>(z)));
            };
            if (v > 0.08 && v < 0.92)
            {
                if (track)
                    Blend(pixel, Colour{0.78, 0.84, 0.94, 1.0},
                          Cover((std::fabs(u - centre(v)) - across(track->halfWidth)) * w));
                Blend(pixel, Colour{0.2, 0.35, 0.8, 1.0}, Cover(std::fabs(u - centre(v)) * w - 2.0));
            }
            const double ends[2] = {0.08, 0.92};
            for (int i = 0; i < 2; ++i)
            {
                const double ex = (u - centre(ends[i])) * w;
                const double ey = (v - ends[i]) * h;
                Blend(pixel, i == 0 ? Colour{0.1, 0.7, 0.2, 1.0} : Colour{0.85, 0.1, 0.1, 1.0},
                      Cover(std::sqrt(ex * ex + ey * ey) - 6.0));
            }
            Blend(pixel, Colour{0.3, 0.35, 0.45, 1.0},
                  Cover(std::fabs(RoundedBox(x, y, 0, 0, w, h, 2.0) + 1.0) - 0.75));
            return pixel;
        }
        case Look::Marker:
        {
            const double dx = x - w / 2.0;
            const double dy = y - h / 2.0;
            const Colour c =
                base == "radar_player" ? Colour{0.16, 0.31, 0.94, 1.0} : Colour{0.33, 0.76, 1.0, 1.0};
            // A small disc in the middle of a clear square: the radar scales
            // the square to 200 m round the racer, and the disc marks him
            // with about 25 m of it.
            const double d = std::sqrt(dx * dx + dy * dy) - std::min(w, h) * 0.06;
            Blend(pixel, c, Cover(d));
            Blend(pixel, Colour{1.0, 1.0, 1.0, 1.0}, Cover(std::fabs(d + 1.0) - 0.6));
            return pixel;
        }
        case Look::Check:
        {
            // A tick from the lower left up to the upper right.
            auto segment = [&](double ax, double ay, double bx, double by)
            {
                const double px = x - ax * w, py = y - ay * h;
                const double sx = (bx - ax) * w, sy = (by - ay) * h;
                const double t = std::clamp((px * sx + py * sy) / (sx * sx + sy * sy), 0.0, 1.0);
                const double qx = px - t * sx, qy = py - t * sy;
                return std::sqrt(qx * qx + qy * qy);
            };
            const double d = std::min(segment(0.18, 0.55, 0.42, 0.8), segment(0.42, 0.8, 0.85, 0.18));
            Blend(pixel, Colour{0.15, 0.75, 0.25, 1.0}, Cover(d - w * 0.08));
            return pixel;
        }
        case Look::TickBox:
        {
            // An empty light square in a dark frame, the frame blue under
            // the mouse: the check mark is drawn over it while checked.
            const double d = RoundedBox(x, y, 1.0, 1.0, w - 1.0, h - 1.0, 3.0);
            Blend(pixel, state & 1 ? Colour{0.98, 0.99, 1.0, 1.0} : Colour{0.9, 0.93, 0.97, 1.0}, Cover(d));
            Blend(pixel, state & 1 ? Colour{0.2, 0.4, 0.85, 1.0} : Colour{0.2, 0.25, 0.35, 1.0},
                  Cover(std::fabs(d + 2.0) - 1.5));
            return pixel;
        }
        case Look::Globe:
        {
            // The world: a blue disc with green land, an equator and a
            // meridian in white.
            const double dx = x - w / 2.0;
            const double dy = y - h / 2.0;
            const double size = std::min(w, h) / 2.0 - 1.0;
            const double r = std::sqrt(dx * dx + dy * dy);
            Blend(pixel, Colour{0.2, 0.45, 0.85, 1.0}, Cover(r - size));
            const bool land = std::sin(dx * 0.45) + std::cos(dy * 0.5 + 1.0) > 0.9;
            if (land)
                Blend(pixel, Colour{0.25, 0.7, 0.3, 1.0}, Cover(r - size + 1.0));
            Blend(pixel, Colour{1.0, 1.0, 1.0, 0.8}, Cover(std::fabs(dy) - 0.6) * Cover(r - size + 1.0));
            const double meridian = std::fabs(dx) - size * 0.45 * std::sqrt(std::max(0.0, 1.0 - dy * dy / (size * size)));
            Blend(pixel, Colour{1.0, 1.0, 1.0, 0.8}, Cover(std::fabs(meridian) - 0.6) * Cover(r - size + 1.0));
            return pixel;
        }
        case Look::Gauge:
        {
            const Colour c = Mix(Colour{0.2, 0.8, 0.3, 1.0}, Colour{0.95, 0.3, 0.15, 1.0}, u);
            Blend(pixel, Scaled(c, 1.15 - 0.4 * v), Cover(RoundedBox(x, y, 0.0, 0.0, w, h, 2.0)));
            return pixel;
        }
        case Look::Banner:
        {
            const Colour colour = NameColour(base, 0.6, 0.85);
            const double d = RoundedBox(x, y, 0.0, 0.0, w, h, 4.0);
            const bool stripe = std::fmod(x + y, 24.0) < 12.0;
            Blend(pixel, Scaled(Scaled(colour, stripe ? 1.0 : 0.85), StateLight(state)), Cover(d));
            Blend(pixel, Colour{1.0, 1.0, 1.0, 0.9}, Cover(std::fabs(d + 2.0) - 1.0));
            return pixel;
        }
        case Look::Arrow:
        {
            // A square key in the buttons' blue, lit as a bar is.
            const double d = RoundedBox(x, y, 1.0, 1.0, w - 1.0, h - 1.0, h * 0.25);
            const Colour key{0.22, 0.42, 0.72, 1.0};
            const double shade = state >= 2 ? 0.8 + 0.35 * v : 1.2 - 0.45 * v;
            Blend(pixel, Scaled(Scaled(key, StateLight(state)), shade), Cover(d));
            Blend(pixel, Scaled(key, 0.45), Cover(std::fabs(d + 1.0) - 0.75));
            // The triangle: its tip at 0.72 of the width, its back at 0.32,
            // mirrored for the left arrow.
            const double along = base == "arrowLeft" ? 1.0 - u : u;
            const double half = 0.25 * (0.72 - along) / 0.4;
            const bool inside = along >= 0.32 && along <= 0.72 && std::fabs(v - 0.5) <= half;
            if (inside)
                Blend(pixel, Colour{1.0, 1.0, 1.0, 1.0}, 1.0);
            return pixel;
        }
        case Look::Symbol:
        {
            // A key in the buttons' blue, lit as a bar is, with a white
            // symbol in the square of its height at its middle: the
            // symbol's distance d from its outline (s, t across that square).
            const double key = RoundedBox(x, y, 1.0, 1.0, w - 1.0, h - 1.0, h * 0.3);
            const Colour blue{0.22, 0.42, 0.72, 1.0};
            const double shade = state >= 2 ? 0.8 + 0.35 * v : 1.2 - 0.45 * v;
            Blend(pixel, Scaled(Scaled(blue, StateLight(state)), shade), Cover(key));
            Blend(pixel, Scaled(blue, 0.45), Cover(std::fabs(key + 1.0) - 0.75));
            const std::string symbol = base.substr(5);
            const double s = (x - (w - h) / 2.0) / h - 0.5;
            const double t = v - 0.5;
            double d = 1.0;
            if (symbol == "plus" || symbol == "minus")
            {
                const double bar = std::max(std::fabs(s) - 0.3, std::fabs(t) - 0.08);
                const double post = std::max(std::fabs(s) - 0.08, std::fabs(t) - 0.3);
                d = symbol == "plus" ? std::min(bar, post) : bar;
            }
            else if (symbol == "up" || symbol == "down")
            {
                // A triangle, its tip up or down.
                const double along = symbol == "up" ? -t : t;
                d = std::max({along - 0.22, -along - 0.22, std::fabs(s) - 0.32 * (0.22 - along) / 0.44});
            }
            else if (symbol == "remove")
            {
                const double a = std::fabs(s - t) / std::sqrt(2.0);
                const double b = std::fabs(s + t) / std::sqrt(2.0);
                d = std::max(std::min(a, b) - 0.07, std::max(std::fabs(s), std::fabs(t)) - 0.3);
            }
            else if (symbol == "ghost")
            {
                // A dome on a body with a wavy hem.
                const double dome = std::sqrt(s * s + (t + 0.05) * (t + 0.05)) - 0.3;
                const double hem = 0.36 + 0.06 * std::cos((s + 0.3) / 0.6 * 6.0 * Pi);
                const double body = std::max({std::fabs(s) - 0.3, -(t + 0.05), t - hem});
                d = std::min(dome, body);
            }
            const double px = 1.0 / h;
            Blend(pixel, Colour{0.05, 0.1, 0.25, 0.9}, Cover((d - 0.06) / px));
            Blend(pixel, Colour{1.0, 1.0, 1.0, 1.0}, Cover(d / px));
            if (symbol == "ghost")
            {
                // Two dark eyes.
                const double ex = std::fabs(s) - 0.12;
                const double eye = std::sqrt(ex * ex + (t + 0.05) * (t + 0.05)) - 0.06;
                Blend(pixel, Colour{0.1, 0.15, 0.3, 1.0}, Cover(eye / px));
            }
            return pixel;
        }
        case Look::Framed:
            break;
    }
    const Colour colour = NameColour(name, 0.45, 0.7);
    const double d = RoundedBox(x, y, 0.0, 0.0, w, h, std::min(w, h) * 0.15);
    Blend(pixel, Mix(Scaled(colour, 1.2), Scaled(colour, 0.8), v), Cover(d));
    Blend(pixel, Colour{0.95, 0.95, 1.0, 1.0}, Cover(std::fabs(d + 1.5) - 0.75));
    return pixel;
}

} // namespace

int PictureArt::StateOf(const std::string& name, std::string& base)
{
    const char* suffixes[] = {"_dwnmo", "_dwn", "_mo", "_n"};
    const int states[] = {3, 2, 1, 0};
    for (int i = 0; i < 4; ++i)
    {
        if (EndsWith(name, suffixes[i]) && name.size() > std::string(suffixes[i]).size())
        {
            base = name.substr(0, name.size() - std::string(suffixes[i]).size());
            return states[i];
        }
    }
    base = name;
    return 0;
}

PictureArt::Look PictureArt::LookOf(const std::string& name)
{
    std::string base;
    const int state = StateOf(name, base);
    const bool stated = base != name;
    (void)state;
    if (base == "textfield")
        return Look::Field;
    if (base == "sliderHandle")
        return Look::Knob;
    if (base == "textback" || base == "boxback")
        return Look::Panel;
    if (StartsWith(base, "weather_"))
        return Look::Weather;
    if (StartsWith(base, "map_"))
        return Look::Map;
    if (StartsWith(base, "radar_"))
        return Look::Marker;
    if (StartsWith(base, "ad_"))
        return Look::Banner;
    if (base == "check" || base == "checkmark")
        return Look::Check;
    if (base == "tickbox")
        return Look::TickBox;
    if (base == "gauge")
        return Look::Gauge;
    if (base == "arrowLeft" || base == "arrowRight")
        return Look::Arrow;
    if (base == "globe")
        return Look::Globe;
    if (StartsWith(base, "sign_"))
        return Look::Symbol;
    return stated ? Look::Bar : Look::Framed;
}

void PictureArt::SizeOf(const std::string& name, int& width, int& height)
{
    switch (LookOf(name))
    {
        case Look::Symbol:
        {
            // As wide as the buttons that carry them: the steps a little
            // wider than high, the scroll keys twice, the list's row keys
            // three times.
            std::string base;
            StateOf(name, base);
            if (base == "sign_ghost" || base == "sign_remove")
                width = 96;
            else if (base == "sign_up" || base == "sign_down")
                width = 64;
            else
                width = 48;
            height = 32;
            return;
        }
        case Look::Knob:
        case Look::Check:
        case Look::TickBox:
        case Look::Arrow:
        case Look::Globe:
            width = height = 32;
            return;
        case Look::Marker:
            width = height = 64;
            return;
        case Look::Weather:
            width = height = 64;
            return;
        case Look::Map:
            width = height = 128;
            return;
        case Look::Banner:
            width = 256;
            height = 64;
            return;
        case Look::Gauge:
            width = 128;
            height = 16;
            return;
        case Look::Framed:
            width = 64;
            height = 32;
            return;
        case Look::Bar:
        case Look::Field:
        case Look::Panel:
            break;
    }
    width = 128;
    height = 32;
}

std::vector<std::uint8_t> PictureArt::Draw(const std::string& name, int width, int height)
{
    std::string base;
    const int state = StateOf(name, base);
    const Look look = LookOf(name);
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const Colour c = Pixel(look, name, base, state, x + 0.5, y + 0.5, width, height);
            std::uint8_t* out = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
            const double channels[4] = {c.r, c.g, c.b, c.a};
            for (int i = 0; i < 4; ++i)
                out[i] = static_cast<std::uint8_t>(std::lround(std::clamp(channels[i], 0.0, 1.0) * 255.0));
        }
    return rgba;
}

} // namespace DemoData
