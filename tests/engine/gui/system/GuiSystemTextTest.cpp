/*
 * Checks how a running GuiSystem turns ids into texts, strings into colours and element ids into
 * scene nodes. The text tests start it over a single dialog, fill the map of the text table
 * directly and read through the fixture's Text, which also leaves the result of GetText in last.
 * The node tests first save a small model set into the files in memory, since the models must be
 * there before Start initializes the GUI. They then add replacement records and look at the node
 * that comes back, which is either the shared model or a wrapper holding a copy.
 */
#include "tests/engine/gui/system/GuiSystemTestSupport.h"

#include "engine/gui/system/GuiSceneBox.h"
#include "engine/scene/graph/Node.h"

#include <algorithm>

namespace GuiSystemTests
{
namespace
{

using TextTest = GuiSystemFixture;

TEST_F(TextTest, OverridesComeFirstThenOneAliasStepThenTheTextTable)
{
    Start(R"(<dialog id="main"/>)");
    texts->texts["title"] = u"Table title";
    texts->texts["real"] = u"Table real";
    texts->texts["fixed"] = u"Table fixed";
    // Expected by no case: it is here so that following a second alias step would show up as
    // "Table hop" with true.
    texts->texts["hop"] = u"Table hop";
    struct Case
    {
        const char* id;
        const char* text;
        bool found;
    } cases[] = {
        {"title", "Table title", true}, // the table
        {"fixed", "Override", true},    // an override beats the table
        {"alias", "Table real", true},  // an alias to a table text
        {"toFixed", "Override", true},  // an alias to an override
        {"twice", "alias2", false},     // one alias step only: "alias2" is not followed to "hop"
        {"unknown", "unknown", false},  // the id itself
        {"lost", "nowhere", false},     // an alias to nothing: its target
    };
    gui->SetTextOverride(Fm3::String("fixed"), u"Override");
    gui->SetAlias(Fm3::String("alias"), Fm3::String("real"));
    gui->SetAlias(Fm3::String("toFixed"), Fm3::String("fixed"));
    gui->SetAlias(Fm3::String("twice"), Fm3::String("alias2"));
    gui->SetAlias(Fm3::String("alias2"), Fm3::String("hop"));
    gui->SetAlias(Fm3::String("lost"), Fm3::String("nowhere"));
    for (const Case& c : cases)
    {
        // Text has to run before last is read, as it is the call that sets it. A miss also yields
        // a text, so only last tells it from a hit.
        EXPECT_EQ(Text(c.id), c.text) << c.id;
        EXPECT_EQ(last, c.found) << c.id;
    }
    // A later override or alias of the same id replaces the earlier one.
    gui->SetTextOverride(Fm3::String("fixed"), u"Second");
    gui->SetAlias(Fm3::String("alias"), Fm3::String("title"));
    EXPECT_EQ(Text("fixed"), "Second");
    EXPECT_EQ(Text("alias"), "Table title");
    EXPECT_TRUE(gui->RemoveTextOverride(Fm3::String("fixed")));
    // The first removal took the only override of the id, so the second finds none. The table text
    // below then shows again: the override had hidden it, not replaced it.
    EXPECT_FALSE(gui->RemoveTextOverride(Fm3::String("fixed")));
    EXPECT_EQ(Text("fixed"), "Table fixed");
}

TEST_F(TextTest, TableTextsHaveTheirTokensReplaced)
{
    Start(R"(<dialog id="main"/>)");
    // The name in brackets is the name of an application parameter, so this has to be set before
    // the look-up: "Hello [player]" becomes "Hello Ada".
    application.parameters.Set(Fm3::String("player"), Fm3::String("Ada"));
    texts->texts["hello"] = u"Hello [player]";
    EXPECT_EQ(Text("hello"), "Hello Ada");
    // An override is shown as written.
    gui->SetTextOverride(Fm3::String("hello"), u"Hi [player]");
    EXPECT_EQ(Text("hello"), "Hi [player]");
}

TEST_F(TextTest, ElementTextsTryTheDialogNameThenTheLoadingDialog)
{
    Start(R"(<dialog id="options"/>)");
    texts->texts["menu_ok"] = u"Menu OK";
    texts->texts["options_ok"] = u"Options OK";
    texts->texts["dialog_ok"] = u"Dialog OK";
    texts->texts["dialog_cancel"] = u"Dialog cancel";
    // Drops the result of GetElementText, so a miss is seen only by the plain id coming back.
    auto text = [this](const char* id, const char* dialogName)
    {
        std::u16string out;
        gui->GetElementText(out, Fm3::String(id), Fm3::String(dialogName));
        return SystemDoubles::Narrow(out);
    };
    // No dialog made yet: the plain look-up.
    EXPECT_EQ(text("ok", ""), "ok");
    // A given dialog name needs no such dialog to exist: "menu" and "ok" make the table id
    // "menu_ok".
    EXPECT_EQ(text("ok", "menu"), "Menu OK");
    ASSERT_NE(Create("options"), nullptr);
    // With no name given, the dialog just created supplies it. "options_ok" wins although
    // "dialog_ok" is there too; "cancel" has no "options_cancel" and falls back to
    // "dialog_cancel"; "help" has neither and stays the id.
    EXPECT_EQ(text("ok", ""), "Options OK");
    EXPECT_EQ(text("cancel", ""), "Dialog cancel");
    EXPECT_EQ(text("help", ""), "help");
    EXPECT_EQ(text("ok", "menu"), "Menu OK");
}

// Each pair of digits sets one channel in the order red, green, blue, alpha, and channels without
// a pair stay at full: "00" clears red alone. Text that is neither a name nor hexadecimal gives
// white.
TEST_F(TextTest, ParseColorReadsNamesAndHexadecimalPairs)
{
    Start(R"(<dialog id="main"/>)");
    struct Case
    {
        const char* text;
        Fm3::ColorRGBA colour;
    } cases[] = {
        {"804020", {128 / 255.0f, 64 / 255.0f, 32 / 255.0f, 1.0f}}, // the missing alpha stays 255
        {"ff000080", {1.0f, 0.0f, 0.0f, 128 / 255.0f}},
        {"00", {0.0f, 1.0f, 1.0f, 1.0f}},
        {"black", {0.0f, 0.0f, 0.0f, 1.0f}},
        {"white", {1.0f, 1.0f, 1.0f, 1.0f}},
        {"gray", {0.5f, 0.5f, 0.5f, 1.0f}},
        {"xyz", {1.0f, 1.0f, 1.0f, 1.0f}},
        {"", {1.0f, 1.0f, 1.0f, 1.0f}},
    };
    for (const Case& c : cases)
    {
        const Fm3::ColorRGBA colour = gui->ParseColor(Fm3::String(c.text));
        EXPECT_FLOAT_EQ(colour.r, c.colour.r) << c.text;
        EXPECT_FLOAT_EQ(colour.g, c.colour.g) << c.text;
        EXPECT_FLOAT_EQ(colour.b, c.colour.b) << c.text;
        EXPECT_FLOAT_EQ(colour.a, c.colour.a) << c.text;
    }
    // Pins the divisor to 255: 128 / 255 is 0.502, while 128 / 256 would be 0.5 and miss the
    // tolerance of 0.0005.
    const Fm3::ColorRGBA brown = gui->ParseColor(Fm3::String("804020"));
    EXPECT_NEAR(brown.r, 0.502f, 0.0005f);
    EXPECT_NEAR(brown.g, 0.251f, 0.0005f);
    EXPECT_NEAR(brown.b, 0.125f, 0.0005f);
}

// The GUI models hold "logo", 2 wide and 1 high, and "badge" inside a group.
class ElementNodeTest : public GuiSystemFixture
{
protected:
    // The order matters: the base creates the files and registers the factories that saving and
    // loading use, the models are written next, and only then does the GUI start.
    void SetUp() override
    {
        GuiSystemFixture::SetUp();
        Fm3::Pointer<Fm3::Node> root(new Fm3::Node);
        root->SetName(Fm3::String("gui"));
        Fm3::Pointer<Fm3::Node> logo(new Fm3::Node);
        logo->SetName(Fm3::String("logo"));
        logo->AttachChild(MakeMesh("logo_mesh", {{0, 0, 0}, {2, 0, 0}, {0, 1, 0}}));
        root->AttachChild(logo);
        Fm3::Pointer<Fm3::Node> badge(new Fm3::Node);
        badge->SetName(Fm3::String("badge"));
        badge->AttachChild(MakeMesh("badge_mesh", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
        root->AttachChild(badge);
        // Each mesh gets a stream of its own, so its name must be listed here or its file would
        // not be written.
        SaveModel(*files, "gui/gui", root, {"logo_mesh", "badge_mesh"});
        Start(R"(<dialog id="main"/>)");
        // Model reads root 0 without a check of its own; a failure here keeps the test body from
        // running.
        ASSERT_EQ(gui->GetModelRootQuantity(), 1);
    }

    void Replace(const char* id, const char* to, float scale, int halign, int valign)
    {
        Fm3::GuiElementReplacement record;
        record.id = Fm3::String(id);
        record.to = Fm3::String(to);
        record.scale = scale;
        record.halign = halign;
        record.valign = valign;
        gui->AddElementReplacement(record);
    }

    Fm3::Spatial* Model(const char* name) const
    {
        // The cast is unchecked, so the name must belong to a node or a mesh.
        return static_cast<Fm3::Spatial*>(gui->GetModelRoot(0)->FindObjectNamed(Fm3::String(name)));
    }
};

// At scale 0.5 the free space is 0.5 across and (1 - 0.5) / 2 = 0.25 in height, the 2 being the
// logo's width over its height. Alignment 2 shifts by all of it, 1 by half (0.25 and 0.125) and 0
// by nothing. A scale of one or a negative one makes no wrapper.
TEST_F(ElementNodeTest, ScaledReplacementIsAnAlignedCopyAndScaleOneTheSharedModel)
{
    struct Case
    {
        const char* id;
        float scale;
        int halign;
        int valign;
        Fm3::Vector3f at; // of the wrapping node; (-1, -1, -1): the shared model
    } cases[] = {
        {"right_bottom", 0.5f, 2, 2, {0.5f, 0.25f, 0.0f}}, // (1 - 0.5, (1 - 0.5) / 2)
        {"centred", 0.5f, 1, 1, {0.25f, 0.125f, 0.0f}},
        {"left_top", 0.5f, 0, 0, {0.0f, 0.0f, 0.0f}},
        {"unscaled", 1.0f, 2, 2, {-1, -1, -1}},
        {"negative", -2.0f, 2, 2, {-1, -1, -1}},
    };
    for (const Case& c : cases)
        Replace(c.id, "logo", c.scale, c.halign, c.valign);
    for (const Case& c : cases)
    {
        Fm3::Pointer<Fm3::Spatial> node = gui->GetElementNode(Fm3::String(c.id));
        ASSERT_TRUE(node) << c.id;
        // A negative x can serve as the mark because the real offsets expected here are zero or
        // more.
        if (c.at.x < 0.0f)
        {
            EXPECT_EQ(node.Get(), Model("logo")) << c.id;
            continue;
        }
        ASSERT_TRUE(node->IsKindOf(Fm3::Node::ClassType())) << c.id;
        auto* wrapper = static_cast<Fm3::Node*>(node.Get());
        ASSERT_EQ(wrapper->GetQuantity(), 1) << c.id;
        Fm3::Spatial* copy = wrapper->GetChild(0);
        EXPECT_NE(copy, Model("logo")) << c.id;
        EXPECT_EQ(copy->GetName(), Fm3::String("logo")) << c.id;
        // Scale and offset are looked for on the wrapper, not on the copy inside it.
        EXPECT_FLOAT_EQ(wrapper->local.GetScale().x, c.scale) << c.id;
        EXPECT_FLOAT_EQ(wrapper->local.GetTranslate().x, c.at.x) << c.id;
        EXPECT_FLOAT_EQ(wrapper->local.GetTranslate().y, c.at.y) << c.id;
        EXPECT_FLOAT_EQ(wrapper->local.GetTranslate().z, c.at.z) << c.id;
    }
}

TEST_F(ElementNodeTest, ChainsOfReplacementsAreFollowedAndACycleIsCut)
{
    // a -> b scales, b -> badge with an empty-target record for badge that
    // only realigns.
    Replace("a", "b", 0.5f, 0, 0);
    Replace("b", "badge", 0.5f, 2, 2);
    // The empty target keeps the name "badge", so the chain ends at that model and this record
    // still has its say on the placing.
    Replace("badge", "", 0.5f, 0, 2);
    Replace("loop1", "loop2", 1.0f, 1, 1);
    Replace("loop2", "loop1", 1.0f, 1, 1);
    Replace("self", "self", 1.0f, 1, 1);

    Fm3::Pointer<Fm3::Spatial> chained = gui->GetElementNode(Fm3::String("a"));
    ASSERT_TRUE(chained);
    EXPECT_EQ(static_cast<Fm3::Node*>(chained.Get())->GetChild(0)->GetName(), Fm3::String("badge"));
    EXPECT_FLOAT_EQ(chained->local.GetTranslate().x, 0.0f);
    // The last record decides the alignment: halign 0 leaves x at 0, valign 2 takes all the free
    // height, (1 - 0.5) / 1 = 0.5 for the square badge. Had the three scales been multiplied to
    // 0.125, y would be 0.875.
    EXPECT_FLOAT_EQ(chained->local.GetTranslate().y, 0.5f);

    EXPECT_EQ(gui->GetElementNode(Fm3::String("logo")).Get(), Model("logo"));
    EXPECT_FALSE(gui->GetElementNode(Fm3::String("nothing")));
    EXPECT_FALSE(gui->GetElementNode(Fm3::String()));

    for (const char* id : {"loop1", "self"})
    {
        // Without this the second id would also count the line logged for the first.
        log.lines.clear();
        EXPECT_FALSE(gui->GetElementNode(Fm3::String(id))) << id;
        const auto cuts =
            std::count_if(log.lines.begin(), log.lines.end(),
                          [](const std::string& line)
                          { return line.find("element replacements come back") != std::string::npos; });
        EXPECT_EQ(cuts, 1) << id << "\n" << log.All();
    }
}

TEST_F(ElementNodeTest, SceneBoxIsTheUnionOfTheGeometryBelowWithoutTransformations)
{
    Fm3::Pointer<Fm3::Node> group(new Fm3::Node);
    group->AttachChild(MakeMesh("left", {{-1, 0, 0}, {0, 2, 1}, {0, 0, 0}}));
    Fm3::Pointer<Fm3::Node> moved(new Fm3::Node);
    // The offset must not count: with it the largest x would be 104 instead of 4.
    moved->local.SetTranslate(Fm3::Vector3f(100, 100, 100));
    moved->AttachChild(MakeMesh("right", {{3, -1, -2}, {4, 0, 0}, {3, 0, 0}}));
    group->AttachChild(moved);
    group->AttachChild(new Fm3::Node);
    Fm3::Vector3f min;
    Fm3::Vector3f max;
    ASSERT_TRUE(Fm3::ComputeSceneBox(group, min, max));
    EXPECT_EQ(min.x, -1.0f);
    EXPECT_EQ(min.y, -1.0f);
    EXPECT_EQ(min.z, -2.0f);
    EXPECT_EQ(max.x, 4.0f);
    EXPECT_EQ(max.y, 2.0f);
    EXPECT_EQ(max.z, 1.0f);
    // The sevens show that a failed call leaves the size as it was.
    Fm3::Vector3f size(7, 7, 7);
    const Fm3::Pointer<Fm3::Node> empty(new Fm3::Node);
    EXPECT_FALSE(Fm3::ComputeSceneBoxSize(empty, size));
    EXPECT_EQ(size.x, 7.0f);
    EXPECT_FALSE(Fm3::ComputeSceneBox(nullptr, min, max));
}

} // namespace
} // namespace GuiSystemTests
