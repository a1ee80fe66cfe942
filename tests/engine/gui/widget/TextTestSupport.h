#pragma once

// What the text element tests share: a font of two sheets whose letters all
// have the same box, so that every measure is a simple multiple; a GUI system
// that uses it as its default font, started over layout definitions written
// in the test on a square window (aspect ratio 1); and readers of the glyph
// meshes the text builds.
//
// The font: size 1/16; sheets of 16 x 6 cells of 8 x 16 pixels, codes 32-127
// and 160-255. Every letter's box starts at row 2 of its cell, is 4 pixels
// wide and 12 high, with its baseline 10 rows down. So a letter is 1/64 wide
// and 3/64 high, a line 1/16 high, and a glyph's top lies 1/128 below its
// line's top (font baseline 12/16, letter baseline 10/16).

#include "engine/foundation/xml/XmlAttributeReader.h"
#include "engine/gui/font/GuiFont.h"
#include "engine/gui/font/GuiFontSet.h"
#include "engine/gui/system/GuiSystem.h"
#include "engine/gui/widget/GuiText.h"
#include "engine/platform/CapturedLog.h"
#include "engine/runtime/SystemDoubles.h"
#include "engine/scene/bounds/SphereBV.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/Vector2fArray.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/effect/TextureEffect.h"
#include "engine/scene/geometry/TriMesh.h"
#include "engine/scene/render/NullRenderer.h"
#include "engine/scene/state/AlphaState.h"
#include "engine/scene/state/MaterialState.h"
#include "engine/scene/texture/Texture.h"
#include "engine/scene/texture/TextureManager.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace TextTests
{

constexpr float FontSize = 1.0f / 16.0f;
constexpr float LetterWidth = 1.0f / 64.0f;
constexpr float LetterHeight = 3.0f / 64.0f;
constexpr float LineHeight = FontSize;
constexpr float GlyphDrop = 1.0f / 128.0f;
constexpr int CellWidth = 8;
constexpr int CellHeight = 16;

// The dots picture of one sheet: white, three black dots per cell.
inline std::vector<std::uint8_t> DotsPicture()
{
    const int width = 16 * CellWidth;
    const int height = 6 * CellHeight;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height * 3), 255);
    auto dot = [&](int x, int y) {
        std::uint8_t* pixel = &pixels[static_cast<std::size_t>((y * width + x) * 3)];
        pixel[0] = pixel[1] = pixel[2] = 0;
    };
    for (int row = 0; row < 6; ++row)
    {
        for (int column = 0; column < 16; ++column)
        {
            const int x = column * CellWidth;
            const int y = row * CellHeight;
            dot(x, y + 2);      // top-left corner
            dot(x, y + 12);     // baseline
            dot(x + 3, y + 13); // bottom-right corner
        }
    }
    return pixels;
}

inline Fm3::GuiFontSet* MakeTestFont()
{
    const std::vector<std::uint8_t> pixels = DotsPicture();
    auto* font = new Fm3::GuiFontSet(FontSize);
    font->AddFont(new Fm3::GuiFont(pixels.data(), 3, 16 * CellWidth, 6 * CellHeight, 16, 6, 32));
    font->AddFont(new Fm3::GuiFont(pixels.data(), 3, 16 * CellWidth, 6 * CellHeight, 16, 6, 160));
    font->AddCharMapping(8364, 160);
    return font;
}

// The GUI system with the test font as its default font.
class TextGui : public Fm3::GuiSystem
{
public:
    using GuiSystem::GuiSystem;
    Fm3::GuiFontSet* CreateDefaultFont() override { return MakeTestFont(); }
};

// A text element that shrinks its text to fit, as the buttons do.
class ShrinkingText : public Fm3::GuiText
{
public:
    ShrinkingText(Fm3::GuiSystem* gui, const TiXmlElement* xml) : GuiText(gui, xml) { shrinkToFit = true; }

    static Fm3::GuiElement* Create(Fm3::GuiSystem* gui, TiXmlElement* xml) { return new ShrinkingText(gui, xml); }
};

// One sheet mesh as the tests read it.
struct SheetMesh
{
    Fm3::TriMesh* mesh = nullptr;
    Fm3::Vector3fArray* vertices = nullptr;
    Fm3::IntArray* indices = nullptr;
    Fm3::Vector2fArray* uvs = nullptr;

    explicit operator bool() const { return mesh != nullptr; }
    int Glyphs() const { return indices ? indices->GetQuantity() / 6 : 0; }
    // Quads whose indices are not all 0.
    int DrawnGlyphs() const
    {
        int drawn = 0;
        for (int q = 0; q < Glyphs(); ++q)
        {
            const std::int32_t* corners = indices->GetData() + 6 * q;
            bool collapsed = true;
            for (int i = 0; i < 6; ++i)
                collapsed = collapsed && corners[i] == 0;
            drawn += collapsed ? 0 : 1;
        }
        return drawn;
    }
    // The top-left corner of quad q.
    Fm3::Vector3f Corner(int q) const { return vertices->GetData()[4 * q]; }
};

