/*
 * Tests the text element: breaking a text into lines, choosing and placing the lines, and writing
 * the glyphs into meshes. A test puts texts into the fixture's table under their ids, makes the
 * element from a layout and then reads the result back through Lines, Sheet and Child. The glyphs
 * of one font sheet share a mesh named "text" plus the sheet's number, with a "shadow" mesh of the
 * same number when a shadow is on. SetText rewrites these arrays in place as long as the glyphs
 * fit, and Update then lets the box grow with its text.
 */
#include "tests/engine/gui/widget/TextTestSupport.h"

#include "engine/gui/dialog/GuiDialog.h"
#include "engine/scene/bounds/BoundingVolume.h"
#include "engine/scene/state/GlobalState.h"

namespace TextTests
{
namespace
{

using Fm3::GuiText;
using Fm3::String;

using GuiTextTest = TextFixture;

TEST_F(GuiTextTest, AnEmptyTextHasNoLinesAndTheHeightOfOneLine)
{
    Start(R"(<p id="empty" scale="2"/>)");
    texts->texts["empty"] = u"";
    GuiText* text = Make("empty");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetLines().GetQuantity(), 0);
    EXPECT_EQ(text->GetLineQuantity(), 0);
    // An empty text still takes up one line, measured by the font size times the scale of 2, so
    // that it keeps its place in a layout.
    EXPECT_FLOAT_EQ(text->GetHeight(), 2.0f * FontSize);
    EXPECT_FLOAT_EQ(text->BreakText(u""), 2.0f * FontSize);
    // No glyph means that no mesh is made at all, unlike a text that is emptied later and keeps
    // its mesh.
    EXPECT_FALSE(Sheet(*text, "text0"));
}

TEST_F(GuiTextTest, TheLineLimitAndTheFirstLineChooseTheLinesShown)
{
    Start(R"(<p id="plain"/><p id="limited" lines="2"/>)");
    texts->texts["plain"] = u"a<br/>b<br/>c<br/>d<br/>e";
    texts->texts["limited"] = texts->texts["plain"];
    struct Case
    {
        const char* id;
        int first;
        std::vector<std::string> lines;
        int shown;
    } cases[] = {
        {"limited", 0, {"a", "b"}, 5}, // the limit cuts the lines, not the counts
        {"plain", 3, {"d", "e"}, 2},   // lines 4 and 5
        {"plain", 9, {}, 0},           // beyond the end: none
        {"limited", 1, {"b", "c"}, 4}, // scrolled, then limited
    };
    for (const Case& c : cases)
    {
        // The element is made again for each row, so the scrolling of one row does not carry over
        // to the next.
        GuiText* text = Make(c.id);
        ASSERT_NE(text, nullptr);
        text->SetFirstLine(c.first);
        EXPECT_EQ(text->GetFirstLine(), c.first);
        EXPECT_EQ(Lines(*text), c.lines) << c.id << " from " << c.first;
        EXPECT_EQ(text->GetLineQuantity(), 5) << c.id << " from " << c.first;
        EXPECT_EQ(text->GetShownLineQuantity(), c.shown) << c.id << " from " << c.first;
        // Only the lines shown are drawn.
        const SheetMesh sheet = Sheet(*text, "text0");
        ASSERT_TRUE(sheet);
        // Each line holds one letter, so the number of glyphs equals the number of lines.
        EXPECT_EQ(sheet.Glyphs(), static_cast<int>(c.lines.size())) << c.id << " from " << c.first;
        EXPECT_EQ(sheet.DrawnGlyphs(), static_cast<int>(c.lines.size())) << c.id << " from " << c.first;
    }
    EXPECT_EQ(Make("limited")->GetMaxLines(), 2);
}

TEST_F(GuiTextTest, ShrinkToFitScalesThreeLinesIntoABoxOneLineHighAndDropsTheLimit)
{
    // Both elements have the same box, limit and text. Only the tag differs, and with it whether
    // the text shrinks or the box grows.
    Start(R"(<sp id="button" height="0.0625" lines="2"/><p id="plain" height="0.0625" lines="2"/>)");
    texts->texts["button"] = u"aa<br/>bb<br/>cc";
    texts->texts["plain"] = texts->texts["button"];

    GuiText* button = Make("button", "sp");
    ASSERT_NE(button, nullptr);
    // The three lines together take up nine tenths of the box height, so the scale is 0.9 times
    // the height over the unscaled height of three lines.
    EXPECT_FLOAT_EQ(button->GetScale(), 0.9f * 0.0625f / (FontSize * 3.0f));
    // A limit of 0 means none. With the limit of 2 kept, the third line would be cut although the
    // scale was chosen to make room for it.
    EXPECT_EQ(button->GetMaxLines(), 0);
    EXPECT_EQ(Lines(*button), (std::vector<std::string>{"aa", "bb", "cc"}));
    EXPECT_FLOAT_EQ(button->GetHeight(), 0.0625f);
    // The glyphs shrink with the scale.
    const SheetMesh sheet = Sheet(*button, "text0");
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet.DrawnGlyphs(), 6);
    // Vertices 0 and 1 are the upper corners of the first glyph, so their distance is its width.
    EXPECT_FLOAT_EQ(sheet.vertices->GetData()[1].x - sheet.Corner(0).x, LetterWidth * button->GetScale());

