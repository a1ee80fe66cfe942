/*
 * Joins the four areas' screen files into the demo data the game reads: one layout index, one
 * include file per area and one text file. Files() is the source for nearly everything here; no
 * state is kept, and the areas are built anew on each call. The XML methods turn that list into
 * strings in memory, and Write() saves each of them below the data folder.
 */
#include "tools/demodata/gui/screens/EditionScreens.h"

#include "tools/demodata/gui/screens/CommonScreens.h"
#include "tools/demodata/gui/screens/MenuScreens.h"
#include "tools/demodata/gui/screens/OperatorScreens.h"
#include "tools/demodata/gui/screens/RaceScreens.h"
#include "tools/demodata/media/TitlePicture.h"
#include "tools/demodata/set/EditionFiles.h"

#include <filesystem>
#include <fstream>

namespace DemoData
{

namespace
{

bool SaveText(const std::string& path, const std::string& text, std::string& error)
{
    std::error_code code;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), code);
    std::ofstream out(path, std::ios::binary);
    out << text;
    // Closing before the check flushes what is still buffered, so a write that fails only then, as
    // on a full disk, is reported too.
    out.close();
    if (code || !out)
    {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

void AddText(std::string& out, const std::string& id, const std::string& text)
{
    // The text goes in as it stands, so its markup must already be well formed; an empty text
    // still gets its id, as an element without content.
    if (text.empty())
        out += "    <text id=\"" + id + "\"/>\n";
    else
        out += "    <text id=\"" + id + "\">" + text + "</text>\n";
}

} // namespace

std::vector<ScreenFile> EditionScreens::Files()
{
    return {CommonScreens::File(), MenuScreens::File(), RaceScreens::File(), OperatorScreens::File()};
}

std::vector<ScreenDefinition> EditionScreens::Definitions()
{
    std::vector<ScreenDefinition> all;
    for (const ScreenFile& file : Files())
        all.insert(all.end(), file.definitions.begin(), file.definitions.end());
    return all;
}

std::vector<ScreenText> EditionScreens::AllTexts()
{
    std::vector<ScreenText> all;
    for (const ScreenFile& file : Files())
        all.insert(all.end(), file.texts.begin(), file.texts.end());
    return all;
}

std::vector<ScreenText> EditionScreens::EditionTexts()
{
    // The window's title names the edition.
    return {{"windowtitle", TitlePicture::EditionTitle(), ""}};
}

std::string EditionScreens::LayoutXml()
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gui>\n";
    for (const ScreenFile& file : Files())
        out += "  <include src=\"" + file.name + "\"/>\n";
    return out + "</gui>\n";
}

std::string EditionScreens::IncludeXml(const ScreenFile& file)
{
    // The include takes the file's top-level elements: no root around them.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + file.elements;
}

std::string EditionScreens::TextXml()
{
    const std::vector<ScreenText> texts = AllTexts();
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<strings>\n";
    // The texts the same in every language, then the edition's own, then
    // each language's.
    out += "  <texts>\n";
    for (const ScreenText& text : texts)
    {
        // The empty German text decides: "key_esc" is written once here, while "key_tab" is
        // skipped and comes out below as "Tab" and "Tabulator" in the language sections.
        if (text.de.empty())
            AddText(out, text.id, text.en);
    }
    out += "  </texts>\n  <texts edition=\"" + std::string(EditionFiles::EditionId) + "\">\n";
    for (const ScreenText& text : EditionTexts())
        AddText(out, text.id, text.en);
    for (const char* language : Languages)
    {
        const bool english = std::string(language) == "en";
        // Each turn first closes the section before it, which is the edition's on the first turn;
        // the last one is closed by the return.
        out += "  </texts>\n  <texts language=\"" + std::string(language) + "\">\n";
        for (const ScreenText& text : texts)
        {
            if (!text.de.empty())
                AddText(out, text.id, english ? text.en : text.de);
        }
    }
    return out + "  </texts>\n</strings>\n";
}

bool EditionScreens::Write(const std::string& folder, std::string& error)
{
    // Stops at the first failure with that file's path in error; files saved before it stay on
    // disk.
    if (!SaveText(folder + "/" + Layouts, LayoutXml(), error) ||
        !SaveText(folder + "/" + Texts, TextXml(), error))
        return false;
    for (const ScreenFile& file : Files())
    {
        if (!SaveText(folder + "/" + file.name, IncludeXml(file), error))
            return false;
    }
    return true;
}

} // namespace DemoData
