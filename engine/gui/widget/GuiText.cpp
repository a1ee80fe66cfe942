/*
 * Breaks a text into lines and draws them as textured quads, one mesh for each font sheet in use.
 * BreakText lays the text out and picks the lines to show, and BuildTextMesh, reached through
 * RebuildMesh, writes their glyphs below textNode; SetText and Update run the two in that order,
 * the second once there is a node. Meshes are found again by name and their arrays rewritten in
 * place, so new arrays are made when a sheet has no mesh with enough room. Shadows are shifted,
 * recoloured copies of the finished meshes and are made anew with each build.
 */
#include "engine/gui/widget/GuiText.h"

#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/xml/XmlAttributeReader.h"
#include "engine/gui/dialog/GuiDialog.h"
#include "engine/gui/font/GuiFont.h"
#include "engine/gui/font/GuiFontSet.h"
#include "engine/gui/system/GuiSystem.h"
#include "engine/gui/text/XmlContent.h"
#include "engine/runtime/system/System.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/Vector2fArray.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/effect/TextureEffect.h"
#include "engine/scene/geometry/TriMesh.h"
#include "engine/scene/state/AlphaState.h"
#include "engine/scene/state/MaterialState.h"
#include "engine/scene/texture/Texture.h"

#include <cfloat>
#include <climits>
#include <cstdio>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(GuiText, "Fm3.GuiText", GuiElement)

namespace
{

// The usage of the glyph arrays: saved with their mesh, and never taken for
// data that does not change (usage 2), so that no renderer keeps a device
// copy of what the builder rewrites in place.
constexpr int GlyphArrayUsage = 0;

// How far the shadow lies right of and below its text, in GUI units.
constexpr float ShadowOffset = 0.003f;

// The index of a name is the number stored, and BuildTextMesh compares with it: 1 centres, 2 sets
// to the far side. The order here and in the vertical names is therefore fixed.
const char* const HAlignNames[] = {"left", "center", "right"};
const char* const VAlignNames[] = {"top", "center", "bottom"};
const char* const StyleNames[] = {"normal", "underline", "bold", "italics"};

// "text" + n and "shadow" + n of the first sheets, made once: the mesh
// builder looks them up on every build without allocating.
constexpr int NamedSheets = 8;

// "text", 2 and "Verts" give "text2Verts"; a result over 47 characters is cut and still ends
// properly.
String SheetName(const char* prefix, int sheet, const char* suffix = "")
{
    char buffer[48];
    std::snprintf(buffer, sizeof(buffer), "%s%d%s", prefix, sheet, suffix);
    return String(buffer);
}

const String& TextName(int sheet)
{
    // Filled on the first call and kept until the program ends. There is no range check, so sheet
    // has to be from 0 to NamedSheets - 1, which the cap on sheetCount in BuildTextMesh ensures.
    static const String* names = [] {
        static String made[NamedSheets];
        for (int i = 0; i < NamedSheets; ++i)
            made[i] = SheetName("text", i);
        return made;
    }();
    return names[sheet];
}

const String& ShadowName(int sheet)
{
    static const String* names = [] {
        static String made[NamedSheets];
        for (int i = 0; i < NamedSheets; ++i)
            made[i] = SheetName("shadow", i);
        return made;
    }();
    return names[sheet];
}

// The first child of the node with the name; null when none.
Spatial* FindNamedChild(Node* node, const String& name)
{
    for (int i = 0; i < node->GetQuantity(); ++i)
    {
        Spatial* child = node->GetChild(i);
        if (child && child->GetName() == name)
            return child;
    }
    return nullptr;
}

// The sheet of the (substituted) character, or of "?" when no sheet holds
// it; null when no sheet holds "?" either.
GuiFont* FindSheet(GuiFontSet* font, char16_t code, int& sheet)
{
    // The sheet's index comes back through the second argument, and the caller needs it as much as
    // the font: it picks the entry in sheets and the mesh's name.
    GuiFont* found = font->FindFont(font->MapChar(code), &sheet);
    if (!found)
        found = font->FindFont(u'?', &sheet);
    return found;
}

// Allocate gives raw memory, so each element is constructed in place before the array gets the
// block. Nothing here frees it: it passes to the array.
template <typename A>
A* MakeArray(int quantity, const String& name)
{
    using Element = typename A::Element;
    auto* block = static_cast<Element*>(SystemCalls::Allocate(static_cast<std::size_t>(quantity) * sizeof(Element)));
    for (int i = 0; i < quantity; ++i)
        new (block + i) Element();
    A* array = new A(quantity, block, GlyphArrayUsage);
    array->SetName(name);
    return array;
}

} // namespace