    // Plain text keeps its scale and its limit and grows instead.
    GuiText* plain = Make("plain");
    ASSERT_NE(plain, nullptr);
    EXPECT_FLOAT_EQ(plain->GetScale(), 1.0f);
    EXPECT_EQ(plain->GetMaxLines(), 2);
    // The limit counts for the growth too: the box is two lines high, not three.
    EXPECT_FLOAT_EQ(plain->GetHeight(), 2.0f * LineHeight);
}

TEST_F(GuiTextTest, TextTallerThanItsBoxStopsAtTheBottomEdgeUntilTheNextUpdate)
{
    // The lines start 0.0625 apart. In a box of 0.1 the tops at 0 and 0.0625 fit; in one of 0.125
    // the third top lies right on the edge and still counts.
    Start(R"(<p id="low" height="0.1"/><p id="exact" height="0.125"/>)");
    texts->texts["low"] = u"a";
    texts->texts["exact"] = u"a";
    struct Case
    {
        const char* id;
        float height;
        int drawn; // lines whose top lies within the box, the one at the edge included
    } cases[] = {{"low", 0.1f, 2}, {"exact", 0.125f, 3}};
    for (const Case& c : cases)
    {
        GuiText* text = Make(c.id);
        ASSERT_NE(text, nullptr);
        // The elements were made with one line that fits, so the box is too small only from here
        // on.
        text->SetText(u"a<br/>b<br/>c<br/>d<br/>e", true);
        EXPECT_FLOAT_EQ(text->GetHeight(), c.height) << c.id;
        SheetMesh sheet = Sheet(*text, "text0");
        ASSERT_TRUE(sheet);
        // All five glyphs are written into the arrays at once; only the number drawn is held back.
        // The update can then show the rest.
        EXPECT_EQ(sheet.Glyphs(), 5) << c.id;
        EXPECT_EQ(sheet.DrawnGlyphs(), c.drawn) << c.id;

        text->Update(1.0f);
        // The update lets the box grow to the height of all lines, after which nothing is cut.
        EXPECT_FLOAT_EQ(text->GetHeight(), 5.0f * LineHeight) << c.id;
        sheet = Sheet(*text, "text0");
        EXPECT_EQ(sheet.DrawnGlyphs(), 5) << c.id;
        // Glyph 4 is the letter of the fifth line: four lines down, plus the gap between a line's
        // top and its glyph.
        EXPECT_FLOAT_EQ(sheet.Corner(4).y, 4.0f * LineHeight + GlyphDrop) << c.id;
        // It never shrinks.
        text->SetText(u"a", false);
        // The text is one line again, but the grown height must hold through an update.
        text->Update(1.0f);
        EXPECT_FLOAT_EQ(text->GetHeight(), 5.0f * LineHeight) << c.id;
    }
}

