/*
 * Builds the race screens' layout XML by joining strings, from the inside out: texts and buttons
 * go into cells, cells into rows, and the finished rows into a dialog, box or HUD. The functions
 * keep no state, so the nesting of the calls alone decides the order of the elements. Arguments
 * are inserted as written and must already be valid XML.
 */
#include "tools/demodata/gui/screens/race/RaceLayout.h"

namespace DemoData
{

namespace
{

// An empty value drops the attribute altogether, which is how the optional widths and heights of
// rows and cells are left out.
std::string Attribute(const std::string& name, const std::string& value)
{
    return value.empty() ? std::string() : " " + name + "=\"" + value + "\"";
}

// The blank keeps the first attribute apart from the closing quote before it.
std::string Spaced(const std::string& attributes)
{
    return attributes.empty() ? std::string() : " " + attributes;
}

} // namespace

std::string RaceLayout::Dialog(const std::string& id, const std::string& width, const std::string& rows)
{
    return "  <dialog id=\"" + id + "\" width=\"" + width + "\"><img src=\"textback\" stretch=\"height\"/>" +
           Spacer("0.02") + rows + Spacer("0.02") + "</dialog>\n";
}

std::string RaceLayout::Box(const std::string& id, const std::string& width, const std::string& rows)
{
    return "  <dialog id=\"" + id + "\" width=\"" + width + "\"><img src=\"boxback\" stretch=\"height\"/>" +
           Spacer("0.02") + rows + Spacer("0.02") + "</dialog>\n";
}

std::string RaceLayout::Hud(const std::string& id, const std::string& width, const std::string& rows)
{
    return "  <hud id=\"" + id + "\" width=\"" + width + "\">" + rows + "</hud>\n";
}

std::string RaceLayout::Row(const std::string& cells, const std::string& height)
{
    // Spacer relies on this branch: Spacer("0.02") becomes a row with a height of 0.02 and nothing
    // inside.
    if (cells.empty())
        return "<tr" + Attribute("height", height) + "/>";
    return "<tr" + Attribute("height", height) + ">" + cells + "</tr>";
}

std::string RaceLayout::Spacer(const std::string& height)
{
    return Row("", height);
}

std::string RaceLayout::Cell(const std::string& content, const std::string& width)
{
    if (content.empty())
        return "<td" + Attribute("width", width) + "/>";
    return "<td" + Attribute("width", width) + ">" + content + "</td>";
}

std::string RaceLayout::Framed(const std::string& cells, const std::string& height)
{
    // The margins take 0.08 of the row, so the cells share 0.92; fixed cells adding up to 0.44
    // leave 0.48 to one without a width.
    return Row(Cell("", "0.04") + cells + Cell("", "0.04"), height);
}

std::string RaceLayout::Panel(const std::string& content, const std::string& width)
{
    return Cell("<img src=\"textback\" stretch=\"height\"/>" + content, width);
}

std::string RaceLayout::Text(const std::string& id, const std::string& attributes)
{
    return "<p id=\"" + id + "\"" + Spaced(attributes) + "/>";
}

std::string RaceLayout::TextRow(const std::string& id, const std::string& attributes)
{
    return Row(Cell("", "0.05") + Cell(Text(id, attributes)) + Cell("", "0.05"));
}

std::string RaceLayout::Button(const std::string& id, const std::string& tag, const std::string& attributes)
{
    // Only a width is looked for, so attributes with a height must give a width too: otherwise the
    // height would appear twice in the element, which XML forbids.
    const std::string size =
        attributes.find("width=") == std::string::npos ? " width=\"0.15\" height=\"0.045\"" : "";
    return "<" + tag + " id=\"" + id + "\"" + size + Spaced(attributes) + "/>";
}

std::string RaceLayout::Line(const std::vector<std::string>& elements)
{
    std::string line =
        "<layout direction=\"horizontal\" halign=\"center\" valign=\"center\" spacing=\"0.01\">";
    for (const std::string& element : elements)
        line += element;
    return Row(Cell(line + "</layout>"));
}

std::string RaceLayout::ButtonRow(const std::vector<std::string>& ids, const std::string& width)
{
    std::vector<std::string> buttons;
    // Giving the width here keeps Button from adding its common size.
    for (const std::string& id : ids)
        buttons.push_back(Button(id, "button", "width=\"" + width + "\" height=\"0.045\""));
    return Line(buttons);
}

std::string RaceLayout::RadioRow(const std::vector<std::string>& ids, const std::string& group,
                                 const std::string& width)
{
    std::vector<std::string> radios;
    for (const std::string& id : ids)
        radios.push_back(
            Button(id, "radio", "width=\"" + width + "\" height=\"0.045\" group=\"" + group + "\""));
    return Line(radios);
}

std::string RaceLayout::CheckRow(const std::string& id, const std::string& caption)
{
    // The caption is the id of a text element, not its wording. Margins and check box take 0.18 of
    // the row, leaving 0.82 for it.
    return Row(Cell("", "0.05") +
               Cell(Button(id, "checkbox", "width=\"0.04\" height=\"0.04\" img=\"checkmark\""), "0.08") +
               Cell(Text(caption, "valign=\"center\"")) + Cell("", "0.05"));
}

} // namespace DemoData
