#pragma once

#include "engine/foundation/math/ColorRGBA.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/state/MaterialState.h"
#include "engine/scene/texture/ImageSource.h"

namespace Fm3
{

// A part's appearance baked into one RGBA texture, made when the texture
// manager first binds the texture: the material's diffuse colour, the detail
// colour where the mask is bright, the style texture over it (replacing the
// colour, or blended by its alpha) and the overlay last, every pixel with
// the material's alpha. The texture fixes the size and the mip levels; mask
// and overlay are read pixel for pixel in step with it.
class SkierTintImage : public ImageSource
{
public:
    SkierTintImage();
    ~SkierTintImage() override;

    // Out stays null without a texture (the part then keeps its material
    // colour). A mask or overlay whose level is not the texture's size is
    // left out of that level.
    void CreateImage(Pointer<Image>& out) override;

    Pointer<MaterialState> mpMaterial;
    ColorRGBA mDetailColor;
    Pointer<Image> mpMask;
    Pointer<Image> mpTexture;
    Pointer<Image> mpOverlay;
};

} // namespace Fm3