TEST_F(GuiTextTest, AlignmentPlacesTheLinesAndOnlyLeftAndRightKeepTheBorder)
{
    Start(R"(<p id="left" width="0.5" height="0.25" border="0.1"/>)"
          R"(<p id="center" width="0.5" height="0.25" border="0.1" halign="center" valign="center"/>)"
          R"(<p id="right" width="0.5" height="0.25" border="0.1" halign="right" valign="bottom"/>)"
          R"(<p id="offset" width="0.5" height="0.25" textoffset="0.01"/>)");
    for (const char* id : {"left", "center", "right", "offset"})
        texts->texts[id] = u"ab";
    const float lineWidth = 2.0f * LetterWidth;
    // The border is a share of the width, 0.1 * 0.5 = 0.05. It moves a left text right and a right
    // text left, while centred text and all vertical placing ignore it. The text offset moves the
    // text down only.
    struct Case
    {
        const char* id;
        float x;
        float y;
    } cases[] = {
        {"left", 0.1f * 0.5f, 0.0f},
        {"center", (0.5f - lineWidth) * 0.5f, (0.25f - LineHeight) * 0.5f},
        {"right", 0.5f - lineWidth - 0.1f * 0.5f, 0.25f - LineHeight},
        {"offset", 0.0f, 0.01f},
    };
    for (const Case& c : cases)
    {
        GuiText* text = Make(c.id);
        ASSERT_NE(text, nullptr);
        EXPECT_FLOAT_EQ(text->GetWidth(), 0.5f) << c.id;
        const SheetMesh sheet = Sheet(*text, "text0");
        ASSERT_TRUE(sheet);
        ASSERT_EQ(sheet.Glyphs(), 2) << c.id;
        EXPECT_FLOAT_EQ(sheet.Corner(0).x, c.x) << c.id;
        EXPECT_FLOAT_EQ(sheet.Corner(0).y, c.y + GlyphDrop) << c.id;
        // The second letter follows directly, one letter width further on.
        EXPECT_FLOAT_EQ(sheet.Corner(1).x, c.x + LetterWidth) << c.id;
        // The quad: corners top-left, top-right, bottom-left, bottom-right.
        const Fm3::Vector3f* v = sheet.vertices->GetData();
        EXPECT_FLOAT_EQ(v[3].x - v[0].x, LetterWidth) << c.id;
        EXPECT_FLOAT_EQ(v[3].y - v[0].y, LetterHeight) << c.id;
        // Each quad is two triangles, 0 2 1 and 2 3 1, sharing the diagonal from bottom-left to
        // top-right. The second glyph repeats them with 4 added, as each glyph has four vertices
        // of its own.
        EXPECT_EQ(std::vector<int>(sheet.indices->GetData(), sheet.indices->GetData() + 12),
                  (std::vector<int>{0, 2, 1, 2, 3, 1, 4, 6, 5, 6, 7, 5}))
            << c.id;
    }
}

