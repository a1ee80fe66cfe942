#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/graph/SceneObject.h"

namespace Fm3
{

class ColorRGBAArray;
class ColorRGBArray;
class Geometry;
class Renderer;
class Texture;
class Vector2fArray;

// How a geometry or a subtree is drawn: its vertex colours, its textures
// (texture i on texture unit i, with texture-coordinate array i) and the
// renderer's draw function that does the drawing. Spatial objects keep a
// list of effects and draw with the first one the renderer supports.
class Effect : public SceneObject
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    // A renderer member function without arguments.
    using DrawFunction = void (Renderer::*)();

    // No colours, no textures, drawn by Renderer::DrawPrimitive.
    Effect();
    ~Effect() override;

    // A new effect of the same class holding the same data (shared, with
    // references); the caller takes it into a Pointer.
    virtual Effect* Clone() const;
    // Hands every texture, in order, to the renderer's texture manager, which
    // binds it unless it is bound already. The second argument is the
    // effect's own; the base does not use it.
    virtual void PrepareTextures(Renderer* renderer, int extra);
    // Whether the geometry takes part in this effect's pass while the effect
    // is the renderer's draw filter.
    virtual bool AcceptsGeometry(Geometry* geometry);
    // The target draws with this effect's function and colours and gains its
    // textures and coordinate arrays after its own.
    virtual void CopyTo(Effect* target) const;

    DrawFunction GetDrawFunction() const { return drawFunction; }
    void SetDrawFunction(DrawFunction function) { drawFunction = function; }

    // Vertex colours; the four-channel array wins when both are set.
    ColorRGBArray* GetColorRGBs() const;
    void SetColorRGBs(ColorRGBArray* colors);
    ColorRGBAArray* GetColorRGBAs() const;
    void SetColorRGBAs(ColorRGBAArray* colors);

    int GetTextureCount() const { return textures.GetQuantity(); }
    Texture* GetTexture(int i) const;
    void AppendTexture(Texture* texture);
    // Takes texture i out of the list, the later ones moving down; an index
    // past the end changes nothing.
    void RemoveTexture(int i);
    // Array i gives the coordinates of texture i; those beyond the texture
    // count are extra coordinate sets of shader effects.
    int GetTextureCoordinateCount() const { return textureCoordinates.GetQuantity(); }
    Vector2fArray* GetTextureCoordinates(int i) const;
    void AppendTextureCoordinates(Vector2fArray* coordinates);
    // Replaces array i; an index past the end changes nothing.
    void SetTextureCoordinates(int i, Vector2fArray* coordinates);
    // The list becomes one entry, the given array (null leaves an empty slot).
    void SetOnlyTextureCoordinates(Vector2fArray* coordinates);

    // The SceneObject part, then the colour arrays, the textures and the
    // coordinate arrays, in that order.
    Object* FindObjectNamed(const String& objectName) override;
    void CollectObjectsNamed(const String& objectName, Array<Object*>& found) override;

    // Stream form after the SceneObject part: links of the three- and the
    // four-channel colours, int32 texture count and the texture links, int32
    // coordinate-array count and their links. The draw function is not saved.
    void Load(Stream& stream, StreamLink* record) override;
    void Link(Stream& stream, StreamLink* record) override;
    bool Register(Stream& stream, Object* owner, const char* streamName) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

protected:
    Pointer<ColorRGBArray> colorRGBs;
    Pointer<ColorRGBAArray> colorRGBAs;
    Array<Pointer<Texture>> textures;
    Array<Pointer<Vector2fArray>> textureCoordinates;
    DrawFunction drawFunction;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::Effect)
