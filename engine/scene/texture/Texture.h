#pragma once

#include "engine/foundation/math/ColorRGBA.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/graph/SceneObject.h"
#include "engine/scene/render/RendererBinding.h"

namespace Fm3
{

// How an image is sampled (filtering, wrapping, apply mode, coordinate
// generation, combine settings, colours), the image itself (an Image, or an
// image definition the texture manager still has to load), and per renderer
// the binding to the device texture made from it. A texture without image
// describes one that is drawn into (render-target size and formats).
class Texture : public SceneObject
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    enum Combine
    {
        CombineFunctionRGB = 0,
        CombineFunctionAlpha,
        CombineSource0RGB,
        CombineSource1RGB,
        CombineSource2RGB,
        CombineSource0Alpha,
        CombineSource1Alpha,
        CombineSource2Alpha,
        CombineOperand0RGB,
        CombineOperand1RGB,
        CombineOperand2RGB,
        CombineOperand0Alpha,
        CombineOperand1Alpha,
        CombineOperand2Alpha,
        CombineScaleRGB,
        CombineScaleAlpha,
        CombineCount
    };

    // Takes a reference to the image (may be null).
    explicit Texture(SceneObject* image = nullptr);
    // Each renderer's texture manager releases the device texture it made.
    ~Texture() override;

    // 0 fastest, 1 nicest.
    int GetCorrection() const { return correction; }
    void SetCorrection(int value) { correction = value; }
    // 0 replace, 1 decal, 2 modulate, 3 blend, 4 add, 5 combine.
    int GetApplyMode() const { return applyMode; }
    void SetApplyMode(int value) { applyMode = value; }
    // 0 clamp, 1 repeat, 2 clamp to border, 3 clamp to edge.
    int GetWrapS() const { return wrapS; }
    int GetWrapT() const { return wrapT; }
    void SetWrap(int s, int t)
    {
        wrapS = s;
        wrapT = t;
    }
    // 0 nearest, 1 linear.
    int GetMagnificationFilter() const { return magnificationFilter; }
    void SetMagnificationFilter(int filter) { magnificationFilter = filter; }
    // 0 nearest, 1 linear (level 0 only); 2..5 the mipmapped filters.
    int GetMinificationFilter() const { return minificationFilter; }
    void SetMinificationFilter(int filter) { minificationFilter = filter; }
    // 0 none, 1 sphere map, 2 projection, 3..5 eye-linear modes.
    int GetCoordinateGeneration() const { return coordinateGeneration; }
    void SetCoordinateGeneration(int value) { coordinateGeneration = value; }
    const ColorRGBA& GetBlendColor() const { return blendColor; }
    void SetBlendColor(const ColorRGBA& color) { blendColor = color; }
    // (-1, -1, -1, -1) while not set: the device gets no border colour then.
    const ColorRGBA& GetBorderColor() const { return borderColor; }
    void SetBorderColor(const ColorRGBA& color) { borderColor = color; }
    bool HasBorderColor() const;
    int GetCombine(int which) const { return which >= 0 && which < CombineCount ? combine[which] : 0; }
    void SetCombine(int which, int value)
    {
        if (which >= 0 && which < CombineCount)
            combine[which] = value;
    }
    // Added to the mipmap level the device picks.
    float GetLevelOfDetailBias() const { return levelOfDetailBias; }
    void SetLevelOfDetailBias(float bias) { levelOfDetailBias = bias; }

    int GetRenderTargetWidth() const { return renderTargetWidth; }
    int GetRenderTargetHeight() const { return renderTargetHeight; }
    int GetRenderTargetInternalFormat() const { return renderTargetInternalFormat; }
    int GetRenderTargetPixelFormat() const { return renderTargetPixelFormat; }
    void SetRenderTargetFormat(int width, int height, int internalFormat, int pixelFormat)
    {
        renderTargetWidth = width;
        renderTargetHeight = height;
        renderTargetInternalFormat = internalFormat;
        renderTargetPixelFormat = pixelFormat;
    }
    int GetRenderTargetIndex() const { return renderTargetIndex; }
    void SetRenderTargetIndex(int index) { renderTargetIndex = index; }

    // The image, or the image definition still to be loaded.
    Pointer<SceneObject> GetImage() const { return image; }
    void SetImage(SceneObject* newImage) { image = newImage; }

    RendererBindingArray& GetRendererBindings() { return bindings; }

    // The SceneObject part, then the image.
    Object* FindObjectNamed(const String& objectName) override;
    void CollectObjectsNamed(const String& objectName, Array<Object*>& found) override;

    // Stream form after the SceneObject part: correction, apply mode, wrap
    // S and T, magnification and minification filter, coordinate generation
    // (int32 each); blend and border colour (four floats each); the sixteen
    // combine ints; the level-of-detail bias (float; absent in streams of
    // version 1.00 and 0.00, where it is 0); the link of the image.
    void Load(Stream& stream, StreamLink* record) override;
    void Link(Stream& stream, StreamLink* record) override;
    bool Register(Stream& stream, Object* owner, const char* streamName) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

    // Whether a stream of that version carries the level-of-detail bias.
    static bool StreamsBias(const StreamFormatVersion& version);

protected:
    int correction;
    int applyMode;
    int wrapS;
    int wrapT;
    int magnificationFilter;
    int minificationFilter;
    int coordinateGeneration;
    ColorRGBA blendColor;
    ColorRGBA borderColor;
    int combine[CombineCount];
    float levelOfDetailBias;
    int renderTargetWidth;
    int renderTargetHeight;
    int renderTargetInternalFormat;
    int renderTargetPixelFormat;
    Pointer<SceneObject> image;
    RendererBindingArray bindings;
    int renderTargetIndex;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::Texture)