TEST_F(GuiTextTest, TheShadowIsAnOffsetCopyDrawnBeforeItsTextOnlyWhenAColourIsGiven)
{
    // The colour has two hex digits each for red, green, blue and alpha, so 00000080 is black with
    // an alpha of 128 / 255, about one half.
    Start(R"(<p id="absent"/><p id="off" shadow="off"/><p id="dark" shadow="00000080"/>)");
    for (const char* id : {"absent", "off", "dark"})
        texts->texts[id] = u"ab";
    for (const char* id : {"absent", "off"})
    {
        GuiText* text = Make(id);
        ASSERT_NE(text, nullptr);
        EXPECT_FALSE(text->IsShadowOn()) << id;
        EXPECT_TRUE(Sheet(*text, "text0")) << id;
        EXPECT_EQ(Child(*text, "shadow0"), nullptr) << id;
    }

    GuiText* text = Make("dark");
    ASSERT_NE(text, nullptr);
    for (const char16_t* shown : {u"ab", u"cd"}) // built new, then rebuilt in place
    {
        text->SetText(shown, false);
        int shadowSlot = -1;
        int textSlot = -1;
        // Child also reports the slot of the child it finds, which is needed for the order below.
        Child(*text, "text0", &textSlot);
        Fm3::Spatial* shadowChild = Child(*text, "shadow0", &shadowSlot);
        ASSERT_NE(shadowChild, nullptr);
        // Children are drawn in the order of their slots, so the shadow must come first or it
        // would cover the letters.
        EXPECT_LT(shadowSlot, textSlot);
        const SheetMesh glyphs = Sheet(*text, "text0");
        const SheetMesh shadow = Sheet(*text, "shadow0");
        ASSERT_TRUE(shadow.vertices && shadow.uvs);
        // The shadow has vertices of its own, but as many as the text and with the same place in
        // the glyph texture.
        EXPECT_NE(shadow.vertices, glyphs.vertices);
        EXPECT_EQ(shadow.vertices->GetQuantity(), glyphs.vertices->GetQuantity());
        EXPECT_EQ(shadow.uvs->GetData()[0].x, glyphs.uvs->GetData()[0].x);
        // It draws the sheet's own glyph texture.
        ASSERT_NE(shadow.mesh->GetActiveEffect(), nullptr);
        ASSERT_EQ(shadow.mesh->GetActiveEffect()->GetTextureCount(), 1);
        EXPECT_EQ(shadow.mesh->GetActiveEffect()->GetTexture(0), glyphs.mesh->GetEffect(0)->GetTexture(0));
        // The arrays are not shifted; the distance lies in the translation of the shadow's mesh.
        // With z unchanged, only the order of drawing puts the shadow behind.
        const Fm3::Vector3f offset = shadow.mesh->local.GetTranslate() - glyphs.mesh->local.GetTranslate();
        EXPECT_FLOAT_EQ(offset.x, 0.003f);
        EXPECT_FLOAT_EQ(offset.y, 0.003f);
        EXPECT_FLOAT_EQ(offset.z, 0.0f);
        auto* material =
            static_cast<Fm3::MaterialState*>(shadow.mesh->GetGlobalState(Fm3::GlobalState::Material));
        ASSERT_NE(material, nullptr);
        EXPECT_FLOAT_EQ(material->ambient.a, 128.0f / 255.0f);
        EXPECT_FLOAT_EQ(material->ambient.r, 0.0f);
    }

    // Switching the shadow off removes its mesh at once and leaves the text's mesh alone, whatever
    // colour is passed along.
    text->SetShadow(false, Fm3::ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(Child(*text, "shadow0"), nullptr);
    EXPECT_TRUE(Sheet(*text, "text0"));
}

TEST_F(GuiTextTest, EachSheetWithGlyphsGetsItsOwnMeshAndUnknownCharactersAreDrawnAsAQuestionMark)
{
    Start(R"(<p id="t" shadow="000000"/>)");
    texts->texts["t"] = u"ab";
    GuiText* text = Make("t");
    ASSERT_NE(text, nullptr);
    // Letters of the first sheet only.
    EXPECT_TRUE(Sheet(*text, "text0"));
    EXPECT_NE(Child(*text, "shadow0"), nullptr);
    // The second sheet holds no glyph of this text, so neither a text nor a shadow mesh is made
    // for it.
    EXPECT_EQ(Child(*text, "text1"), nullptr);
    EXPECT_EQ(Child(*text, "shadow1"), nullptr);

    // é lies in the second sheet, the euro sign is drawn from its first cell.
    text->SetText(u"a\u00e9\u20ac", false);
    const SheetMesh first = Sheet(*text, "text0");
    const SheetMesh second = Sheet(*text, "text1");
    ASSERT_TRUE(second);
    // The three characters are split over two meshes: "a" in the first, the other two in the
    // second.
    EXPECT_EQ(first.Glyphs(), 1);
    EXPECT_EQ(second.Glyphs(), 2);
    EXPECT_NE(Child(*text, "shadow1"), nullptr);
    // The places run on across the sheets: é is the first glyph of its mesh but the second letter
    // of the line, so it starts one letter width in, not at 0.
    EXPECT_FLOAT_EQ(second.Corner(0).x, LetterWidth);
    EXPECT_FLOAT_EQ(second.Corner(1).x, 2.0f * LetterWidth);
    // The euro sign's cell: the first of the sheet.
    EXPECT_FLOAT_EQ(second.uvs->GetData()[4].x, 0.0f);
    // Vertex 4 is the first corner of the second glyph. The glyph starts 2 pixels below its cell's
    // top in a texture 96 pixels high.
    EXPECT_FLOAT_EQ(second.uvs->GetData()[4].y, 2.0f / 96.0f);
    EXPECT_EQ(second.mesh->GetEffect(0)->GetTexture(0),
              static_cast<Fm3::Texture*>(gui->GetDefaultFont()->GetFont(1)->GetTexture()));

    // A character in no sheet takes the place of "?" (cell 31: column 15,
    // row 1).
    text->SetText(u"\u4e2d", false);
    const SheetMesh unknown = Sheet(*text, "text0");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown.Glyphs(), 1);
    // Cells are 8 by 16 pixels in a texture of 128 by 96. Column 15 starts at 15 * 8 = 120, and
    // row 1 at 16, plus the 2 pixels above the glyph, 18. Corner 3 lies one glyph of 4 by 12
    // pixels further, at 124 and 30.
    EXPECT_FLOAT_EQ(unknown.uvs->GetData()[0].x, 120.0f / 128.0f);
    EXPECT_FLOAT_EQ(unknown.uvs->GetData()[0].y, 18.0f / 96.0f);
    EXPECT_FLOAT_EQ(unknown.uvs->GetData()[3].x, 124.0f / 128.0f);
    EXPECT_FLOAT_EQ(unknown.uvs->GetData()[3].y, 30.0f / 96.0f);
    // The second sheet's mesh stays, empty.
    EXPECT_EQ(Sheet(*text, "text1").Glyphs(), 0);
}

