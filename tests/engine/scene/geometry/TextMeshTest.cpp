#include "engine/scene/geometry/TextMesh.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/Vector3fArray.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

using namespace Fm3;

namespace
{

int DotsOf(char character)
{
    const int position = TextMesh::GetAlphabetPosition(character);
    if (position < 0)
        return 0;
    int dots = 0;
    const unsigned char* glyph = TextMesh::GetGlyph(position);
    for (int row = 0; row < 13; ++row)
        for (unsigned bits = glyph[row]; bits; bits &= bits - 1)
            ++dots;
    return dots;
}

template <typename ArrayType>
int QuantityOf(const ArrayType* array)
{
    return array ? array->GetQuantity() : 0;
}

// The extent of the laid-out vertices.
struct Extent
{
    float minX = FLT_MAX, maxX = -FLT_MAX, minY = FLT_MAX, maxY = -FLT_MAX;
};

// The extent of vertices first .. last - 1 (all by default).
Extent ExtentOf(const TextMesh& mesh, int first = 0, int last = -1)
{
    Extent e;
    const Vector3fArray* vertices = mesh.GetVertices();
    if (last < 0)
        last = vertices->GetQuantity();
    for (int i = first; i < last; ++i)
    {
        const Vector3f& v = vertices->GetData()[i];
        e.minX = std::min(e.minX, v.x);
        e.maxX = std::max(e.maxX, v.x);
        e.minY = std::min(e.minY, v.y);
        e.maxY = std::max(e.maxY, v.y);
    }
    return e;
}

} // namespace

TEST(TextMeshTest, GlyphsOfTheFont)
{
    struct Case
    {
        char character;
        std::vector<unsigned char> rows; // bottom row first
    };
    const Case cases[] = {
        {'!', {0x00, 0x00, 0x18, 0x18, 0x00, 0x00, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18}},
        {'A', {0x00, 0x00, 0xC3, 0xC3, 0xC3, 0xC3, 0xFF, 0xC3, 0xC3, 0xC3, 0x66, 0x3C, 0x18}},
        {'0', {0x00, 0x00, 0x3C, 0x66, 0xC3, 0xE3, 0xF3, 0xDB, 0xCF, 0xC7, 0xC3, 0x66, 0x3C}},
        {' ', std::vector<unsigned char>(13, 0)},
    };
    for (const Case& c : cases)
    {
        const unsigned char* glyph = TextMesh::GetGlyph(TextMesh::GetAlphabetPosition(c.character));
        EXPECT_EQ(std::vector<unsigned char>(glyph, glyph + 13), c.rows) << c.character;
    }

    // 95 characters: 32 to 126 with the acute accent where the apostrophe
    // would stand.
    EXPECT_EQ(TextMesh::GetAlphabetPosition(' '), 0);
    EXPECT_EQ(TextMesh::GetAlphabetPosition('~'), 94);
    EXPECT_EQ(TextMesh::GetAlphabetPosition(static_cast<char>(180)), 7);
    for (int code : {39, 31, 9, 10, 127, 181, 255})
        EXPECT_EQ(TextMesh::GetAlphabetPosition(static_cast<char>(code)), -1) << code;
    // Every printable glyph but the space has dots.
    for (int code = 33; code <= 126; ++code)
        EXPECT_GT(DotsOf(static_cast<char>(code == 39 ? 180 : code)), 0) << code;
}

TEST(TextMeshTest, QuadsPerLitCell)
{
    struct Case
    {
        const char* text;
        int dots;
    };
    const Case cases[] = {
        {"", 0},
        {"    ", 0},
        {"!", 18},
        {"it's", DotsOf('i') + DotsOf('t') + DotsOf('s')},    // the apostrophe is dropped
        {"a\tb\nc", DotsOf('a') + DotsOf('b') + DotsOf('c')}, // so are control characters
        {"\xb4\xe9", DotsOf(static_cast<char>(180))},         // the acute accent stays, e-acute goes
        {"A\\nA", 2 * DotsOf('A')},                           // the separator draws nothing
    };
    for (const Case& c : cases)
    {
        // A new mesh already shows the empty text: it builds no arrays for it.
        TextMesh mesh(1.0f);
        mesh.SetText(c.text);
        EXPECT_EQ(QuantityOf(mesh.GetVertices()), 4 * c.dots) << c.text;
        EXPECT_EQ(QuantityOf(mesh.GetIndices()), 6 * c.dots) << c.text;
        EXPECT_EQ(mesh.GetTriangleQuantity(), 2 * c.dots) << c.text;
    }

    TextMesh mesh(1.0f);
    mesh.SetText("!");
    EXPECT_EQ(mesh.GetVertices()->GetQuantity(), 72);
    EXPECT_EQ(mesh.GetIndices()->GetQuantity(), 108);
    const std::int32_t* indices = mesh.GetIndices()->GetData();
    for (int quad = 0; quad < 18; ++quad)
    {
        const int b = 4 * quad;
        const std::vector<std::int32_t> expected = {b, b + 1, b + 2, b, b + 2, b + 3};
        EXPECT_EQ(std::vector<std::int32_t>(indices + 6 * quad, indices + 6 * quad + 6), expected) << quad;
    }
}

