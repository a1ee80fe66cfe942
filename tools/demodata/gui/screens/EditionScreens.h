#pragma once

#include "tools/demodata/gui/screens/ScreenFile.h"

#include <string>
#include <vector>

namespace DemoData
{

// The edition's screens as the game reads them: "gui/gui.xml", which
// includes one file of layout definitions per area (each a sequence of
// top-level elements, which take the include's place), and "strings.xml" with a
// neutral section (texts the same in every language), a section for the
// edition and one section for each of the languages "en" and "de". The
// lists of the definitions the game opens by id and of the texts are kept
// here, so that a test can walk them.
class EditionScreens
{
public:
    static constexpr const char* Layouts = "gui/gui.xml";
    static constexpr const char* Texts = "strings.xml";
    static constexpr const char* Languages[] = {"en", "de"};

    // Every area's file, the common one (with the loading screen) first.
    static std::vector<ScreenFile> Files();
    // Every definition the game opens by id, and every text, over all areas.
    static std::vector<ScreenDefinition> Definitions();
    static std::vector<ScreenText> AllTexts();
    // The texts that only this edition has (the edition section).
    static std::vector<ScreenText> EditionTexts();

    static std::string LayoutXml();
    static std::string IncludeXml(const ScreenFile& file);
    static std::string TextXml();

    // Writes "gui/gui.xml", its include files and "strings.xml"; false with
    // a reason on failure.
    static bool Write(const std::string& folder, std::string& error);
};

} // namespace DemoData