TEST_F(GuiTextTest, ANewTextThatFitsIsWrittenIntoTheSameArrays)
{
    Start(R"(<p id="t"/>)");
    texts->texts["t"] = u"abcd";
    GuiText* text = Make("t");
    ASSERT_NE(text, nullptr);
    const SheetMesh before = Sheet(*text, "text0");
    ASSERT_TRUE(before);
    EXPECT_EQ(before.mesh->GetName(), String("text0"));
    EXPECT_EQ(before.vertices->GetName(), String("text0Verts"));
    EXPECT_EQ(before.indices->GetName(), String("text0Indices"));
    EXPECT_EQ(before.uvs->GetName(), String("text0Uvs"));
    EXPECT_EQ(before.mesh->GetEffect(0)->GetName(), String("text0Tex_effect"));
    // No renderer may keep the glyphs in a device buffer filled once.
    EXPECT_NE(before.vertices->GetUsage(), 2);
    EXPECT_NE(before.indices->GetUsage(), 2);
    EXPECT_NE(before.uvs->GetUsage(), 2);
    // The number is copied, because the new text is written into this same array; comparing the
    // arrays afterwards would compare one with itself.
    const float firstU = before.uvs->GetData()[0].x;

    // As many glyphs: the same arrays, new contents.
    text->SetText(u"wxyz", true);
    SheetMesh after = Sheet(*text, "text0");
    EXPECT_EQ(after.mesh, before.mesh);
    EXPECT_EQ(after.vertices, before.vertices);
    EXPECT_EQ(after.indices, before.indices);
    EXPECT_EQ(after.uvs, before.uvs);
    EXPECT_NE(after.uvs->GetData()[0].x, firstU);

    // Glyphs moved to another line in the same arrays: the mesh's bound
    // follows them, or culling would drop a text that moved into view.
    text->SetText(u"w<br/>xyz", true);
    after = Sheet(*text, "text0");
    // A line break is no glyph, so the four letters still fit and the arrays must be the same
    // ones. Otherwise the bound of a new mesh would be tested.
    ASSERT_EQ(after.vertices, before.vertices);
    const Fm3::BoundingVolume* bound = after.mesh->GetModelBound();
    ASSERT_NE(bound, nullptr);
    for (int i = 0; i < after.vertices->GetQuantity(); ++i)
    {
        // Every vertex must lie within the bounding sphere. The small allowance covers rounding,
        // for a vertex that lies right on it.
        const Fm3::Vector3f offset = after.vertices->GetData()[i] - bound->GetCenter();
        EXPECT_LE(offset.Length(), bound->GetRadius() * 1.0001f + 1e-6f) << "vertex " << i;
    }

    // Fewer glyphs: the same arrays with their quantities lowered.
    text->SetText(u"ab", true);
    after = Sheet(*text, "text0");
    EXPECT_EQ(after.vertices, before.vertices);
    // Two glyphs need 2 * 4 = 8 vertices and texture coordinates and 2 * 6 = 12 indices.
    EXPECT_EQ(after.vertices->GetQuantity(), 8);
    EXPECT_EQ(after.indices->GetQuantity(), 12);
    EXPECT_EQ(after.uvs->GetQuantity(), 8);

    // More glyphs than the lowered quantity holds: a new mesh. The old
    // arrays are kept alive so that the new ones cannot take their address.
    const Fm3::Pointer<Fm3::IntArray> oldIndices(before.indices);
    text->SetText(u"abc", true);
    after = Sheet(*text, "text0");
    ASSERT_TRUE(after);
    // The arrays once held four glyphs, but what counts is the lowered quantity of two, so three
    // glyphs do not fit and 3 * 6 = 18 indices are made new.
    EXPECT_NE(after.indices, before.indices);
    EXPECT_EQ(after.indices->GetQuantity(), 18);
    // The new mesh takes the place of the old one; a second child would draw both texts.
    EXPECT_EQ(text->GetTextNode()->GetUsedChildCount(), 1);

    // A node made again takes the glyphs along.
    Fm3::Pointer<Fm3::Node> old(text->GetNode());
    // The old node is held by a counted pointer, so the new one cannot get its address and the
    // comparison below means something.
    text->RecreateNode(gui.get());
    ASSERT_NE(text->GetNode(), old.Get());
    EXPECT_EQ(text->GetTextNode()->GetParent(), text->GetNode());
    // Detaching returns -1 for a node that is not a child, so the old node no longer lists the
    // text node that moved to the new one.
    EXPECT_EQ(old->DetachChild(text->GetTextNode()), -1);
    text->SetText(u"xyz", true);
    // Three glyphs fit into the arrays made for "abc", which shows that the meshes moved over
    // instead of being built again.
    EXPECT_EQ(Sheet(*text, "text0").indices, after.indices);
}

