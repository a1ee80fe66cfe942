// The Direct3D 9 renderer's textures and texture units: engine images become
// managed device textures shrunk to the device's limits; each unit is set up
// from its texture's apply mode or combine settings, samplers and
// texture-coordinate generation.

#include "engine/renderers/dx9/Dx9Renderer.h"

#include "compat/d3d9/D3dDxtBlocks.h"
#include "compat/d3d9/D3dPixelFormat.h"
#include "compat/d3d9/D3dx9Surface.h"
#include "engine/effects/texturemap/AlphaSpotEffect.h"
#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/log/Log.h"
#include "engine/foundation/object/Main.h"
#include "engine/renderers/dx9/Dx9ResourceId.h"
#include "engine/renderers/dx9/Dx9TextureStage.h"
#include "engine/scene/camera/ParallelCamera.h"
#include "engine/scene/effect/Effect.h"
#include "engine/scene/effect/LockableEffect.h"
#include "engine/scene/render/RenderTarget.h"
#include "engine/scene/texture/Image.h"
#include "engine/scene/texture/Texture.h"
#include "engine/scene/texture/TextureManager.h"

#include <cstring>

namespace Fm3
{

namespace
{

// For uncompressed formats pitchFactor is the bytes per pixel, used by the red and blue swap and
// by HalveLevel. UploadLevels does not use it for compressed ones, whose decoded texels take 4
// bytes. The two flags go into TextureInfo, where SetUpUnit learns which half of a stage the
// texture has no data for.
struct FormatEntry
{
    D3DFORMAT format;
    int pitchFactor;
    std::uint8_t hasAlpha;
    std::uint8_t hasColour;
};

constexpr FormatEntry Formats[] = {
    {D3DFMT_R8G8B8, 3, 0, 1}, {D3DFMT_A8R8G8B8, 4, 1, 1}, {D3DFMT_A8, 1, 1, 0},
    {D3DFMT_DXT1, 2, 0, 1},   {D3DFMT_DXT3, 4, 1, 1},     {D3DFMT_DXT5, 4, 1, 1},
};

// The image's format number is the index, so the order of the table is fixed. UploadLevels depends
// on it as well: formats 0 and 1 get their red and blue swapped, and 3 and above are compressed
// blocks. A number outside the table is treated as 32-bit colour with alpha.
const FormatEntry& FormatOf(int format)
{
    return format >= 0 && format < 6 ? Formats[format] : Formats[1];
}

// MinFilters and MipFilters are read with the same index and must be changed as a pair. Indices 0
// and 1 use no mipmaps; index 4 filters linearly within a level and takes the nearest level.
constexpr DWORD MinFilters[] = {D3DTEXF_POINT, D3DTEXF_LINEAR, D3DTEXF_POINT,
                                D3DTEXF_POINT, D3DTEXF_LINEAR, D3DTEXF_LINEAR};
constexpr DWORD MipFilters[] = {D3DTEXF_NONE,  D3DTEXF_NONE,   D3DTEXF_POINT,
                                D3DTEXF_LINEAR, D3DTEXF_POINT, D3DTEXF_LINEAR};
constexpr DWORD WrapModes[] = {D3DTADDRESS_CLAMP, D3DTADDRESS_WRAP, D3DTADDRESS_BORDER, D3DTADDRESS_CLAMP};

template <std::size_t N>
DWORD Map(const DWORD (&table)[N], int index, DWORD fallback)
{
    return index >= 0 && static_cast<std::size_t>(index) < N ? table[index] : fallback;
}

int AtLeastOne(int value)
{
    return value < 1 ? 1 : value;
}

// Works in place and undoes itself when run a second time, which UploadLevels uses to restore the
// pixels. Bytes 1 and 3 are not touched, so the same loop serves 3-byte and 4-byte texels.
void SwapRedAndBlue(std::uint8_t* pixels, int count, int stride)
{
    for (int i = 0; i < count; ++i)
    {
        std::uint8_t* texel = pixels + static_cast<std::size_t>(i) * static_cast<std::size_t>(stride);
        const std::uint8_t first = texel[0];
        texel[0] = texel[2];
        texel[2] = first;
    }
}

// Half the size, each channel the truncated mean of the existing samples of
// its 2 x 2 block; the buffer comes from SystemCalls::Allocate.
std::uint8_t* HalveLevel(const std::uint8_t* pixels, int width, int height, int bytesPerPixel)
{
    // Halving rounds down but stops at 1: a 5 x 1 level becomes 2 x 1, and its fifth column is not
    // sampled.
    const int halfWidth = AtLeastOne(width >> 1);
    const int halfHeight = AtLeastOne(height >> 1);
    auto* half = static_cast<std::uint8_t*>(SystemCalls::Allocate(static_cast<std::size_t>(halfWidth) *
                                                                    static_cast<std::size_t>(halfHeight) *
                                                                    static_cast<std::size_t>(bytesPerPixel)));
    for (int y = 0; y < halfHeight; ++y)
        for (int x = 0; x < halfWidth; ++x)
            for (int c = 0; c < bytesPerPixel; ++c)
            {
                int sum = 0;
                int samples = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx)
                    {
                        const int sx = 2 * x + dx;
                        const int sy = 2 * y + dy;
                        // In a level one texel wide or high, half of each block lies outside.
                        // Those samples are skipped and not counted, so a 1 x 4 level gives two
                        // texels, each the mean of 2 samples.
                        if (sx >= width || sy >= height)
                            continue;
                        sum += pixels[(static_cast<std::size_t>(sy) * static_cast<std::size_t>(width) +
                                       static_cast<std::size_t>(sx)) *
                                          static_cast<std::size_t>(bytesPerPixel) +
                                      static_cast<std::size_t>(c)];
                        ++samples;
                    }
                half[(static_cast<std::size_t>(y) * static_cast<std::size_t>(halfWidth) +
                      static_cast<std::size_t>(x)) *
                         static_cast<std::size_t>(bytesPerPixel) +
                     static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(samples ? sum / samples : 0);
            }
    return half;
}

// The pixels of a compressed level, 4 bytes each in red, green, blue,
// alpha order; the buffer comes from SystemCalls::Allocate.
std::uint8_t* DecodeBlocks(D3DFORMAT format, const std::uint8_t* blocks, int width, int height)
{
    if (!blocks)
        return nullptr;
    // A block covers 4 x 4 texels, in 8 bytes for DXT1 and 16 for the others. Edges that do not
    // fill a block still store a whole one, so a width of 5 has (5 + 3) / 4 = 2 blocks per row.
    const int blockBytes = format == D3DFMT_DXT1 ? 8 : 16;
    const int across = (width + 3) / 4;
    auto* pixels = static_cast<std::uint8_t*>(
        SystemCalls::Allocate(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4));
    std::uint8_t decoded[64];
    for (int by = 0; by < height; by += 4)
        for (int bx = 0; bx < width; bx += 4)
        {
            D3dDxtBlocks::Decode(format,
                                 blocks + (static_cast<std::size_t>(by / 4) * static_cast<std::size_t>(across) +
                                           static_cast<std::size_t>(bx / 4)) *
                                              static_cast<std::size_t>(blockBytes),
                                 decoded);
            // Texel i sits at column i % 4 and row i / 4 of its block, so i = 6 is column 2, row
            // 1. Texels past the level's edge are padding; copying them would overwrite the next
            // row or run past the buffer.
            for (int i = 0; i < 16; ++i)
            {
                const int x = bx + i % 4;
                const int y = by + i / 4;
                if (x < width && y < height)
                    std::memcpy(pixels + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                          static_cast<std::size_t>(x)) * 4,
                                decoded + i * 4, 4);
            }
        }
    return pixels;
}

DWORD FloatBits(float value)
{
    DWORD bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The back end draws into no render targets.
RenderTarget* CreateNoRenderTarget(const RendererSettings&, int width, int height, Renderer* renderer)
{
    if (width <= 0 || height <= 0 || !renderer)
        return nullptr;
    return nullptr;
}

// Deleting null does nothing, so the null that CreateNoRenderTarget hands out can be passed back
// here.
void DestroyNoRenderTarget(RenderTarget* target)
{
    delete target;
}

// The initialiser runs once and queues ClearRenderTargetHooks with Main; the value itself carries
// no information.
const bool HooksTerminatorQueued = [] {
    Main::AddTerminator(&Dx9Renderer::ClearRenderTargetHooks);
    return true;
}();

} // namespace

void Dx9Renderer::ClearRenderTargetHooks()
{
    RenderTargetCreateHook = nullptr;
    RenderTargetDestroyHook = nullptr;
}

void Dx9Renderer::InstallRenderTargetHooks()
{
    (void)HooksTerminatorQueued;
    RenderTargetCreateHook = &CreateNoRenderTarget;
    RenderTargetDestroyHook = &DestroyNoRenderTarget;
}

// With an image this builds a managed texture and fills its levels. Without one it makes an empty,
// single-level render target from the texture's own settings, which is why a null texture is
// rejected only on that path. The skip drops the image's largest levels.
RendererResourceId Dx9Renderer::LoadTexture(Texture* texture, Image* image, int skip)
{
    if (skip < 0)
        skip = 0;
    int width;
    int height;
    int levels;
    int format;
    DWORD usage;
    D3DPOOL pool;
    if (image)
    {
        format = image->GetFormat();
        const int fullWidth = AtLeastOne(image->GetWidth());
        const int fullHeight = AtLeastOne(image->GetHeight());
        int shrink = 0;
        // Counts the halvings that bring both sides within the device's limits. The larger of this
        // and the requested skip is used, not their sum. A 4096 x 1024 image with 13 levels, on a
        // device limited to 2048 and with no skip requested, gives shrink 1, hence 2048 x 512 with
        // 12 levels.
        for (int w = fullWidth, h = fullHeight;
             w > static_cast<int>(caps.MaxTextureWidth) || h > static_cast<int>(caps.MaxTextureHeight);
             w /= 2, h /= 2)
            ++shrink;
        if (shrink > skip)
            skip = shrink;
        // At least one level, also when the shrink passes the image's levels.
        levels = image->GetLevelCount() - skip;
        if (levels < 1)
            levels = 1;
        width = AtLeastOne(fullWidth >> skip);
        height = AtLeastOne(fullHeight >> skip);
        usage = 0;
        // The runtime keeps a system-memory copy of managed textures and restores them after a
        // device reset. Direct3D does not allow render targets in that pool, so the other branch
        // takes the default one.
        pool = D3DPOOL_MANAGED;
        if (fullWidth > static_cast<int>(caps.MaxTextureWidth))
            Log::Info("Warning: texture width > graphics card capabilities, shrinking by %i miplevels", skip);
        if (fullHeight > static_cast<int>(caps.MaxTextureHeight))
            Log::Info("Warning: texture height > graphics card capabilities, shrinking by %i miplevels", skip);
    }
    else
    {
        if (!texture)
            return RendererResourceId();
        format = texture->GetRenderTargetInternalFormat();
        width = AtLeastOne(texture->GetRenderTargetWidth());
        height = AtLeastOne(texture->GetRenderTargetHeight());
        levels = 1;
        usage = D3DUSAGE_RENDERTARGET;
        pool = D3DPOOL_DEFAULT;
    }
    const FormatEntry& entry = FormatOf(format);
    // Records the size after shrinking, not the image's own, because SetUpUnit works out its
    // half-texel offset from it.
    TextureInfo info{width, height, entry.hasAlpha, entry.hasColour};

    IDirect3DTexture9* deviceTexture = nullptr;
    lastResult = D3DXCreateTexture(device, static_cast<UINT>(width), static_cast<UINT>(height),
                                   static_cast<UINT>(levels), usage, entry.format, pool, &deviceTexture);
    ++textureCount;
    if (deviceTexture && image)
        UploadLevels(deviceTexture, image, skip, levels);
    if (deviceTexture)
    {
        deviceTexture->AddDirtyRect(nullptr);
        textureInfo.emplace(deviceTexture, info);
    }
    return Dx9ResourceIdOf(deviceTexture);
}

// Fills device level j from image level skip + j. While the image has that level its data is used
// directly; after that, each made level serves as the source of the next.
void Dx9Renderer::UploadLevels(IDirect3DTexture9* deviceTexture, Image* image, int skip, int levels)
{
    const int format = image->GetFormat();
    const FormatEntry& entry = FormatOf(format);
    // Direct3D stores blue in the first byte of these two formats, so levels with red first are
    // swapped before the upload.
    const bool swapped = format == 0 || format == 1;
    const bool compressed = format >= 3;
    const int last = image->GetLevelCount() - 1;
    if (last < 0)
        return;
    // A level the image lacks is made by halving the one before it; the
    // blocks of a compressed image are decoded first and the made levels
    // encoded again by the upload.
    const int madeBytes = compressed ? 4 : entry.pitchFactor;
    std::uint8_t* decodedLast = nullptr;
    std::uint8_t* made = nullptr;
    int madeWidth = 0;
    int madeHeight = 0;
    for (int j = 0; j < levels; ++j)
    {
        const int wanted = skip + j;
        std::uint8_t* pixels;
        int levelWidth;
        int levelHeight;
        D3DFORMAT sourceFormat = entry.format;
        int pitchFactor = entry.pitchFactor;
        bool swap = swapped;
        if (wanted <= last)
        {
            pixels = image->GetLevelData(wanted);
            levelWidth = AtLeastOne(image->GetWidth(wanted));
            levelHeight = AtLeastOne(image->GetHeight(wanted));
        }
        else
        {
            const std::uint8_t* from = made;
            int fromWidth = made ? madeWidth : AtLeastOne(image->GetWidth(last));
            int fromHeight = made ? madeHeight : AtLeastOne(image->GetHeight(last));
            if (!made && compressed)
            {
                if (!decodedLast)
                    decodedLast = DecodeBlocks(entry.format, image->GetLevelData(last), fromWidth, fromHeight);
                from = decodedLast;
            }
            else if (!made)
            {
                from = image->GetLevelData(last);
            }
            if (!from)
                continue;
            // The first made level can lie several halvings below the image's last. With last = 1
            // and skip = 3, wanted starts at 3 and two steps are needed. From then on made is one
            // level behind, so one step is enough.
            const int steps = made ? 1 : wanted - last;
            std::uint8_t* current = nullptr;
            for (int s = 0; s < steps; ++s)
            {
                std::uint8_t* half = HalveLevel(current ? current : from, fromWidth, fromHeight, madeBytes);
                if (current)
                    SystemCalls::Deallocate(current);
                current = half;
                fromWidth = AtLeastOne(fromWidth >> 1);
                fromHeight = AtLeastOne(fromHeight >> 1);
            }
            // The old level can be freed only now, because from pointed to it during the halving.
            // When from is the image's own data it is not freed here, since the image owns it.
            if (made)
                SystemCalls::Deallocate(made);
            made = current;
            madeWidth = fromWidth;
            madeHeight = fromHeight;
            pixels = made;
            levelWidth = madeWidth;
            levelHeight = madeHeight;
            if (compressed)
            {
                // Red, green, blue, alpha in byte order.
                sourceFormat = D3DFMT_A8B8G8R8;
                pitchFactor = 4;
                swap = false;
            }
        }
        if (!pixels)
            continue;
        IDirect3DSurface9* surface = nullptr;
        lastResult = deviceTexture->GetSurfaceLevel(static_cast<UINT>(j), &surface);
        if (!surface)
            continue;
        const int texels = levelWidth * levelHeight;
        // For a level the image has, this changes the image's own memory. No path may leave the
        // loop body between here and the second swap, or the image would keep red and blue
        // exchanged and its next upload would be wrong.
        if (swap)
            SwapRedAndBlue(pixels, texels, pitchFactor);
        const RECT source{0, 0, levelWidth, levelHeight};
        // The pitch must follow sourceFormat, not entry.format: a made level of a compressed image
        // is plain 32-bit texels here, which the call encodes into the surface's block format.
        lastResult = D3DXLoadSurfaceFromMemory(surface, nullptr, nullptr, pixels, sourceFormat,
                                               static_cast<UINT>(D3dPixelFormat::RowPitch(sourceFormat, levelWidth)),
                                               nullptr,
                                               &source, D3DX_DEFAULT, 0);
        surface->Release();
        // Back as they were: the image's levels stay unchanged, and a made
        // level is halved again for the next one.
        if (swap)
            SwapRedAndBlue(pixels, texels, pitchFactor);
    }
    if (decodedLast)
        SystemCalls::Deallocate(decodedLast);
    if (made)
        SystemCalls::Deallocate(made);
}

// No render textures in this back end.
RendererResourceId Dx9Renderer::LoadDepthTexture(DepthTexture*)
{
    return RendererResourceId();
}

// The record is erased along with the texture because a later texture may get the same address,
// and emplace in LoadTexture would then keep the stale size. The caller's identifier ends up as
// the empty one that LoadTexture returns when it has nothing to load.
void Dx9Renderer::ReleaseTexture(RendererResourceId* identifier)
{
    if (!identifier)
        return;
    if (auto* texture = Dx9ObjectOf<IDirect3DTexture9>(*identifier))
    {
        textureInfo.erase(texture);
        texture->Release();
        --textureCount;
    }
    *identifier = RendererResourceId();
}

// Gives null for a texture that LoadTexture did not record. The result points into the map, so it
// must not be kept across a ReleaseTexture of the same texture.
const Dx9Renderer::TextureInfo* Dx9Renderer::FindTextureInfo(IDirect3DTexture9* texture) const
{
    const auto found = textureInfo.find(texture);
    return found == textureInfo.end() ? nullptr : &found->second;
}

void Dx9Renderer::EnableTexture(int unit, int index, Effect* effect)
{
    if (!effect || effect->GetTextureCount() <= 0)
        return;
    const int count = effect->GetTextureCount();
    // The texture index is clamped, so index 3 of an effect with two textures uses texture 1. The
    // coordinate index is not: without a matching set uvs stays null, and SetUpUnit leaves the
    // unit's coordinates as they were.
    Texture* texture = effect->GetTexture(index < 0 ? 0 : (index >= count ? count - 1 : index));
    Vector2fArray* uvs = nullptr;
    if (index >= 0 && index < effect->GetTextureCoordinateCount())
        uvs = effect->GetTextureCoordinates(index);
    // The alpha spot scales its world mapping.
    const auto* spot = dynamic_cast<const AlphaSpotEffect*>(effect);
    // Works as a hidden argument to SetUpUnit, which reads it for coordinate generation 3. It goes
    // back to 1 after the call so that the next effect is not scaled by this one.
    planarScale[0] = spot ? spot->GetSpotScale().x : 1.0f;
    planarScale[1] = spot ? spot->GetSpotScale().y : 1.0f;
    SetUpUnit(unit, texture, uvs, true);
    planarScale[0] = 1.0f;
    planarScale[1] = 1.0f;
}

void Dx9Renderer::EnableTexture2(int unit, int index, LockableEffect* effect)
{
    if (!effect || effect->GetTextureCount() <= 0)
        return;
    const int count = effect->GetTextureCount();
    Texture* texture = effect->GetTexture(index < 0 ? 0 : (index >= count ? count - 1 : index));
    // Lockable effects pass no coordinate array here, and with fullPath false the projected
    // coordinate generation, case 2, leaves the unit's transform and coordinate states untouched.
    SetUpUnit(unit, texture, nullptr, false);
}

void Dx9Renderer::SetUpUnit(int unit, Texture* texture, Vector2fArray* uvs, bool fullPath)
{
    if (!texture || !textureManager || unit < 0)
        return;
    // Starts at zero so that a lookup that writes nothing ends at the null check below.
    std::uint64_t bits = 0;
    textureManager->GetResourceId(texture, 8, &bits);
    auto* deviceTexture = reinterpret_cast<IDirect3DTexture9*>(static_cast<std::uintptr_t>(bits));
    if (!deviceTexture)
        return;
    const TextureInfo* info = FindTextureInfo(deviceTexture);
    const TextureInfo fallback{1, 1, 1, 1};
    if (!info)
        info = &fallback;
    const DWORD stage = static_cast<DWORD>(unit);
    // The device has one texture factor for all its stages. Unit 0 starts a new set, and the first
    // unit that needs the factor supplies its blend colour; if units 0 and 1 both need it, the
    // colour of unit 1 is not sent. Units must therefore be set up from 0 upwards.
    if (unit == 0)
        textureFactorSet = 0;
    lastResult = device->SetTexture(stage, deviceTexture);

    // Must come before EnableUVs, which stores the array in whichever unit is active.
    SelectTextureUnit(unit);
    if (uvs)
        EnableUVs(uvs);
    if (static_cast<std::size_t>(unit) < units.size())
        units[static_cast<std::size_t>(unit)].enabled = 1;
    deviceTexture->SetPriority(0xFFFFFFFFu);

    Dx9StageRecord colour;
    Dx9StageRecord alpha;
    int combine[Texture::CombineCount];
    for (int i = 0; i < Texture::CombineCount; ++i)
        combine[i] = texture->GetCombine(i);
    Dx9StageRecord::FromApplyMode(texture->GetApplyMode(), combine, colour, alpha);
    // A texture without colour, such as an alpha-only one, would otherwise feed meaningless colour
    // into the stage, so that half just hands on its input. The same holds for alpha in a texture
    // that has none.
    if (!info->hasColour)
        colour = Dx9StageRecord::PassThrough();
    if (!info->hasAlpha)
        alpha = Dx9StageRecord::PassThrough();
    const D3DTEXTURESTAGESTATETYPE colourStates[4] = {D3DTSS_COLOROP, D3DTSS_COLORARG0, D3DTSS_COLORARG1,
                                                      D3DTSS_COLORARG2};
    const D3DTEXTURESTAGESTATETYPE alphaStates[4] = {D3DTSS_ALPHAOP, D3DTSS_ALPHAARG0, D3DTSS_ALPHAARG1,
                                                     D3DTSS_ALPHAARG2};
    const Dx9StageRecord* records[2] = {&colour, &alpha};
    const D3DTEXTURESTAGESTATETYPE* states[2] = {colourStates, alphaStates};
    for (int r = 0; r < 2; ++r)
    {
        const Dx9StageRecord& record = *records[r];
        // Argument a of a record goes to states[r][a + 1], since entry 0 is the operation.
        // Argument 1 is sent for each record, argument 2 from a count of 2, and argument 0 only
        // for a count of 3, because Direct3D reads it just for operations with three operands.
        lastResult = device->SetTextureStageState(stage, states[r][0], record.operation);
        lastResult = device->SetTextureStageState(stage, states[r][2], record.argument[1]);
        if (record.count > 1)
            lastResult = device->SetTextureStageState(stage, states[r][3], record.argument[2]);
        if (record.count > 2)
            lastResult = device->SetTextureStageState(stage, states[r][1], record.argument[0]);
    }

    // Apply mode 3 needs the texture factor in any case. Mode 5 needs it only if one of its
    // sources, from CombineSource0RGB to CombineSource2Alpha, is 2.
    bool usesFactor = texture->GetApplyMode() == 3;
    if (texture->GetApplyMode() == 5)
        for (int i = Texture::CombineSource0RGB; i <= Texture::CombineSource2Alpha; ++i)
            if (combine[i] == 2)
                usesFactor = true;
    if (usesFactor)
    {
        if (!textureFactorSet)
            lastResult = device->SetRenderState(D3DRS_TEXTUREFACTOR, PackColour(texture->GetBlendColor()));
        textureFactorSet = 1;
    }

    const int minification = texture->GetMinificationFilter();
    lastResult = device->SetSamplerState(stage, D3DSAMP_MAGFILTER,
                                         texture->GetMagnificationFilter() == 0 ? D3DTEXF_POINT : D3DTEXF_LINEAR);
    lastResult = device->SetSamplerState(stage, D3DSAMP_MINFILTER, Map(MinFilters, minification, D3DTEXF_LINEAR));
    lastResult = device->SetSamplerState(stage, D3DSAMP_MIPFILTER, Map(MipFilters, minification, D3DTEXF_NONE));
    lastResult = device->SetSamplerState(stage, D3DSAMP_MIPMAPLODBIAS, FloatBits(texture->GetLevelOfDetailBias()));
    // Index 2 is the border entry of WrapModes. The other modes do not read the colour, so it is
    // sent only if one of the two directions uses it.
    if (texture->GetWrapS() == 2 || texture->GetWrapT() == 2)
        lastResult = device->SetSamplerState(stage, D3DSAMP_BORDERCOLOR, PackColour(texture->GetBorderColor()));
    lastResult = device->SetSamplerState(stage, D3DSAMP_ADDRESSU, Map(WrapModes, texture->GetWrapS(), D3DTADDRESS_CLAMP));
    lastResult = device->SetSamplerState(stage, D3DSAMP_ADDRESSV, Map(WrapModes, texture->GetWrapT(), D3DTADDRESS_CLAMP));

    // B: to texture space, with a half-texel offset.
    D3DXMATRIX bias{};
    bias.m[0][0] = 0.5f;
    bias.m[1][1] = 0.5f;
    bias.m[2][2] = 1.0f;
    // Direct3D multiplies row vectors, so the offsets stand in the last row. For a width of 256
    // the offset is 0.5 / 256 + 0.5, about 0.502: an input of -1 lands at about 0.002, half a
    // texel, and 0 lands half a texel past the middle.
    bias.m[3][0] = 0.5f / static_cast<float>(info->width) + 0.5f;
    bias.m[3][1] = 0.5f / static_cast<float>(info->height) + 0.5f;
    bias.m[3][3] = 1.0f;
    const auto textureTransform = static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0 + unit);
    switch (texture->GetCoordinateGeneration())
    {
    case 0:
        // The unit reads the vertex coordinate set of its own number. The transform is switched
        // off explicitly because an earlier texture on this stage may have left one active.
        lastResult = device->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, stage);
        lastResult = device->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
        break;
    case 1:
        lastResult = device->SetTransform(textureTransform, &bias);
        // The high bits ask the device to generate coordinates from the camera-space normal; the
        // low bits keep the stage's index, which still selects the wrapping state.
        lastResult = device->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, stage | D3DTSS_TCI_CAMERASPACENORMAL);
        lastResult = device->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
        break;
    case 2:
    {
        if (!fullPath)
            break;
        // No effect carries a projector yet: a default parallel camera
        // stands for it.
        ParallelCamera projector;
        D3DXMATRIX currentView;
        lastResult = device->GetTransform(D3DTS_VIEW, &currentView);
        D3DXMATRIX inverseView;
        // The generated coordinates are camera-space positions, so the chain first undoes the
        // current view to reach world space, then applies the projector's view, its projection and
        // the bias. With row vectors the products are built from left to right in that order.
        D3DXMatrixInverse(&inverseView, nullptr, &currentView);
        const Vector3f location = projector.local.GetTranslate();
        const Vector3f direction = projector.local.GetRotate().GetColumn(2);
        const Vector3f up = projector.local.GetRotate().GetColumn(1);
        const D3DXVECTOR3 eye{location.x, location.y, location.z};
        const D3DXVECTOR3 at{location.x + direction.x, location.y + direction.y, location.z + direction.z};
        const D3DXVECTOR3 upVector{up.x, up.y, up.z};
        D3DXMATRIX projectorView;
        D3DXMatrixLookAtRH(&projectorView, &eye, &at, &upVector);
        float rMin, rMax, uMin, uMax, dMin, dMax;
        projector.GetFrustum(rMin, rMax, uMin, uMax, dMin, dMax);
        D3DXMATRIX projectorProjection;
        D3DXMatrixPerspectiveOffCenterRH(&projectorProjection, rMin, rMax, uMin, uMax, dMin, dMax);
        D3DXMATRIX product;
        D3DXMatrixMultiply(&product, &inverseView, &projectorView);
        D3DXMatrixMultiply(&product, &product, &projectorProjection);
        D3DXMatrixMultiply(&product, &product, &bias);
        lastResult = device->SetTransform(textureTransform, &product);
        lastResult = device->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, stage | D3DTSS_TCI_CAMERASPACEPOSITION);
        // All four components are kept and the device divides by the last. The bias offsets were
        // multiplied by that component in the matrix product, so they come out of the division at
        // their intended size.
        lastResult = device->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS,
                                                  D3DTTFF_COUNT4 | D3DTTFF_PROJECTED);
        break;
    }
    case 3:
    {
        // s from the world x and t from the world z, both relative to the
        // camera and scaled: the camera-space position turned back into
        // world axes by the view's rotation (its rows are the world axes in
        // camera space).
        D3DXMATRIX planar{};
        for (int r = 0; r < 3; ++r)
        {
            planar.m[r][0] = planarScale[0] * view.m[0][r];
            planar.m[r][1] = planarScale[1] * view.m[2][r];
        }
        // The offset row puts the camera's own position at the middle of the texture, plus half a
        // texel. With a scale of 0.01, a point 25 units along world x from the camera gets s =
        // 0.25 + 0.5, plus that half texel.
        for (int c = 0; c < 4; ++c)
            planar.m[3][c] = bias.m[3][c];
        lastResult = device->SetTransform(textureTransform, &planar);
        lastResult = device->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, stage | D3DTSS_TCI_CAMERASPACEPOSITION);
        lastResult = device->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
        break;
    }
    default:
        break;
    }
}