GuiText::GuiText(GuiSystem* gui, const TiXmlElement* xml)
    : GuiElement(gui, xml),
      font(gui ? gui->GetDefaultFont() : nullptr),
      halign(0),
      valign(0),
      colour(1.0f, 1.0f, 1.0f, 1.0f),
      style(0),
      maxLines(0),
      shownLineCount(0),
      firstLine(0),
      totalLineCount(0),
      border(0.0f),
      scale(1.0f),
      shrinkToFit(false),
      textOffset(0.0f),
      shadowOn(false),
      shadowColour(0.0f, 0.0f, 0.0f, 1.0f),
      widthShare(width)
{
    // Without a GUI there are no reader, colours or texts, and the element stays empty and without
    // a font.
    if (!gui)
        return;
    if (XmlAttributeReader* reader = xml ? gui->GetAttributeReader() : nullptr)
    {
        reader->ReadEnum(&halign, String("halign"), HAlignNames, 3, false);
        reader->ReadEnum(&valign, String("valign"), VAlignNames, 3, false);
        // This name is parsed when no colour is given, so the white set above does not outlast
        // this block.
        String colourText("text");
        reader->ReadString(&colourText, String("color"), false);
        colour = gui->ParseColor(colourText);
        reader->ReadEnum(&style, String("style"), StyleNames, 4, false);
        reader->ReadInt(&maxLines, String("lines"), false, 0, INT_MAX);
        reader->ReadFloat(&scale, String("scale"), false, -FLT_MAX, FLT_MAX);
        reader->ReadFloat(&textOffset, String("textoffset"), false, -FLT_MAX, FLT_MAX);
        String shadowText;
        reader->ReadString(&shadowText, String("shadow"), false);
        // No attribute and "off" both mean no shadow; anything else is parsed as its colour.
        if (shadowText.GetLength() > 0 && !(shadowText == String("off")))
        {
            shadowOn = true;
            shadowColour = gui->ParseColor(shadowText);
        }
        reader->ReadFloat(&border, String("border"), false, -FLT_MAX, FLT_MAX);
    }
    // The order matters: first the GUI system's text for the id, then the XML content appended to
    // it, and last the dialog, which is handed the text gathered so far.
    gui->GetElementText(text, name, String());
    if (xml)
        AppendXmlContent(xml, text);
    if (name.GetLength() > 0 && dialog)
        dialog->GetText(text, name, String());
}

GuiText::~GuiText()
{
    // The node may be held elsewhere for longer than this element, so the glyphs are taken out of
    // it.
    if (node && textNode)
        node->DetachChild(textNode);
    textNode = nullptr;
}

GuiElement* GuiText::Create(GuiSystem* gui, TiXmlElement* xml)
{
    return new GuiText(gui, xml);
}

void GuiText::Update(float parentWidth)
{
    // Worked out from the share as read, since width itself is overwritten on each pass.
    width = widthShare * parentWidth;
    float needed = BreakText(text);
    const float size = font ? font->GetSize() : 0.0f;
    // Four lines of size 0.05 at scale 1 need 0.2; in a height of 0.1 the scale becomes 0.9 * 0.1
    // / (0.05 * 4) = 0.45, and the four lines take 0.09. Smaller letters may break into fewer
    // lines, hence the second BreakText. Without a font there are no lines, so the division by
    // size is not reached.
    if (shrinkToFit && shownLineCount > 1 && height < scale * size * static_cast<float>(shownLineCount))
    {
        scale = 0.9f * height / (size * static_cast<float>(shownLineCount));
        // The scale was chosen to fit all the lines, so the limit is lifted. Both changes stay for
        // later passes.
        maxLines = 0;
        needed = BreakText(text);
    }
    // Grows but does not shrink: a shorter text set later leaves the height as it is.
    if (needed > height)
        height = needed;
    // Comes after the height is final, because vertical alignment and the cut at the bottom edge
    // depend on it.
    if (node)
        RebuildMesh(lines, 0.0f, 0.0f);
    if (frame)
        frame->local.SetScale(Vector3f(width, height, 1.0f));
}

void GuiText::StretchHeight(float newHeight)
{
    // A smaller height is ignored, so the lines keep the room Update gave them.
    if (newHeight > height)
        height = newHeight;
}

