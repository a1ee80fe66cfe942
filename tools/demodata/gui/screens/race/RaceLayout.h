#pragma once

#include <string>
#include <vector>

namespace DemoData
{

// The pieces the race's screens are made of, written as the GUI's layout
// XML: dialogs with their panel behind the rows, HUDs as wide as the screen
// whose content sits in a panel cell, rows and cells, texts, buttons and the
// centred rows of buttons. Sizes are given as written in the XML.
class RaceLayout
{
public:
    // A title's attributes; the size of the small buttons (minus, plus,
    // less, more).
    static constexpr const char* Title = "halign=\"center\" scale=\"1.3\"";
    static constexpr const char* Small = "width=\"0.05\" height=\"0.04\"";

    // A dialog of the width: the panel picture behind it, then its rows.
    static std::string Dialog(const std::string& id, const std::string& width, const std::string& rows);
    // A box opened over a page: the same, on a background that hides the page.
    static std::string Box(const std::string& id, const std::string& width, const std::string& rows);
    // A HUD of the width with the rows as they are (no panel of its own).
    static std::string Hud(const std::string& id, const std::string& width, const std::string& rows);
    // A row of the cells, of at least the height when one is given; without
    // cells it is a spacer.
    static std::string Row(const std::string& cells, const std::string& height = "");
    static std::string Spacer(const std::string& height = "0.015");
    // A cell of the share of its row (the rest of the row when empty).
    static std::string Cell(const std::string& content, const std::string& width = "");
    // A cell whose content lies over the panel picture.
    // A row of the cells between free margins left and right.
    static std::string Framed(const std::string& cells, const std::string& height = "");
    static std::string Panel(const std::string& content, const std::string& width = "");
    // A text element, its further attributes as written.
    static std::string Text(const std::string& id, const std::string& attributes = "");
    // A text alone in a row, with free margins at both sides.
    static std::string TextRow(const std::string& id, const std::string& attributes = "");
    // A button of the tag ("button", "radio", "checkbox", "input" ...) of the
    // common size unless the attributes give one.
    static std::string Button(const std::string& id, const std::string& tag = "button",
                              const std::string& attributes = "");
    // The elements side by side, centred in a row of their own.
    static std::string Line(const std::vector<std::string>& elements);
    // Buttons of the ids, each of the width, centred in a row of their own.
    static std::string ButtonRow(const std::vector<std::string>& ids, const std::string& width = "0.15");
    // Radio buttons of the ids in one group, each of the width, centred in a
    // row of their own.
    static std::string RadioRow(const std::vector<std::string>& ids, const std::string& group,
                                const std::string& width = "0.12");
    // A check box with its caption, a text of the caption id beside it.
    static std::string CheckRow(const std::string& id, const std::string& caption);
};

} // namespace DemoData