TEST(TextMeshTest, LayoutGrowsRightAndDown)
{
    // At size 13 a cell is one unit, so positions are whole numbers.
    TextMesh mesh(13.0f);
    mesh.SetText("!");
    const Vector3f* v = mesh.GetVertices()->GetData();
    // The first dot is row 2, column 3; its square's corners in order.
    const Vector3f corners[4] = {Vector3f(3, -11, 0), Vector3f(4, -11, 0), Vector3f(4, -10, 0),
                                 Vector3f(3, -10, 0)};
    for (int c = 0; c < 4; ++c)
    {
        EXPECT_NEAR(v[c].x, corners[c].x, 1e-5f) << c;
        EXPECT_NEAR(v[c].y, corners[c].y, 1e-5f) << c;
        EXPECT_EQ(v[c].z, 0.0f) << c;
    }
    const Extent one = ExtentOf(mesh);
    EXPECT_NEAR(one.minX, 3.0f, 1e-5f);
    EXPECT_NEAR(one.maxX, 5.0f, 1e-5f);
    EXPECT_NEAR(one.minY, -11.0f, 1e-5f);
    EXPECT_NEAR(one.maxY, 0.0f, 1e-5f);

    // The second character sits 10 cells right; the third line 30 cells
    // down (an empty line in between still counts).
    mesh.SetText("!!\\n\\n!");
    ASSERT_EQ(mesh.GetVertices()->GetQuantity(), 3 * 72);
    const Extent second = ExtentOf(mesh, 72, 144);
    EXPECT_NEAR(second.minX, 13.0f, 1e-5f);
    EXPECT_NEAR(second.maxY, 0.0f, 1e-5f);
    const Extent third = ExtentOf(mesh, 144);
    EXPECT_NEAR(third.minX, 3.0f, 1e-5f);
    EXPECT_NEAR(third.maxY, -30.0f, 1e-5f);

    // A trailing separator adds no line; x and y scale separately from the
    // size, cellScale 1/13.
    TextMesh scaled(2.0f);
    scaled.SetText("!\\n");
    EXPECT_EQ(scaled.GetVertices()->GetQuantity(), 72);
    EXPECT_FLOAT_EQ(scaled.GetVertices()->GetData()[0].x, 2.0f * 3.0f / 13.0f);
    EXPECT_FLOAT_EQ(scaled.GetVertices()->GetData()[0].y, -2.0f * 11.0f / 13.0f);
}

TEST(TextMeshTest, ArraysAreReusedAndSameTextRebuildsNothing)
{
    TextMesh mesh(1.0f);
    mesh.SetText("A0!");
    Vector3fArray* vertices = mesh.GetVertices();
    IntArray* indices = mesh.GetIndices();
    const int longVertices = vertices->GetQuantity();

    // The same text again leaves even a changed vertex alone.
    vertices->GetData()[0] = Vector3f(99, 99, 99);
    mesh.SetText("A0!");
    EXPECT_EQ(mesh.GetVertices()->GetData()[0], Vector3f(99, 99, 99));

    // A shorter text keeps the arrays with smaller quantities.
    mesh.SetText("!");
    EXPECT_EQ(mesh.GetVertices(), vertices);
    EXPECT_EQ(mesh.GetIndices(), indices);
    EXPECT_EQ(vertices->GetQuantity(), 72);
    EXPECT_EQ(vertices->GetMaxQuantity(), longVertices);
    EXPECT_NE(vertices->GetData()[0], Vector3f(99, 99, 99));

    // A longer one than the arrays hold gets new ones.
    mesh.SetText("A0!A0!");
    EXPECT_EQ(mesh.GetVertices()->GetQuantity(), 2 * longVertices);

    // Back to empty: nothing to draw.
    mesh.SetText(nullptr);
    EXPECT_EQ(mesh.GetVertices()->GetQuantity(), 0);
    EXPECT_EQ(mesh.GetTriangleQuantity(), 0);
}
