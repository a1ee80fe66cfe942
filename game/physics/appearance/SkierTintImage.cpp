/*
 * Bakes up to four colour layers into a new RGBA8 image, one mip level at a time. CreateImage
 * reads each source through LevelOf, which marks an unusable level by null pixels, so that a bad
 * layer is skipped and the rest still bake. For each pixel the running colour passes through mask,
 * texture and overlay in that order, each layer working on the result of the one before. The
 * public members must be set before CreateImage runs, since it reads them only then.
 */
#include "game/physics/appearance/SkierTintImage.h"

#include "engine/foundation/core/SystemCalls.h"
#include "engine/scene/texture/Image.h"

#include <cstdint>

namespace Fm3
{

namespace
{

// One level of a source image as the bake reads it.
struct Level
{
    const std::uint8_t* pixels = nullptr;
    int bytes = 0;
    int width = 0;
    int height = 0;
};

// Level i of the image, clamped to its last; empty for a compressed image
// or a level without data.
Level LevelOf(const Image* image, int i)
{
    Level level;
    if (!image || image->GetLevelCount() == 0 || image->IsCompressed())
        return level;
    const int last = image->GetLevelCount() - 1;
    const int at = i < last ? i : last;
    level.pixels = image->GetLevelData(at);
    level.bytes = Image::GetBitsPerPixel(image->GetFormat()) / 8;
    level.width = image->GetWidth(at);
    level.height = image->GetHeight(at);
    // Multiplied as long long so that large sizes cannot overflow int; a level shorter than its
    // size implies counts as having no data.
    if (level.bytes < 1 || static_cast<long long>(level.width) * level.height * level.bytes >
                               image->GetLevelLength(at))
        level.pixels = nullptr;
    return level;
}

int Channel(float value)
{
    // Truncates rather than rounds: 0.5 gives 127. The result may lie outside 0 .. 255 and is
    // clamped by Byte only when written.
    return static_cast<int>(value * 255.0f);
}

std::uint8_t Byte(int value)
{
    return static_cast<std::uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
}

} // namespace

SkierTintImage::SkierTintImage() = default;

SkierTintImage::~SkierTintImage() = default;

void SkierTintImage::CreateImage(Pointer<Image>& out)
{
    out = nullptr;
    if (!mpTexture || mpTexture->GetLevelCount() == 0)
        return;
    const int width = mpTexture->GetWidth(0);
    const int height = mpTexture->GetHeight(0);
    Pointer<Image> image(new Image(Image::RGBA8, width, height, Image::CountLevels(width, height), nullptr));

    const ColorRGBA base = mpMaterial ? mpMaterial->diffuse : ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
    const int start[3] = {Channel(base.r), Channel(base.g), Channel(base.b)};
    const int detail[3] = {Channel(mDetailColor.r), Channel(mDetailColor.g), Channel(mDetailColor.b)};
    const std::uint8_t alpha = Byte(Channel(base.a));

    for (int i = 0; i < image->GetLevelCount(); ++i)
    {
        const int w = image->GetWidth(i);
        const int h = image->GetHeight(i);
        const int count = w * h;
        const Level texture = LevelOf(mpTexture, i);
        Level mask = LevelOf(mpMask, i);
        Level overlay = LevelOf(mpOverlay, i);
        const bool textureFits = texture.pixels && texture.width * texture.height >= count;
        // One index p serves all three sources, so mask and overlay must have the texture's exact
        // width and height, or their rows would drift apart.
        if (!textureFits || mask.width != texture.width || mask.height != texture.height)
            mask.pixels = nullptr;
        if (!textureFits || overlay.width != texture.width || overlay.height != texture.height)
            overlay.pixels = nullptr;

        const int length = image->GetLevelLength(i);
        auto* buffer = static_cast<std::uint8_t*>(SystemCalls::Allocate(static_cast<std::size_t>(length)));
        for (int p = 0; p < count; ++p)
        {
            int c[3] = {start[0], start[1], start[2]};
            if (mask.pixels)
            {
                const int m = mask.pixels[p * mask.bytes];
                // The shift divides by 256, not 255, so full weight loses a little: detail 200
                // with m = 255 gives 51000 >> 8 = 199.
                for (int k = 0; k < 3; ++k)
                    c[k] = (detail[k] * m + start[k] * (255 - m)) >> 8;
            }
            if (textureFits)
            {
                const std::uint8_t* t = texture.pixels + p * texture.bytes;
                // Three bytes have no alpha and replace the colour, mask tint included; four blend
                // by the fourth byte. Other sizes leave the colour as it is.
                if (texture.bytes == 3)
                {
                    for (int k = 0; k < 3; ++k)
                        c[k] = t[k];
                }
                else if (texture.bytes == 4)
                {
                    const int a = t[3];
                    for (int k = 0; k < 3; ++k)
                        c[k] = (t[k] * a + (255 - a) * c[k]) >> 8;
                }
            }
            // Blended last and by the same rules, so an opaque overlay pixel hides what the
            // texture put there.
            if (overlay.pixels)
            {
                const std::uint8_t* o = overlay.pixels + p * overlay.bytes;
                if (overlay.bytes == 3)
                {
                    for (int k = 0; k < 3; ++k)
                        c[k] = o[k];
                }
                else if (overlay.bytes == 4)
                {
                    const int a = o[3];
                    for (int k = 0; k < 3; ++k)
                        c[k] = ((255 - a) * c[k] + o[k] * a) >> 8;
                }
            }
            std::uint8_t* pixel = buffer + 4 * p;
            pixel[0] = Byte(c[0]);
            pixel[1] = Byte(c[1]);
            pixel[2] = Byte(c[2]);
            // The alpha bytes of texture and overlay serve only as blend weights and never reach
            // the result.
            pixel[3] = alpha;
        }
        image->SetLevelData(i, buffer);
    }
    out = image;
}

} // namespace Fm3
