/*
 * Builds a menu of three pages as markup strings and appends them to a ScreenFile, along with
 * their dialog definitions and their English and German texts. VideoPage puts the same page radios
 * and bottom buttons round every page, while GhostsPage and Choice make the content between them.
 * Elements carry short names, but their texts are filed under the dialog id, an underscore and
 * that name. The layout and the texts are therefore written apart and agree only through these
 * names, so renaming an element means renaming its text ids too.
 */
#include "tools/demodata/gui/screens/race/VideoStartMenuScreens.h"

#include "tools/demodata/gui/screens/race/RaceLayout.h"
#include "tools/demodata/gui/screens/race/RaceTexts.h"

#include <string>

namespace DemoData
{

namespace
{

using L = RaceLayout;

// A page: the page radios, the content, and "menu", "watchvideo" and
// "makevideo" at the bottom.
std::string VideoPage(const std::string& id, const std::string& content)
{
    // Each page is a dialog of its own that repeats these controls, so a button added here needs
    // its text under all three page ids, unless a common label serves it as for "help".
    return L::Dialog(id, "0.75",
                     L::RadioRow({"help", "ghosts", "camera"}, "page", "0.16") + L::Spacer() + content +
                         L::Spacer() + L::ButtonRow({"menu", "watchvideo", "makevideo"}, "0.31"));
}

// A choice: its name, less, the chosen value, more.
std::string Choice(const std::string& name, const std::string& shown)
{
    // The name prefixes the title and both buttons, while shown is the whole name of the value's
    // element: "focus" with "focuslist" gives focus_title, focus_less, focuslist and focus_more.
    // The suffixes also keep the camera choice apart from the page radio "camera".
    return L::Framed(L::Cell(L::Text(name + "_title", "valign=\"center\""), "0.3") +
                         L::Cell(L::Button(name + "_less", "button", L::Small), "0.08") +
                         L::Cell(L::Text(shown, "halign=\"center\" valign=\"center\"")) +
                         L::Cell(L::Button(name + "_more", "button", L::Small), "0.08"),
                     "0.05");
}

std::string GhostsPage()
{
    std::string page = L::TextRow("title", L::Title) + L::Spacer();
    // The count must equal that of the loop in Add that files the rows' texts, and the help
    // message speaks of five runs as well.
    for (int row = 0; row < 5; ++row)
    {
        const std::string digit = std::to_string(row);
        // The fixed cells take 0.2 + 0.03 + 0.15 + 0.22 = 0.6, and the name cell gives no width.
        // The focus radios of all rows share the group "focus", separate from the page radios, so
        // that choosing a racer leaves the page choice alone.
        page += L::Framed(
            L::Cell(L::Text("name" + digit, "valign=\"center\"")) +
                L::Cell(L::Text("time" + digit, "halign=\"right\" valign=\"center\""), "0.2") +
                L::Cell("", "0.03") +
                L::Cell(
                    L::Button("focus" + digit, "radio", "width=\"0.14\" height=\"0.035\" group=\"focus\""),
                    "0.15") +
                L::Cell(L::Button("remove" + digit, "button", "width=\"0.21\" height=\"0.035\""), "0.22"),
            "0.04");
    }
    // Adding a ghost: the mode, its parameter and "add".
    return page + L::Spacer() +
           L::Framed(L::Cell(L::Button("less", "button", L::Small), "0.08") +
                         L::Cell(L::Text("ghost_mode", "halign=\"center\" valign=\"center\"")) +
                         L::Cell(L::Button("more", "button", L::Small), "0.08"),
                     "0.05") +
           L::Line(
               {L::Button("parameter", "input", "type=\"text\" size=\"24\" width=\"0.35\" height=\"0.045\""),
                L::Button("add", "button", "width=\"0.25\" height=\"0.045\"")});
}

} // namespace

void VideoStartMenuScreens::Add(ScreenFile& file)
{
    // Holds a reference to the same file, so texts and definitions land beside the elements
    // appended directly below.
    RaceTexts texts(file);
    file.elements += VideoPage("videostartmenu_help", L::TextRow("helpmessage", "lines=\"8\"") +
                                                          L::ButtonRow({"page_up", "page_down"}, "0.27"));
    file.elements += VideoPage("videostartmenu_ghosts", GhostsPage());
    file.elements += VideoPage("videostartmenu_camera",
                               L::TextRow("title", L::Title) + L::Spacer() + Choice("camera", "cameralist") +
                                   Choice("focus", "focuslist") + Choice("quality", "qualitylist"));
    // These ids must match the ones passed to VideoPage above, because a definition refers to its
    // page by id alone.
    for (const char* id : {"videostartmenu_help", "videostartmenu_ghosts", "videostartmenu_camera"})
        texts.Dialog(id);

    // On every page; "help" takes the common label.
    for (const std::string page : {"videostartmenu_help", "videostartmenu_ghosts", "videostartmenu_camera"})
    {
        // For the first page this files "videostartmenu_help_ghosts", the label of the radio
        // "ghosts" on the help page.
        texts.Add(page + "_ghosts", "Ghosts", "Geister");
        texts.Add(page + "_camera", "Camera", "Kamera");
        texts.Add(page + "_menu", "Menu", "Menü");
        texts.Add(page + "_watchvideo", "Watch", "Ansehen");
        texts.Add(page + "_makevideo", "Record video", "Video aufnehmen");
    }
    texts.Add(
        "videostartmenu_help_helpmessage",
        "Make a video of up to five runs.<br/>On the page Ghosts, add the runs: choose how to find a run, "
        "type "
        "what the mode asks for and press Add. Your own training run can be added too.<br/>On the page "
        "Camera, choose the camera, the racer it follows and the quality.<br/>Watch shows the runs; Record "
        "video records them into a video file on your desktop.<br/>While the video plays, the keys 1 to 5 "
        "follow a racer and Shift with 1 to 5 changes the camera.",
        "Mach ein Video aus bis zu fünf Läufen.<br/>Auf der Seite Geister fügst du die Läufe hinzu: wähle, "
        "wie "
        "ein Lauf gesucht wird, gib ein, was der Modus verlangt, und drücke Hinzufügen. Auch dein eigener "
        "Trainingslauf lässt sich hinzufügen.<br/>Auf der Seite Kamera wählst du die Kamera, den Fahrer, dem "
        "sie folgt, und die Qualität.<br/>Ansehen zeigt die Läufe; Video aufnehmen nimmt sie als Videodatei "
        "auf deinem Desktop auf.<br/>Während das Video läuft, folgen die Tasten 1 bis 5 einem Fahrer, und "
        "Umschalt mit 1 bis 5 wechselt die Kamera.");

    texts.Add("videostartmenu_ghosts_title", "The runs of the video", "Die Läufe des Videos");
    for (int row = 0; row < 5; ++row)
    {
        // Row 2, for instance, files "videostartmenu_ghosts_name2" and
        // "videostartmenu_ghosts_time2" as empty placeholders, while its two buttons get fixed
        // labels.
        const std::string digit = std::to_string(row);
        texts.Same("videostartmenu_ghosts_name" + digit);
        texts.Same("videostartmenu_ghosts_time" + digit);
        texts.Add("videostartmenu_ghosts_focus" + digit, "Follow", "Folgen");
        texts.Add("videostartmenu_ghosts_remove" + digit, "Remove", "Entfernen");
    }
    texts.Same("videostartmenu_ghosts_ghost_mode");
    // Texts may hold markup such as the line breaks above, so a literal angle bracket has to be
    // written as an entity.
    texts.Same("videostartmenu_ghosts_less", "&lt;");
    texts.Same("videostartmenu_ghosts_more", "&gt;");
    texts.Same("videostartmenu_ghosts_parameter");

    texts.Add("videostartmenu_camera_title", "Camera and quality", "Kamera und Qualität");
    // The word "camera" stands twice because the first belongs to the page's id and the second to
    // the choice.
    texts.Add("videostartmenu_camera_camera_title", "Camera", "Kamera");
    texts.Add("videostartmenu_camera_focus_title", "Follow", "Folgen");
    texts.Add("videostartmenu_camera_quality_title", "Quality", "Qualität");
    for (const std::string choice : {"camera", "focus", "quality"})
    {
        texts.Same("videostartmenu_camera_" + choice + "_less", "&lt;");
        texts.Same("videostartmenu_camera_" + choice + "_more", "&gt;");
    }
    // Empty placeholders for the chosen values; the names to choose from are filed separately
    // below. The std::string is needed because two character pointers cannot be joined with a
    // plus.
    for (const char* list : {"cameralist", "focuslist", "qualitylist"})
        texts.Same("videostartmenu_camera_" + std::string(list));
    // The cameras and qualities by number (dialogs "cameralist" and
    // "qualitylist", ids "camera" + n and "quality" + n).
    texts.Add("cameralist_camera0", "Track cameras", "Streckenkameras");
    texts.Add("cameralist_camera1", "Chase camera", "Verfolgerkamera");
    texts.Add("cameralist_camera2", "Close chase camera", "Nahe Verfolgerkamera");
    texts.Add("cameralist_camera3", "Side camera", "Seitenkamera");
    texts.Add("cameralist_camera4", "Free camera", "Freie Kamera");
    // Spelled alike in both languages, so it is filed once.
    texts.Same("qualitylist_quality0", "Normal");
    texts.Add("qualitylist_quality1", "Smooth", "Weich");
}

} // namespace DemoData