bool GuiText::CanStretchHeight() const
{
    return true;
}

Pointer<Node> GuiText::CreateNode(GuiSystem* system)
{
    Pointer<Node> made = GuiElement::CreateNode(system);
    made->SetName(String("<text id=\"") + name + String("\">"));
    // The glyphs move to a node made again.
    if (textNode)
    {
        if (node)
            node->DetachChild(textNode);
        made->AttachChild(textNode);
    }
    // Set only now: the old node was needed above to detach the glyphs, and the new one has to be
    // in place for the frame.
    node = made;
    CreateFrame(ColorRGBA(0.0f, 0.0f, 1.0f, 1.0f));
    return made;
}

void GuiText::SetText(const std::u16string& newText, bool onlyIfChanged)
{
    if (onlyIfChanged && newText == text)
        return;
    // The argument may be the current text itself.
    if (&newText != &text)
        text = newText;
    BreakText(text);
    // Before there is a node only the lines are kept; an Update after CreateNode builds the
    // glyphs.
    if (node)
        RebuildMesh(lines, 0.0f, 0.0f);
}

const std::u16string& GuiText::GetText() const
{
    return text;
}

void GuiText::SetFirstLine(int n)
{
    // Stored unchecked, since BreakText limits it to the lines there are. The text stays the same,
    // so SetText is told not to compare, or it would return without choosing the lines again.
    firstLine = n;
    SetText(text, false);
}

int GuiText::GetFirstLine() const
{
    return firstLine;
}

int GuiText::GetLineQuantity() const
{
    // Counts the lines of the whole text as last broken, before firstLine and maxLines cut it.
    return totalLineCount;
}

int GuiText::GetMaxLines() const
{
    return maxLines;
}

void GuiText::SetColor(const ColorRGBA& newColour)
{
    colour = newColour;
    // Without glyphs yet, the stored colour is enough: SetTextStates takes it when the first mesh
    // is made. Otherwise a new material on the node recolours the text without a rebuild, and the
    // shadows keep the material they carry themselves.
    if (!textNode)
        return;
    Pointer<MaterialState> material(new MaterialState);
    material->SetName(String("textMat"));
    material->ambient = colour;
    material->diffuse = ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f);
    textNode->SetGlobalState(material);
}

void GuiText::SetShadow(bool on, const ColorRGBA& newColour)
{
    shadowOn = on;
    shadowColour = newColour;
    // Shadows are made or dropped during a build, so a change needs one.
    if (node)
        RebuildMesh(lines, 0.0f, 0.0f);
}

void GuiText::RebuildMesh(const Lines& shownLines, float z, float dy)
{
    // BuildTextMesh takes textNode by reference and creates it on the first call.
    BuildTextMesh(textNode, shownLines, z, textOffset + dy);
}

float GuiText::BreakText(const std::u16string& newText)
{
    if (&newText != &text)
        text = newText;
    // Both are emptied first, so that without a font no old lines remain.
    layout.Clear();
    lines.Clear();
    const float size = font ? font->GetSize() : 0.0f;
    // The font measures at its own size, so the room is divided by scale: with a border of 0.1 on
    // each side, a width of 0.5 and a scale of 0.5 the lines may be 0.8 * 0.5 / 0.5 = 0.8 long.
    if (font)
        font->LayoutText(text, (1.0f - 2.0f * border) * width / scale, layout);
    totalLineCount = layout.GetQuantity();
    // A negative firstLine counts as 0 and one past the end skips all. Of 10 lines with firstLine
    // 2 and maxLines 5, 2 are skipped, shownLineCount is 8 and 5 are kept; the 8 is what Update's
    // shrinking goes by.
    const int skipped = firstLine < totalLineCount ? (firstLine > 0 ? firstLine : 0) : totalLineCount;
    shownLineCount = totalLineCount - skipped;
    const int keep = maxLines > 0 && maxLines < shownLineCount ? maxLines : shownLineCount;
    for (int i = 0; i < keep; ++i)
        lines.Append(layout[skipped + i]);
    // An empty text still asks for the height of one line.
    const int kept = keep > 1 ? keep : 1;
    return scale * size * static_cast<float>(kept);
}