TEST_F(GuiTextTest, TheTextComesFromTheDialogForAnIdAndFromTheContentWithout)
{
    Start(R"(<dialog id="main"><tr><td>)"
          R"(<p id="title">ignored</p><p id="general"/><p>Hello<br/>World</p>)"
          R"(<p id="colored" color="ff0000" style="bold" halign="middle"/>)"
          R"(</td></tr></dialog>)");
    // A text is looked up under the dialog's id and the element's id, then under the general name
    // passed to CreateDialog. "title" is found the first way, "general" the second, and "colored"
    // in neither, so it shows its own id.
    texts->texts["main_title"] = u"Main title";
    texts->texts["dialog_general"] = u"General";
    Fm3::GuiDialog* dialog = gui->CreateDialog(String("main"), false, String("dialog"), 0);
    ASSERT_NE(dialog, nullptr);
    Fm3::Array<Fm3::GuiElement*> found;
    // The elements are collected in the order of the layout, which the fixed indices below rely
    // on.
    ASSERT_EQ(dialog->CollectElements(GuiText::ClassType(), found), 4);
    auto* title = static_cast<GuiText*>(found[0]);
    auto* general = static_cast<GuiText*>(found[1]);
    auto* content = static_cast<GuiText*>(found[2]);
    auto* colored = static_cast<GuiText*>(found[3]);
    EXPECT_EQ(SystemDoubles::Narrow(title->GetText()), "Main title");
    EXPECT_EQ(SystemDoubles::Narrow(general->GetText()), "General");
    // An element without an id keeps its content. The spaces around the break are part of the text
    // but not of the lines made from it.
    EXPECT_EQ(SystemDoubles::Narrow(content->GetText()), "Hello <br/> World");
    EXPECT_EQ(Lines(*content), (std::vector<std::string>{"Hello", "World"}));
    EXPECT_EQ(SystemDoubles::Narrow(colored->GetText()), "colored");

    // The node, its frame and the text's material.
    EXPECT_EQ(title->GetNode()->GetName(), String("<text id=\"title\">"));
    ASSERT_NE(title->GetFrame(), nullptr);
    auto* frameMaterial =
        static_cast<Fm3::MaterialState*>(title->GetFrame()->GetGlobalState(Fm3::GlobalState::Material));
    ASSERT_NE(frameMaterial, nullptr);
    EXPECT_FLOAT_EQ(frameMaterial->emissive.b, 1.0f);
    EXPECT_FLOAT_EQ(frameMaterial->emissive.r, 0.0f);
    auto material = [](GuiText* text) {
        return static_cast<Fm3::MaterialState*>(text->GetTextNode()->GetGlobalState(Fm3::GlobalState::Material));
    };
    ASSERT_NE(material(title), nullptr);
    EXPECT_EQ(material(title)->GetName(), String("textMat"));
    EXPECT_FLOAT_EQ(material(title)->ambient.g, 1.0f); // "text" is white here
    EXPECT_FLOAT_EQ(material(title)->diffuse.r, 0.0f);
    auto* alpha = static_cast<Fm3::AlphaState*>(title->GetTextNode()->GetGlobalState(Fm3::GlobalState::Alpha));
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(alpha->GetName(), String("textAlpha"));
    EXPECT_TRUE(alpha->blendEnabled);
    EXPECT_EQ(alpha->sourceBlend, 4);
    EXPECT_EQ(alpha->destinationBlend, 5);
    ASSERT_NE(material(colored), nullptr);
    // The colour goes into the material's ambient part, which is where the tests read it.
    EXPECT_FLOAT_EQ(material(colored)->ambient.r, 1.0f);
    EXPECT_FLOAT_EQ(material(colored)->ambient.g, 0.0f);
    EXPECT_EQ(colored->GetStyle(), 2);
    // A word outside the list is reported and the element still made, left
    // aligned.
    EXPECT_TRUE(Logged("halign"));
    EXPECT_EQ(colored->GetHAlign(), 0);

    // The material already in use must take the new colour, without the text being set again.
    colored->SetColor(Fm3::ColorRGBA(0.0f, 0.0f, 1.0f, 1.0f));
    EXPECT_FLOAT_EQ(material(colored)->ambient.b, 1.0f);
    EXPECT_FLOAT_EQ(material(colored)->ambient.r, 0.0f);
}

} // namespace
} // namespace TextTests
