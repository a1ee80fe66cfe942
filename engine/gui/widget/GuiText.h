#pragma once

#include "engine/foundation/math/ColorRGBA.h"
#include "engine/gui/element/GuiElement.h"
#include "engine/gui/font/GuiTextLines.h"

#include <string>
#include <vector>

class TiXmlElement;

namespace Fm3
{

class GuiFontSet;
class GuiSystem;
class IntArray;
class Texture;
class TriMesh;
class Vector2fArray;
class Vector3fArray;

// The text element of the GUI (tag "p"), and the base of the button-like
// widgets: a block of wide text broken into lines for the element's width,
// aligned in the element and drawn from the GUI's bitmap font as one mesh of
// textured quads per font sheet ("text0", "text1", ...), each with an
// optional drop shadow ("shadow0", ...) drawn before it.
//
// The glyph arrays are rewritten in place while the text fits them, so they
// are made with a usage other than 2: the renderers keep no device copy of
// such arrays and take their current contents and quantity at every draw.
class GuiText : public GuiElement
{
    FM3_DECLARE_TYPE

public:
    // The lines of a laid-out text.
    using Lines = GuiTextLines;

    // Reads "halign", "valign", "color", "style", "lines", "scale",
    // "textoffset", "shadow" and "border" after the element's own attributes;
    // the text is the element text of the id with the element's inner XML
    // appended, replaced by the loading dialog's text of the id when there is
    // an id. The font is the GUI system's default font.
    GuiText(GuiSystem* gui, const TiXmlElement* xml);
    // Detaches the text node from the element's node.
    ~GuiText() override;

    // The factory of the tag "p".
    static GuiElement* Create(GuiSystem* gui, TiXmlElement* xml);

    // The width becomes the read width fraction of the given width; the text
    // is broken for it (shrunk to fit when that is on), the element grows to
    // hold its lines and the mesh is rebuilt.
    void Update(float parentWidth) override;
    // Grows to the height; never shrinks.
    void StretchHeight(float newHeight) override;
    bool CanStretchHeight() const override;
    // The element's node named <text id="name">, with its blue wire frame.
    Pointer<Node> CreateNode(GuiSystem* system) override;

    // Breaks the text and rebuilds the mesh; nothing when onlyIfChanged is
    // set and the text is the current one.
    virtual void SetText(const std::u16string& newText, bool onlyIfChanged);
    virtual const std::u16string& GetText() const;
    // Skips n lines at the top and lays the current text out again.
    virtual void SetFirstLine(int n);
    virtual int GetFirstLine() const;
    // The lines of the whole text, before scrolling and the line limit.
    virtual int GetLineQuantity() const;
    virtual int GetMaxLines() const;
    // A new "textMat" on the text node when it exists.
    virtual void SetColor(const ColorRGBA& newColour);
    // Rebuilds the mesh when the element has its node.
    virtual void SetShadow(bool on, const ColorRGBA& newColour);
    // BuildTextMesh(text node, lines, z, text offset + dy).
    virtual void RebuildMesh(const Lines& shownLines, float z, float dy);
    // Keeps the text, lays it out for the inner width, applies the first
    // line and the line limit; returns scale x font size x the lines kept
    // (at least one).
    virtual float BreakText(const std::u16string& newText);
    // One mesh per font sheet with glyphs in the lines, below the text node
    // (made and attached to the element's node when null); a sheet's mesh
    // and its arrays are reused while its index array holds the glyphs.
    virtual void BuildTextMesh(Pointer<Node>& node, const Lines& shownLines, float z, float y0);
    // A deep copy of the mesh moved right and down by 0.003, its material's
    // ambient colour the shadow colour.
    virtual Pointer<TriMesh> CreateShadowMesh(TriMesh* mesh);

    // The lines laid out now (after scrolling and the line limit).
    const Lines& GetLines() const { return lines; }
    // The lines from the scroll position to the end, before the limit.
    int GetShownLineQuantity() const { return shownLineCount; }
    float GetScale() const { return scale; }
    float GetBorder() const { return border; }
    int GetHAlign() const { return halign; }
    int GetVAlign() const { return valign; }
    int GetStyle() const { return style; }
    float GetTextOffset() const { return textOffset; }
    const ColorRGBA& GetColor() const { return colour; }
    bool IsShadowOn() const { return shadowOn; }
    const ColorRGBA& GetShadowColor() const { return shadowColour; }
    bool IsShrinkToFit() const { return shrinkToFit; }
    Node* GetTextNode() const { return textNode; }
    GuiFontSet* GetFont() const { return font; }

protected:
    // What the mesh builder keeps of one sheet while it builds.
    struct Sheet
    {
        int glyphs = 0;
        int used = 0;
        TriMesh* mesh = nullptr;
        Vector3fArray* vertices = nullptr;
        IntArray* indices = nullptr;
        Vector2fArray* uvs = nullptr;
        Texture* texture = nullptr;
        bool reused = false;
    };

    // A new "textMat" (ambient the text colour, diffuse opaque black) and
    // "textAlpha" (blending of source alpha) on the text node.
    void SetTextStates(Node* node);

    std::u16string text;
    Lines lines;
    // What the font made of the whole text, before scrolling and the limit.
    Lines layout;
    GuiFontSet* font;
    int halign;
    int valign;
    ColorRGBA colour;
    int style;
    int maxLines;
    int shownLineCount;
    int firstLine;
    int totalLineCount;
    float border;
    Pointer<Node> textNode;
    float scale;
    bool shrinkToFit;
    float textOffset;
    bool shadowOn;
    ColorRGBA shadowColour;
    // The "width" read from the layout: the share of the parent's width.
    float widthShare;
    // Reused by every mesh build.
    std::vector<Sheet> sheets;
};

} // namespace Fm3
