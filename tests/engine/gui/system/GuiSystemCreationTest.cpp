/*
 * Makes dialogs from XML definitions and checks what the GUI system builds: which definition an id
 * picks, how ids are numbered, which texts apply, what unknown tags and attributes do, and how an
 * edition's configuration swaps elements. The dialog tests pass their definitions to the start of
 * the system, ask Create for dialogs by id and read the resulting tree, the texts or the log.
 * Replacements come from a configuration that must exist before the system starts, so their
 * fixture parses one first. The model tests likewise put their files in place before Start,
 * because models are read while the system starts.
 */
#include "tests/engine/gui/system/GuiSystemTestSupport.h"

#include "engine/runtime/app/ApplicationConfig.h"
#include "engine/scene/graph/Node.h"

#include <algorithm>

namespace GuiSystemTests
{
namespace
{

using CreationTest = GuiSystemFixture;

// Gives the names of the dialog's direct containers in order, without going into them, so a test
// can compare one level of the tree with a plain list.
std::vector<std::string> ContainerNames(Fm3::GuiDialog* dialog)
{
    std::vector<std::string> names;
    for (int i = 0; i < dialog->GetContainers().GetQuantity(); ++i)
        names.push_back(dialog->GetContainers()[i]->GetName().GetText());
    return names;
}

std::vector<std::string> ElementNames(Fm3::GuiContainer* container)
{
    std::vector<std::string> names;
    for (int i = 0; i < container->GetElements().GetQuantity(); ++i)
        names.push_back(container->GetElements()[i]->GetName().GetText());
    return names;
}

TEST_F(CreationTest, DefinitionIsFoundByIdAndTagOrByIdAloneInDocumentOrder)
{
    // "twin" exists under two tags, the HUD first. Without a tag the search stops at that one;
    // with the tag "dialog" it goes on to the second.
    Start(R"(<hud id="twin"/><dialog id="twin" width="0.5"/><hud id="status"/>)");
    struct Case
    {
        const char* name;
        const char* tag;
        bool made;
        bool hud;
    } cases[] = {
        {"status", "dialog", false, false}, // defined only as a HUD
        {"status", "hud", true, true},      //
        {"twin", "", true, true},           // the first definition of the id, whatever its tag
        {"twin", "dialog", true, false},    //
        {"nowhere", "", false, false},      //
    };
    for (const Case& c : cases)
    {
        Fm3::GuiDialog* dialog = Create(c.name, false, c.tag);
        EXPECT_EQ(dialog != nullptr, c.made) << c.name << " " << c.tag;
        if (dialog)
        {
            EXPECT_EQ(dialog->IsKindOf(Fm3::GuiHUD::ClassType()), c.hud) << c.name << " " << c.tag;
        }
    }
}

TEST_F(CreationTest, NumberedIdsCountWithinOneCreationAndStartAgainWithTheNext)
{
    // The '#' becomes a number, counted apart for each id: the rows get 0 and 1 while the items
    // get 0, 1 and 2. The count runs on across rows, so the item in the second row is "cell2". An
    // id without '#' stays as written.
    Start(R"(<dialog id="list"><tr id="row#"><td><item id="cell#"/><item id="cell#"/></td></tr>)"
          R"(<tr id="row#"><td><item id="cell#"/></td></tr><tr id="row"/></dialog>)");
    // The second round must give the same names. If the counters lived on after a creation, it
    // would start at "row2".
    for (int creation = 0; creation < 2; ++creation)
    {
        Fm3::GuiDialog* dialog = Create("list");
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(ContainerNames(dialog), (std::vector<std::string>{"row0", "row1", "row"})) << creation;
        auto* firstCell = static_cast<Fm3::GuiContainer*>(
            static_cast<Fm3::GuiContainer*>(dialog->GetContainers()[0])->GetContainers()[0]);
        auto* secondCell = static_cast<Fm3::GuiContainer*>(
            static_cast<Fm3::GuiContainer*>(dialog->GetContainers()[1])->GetContainers()[0]);
        EXPECT_EQ(ElementNames(firstCell), (std::vector<std::string>{"cell0", "cell1"}));
        EXPECT_EQ(ElementNames(secondCell), (std::vector<std::string>{"cell2"}));
    }
}

TEST_F(CreationTest, AliasesAndOverridesLastOneCreationWhetherItSucceedsOrNot)
{
    Start(R"(<dialog id="main"/>)");
    texts->texts["real"] = u"Real";
    // "main" has a definition and "missing" has none, so the second round shows that a failed
    // creation drops the alias and the override too.
    for (const char* name : {"main", "missing"})
    {
        gui->SetAlias(Fm3::String("title"), Fm3::String("real"));
        gui->SetTextOverride(Fm3::String("fixed"), u"Fixed");
        // Looking a text up does not use up the alias or the override; Create ends both, and the
        // ids then come back as their own text.
        EXPECT_EQ(Text("title"), "Real");
        EXPECT_EQ(Text("fixed"), "Fixed");
        Create(name);
        EXPECT_EQ(Text("title"), "title") << name;
        EXPECT_FALSE(last) << name;
        EXPECT_EQ(Text("fixed"), "fixed") << name;
        EXPECT_FALSE(last) << name;
    }
}

TEST_F(CreationTest, TagWithoutFactoryFailsTheWholeDialogAndForgetsIt)
{
    // "blink" has no factory and sits after an item in a nested cell, so the failure has to pass
    // up from there to the whole dialog.
    Start(
        R"(<dialog id="main"><tr><td><item/><blink/></td></tr></dialog><dialog id="thrown"><broken/></dialog>)");
    EXPECT_EQ(Create("main"), nullptr);
    EXPECT_TRUE(Logged("GuiSystem::Load() ElementFactory not registered!")) << log.All();
    EXPECT_TRUE(Logged("\"blink\"")) << log.All();
    // The item made before the unknown tag goes with the failed dialog.
    EXPECT_EQ(ItemElement::deleted, 1);
    EXPECT_EQ(gui->GetLoadingDialog(), nullptr);
    // A factory that throws counts as one that made nothing.
    EXPECT_EQ(Create("thrown"), nullptr);
    EXPECT_EQ(gui->GetLoadingDialog(), nullptr);
    // A dialog that is made waits in this queue for the next update, so a failed one must leave no
    // entry behind.
    EXPECT_EQ(gui->GetLinkQueueQuantity(), 0);
}

TEST_F(CreationTest, UnknownAttributeIsReportedAndTheElementUsed)
{
    Start(R"(<dialog id="main"><item id="odd" colour="red"/><item id="plain" takes="1"/></dialog>)");
    Fm3::GuiDialog* dialog = Create("main");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(ElementNames(dialog), (std::vector<std::string>{"odd", "plain"}));
    EXPECT_TRUE(Logged("unknown Attribute. \"colour\"")) << log.All();
    // Logged only tells whether a text occurs, so the lines are counted here. The one report
    // belongs to "odd"; "takes" is an attribute the item knows and adds none.
    const auto reports =
        std::count_if(log.lines.begin(), log.lines.end(),
                      [](const std::string& line) {
                          return line.find("GuiSystem::Load() createElementFunction has bad attributes!") !=
                                 std::string::npos;
                      });
    EXPECT_EQ(reports, 1) << log.All();
}

// The edition's replacements come from the application configuration.
class ReplacementTest : public GuiSystemFixture
{
protected:
    // Wraps the entries as one replacement group and starts the system with that configuration. It
    // returns void because ASSERT_FALSE leaves the function with a plain return.
    void StartWith(const std::string& entries, const std::string& definitions)
    {
        auto* document = new TiXmlDocument;
        document->Parse(("<config><dialogreplacements><replacementgroup>" + entries +
                         "</replacementgroup></dialogreplacements></config>")
                            .c_str());
        ASSERT_FALSE(document->Error());
        config = std::make_unique<ApplicationConfig>(document);
        Start(definitions, config.get());
    }

    // Held by the fixture because Start gets just a pointer to it, which this way stays valid
    // while the test creates its dialogs.
    std::unique_ptr<ApplicationConfig> config;
};

TEST_F(ReplacementTest, DialogsAndChildElementsAreReplacedByTheirDefinitionOfTheSameTag)
{
    // The entries are written as dialogs but also apply to rows: "part" is a row, so its
    // replacement "other" is looked for among the rows. "lost" points to "gone", which nothing
    // defines.
    StartWith(
        R"(<dialog id="main" to="alternative"/><dialog id="part" to="other"/>)"
        R"(<dialog id="lost" to="gone"/>)",
        R"(<dialog id="main"><item id="original"/></dialog><dialog id="alternative"><item id="x"/></dialog>)"
        R"(<dialog id="host"><tr id="part"/><tr id="lost"/></dialog><tr id="other"><td id="inner"/></tr>)");

    Fm3::GuiDialog* main = Create("main");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->GetName(), Fm3::String("alternative"));
    EXPECT_EQ(ElementNames(main), (std::vector<std::string>{"x"}));

    Fm3::GuiDialog* host = Create("host");
    ASSERT_NE(host, nullptr);
    // The child "part" is made from the top-level row "other"; "lost" has no
    // replacement definition and stays as written.
    EXPECT_EQ(ContainerNames(host), (std::vector<std::string>{"other", "lost"}));
    // The row "part" was written empty, so the one cell proves that the contents came with the
    // replacement and not just the name.
    EXPECT_EQ(static_cast<Fm3::GuiContainer*>(host->GetContainers()[0])->GetContainers().GetQuantity(), 1);
    EXPECT_TRUE(Logged("Couldn't replace XML element, because new element wasn't found. \"gone\""))
        << log.All();
}

TEST_F(ReplacementTest, ReplacementInsideItselfKeepsTheElementAsWritten)
{
    // "part" becomes "other", which holds a "part" itself; "piece" and
    // "loop" lead round through each other.
    StartWith(
        R"(<dialog id="part" to="other"/><dialog id="piece" to="second"/><dialog id="loop" to="back"/>)",
        R"(<dialog id="self"><tr id="part"/></dialog><tr id="other"><td><tr id="part"/></td></tr>)"
        R"(<dialog id="round"><tr id="piece"/></dialog><tr id="second"><td><tr id="loop"/></td></tr>)"
        R"(<tr id="back"><td><tr id="piece"/></td></tr>)");
    // Follows the first container of each level down to one that holds none and lists the names on
    // the way, the cells without an id included.
    auto path = [](Fm3::GuiContainer* container)
    {
        std::vector<std::string> names;
        while (container->GetContainers().GetQuantity() > 0)
        {
            container = static_cast<Fm3::GuiContainer*>(container->GetContainers()[0]);
            names.push_back(container->GetName().GetText());
        }
        return names;
    };
    Fm3::GuiDialog* self = Create("self");
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(path(self), (std::vector<std::string>{"other", "", "part"}));
    Fm3::GuiDialog* round = Create("round");
    ASSERT_NE(round, nullptr);
    EXPECT_EQ(path(round), (std::vector<std::string>{"second", "", "back", "", "piece"}));
    const auto reports = std::count_if(
        log.lines.begin(), log.lines.end(),
        [](const std::string& line)
        {
            return line.find("GuiSystem::ReplaceXmlElement() replacement would contain itself") !=
                   std::string::npos;
        });
    EXPECT_EQ(reports, 2) << log.All();
}

TEST_F(ReplacementTest, TextReplacementsAndOverridesHoldWhileADialogIsMade)
{
    StartWith(R"(<string id="title" to="edition_title"/>)",
              R"(<dialog id="main"><item id="heading" text="title"/><item id="note" text="note"/></dialog>)");
    texts->texts["title"] = u"Title";
    texts->texts["edition_title"] = u"Edition title";
    texts->texts["note"] = u"Note";
    gui->SetTextOverride(Fm3::String("note"), u"Fixed note");
    Fm3::GuiDialog* dialog = Create("main");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(static_cast<ItemElement*>(dialog->GetElements()[0])->shown, "Edition title");
    EXPECT_EQ(static_cast<ItemElement*>(dialog->GetElements()[1])->shown, "Fixed note");
    EXPECT_EQ(Text("title"), "Title");
    EXPECT_EQ(Text("note"), "Note");
    // Each creation applies the edition's text replacements again.
    dialog = Create("main");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(static_cast<ItemElement*>(dialog->GetElements()[0])->shown, "Edition title");
    // The override was spent by the first creation, unlike the replacement, which comes from the
    // configuration.
    EXPECT_EQ(static_cast<ItemElement*>(dialog->GetElements()[1])->shown, "Note");
}

TEST_F(CreationTest, ModelsAreCentredInDepthAndAMissingModelIsReported)
{
    Fm3::Pointer<Fm3::Node> root(new Fm3::Node);
    root->SetName(Fm3::String("models"));
    Fm3::Pointer<Fm3::Node> group(new Fm3::Node);
    group->SetName(Fm3::String("buttons"));
    root->AttachChild(group);
    // "deep" hangs one node below the root, so centring has to reach nested meshes as well.
    group->AttachChild(MakeMesh("deep", {{0, 0, 1}, {1, 0, 3}, {0, 1, 2}}));
    root->AttachChild(MakeMesh("near", {{0, 0, -4}, {1, 0, -2}, {0, 1, -2.5f}}));
    root->AttachChild(MakeMesh("flat", {{0, 0, 0.5f}, {1, 0, 0.5f}, {0, 1, 0.5f}}));
    SaveModel(*files, "gui/gui", root, {"deep", "near", "flat"});

    Start(R"(<dialog id="main"/>)");
    EXPECT_TRUE(Logged("GuiSystem::AddGuiElements(gui/hud) Could not load any elements!")) << log.All();
    EXPECT_FALSE(Logged("GuiSystem::AddGuiElements(gui/gui)")) << log.All();
    ASSERT_EQ(gui->GetModelRootQuantity(), 1);
    // Each mesh moves by the middle of its own depth range: "near" reaches from -4 to -2, so 3 is
    // added and -2.5 becomes 0.5. The values are exact in binary, so they can be compared without
    // a tolerance.
    struct Case
    {
        const char* mesh;
        std::vector<float> z;
    } cases[] = {
        {"deep", {-1, 1, 0}},
        {"near", {-1, 1, 0.5f}},
        {"flat", {0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        auto* mesh = dynamic_cast<Fm3::TriMesh*>(gui->GetModelRoot(0)->FindObjectNamed(Fm3::String(c.mesh)));
        ASSERT_NE(mesh, nullptr) << c.mesh;
        std::vector<float> z;
        for (int i = 0; i < mesh->GetVertices()->GetQuantity(); ++i)
            z.push_back(mesh->GetVertices()->GetData()[i].z);
        EXPECT_EQ(z, c.z) << c.mesh;
    }
}

TEST_F(CreationTest, ModelStreamWithoutObjectsIsReported)
{
    // Two ways to end up without objects: a stream saved with no root, and a file that is no
    // stream at all. Both must be reported, and neither may add a model root.
    SaveModel(*files, "gui/gui", nullptr, {});
    files->files["gui/hud.fmof"] = "not a stream";
    Start(R"(<dialog id="main"/>)");
    EXPECT_TRUE(Logged("GuiSystem::AddGuiElements(gui/gui) Could not load any elements!")) << log.All();
    EXPECT_TRUE(Logged("GuiSystem::AddGuiElements(gui/hud) Could not load any elements!")) << log.All();
    EXPECT_EQ(gui->GetModelRootQuantity(), 0);
}

} // namespace
} // namespace GuiSystemTests
