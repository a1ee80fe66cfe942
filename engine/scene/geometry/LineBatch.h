#pragma once

#include "engine/foundation/math/ColorRGB.h"
#include "engine/scene/geometry/Geometry.h"

namespace Fm3
{

class ColorRGBAArray;
class VertexColorEffect;

// Up to 1024 line vertices with a colour each, drawn as segments, a strip or
// a loop with one colour per vertex. Vertices are added one by one in the
// current line colour.
class LineBatch : public Geometry
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    static constexpr int Capacity = 1024;

    enum Mode
    {
        Segments = 0,
        Strip,
        Loop
    };

    // Empty segments in green.
    LineBatch();
    ~LineBatch() override;

    int GetLineMode() const { return lineMode; }
    // A mode outside 0..2 is ignored.
    void SetLineMode(int mode);
    const ColorRGB& GetLineColor() const { return lineColor; }
    void SetLineColor(const ColorRGB& color) { lineColor = color; }
    int GetUsedCount() const { return usedCount; }
    // Appends one vertex in the line colour; false when the batch is full.
    bool AddVertex(const Vector3f& position);
    void Clear() { usedCount = 0; }

    ColorRGBAArray* GetColors() const;
    VertexColorEffect* GetColorEffect() const;

    // Stream form after the Geometry part: int32 used count, int32 line
    // mode. The colour is not saved.
    // A loaded batch draws with the colour effect it was saved with, whose
    // colours the added vertices then take.
    void Load(Stream& stream, StreamLink* record) override;
    void Link(Stream& stream, StreamLink* record) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

private:
    int lineMode;
    ColorRGB lineColor;
    Pointer<ColorRGBAArray> colors;
    int usedCount;
    Pointer<VertexColorEffect> colorEffect;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::LineBatch)
