/*
 * Checks that the menu's dialog tags produce the right C++ dialog classes, reject bad attributes
 * and route button commands properly. Layout XML goes in through the fixture, either added to the
 * running GUI's definitions or handed straight to its element factory. The tests then read the
 * outcome from the object made, the log, the journal of GUI calls and the commands a registered
 * state received. One test leaves the fixture's GUI aside and builds its own GameGuiSystem.
 */
#include "game/app/menu/MenuTestSupport.h"

#include "game/app/gui/GameGuiSystem.h"
#include "game/app/menu/MessageBoxDialog.h"
#include "game/app/menu/OptionsSoundMenuDialog.h"
#include "game/app/menu/ProfileMenuDialog.h"
#include "game/app/menu/StateMenuMode.h"

#include <tinyxml.h>

using namespace MenuTesting;

namespace MenuDialogKindsTestParts
{

// A menu state that notes the commands that reach it.
class CommandState : public StateMenuMode
{
    FM3_DECLARE_TYPE

public:
    // Only notes the command and closes nothing, so a dialog found closing after a press was not
    // closed from here.
    bool OnCommand(Fm3::GuiElement* command) override
    {
        // A null command gets a text of its own, because building a std::string from a null
        // pointer is undefined.
        commands.push_back(command ? command->GetName().GetText() : "<null>");
        return true;
    }
    std::vector<std::string> commands;
};

FM3_IMPLEMENT_TYPE(CommandState, "MenuDialogKindsTest.CommandState", StateMenuMode)

class MenuDialogKinds : public MenuFixture
{
protected:
    void SetUp() override { StartGame(); }

    // The layout definition given after the edition's own.
    void AddDefinition(const std::string& xml)
    {
        TiXmlDocument document;
        document.Parse(xml.c_str());
        ASSERT_NE(document.RootElement(), nullptr);
        TiXmlElement* known = gui->FindXmlElement(Fm3::String("messagebox"), Fm3::String());
        ASSERT_NE(known, nullptr);
        // InsertEndChild stores a clone, so the definition outlives the local document. It lands
        // as the last sibling of the known "messagebox" element.
        known->Parent()->InsertEndChild(*document.RootElement());
    }

    // The element made from the XML by the GUI's factory of its tag.
    std::unique_ptr<Fm3::GuiElement> Make(const std::string& xml)
    {
        TiXmlDocument document;
        document.Parse(xml.c_str());
        if (!document.RootElement())
            return nullptr;
        // The caller owns the element. Null can mean unparsable XML as well as a refused element,
        // which is why callers also look at the log.
        return std::unique_ptr<Fm3::GuiElement>(gui->LoadElement(document.RootElement()));
    }
};

} // namespace MenuDialogKindsTestParts

using namespace MenuDialogKindsTestParts;

TEST_F(MenuDialogKinds, AMessageBoxNeedsAnIdAndAWidthMayHaveAHeightAndNothingElse)
{
    struct Case
    {
        const char* xml;
        const char* logged; // null: made
    };
    const Case cases[] = {
        {R"(<messagebox id="box" width="0.5"/>)", nullptr},
        {R"(<messagebox id="box" width="0.5" height="0.3"/>)", nullptr},
        {R"(<messagebox id="box" width="0.5"><tr><td><button id="okay"/></td></tr></messagebox>)", nullptr},
        {R"(<messagebox width="0.5"/>)", "Mandatory String-Attribute was not specified."},
        {R"(<messagebox id="box"/>)", "Mandatory Float-Attribute was not specified."},
        {R"(<messagebox id="box" width="0.5" aspect="2"/>)", "unknown Attribute."},
        {R"(<messagebox id="box" width="0.5" x="0"/>)", "unknown Attribute."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.xml);
        // The log's length before the element is made is where the later search starts. Two cases
        // expect "unknown Attribute.", and the second must not pass on the first one's message.
        const std::size_t logged = start.Log().size();
        std::unique_ptr<Fm3::GuiElement> made = Make(c.xml);
        if (!c.logged)
        {
            ASSERT_NE(made, nullptr);
            EXPECT_NE(dynamic_cast<MessageBoxDialog*>(made.get()), nullptr);
            // The engine type is still GuiDialog's, so only dynamic_cast tells this kind from a
            // plain dialog.
            EXPECT_EQ(made->GetType(), &Fm3::GuiDialog::ClassType());
            continue;
        }
        EXPECT_EQ(made, nullptr);
        EXPECT_NE(start.Log().find(c.logged, logged), std::string::npos) << start.Log().substr(logged);
    }

    // Such a definition cannot be opened.
    AddDefinition(R"(<messagebox id="badbox" width="0.5" modal="1"/>)");
    // Id and width are both given, which leaves the modal attribute as the reason for the null.
    EXPECT_EQ(gui->CreateDialog(Fm3::String("badbox"), true, Fm3::String(), 4), nullptr);
}