// The child of the name below the text node and its slot; null and -1 when
// there is none.
inline Fm3::Spatial* Child(const Fm3::GuiText& text, const char* name, int* slot = nullptr)
{
    Fm3::Node* node = text.GetTextNode();
    for (int i = 0; node && i < node->GetQuantity(); ++i)
    {
        Fm3::Spatial* child = node->GetChild(i);
        if (child && child->GetName() == Fm3::String(name))
        {
            if (slot)
                *slot = i;
            return child;
        }
    }
    if (slot)
        *slot = -1;
    return nullptr;
}

inline SheetMesh Sheet(const Fm3::GuiText& text, const char* name)
{
    SheetMesh sheet;
    Fm3::Spatial* child = Child(text, name);
    if (!child || !child->IsKindOf(Fm3::TriMesh::ClassType()))
        return sheet;
    sheet.mesh = static_cast<Fm3::TriMesh*>(child);
    sheet.vertices = sheet.mesh->GetVertices();
    sheet.indices = sheet.mesh->GetIndices();
    Fm3::Effect* effect = sheet.mesh->GetEffect(0);
    sheet.uvs = effect ? effect->GetTextureCoordinates(0) : nullptr;
    return sheet;
}

inline std::vector<std::string> Lines(const Fm3::GuiText& text)
{
    std::vector<std::string> lines;
    for (int i = 0; i < text.GetLines().GetQuantity(); ++i)
        lines.push_back(SystemDoubles::Narrow(text.GetLines()[i]));
    return lines;
}

// The stream factories of the scene objects that texts and their pictures
// are made of.
inline void InitializeTextFactories()
{
    Fm3::Node::InitializeFactory();
    Fm3::SphereBV::InitializeFactory();
    Fm3::TriMesh::InitializeFactory();
    Fm3::Vector3fArray::InitializeFactory();
    Fm3::Vector2fArray::InitializeFactory();
    Fm3::IntArray::InitializeFactory();
    Fm3::TextureEffect::InitializeFactory();
    Fm3::Texture::InitializeFactory();
    Fm3::MaterialState::InitializeFactory();
    Fm3::AlphaState::InitializeFactory();
}

// A running system on a square window of 640 pixels with a text table and
// files in memory, and the GUI system started over the test's definitions.
class TextFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        InitializeTextFactories();
        system.width = 640;
        system.height = 640;
        texts = new SystemDoubles::JournalTextTable(&journal);
        files = new SystemDoubles::MemoryFileIO;
        ASSERT_TRUE(system.Startup(files, commandLine, texts, nullptr, &application));
        system.renderer = &renderer;
    }

    void TearDown() override
    {
        made.reset();
        gui.reset();
        system.renderer = nullptr;
    }

    // Starts the GUI over the definitions (the children of one wrapper
    // element); "sp" makes a text that shrinks to fit.
    void Start(const std::string& definitions)
    {
        layout.Parse(("<gui>" + definitions + "</gui>").c_str());
        ASSERT_FALSE(layout.Error()) << layout.ErrorDesc();
        gui = std::make_unique<TextGui>(files);
        ASSERT_TRUE(gui->Initialize(layout.RootElement()->FirstChildElement(), nullptr));
        gui->RegisterFactory(Fm3::String("sp"), &ShrinkingText::Create);
    }

    // The top-level definition id made and laid out in the width.
    Fm3::GuiText* Make(const char* id, const char* tag = "p", float given = 1.0f)
    {
        made.reset(gui->CreateElement(Fm3::String(id), Fm3::String(tag), given));
        return made && made->IsKindOf(Fm3::GuiText::ClassType()) ? static_cast<Fm3::GuiText*>(made.get())
                                                                 : nullptr;
    }

    bool Logged(const std::string& text) const
    {
        for (const std::string& line : log.lines)
        {
            if (line.find(text) != std::string::npos)
                return true;
        }
        return false;
    }

    SystemDoubles::Journal journal;
    Fm3::CommandLine commandLine{"game -installation ABEiM0RVZneImaq7zN3u/w=="};
    SystemDoubles::TestApplication application{&journal};
    SystemDoubles::TestSystem system{&journal};
    Fm3::NullRenderer renderer{new Fm3::TextureManager};
    SystemDoubles::JournalTextTable* texts = nullptr;
    SystemDoubles::MemoryFileIO* files = nullptr;
    TiXmlDocument layout;
    CapturedLog log;
    std::unique_ptr<Fm3::GuiSystem> gui;
    std::unique_ptr<Fm3::GuiElement> made;
};

} // namespace TextTests