void Dx9Renderer::DisableTexture(int unit, int, Effect*)
{
    if (unit < 0)
        return;
    // Direct3D stops at the first stage whose colour operation is disabled, so higher stages have
    // no effect either while this one is off.
    lastResult = device->SetTextureStageState(static_cast<DWORD>(unit), D3DTSS_COLOROP, D3DTOP_DISABLE);
    lastResult = device->SetTexture(static_cast<DWORD>(unit), nullptr);
    if (static_cast<std::size_t>(unit) < units.size())
        units[static_cast<std::size_t>(unit)].enabled = 0;
    // DisableUVs clears the array of the active unit, so this unit has to be made active first. It
    // stays the active one afterwards.
    activeUnit = unit;
    DisableUVs(nullptr);
}

void Dx9Renderer::DisableTexture2(int unit, int index, LockableEffect*)
{
    // DisableTexture does not read its effect, so null is enough for the lockable kind.
    DisableTexture(unit, index, nullptr);
}

void Dx9Renderer::SelectTextureUnit(int unit)
{
    activeUnit = unit;
}

void Dx9Renderer::EnableUVs(Vector2fArray* uvs)
{
    // SelectTextureUnit stores any number unchecked, so the range is tested here and in
    // DisableUVs; a unit outside the list is ignored.
    if (activeUnit >= 0 && static_cast<std::size_t>(activeUnit) < units.size())
        units[static_cast<std::size_t>(activeUnit)].uvs = uvs;
}

void Dx9Renderer::DisableUVs(Vector2fArray*)
{
    if (activeUnit >= 0 && static_cast<std::size_t>(activeUnit) < units.size())
        units[static_cast<std::size_t>(activeUnit)].uvs = nullptr;
}

} // namespace Fm3