TEST_F(MenuDialogKinds, TheOkayOfAMessageBoxKindClosesItAndNeverReachesTheStateThatOfAPlainBoxDoes)
{
    auto* state = new CommandState;
    menu->RegisterState(state);
    EnterState(CommandState::ClassType());
    ASSERT_EQ(ActiveState(), state);
    AddDefinition(
        R"(<messagebox id="kindbox" width="0.5"><tr><td><button id="okay"/><button id="cancel"/></td></tr></messagebox>)");

    Fm3::GuiDialog* kind = gui->CreateDialog(Fm3::String("kindbox"), true, Fm3::String(), 4);
    ASSERT_NE(dynamic_cast<MessageBoxDialog*>(kind), nullptr);
    GuiFrame();
    // Cleared after opening, so that the journal check below sees just what the presses cause.
    ClearJournal();
    // The counter-check: a button other than "okay" reaches the state and leaves the box open.
    ASSERT_TRUE(Press(kind, "cancel"));
    EXPECT_EQ(state->commands, std::vector<std::string>{"cancel"});
    EXPECT_FALSE(kind->IsClosing());
    ASSERT_TRUE(Press(kind, "okay"));
    // Still the single "cancel": the box consumed "okay" itself.
    EXPECT_EQ(state->commands, std::vector<std::string>{"cancel"});
    EXPECT_TRUE(kind->IsClosing());
    EXPECT_EQ(Entries("gui close"), std::vector<std::string>{"gui close kindbox -1"});
    GuiFrame(10.0);

    // The edition's "messagebox" is a plain dialog: the state gets its
    // "okay" and closes it itself.
    Fm3::GuiDialog* plain = gui->CreateDialog(Fm3::String("messagebox"), true, Fm3::String(), 4);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(dynamic_cast<MessageBoxDialog*>(plain), nullptr);
    GuiFrame(10.0);
    ASSERT_TRUE(Press(plain, "okay"));
    EXPECT_EQ(state->commands, (std::vector<std::string>{"cancel", "okay"}));
    // CommandState merely records, so a plain dialog staying open shows that it has no closing of
    // its own for "okay".
    EXPECT_FALSE(plain->IsClosing());
}

TEST_F(MenuDialogKinds, TheGamesGuiSystemMakesEachKindWithItsClass)
{
    // Runs without file access and, below, without a configuration: the layout alone is enough to
    // make the elements.
    GameGuiSystem game(nullptr);
    TiXmlDocument layout;
    layout.Parse(R"(<gui><messagebox id="a" width="0.5"/><profilemenu id="b" width="0.5"/>)"
                 R"(<optionssoundmenu id="c" width="0.5"/><registration id="d" width="0.5"/></gui>)");
    ASSERT_TRUE(game.Initialize(layout.RootElement()->FirstChildElement(), nullptr));
    struct Case
    {
        const char* id;
        // A function per case, since the target of a dynamic_cast is fixed at compile time and
        // cannot be stored in the table.
        bool (*isKind)(Fm3::GuiElement*);
    };
    const Case cases[] = {
        {"a", [](Fm3::GuiElement* e) { return dynamic_cast<MessageBoxDialog*>(e) != nullptr; }},
        {"b", [](Fm3::GuiElement* e) { return dynamic_cast<ProfileMenuDialog*>(e) != nullptr; }},
        {"c", [](Fm3::GuiElement* e) { return dynamic_cast<OptionsSoundMenuDialog*>(e) != nullptr; }},
        {"d", [](Fm3::GuiElement* e) { return dynamic_cast<RegistrationDialog*>(e) != nullptr; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.id);
        // Loaded directly and not opened as a dialog, so the test owns the element and frees it
        // each round.
        std::unique_ptr<Fm3::GuiElement> made(
            game.LoadElement(game.FindXmlElement(Fm3::String(c.id), Fm3::String())));
        ASSERT_NE(made, nullptr);
        EXPECT_TRUE(c.isKind(made.get()));
        EXPECT_EQ(made->GetType(), &Fm3::GuiDialog::ClassType());
    }
}
