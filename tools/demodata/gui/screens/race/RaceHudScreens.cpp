#include "tools/demodata/gui/screens/race/RaceHudScreens.h"

#include "tools/demodata/gui/screens/race/RaceLayout.h"
#include "tools/demodata/gui/screens/race/RaceTexts.h"
#include "tools/demodata/set/EditionFiles.h"

#include <string>

namespace DemoData
{

namespace
{

using L = RaceLayout;

// The height of the window that the menu banners leave to the pages.
const char* const BannerSpacer = "0.86";

// A flag picture until the race sets the racer's own.
std::string Flag()
{
    return L::Cell("<img id=\"flag\" src=\"" + std::string(EditionFiles::FlagSource) + "\" aspect=\"1.5\"/>",
                   "0.12");
}

// An advertisement picture of the element's name (the cash race hides it),
// of the proportions that make it a strip of the same height in each line.
std::string Ad(const std::string& id, const std::string& aspect)
{
    return "<img id=\"" + id + "\" src=\"" + id + "\" aspect=\"" + aspect + "\"/>";
}

// Content at the right edge of a HUD as wide as the screen, lifted above its
// bottom by the offset: the layout elements all sit at the bottom right.
std::string BottomRight(const std::string& content, const std::string& width, const std::string& offset)
{
    return L::Row(L::Cell("") + L::Panel(content, width) + L::Cell("", "0.015")) + L::Spacer(offset);
}

// The player's name line: flag, name and running time over the ads. The
// three lines the race switches between (at the start, racing, at a
// checkpoint) look the same, so that nothing blinks when they change; a race
// of one has no position to show.
std::string PlayerLine(const std::string& id, const std::string& ads, const std::string& offset)
{
    const std::string line = Flag() + L::Cell(L::Text("name", "valign=\"center\"")) +
                             L::Cell(L::Text("time", "halign=\"right\" valign=\"center\""), "0.32");
    return L::Hud(id, "1", BottomRight(L::Row(line, "0.045") + L::Row(ads), "0.4", offset));
}

// The ghost's name line: its colour strips behind name and time.
std::string GhostLine(const std::string& id, const std::string& offset)
{
    const std::string line = Flag() +
                             L::Cell("<img id=\"bg1\" src=\"colorbar\" stretch=\"height\"/>" +
                                     L::Text("name", "valign=\"center\"")) +
                             L::Cell("<img id=\"bg2\" src=\"colorbar\" stretch=\"height\"/>" +
                                         L::Text("time", "halign=\"right\" valign=\"center\""),
                                     "0.38");
    return L::Hud(
        id, "1",
        BottomRight(L::Row(line, "0.045") + L::Row(L::Cell(Ad("ad_hud_time", "10"))), "0.4", offset));
}

// A banner picture of the HUD's own name.
std::string Banner(const std::string& id, const std::string& width, const std::string& aspect)
{
    return L::Hud(id, width, L::Row(L::Cell("<img src=\"" + id + "\" aspect=\"" + aspect + "\"/>")));
}

// The HUD behind the pages around a banner of its own name: the menus place
// it in the middle of the window, the race at the window's top or bottom
// edge. A spacer as high as most of the window keeps the banner at that
// edge either way, clear of the pages in between (up to 0.86 of the
// window's height).
std::string EdgeBanner(const std::string& id, const std::string& width, const std::string& aspect, bool top)
{
    const std::string banner = L::Row(L::Cell("<img src=\"" + id + "\" aspect=\"" + aspect + "\"/>"));
    const std::string spacer = L::Spacer(BannerSpacer);
    return L::Hud(id, width, top ? banner + spacer : spacer + banner);
}

} // namespace

void RaceHudScreens::Add(ScreenFile& file)
{
    RaceTexts texts(file);
    const std::string playerAds = L::Cell(Ad("ad_hud_player", "5"), "0.5") + L::Cell(Ad("ad_hud_time", "5"));
    for (const char* id : {"PlayerName", "PlayerNameStarting", "PlayerTime"})
        file.elements += PlayerLine(id, playerAds, "0.26");
    file.elements += GhostLine("GhostName", "0.14");
    file.elements += GhostLine("GhostNameStarting", "0.14");
    file.elements += L::Hud("PlayerSpeed", "1",
                            BottomRight(L::Row(L::Cell(L::Text("kmh", "halign=\"right\" scale=\"1.4\"")) +
                                               L::Cell(L::Text("unit", "valign=\"bottom\""), "0.4")) +
                                            L::Row(L::Cell(Ad("ad_hud_kmh", "4"))),
                                        "0.16", "0.02"));
    // The race mode hangs the track's map and the markers below the model
    // view; it needs no scene of its own.
    file.elements +=
        L::Hud("radar", "1",
               L::Spacer("0.02") +
                   L::Row(L::Cell("") +
                          L::Panel("<model id=\"radar\" width=\"1\" height=\"0\" aspect=\"0.6\"/>", "0.14") +
                          L::Cell("", "0.015")));
    // In the middle, a little above the skier.
    file.elements += L::Hud("PlayerJump", "1",
                            L::Row(L::Cell("") +
                                   L::Panel(L::TextRow("distance", "halign=\"center\" scale=\"1.4\"") +
                                                L::Row(L::Cell(Ad("ad_hud_jump", "6"))),
                                            "0.24") +
                                   L::Cell("")) +
                                L::Spacer("0.3"));
    file.elements += L::Hud("trackpos", "0.3", L::Row(L::Panel(L::TextRow("pos", "halign=\"center\""))));
    file.elements +=
        L::Hud("onlinetime", "0.36",
               L::Row(L::Panel(L::Row(L::Cell(L::Text("label", "valign=\"center\""), "0.64") +
                                      L::Cell(L::Text("time", "halign=\"right\" valign=\"center\""))))));
    file.elements += L::Hud("easteregg_monolog", "0.5",
                            L::Row(L::Panel(L::TextRow("message", "halign=\"center\" lines=\"3\""))));
    // Behind the menus and the race's menus: a strip along the top and the
    // bottom edge and a narrow column in the bottom left corner, beside the
    // widest page (0.75 of the window's width, centred).
    file.elements += EdgeBanner("ad_menuback_top", "0.5", "10", true);
    file.elements += EdgeBanner("ad_menuback_bottom", "0.5", "10", false);
    file.elements += Banner("ad_menuback_skier", "0.11", "0.5");
    // In the bottom left corner from the finish on, beside the result pages
    // (0.7 of the window's width, centred).
    file.elements += Banner("ad_finish_line", "0.13", "1");
    file.elements += Banner("ad_startmenu_top", "0.6", "8");

    for (const char* id :
         {"PlayerName", "PlayerNameStarting", "PlayerTime", "PlayerSpeed", "GhostName", "GhostNameStarting",
          "radar", "PlayerJump", "trackpos", "onlinetime", "easteregg_monolog", "ad_menuback_top",
          "ad_menuback_bottom", "ad_menuback_skier", "ad_finish_line", "ad_startmenu_top"})
        texts.Hud(id);

    // What the race writes into the lines, until it does.
    for (const std::string line : {"PlayerName", "PlayerNameStarting", "PlayerTime"})
    {
        texts.Same(line + "_name");
        texts.Same(line + "_time", "0:00.0");
        texts.Same(line + "_position");
    }
    for (const std::string line : {"GhostName", "GhostNameStarting"})
    {
        texts.Same(line + "_name");
        texts.Same(line + "_time");
    }
    texts.Same("PlayerSpeed_kmh", "0");
    texts.Same("PlayerSpeed_unit", "km/h");
    texts.Same("PlayerJump_distance", "0 m");
    texts.Same("trackpos_pos", "0 0");
    texts.Add("onlinetime_label", "Online time left", "Online-Zeit übrig");
    texts.Same("onlinetime_time", "0:00");
    // The online time once the window has run out.
    texts.Add("online_timed_out", "Timed out", "Abgelaufen");
    // The easter egg's box shows the message the race sets.
    texts.Same("easteregg_monolog_message");
    texts.Add("message_easteregg", "You found the secret of the mountain!",
              "Du hast das Geheimnis des Berges gefunden!");
}

} // namespace DemoData
