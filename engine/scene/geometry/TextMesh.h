#pragma once

#include "engine/foundation/math/Vector3f.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/geometry/TriMesh.h"

#include <string>

namespace Fm3
{

class IntArray;
class Vector3fArray;

// A short text shown as flat geometry: every character is a dot-matrix glyph
// of 8 x 13 cells and every lit cell one small square (two triangles). The
// text grows to the right and downwards from the origin: the first line
// spans y from -1 to 0 before the y scale, each character cell is 10/13 wide
// and each line 15/13 high. The glyph dot lists are built on first use and
// shared by all text meshes of the process.
//
// It answers the type of TriMesh and has no factory: its own fields are not
// streamed.
class TextMesh : public TriMesh
{
public:
    // No vertices, indices or normals; x and y scaled by size.
    explicit TextMesh(float size);
    ~TextMesh() override;

    // Lays the text out unless it equals the current one byte for byte. The
    // two characters backslash and 'n' break the line; characters outside
    // the font (the apostrophe, control characters, codes above 126 other
    // than the acute accent 180) are dropped. Null counts as empty.
    void SetText(const char* newText);
    const std::string& GetText() const { return text; }

    // The font: 95 characters, codes 32 to 126 with the acute accent (180)
    // in place of the apostrophe; -1 for a character outside it.
    static int GetAlphabetPosition(char character);
    // Row 0 (the bottom) to row 12 of the glyph at an alphabet position; bit
    // 7 - m of a row is column m.
    static const unsigned char* GetGlyph(int position);

private:
    Pointer<Vector3fArray> dotVertices;
    Pointer<IntArray> dotIndices;
    int vertexCount;
    int indexCount;
    float scaleX;
    float scaleY;
    float scaleZ;
    float cellScale;
    Vector3f dotOffset;
    Vector3f characterAdvance;
    Vector3f lineAdvance;
    Vector3f quadCorners[4];
    std::string text;
};

} // namespace Fm3