void GuiText::SetTextStates(Node* target)
{
    Pointer<MaterialState> material(new MaterialState);
    material->SetName(String("textMat"));
    material->ambient = colour;
    material->diffuse = ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f);
    // Set on the node, so that the sheet meshes below it share one material and one blending; a
    // shadow brings its own material.
    target->SetGlobalState(material);
    Pointer<AlphaState> alpha(new AlphaState);
    alpha->SetName(String("textAlpha"));
    alpha->blendEnabled = true;
    alpha->sourceBlend = 4;
    alpha->destinationBlend = 5;
    alpha->testEnabled = false;
    target->SetGlobalState(alpha);
}

// Works in passes: count the glyphs of each sheet, find or make arrays of that size, write the
// quads, then finish the meshes. Counting first gives the sizes before anything is written.
void GuiText::BuildTextMesh(Pointer<Node>& target, const Lines& shownLines, float z, float y0)
{
    if (!target)
    {
        target = new Node;
        // Without a node yet the glyph node stays loose, and CreateNode attaches it later.
        if (node)
            node->AttachChild(target);
    }
    if (!font)
        return;
    const float size = font->GetSize();
    // There are names for NamedSheets sheets only, so characters on later sheets are left out.
    const int sheetCount = font->GetFontQuantity() < NamedSheets ? font->GetFontQuantity() : NamedSheets;
    sheets.resize(static_cast<std::size_t>(sheetCount));
    // Resizing keeps the entries of the last build, so their counts and pointers are cleared one
    // by one.
    for (Sheet& sheet : sheets)
        sheet = Sheet();

    // Counting pass: the glyphs of each sheet and the sheet's texture.
    for (int l = 0; l < shownLines.GetQuantity(); ++l)
    {
        const std::u16string& line = shownLines[l];
        for (char16_t code : line)
        {
            // The sheet is chosen as in the drawing pass, which makes glyphs an upper bound for
            // used: a zero character ends the drawing of its line but is passed over here.
            int index = -1;
            GuiFont* found = FindSheet(font, code, index);
            if (!found || index < 0 || index >= sheetCount)
                continue;
            Sheet& sheet = sheets[static_cast<std::size_t>(index)];
            if (!sheet.texture)
                sheet.texture = found->GetTexture();
            ++sheet.glyphs;
        }
    }

    // The meshes kept from the last build, while they hold the glyphs.
    for (int n = 0; n < sheetCount; ++n)
    {
        Sheet& sheet = sheets[static_cast<std::size_t>(n)];
        auto* mesh = static_cast<TriMesh*>(FindNamedChild(target, TextName(n)));
        // Six indices make a quad, so a mesh with 60 has room for 10 glyphs: 7 can use it, 12
        // would need 72 and it goes. A sheet no longer used needs 0 and keeps its mesh, emptied
        // below.
        if (mesh && (!mesh->GetIndices() || mesh->GetIndices()->GetQuantity() < 6 * sheet.glyphs))
        {
            target->DetachChild(mesh);
            if (Spatial* shadow = FindNamedChild(target, ShadowName(n)))
                target->DetachChild(shadow);
            // Detaching may have freed the mesh, so the plain pointer must not be used again.
            mesh = nullptr;
        }
        if (mesh)
        {
            Effect* effect = mesh->GetEffect(0);
            sheet.mesh = mesh;
            sheet.vertices = mesh->GetVertices();
            sheet.indices = mesh->GetIndices();
            // The texture coordinates belong to the effect, not to the mesh; without them the mesh
            // cannot be rewritten and is replaced.
            sheet.uvs = effect ? effect->GetTextureCoordinates(0) : nullptr;
            sheet.reused = sheet.vertices && sheet.uvs;
            if (!sheet.reused)
            {
                target->DetachChild(mesh);
                if (Spatial* shadow = FindNamedChild(target, ShadowName(n)))
                    target->DetachChild(shadow);
                sheet.mesh = nullptr;
            }
        }
        if (!sheet.reused && sheet.glyphs > 0)
        {
            // Each glyph has four corners of its own and two triangles: 3 glyphs take 12 vertices,
            // 18 indices and 12 texture coordinates.
            sheet.vertices = MakeArray<Vector3fArray>(4 * sheet.glyphs, SheetName("text", n, "Verts"));
            sheet.indices = MakeArray<IntArray>(6 * sheet.glyphs, SheetName("text", n, "Indices"));
            sheet.uvs = MakeArray<Vector2fArray>(4 * sheet.glyphs, SheetName("text", n, "Uvs"));
        }
    }

    // The quads, line by line from the top, until a line starts below the
    // element's bottom edge.
    const float lineHeight = size * scale;
    const float blockHeight = static_cast<float>(shownLines.GetQuantity()) * lineHeight;
    float y = y0;
    // Down is positive. Two lines of 0.05 in a height of 0.3 start at 0.1 when centred and at 0.2
    // at the bottom, each moved by y0.
    if (valign == 1)
        y = y0 + (height - blockHeight) * 0.5f;
    else if (valign == 2)
        y = y0 + (height - blockHeight);
    const float baseline = font->GetBaseline();
    // The test looks at the top of a line, so one that begins inside the element and reaches below
    // it is still drawn whole.
    for (int l = 0; l < shownLines.GetQuantity() && y <= height; ++l)
    {
        const std::u16string& line = shownLines[l];
        const float lineWidth = font->GetTextWidth(line, 0, 0) * scale;
        // The border is a share of the width. With a width of 0.5, a border of 0.1 and a line of
        // 0.2, x is 0.05 on the left, 0.15 centred, where the border plays no part, and 0.25 on
        // the right.
        float x = border * width;
        if (halign == 1)
            x = (width - lineWidth) * 0.5f;
        else if (halign == 2)
            x = width - lineWidth - border * width;
        for (char16_t code : line)
        {
            if (code == 0)
                break;
            int index = -1;
            GuiFont* found = FindSheet(font, code, index);
            if (!found || index < 0 || index >= sheetCount)
                continue;
            Sheet& sheet = sheets[static_cast<std::size_t>(index)];
            // Keeps the writes below inside the arrays, which hold exactly the counted glyphs.
            if (sheet.used >= sheet.glyphs || !sheet.vertices || !sheet.indices || !sheet.uvs)
                continue;
            GuiFontSet* owner = font;
            const char16_t mapped = owner->MapChar(code);
            // FindSheet may have returned this sheet for its "?", so the letter has to fall back
            // in the same way.
            int letter = found->GetLetterIndex(found->HasLetter(mapped) ? mapped : u'?');
            const float w = found->GetLetterWidth(letter) * scale;
            const float h = found->GetLetterHeight(letter) * scale;
            float uv0[2] = {0.0f, 0.0f};
            float uv1[2] = {0.0f, 0.0f};
            float glyphBaseline = 0.0f;
            found->GetLetterUV(letter, uv0, uv1, glyphBaseline);
            // Brings glyphs of sheets with different baselines onto one line: with 0.8 for the
            // font, 0.7 for the glyph, a size of 0.05 and a scale of 1, the glyph moves down by
            // 0.005.
            const float top = y + (baseline - glyphBaseline) * size * scale;
            const int q = sheet.used;
            Vector3f* points = sheet.vertices->GetData() + 4 * q;
            // The corners run top left, top right, bottom left, bottom right; the texture
            // coordinates and indices below rely on this order.
            points[0] = Vector3f(x, top, z);
            points[1] = Vector3f(x + w, top, z);
            points[2] = Vector3f(x, top + h, z);
            points[3] = Vector3f(x + w, top + h, z);
            Vector2f* coordinates = sheet.uvs->GetData() + 4 * q;
            coordinates[0] = Vector2f(uv0[0], uv0[1]);
            coordinates[1] = Vector2f(uv1[0], uv0[1]);
            coordinates[2] = Vector2f(uv0[0], uv1[1]);
            coordinates[3] = Vector2f(uv1[0], uv1[1]);
            std::int32_t* corners = sheet.indices->GetData() + 6 * q;
            // Two triangles that share the diagonal and are wound the same way; the second quad, q
            // = 1, gets 4, 6, 5 and 6, 7, 5.
            corners[0] = 4 * q;
            corners[1] = 4 * q + 2;
            corners[2] = 4 * q + 1;
            corners[3] = 4 * q + 2;
            corners[4] = 4 * q + 3;
            corners[5] = 4 * q + 1;
            sheet.used = q + 1;
            x += w;
        }
        y += lineHeight;
    }

    for (int n = 0; n < sheetCount; ++n)
    {
        Sheet& sheet = sheets[static_cast<std::size_t>(n)];
        // Quads counted but not drawn (lines below the bottom edge) collapse.
        if (sheet.indices)
        {
            std::int32_t* corners = sheet.indices->GetData();
            // Six equal indices make triangles without area. A kept array would otherwise still
            // show quads of an earlier text here.
            for (int i = 6 * sheet.used; i < 6 * sheet.glyphs; ++i)
                corners[i] = 0;
        }
        if (sheet.reused)
        {
            // Kept arrays may be longer than this text needs, so their quantities are cut to the
            // glyphs counted.
            sheet.vertices->SetQuantity(4 * sheet.glyphs);
            sheet.indices->SetQuantity(6 * sheet.glyphs);
            sheet.uvs->SetQuantity(4 * sheet.glyphs);
            // The glyphs moved within the same arrays: the bound that culling
            // and the shadow's copy take must follow them.
            sheet.mesh->UpdateModelBound();
            // The old shadow is a copy of the earlier glyphs, so it goes in either case and comes
            // back only while shadows are on.
            if (Spatial* shadow = FindNamedChild(target, ShadowName(n)))
                target->DetachChild(shadow);
            if (shadowOn)
            {
                Pointer<TriMesh> shadow = CreateShadowMesh(sheet.mesh);
                if (shadow)
                {
                    shadow->SetName(ShadowName(n));
                    target->AttachChild(shadow);
                }
            }
        }
        else if (sheet.glyphs > 0)
        {
            Pointer<TriMesh> mesh(new TriMesh(sheet.vertices, sheet.indices, false, false));
            mesh->SetName(TextName(n));
            Pointer<TextureEffect> effect(new TextureEffect(sheet.texture, sheet.uvs));
            effect->SetName(SheetName("text", n, "Tex_effect"));
            mesh->AttachEffect(effect);
            // Without a running renderer there is none to select the effect for, so it is made
            // active directly.
            if (Renderer* renderer = System::CurrentRenderer())
                mesh->SelectEffect(renderer, nullptr);
            else
                mesh->SetActiveEffect(effect);
            if (shadowOn)
            {
                Pointer<TriMesh> shadow = CreateShadowMesh(mesh);
                if (shadow)
                {
                    shadow->SetName(ShadowName(n));
                    target->AttachChild(shadow);
                }
            }
            // Needed only when a mesh is new: for kept ones the states are on the node already,
            // and SetColor replaces the material there.
            SetTextStates(target);
            target->AttachChild(mesh);
        }
    }
}

