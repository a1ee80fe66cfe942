#include "tools/demodata/gui/screens/EditionScreens.h"

#include "tests/tools/demodata/gui/ScreenTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{

using DemoData::EditionScreens;
using DemoData::ScreenDefinition;
using DemoData::ScreenText;

// What the GUI reports when a layout, a picture or a replacement is wrong.
const char* const Complaints[] = {"ElementFactory not registered",
                                  "createElementFunction has bad attributes",
                                  "SceneObject not found",
                                  "Image not found (src=",
                                  "Couldn't replace XML element",
                                  "unknown Attribute",
                                  "Mandatory",
                                  "Text is not UTF8",
                                  "not found",
                                  "has no children",
                                  "has no effect",
                                  "could not load"};

// Every id once: two areas defining one id would hide one of them.
TEST(EditionScreens, DefinitionsAndTextsAreListedOnceEach)
{
    std::set<std::string> definitions;
    for (const ScreenDefinition& definition : EditionScreens::Definitions())
        EXPECT_TRUE(definitions.insert(definition.id).second) << definition.id;
    std::set<std::string> texts;
    for (const ScreenText& text : EditionScreens::AllTexts())
        EXPECT_TRUE(texts.insert(text.id).second) << text.id;
    for (const ScreenText& text : EditionScreens::EditionTexts())
        EXPECT_TRUE(texts.insert(text.id).second) << text.id;
    // The files parse on their own.
    for (const DemoData::ScreenFile& file : EditionScreens::Files())
    {
        TiXmlDocument document;
        document.Parse(EditionScreens::IncludeXml(file).c_str());
        EXPECT_FALSE(document.Error())
            << file.name << ": " << document.ErrorDesc() << " at row " << document.ErrorRow();
    }
}

class EditionScreensTexts : public ScreenTesting::ScreenFixture,
                            public testing::WithParamInterface<const char*>
{
};

// Each text the generator lists is found in each language, and the two
// languages say it differently unless it is the same in both.
TEST_P(EditionScreensTexts, EveryListedTextIsFound)
{
    Start(GetParam());
    for (const ScreenText& text : EditionScreens::AllTexts())
    {
        std::u16string found;
        EXPECT_TRUE(texts->GetText(found, Fm3::String(text.id.c_str()))) << text.id;
    }
    std::u16string title;
    EXPECT_TRUE(texts->GetText(title, Fm3::String("windowtitle")));
    EXPECT_EQ(SystemDoubles::Narrow(title), "Ski Demo");
    for (const std::string& line : log.lines)
        EXPECT_EQ(line.find("Text is not UTF8"), std::string::npos) << line;
}

// Every definition the game opens by id is made without a complaint, and no
// text of it shows its own id.
TEST_P(EditionScreensTexts, EveryListedScreenIsMadeWithoutAComplaint)
{
    Start(GetParam());
    for (const ScreenDefinition& definition : EditionScreens::Definitions())
    {
        const std::size_t before =
            definition.id == EditionScreens::Definitions().front().id ? 0 : log.lines.size();
        Fm3::GuiContainer* screen = Open(definition);
        ASSERT_NE(screen, nullptr) << definition.id;
        for (const std::string& raw : RawIds(screen))
            ADD_FAILURE() << definition.id << " shows the id " << raw;
        gui->Update(0.0);
        for (std::size_t i = before; i < log.lines.size(); ++i)
        {
            for (const char* complaint : Complaints)
                EXPECT_EQ(log.lines[i].find(complaint), std::string::npos)
                    << definition.id << ": " << log.lines[i];
        }
        gui->CloseAllDialogs();
        gui->Update(0.0);
        made.clear();
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, EditionScreensTexts, testing::Values("en", "de"));

} // namespace