Pointer<TriMesh> GuiText::CreateShadowMesh(TriMesh* mesh)
{
    if (!mesh)
        return Pointer<TriMesh>();
    Pointer<Object> copied = mesh->Copy();
    // The copy comes back as a plain Object, so its kind is checked before the cast; callers have
    // to expect null.
    if (!copied || !copied->IsKindOf(TriMesh::ClassType()))
        return Pointer<TriMesh>();
    Pointer<TriMesh> shadow(static_cast<TriMesh*>(copied.Get()));
    // Added to the mesh's own translation, so the shadow keeps its distance wherever the mesh
    // lies.
    shadow->local.SetTranslate(mesh->local.GetTranslate() + Vector3f(ShadowOffset, ShadowOffset, 0.0f));
    // The copy draws the sheet's own glyph textures, which the renderer has
    // already, not copies of them that it would have to load again.
    for (int e = 0; e < shadow->GetEffectCount() && e < mesh->GetEffectCount(); ++e)
    {
        Effect* copiedEffect = shadow->GetEffect(e);
        Effect* sourceEffect = mesh->GetEffect(e);
        if (!copiedEffect || !sourceEffect)
            continue;
        // Takes the first one off until none is left, then adds the source's in their order, so
        // each texture keeps its index.
        while (copiedEffect->GetTextureCount() > 0)
            copiedEffect->RemoveTexture(0);
        for (int t = 0; t < sourceEffect->GetTextureCount(); ++t)
            copiedEffect->AppendTexture(sourceEffect->GetTexture(t));
    }
    if (Renderer* renderer = System::CurrentRenderer())
        shadow->SelectEffect(renderer, nullptr);
    else if (shadow->GetEffectCount() > 0)
        shadow->SetActiveEffect(shadow->GetEffect(0));
    // The text's material lies on the node, not on the mesh, so the copy may come without one. It
    // needs its own to show the shadow's colour and not the text's.
    auto* material = static_cast<MaterialState*>(shadow->GetGlobalState(GlobalState::Material));
    if (!material)
    {
        Pointer<MaterialState> made(new MaterialState);
        made->SetName(String("shadowMat"));
        made->diffuse = ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f);
        shadow->SetGlobalState(made);
        // The shadow holds the new state, so the plain pointer stays good after made is gone.
        material = made;
    }
    material->ambient = shadowColour;
    return shadow;
}

} // namespace Fm3
