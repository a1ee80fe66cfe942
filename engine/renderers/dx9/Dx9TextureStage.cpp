/*
 * Turns a texture's apply mode or combine settings into the operation and arguments of a Direct3D
 * 9 texture stage, separately for colour and alpha. The fixed modes in FromApplyMode fill both
 * records directly, while mode 5 runs FromCombine once per channel. FromCombine picks the
 * operation from function and scale, then translates each source and operand number through the
 * tables below. The code only fills records and makes no device calls.
 */
#include "engine/renderers/dx9/Dx9TextureStage.h"

#include "engine/scene/texture/Texture.h"

namespace Fm3
{

namespace
{

// The position in each table is the engine's number for that source or operand, so the order must
// not change.
constexpr DWORD Sources[] = {D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTA_TFACTOR, D3DTA_CURRENT};
constexpr DWORD Operands[] = {0, D3DTA_COMPLEMENT, D3DTA_ALPHAREPLICATE, D3DTA_COMPLEMENT | D3DTA_ALPHAREPLICATE};

// An unknown source falls back to the current colour and an unknown operand adds no modifier.
// Source 0 with operand 3 gives the texture's alpha, inverted and copied to all channels.
DWORD Argument(int source, int operand)
{
    const DWORD base = source >= 0 && source < 4 ? Sources[source] : D3DTA_CURRENT;
    return base | (operand >= 0 && operand < 4 ? Operands[operand] : 0u);
}

Dx9StageRecord Make(int count, DWORD operation, DWORD argument0, DWORD argument1, DWORD argument2)
{
    Dx9StageRecord record;
    record.count = count;
    record.operation = operation;
    record.argument[0] = argument0;
    record.argument[1] = argument1;
    record.argument[2] = argument2;
    return record;
}

} // namespace

Dx9StageRecord Dx9StageRecord::PassThrough()
{
    return Make(1, D3DTOP_SELECTARG1, 0, D3DTA_CURRENT, 0);
}

bool Dx9StageRecord::FromCombine(int function, int scale, const int sources[3], const int operands[3],
                                 Dx9StageRecord& out)
{
    int count = 2;
    DWORD operation;
    // Scale acts as a power of two: 0 leaves the result as it is, 1 doubles it and 2 multiplies it
    // by four. Direct3D has such variants for just a few operations, so the other pairs are
    // refused.
    if (scale == 0)
    {
        switch (function)
        {
        case 0:
            count = 1;
            operation = D3DTOP_SELECTARG1;
            break;
        case 1:
            operation = D3DTOP_MODULATE;
            break;
        case 2:
            operation = D3DTOP_ADD;
            break;
        case 3:
            operation = D3DTOP_ADDSIGNED;
            break;
        case 4:
            operation = D3DTOP_SUBTRACT;
            break;
        case 5:
            // Direct3D computes argument0 * argument1 + (1 - argument0) * argument2. With sources
            // 0.8, 0.2 and weight 0.25 the result is 0.2 + 0.15 = 0.35.
            count = 3;
            operation = D3DTOP_LERP;
            break;
        case 6:
        case 7:
            operation = D3DTOP_DOTPRODUCT3;
            break;
        default:
            return false;
        }
    }
    else if (scale == 1 && function == 1)
        operation = D3DTOP_MODULATE2X;
    else if (scale == 1 && function == 3)
        operation = D3DTOP_ADDSIGNED2X;
    else if (scale == 2 && function == 1)
        operation = D3DTOP_MODULATE4X;
    else
        return false;
    // The third source is the blend weight and so goes into argument 0, ahead of the other two.
    // Arguments beyond the count stay 0, and their sources are not read.
    out = Make(count, operation, count > 2 ? Argument(sources[2], operands[2]) : 0, Argument(sources[0], operands[0]),
               count > 1 ? Argument(sources[1], operands[1]) : 0);
    return true;
}

void Dx9StageRecord::FromApplyMode(int applyMode, const int* combine, Dx9StageRecord& colour, Dx9StageRecord& alpha)
{
    // Both records are cleared first because FromCombine leaves its output untouched when it
    // fails, and old contents would otherwise survive.
    colour = Dx9StageRecord();
    alpha = Dx9StageRecord();
    switch (applyMode)
    {
    case 0:
        colour = Make(1, D3DTOP_SELECTARG1, 0, D3DTA_TEXTURE, 0);
        alpha = Make(1, D3DTOP_SELECTARG1, 0, D3DTA_TEXTURE, 0);
        break;
    case 1:
        // The texture's own alpha weighs texture against current colour, and the current alpha
        // passes on unchanged.
        colour = Make(2, D3DTOP_BLENDTEXTUREALPHA, 0, D3DTA_TEXTURE, D3DTA_CURRENT);
        alpha = Make(1, D3DTOP_SELECTARG1, 0, D3DTA_CURRENT, 0);
        break;
    case 2:
        colour = Make(2, D3DTOP_MODULATE, 0, D3DTA_TEXTURE, D3DTA_CURRENT);
        alpha = Make(2, D3DTOP_MODULATE, 0, D3DTA_TEXTURE, D3DTA_CURRENT);
        break;
    case 3:
        // The texture colour is the weight here, channel by channel: where it is 1 the texture
        // factor shows, where it is 0 the current colour stays.
        colour = Make(3, D3DTOP_LERP, D3DTA_TEXTURE, D3DTA_TFACTOR, D3DTA_CURRENT);
        alpha = Make(2, D3DTOP_MODULATE, 0, D3DTA_TEXTURE, D3DTA_CURRENT);
        break;
    case 4:
        colour = Make(2, D3DTOP_ADD, 0, D3DTA_TEXTURE, D3DTA_CURRENT);
        alpha = Make(2, D3DTOP_ADD, 0, D3DTA_TEXTURE, D3DTA_CURRENT);
        break;
    // This is the one mode that reads the combine array.
    case 5:
    {
        const int colourSources[3] = {combine[Texture::CombineSource0RGB], combine[Texture::CombineSource1RGB],
                                      combine[Texture::CombineSource2RGB]};
        const int colourOperands[3] = {combine[Texture::CombineOperand0RGB], combine[Texture::CombineOperand1RGB],
                                       combine[Texture::CombineOperand2RGB]};
        const int alphaSources[3] = {combine[Texture::CombineSource0Alpha], combine[Texture::CombineSource1Alpha],
                                     combine[Texture::CombineSource2Alpha]};
        const int alphaOperands[3] = {combine[Texture::CombineOperand0Alpha],
                                      combine[Texture::CombineOperand1Alpha],
                                      combine[Texture::CombineOperand2Alpha]};
        const bool colourDone = FromCombine(combine[Texture::CombineFunctionRGB], combine[Texture::CombineScaleRGB],
                                            colourSources, colourOperands, colour);
        const bool alphaDone = FromCombine(combine[Texture::CombineFunctionAlpha],
                                           combine[Texture::CombineScaleAlpha], alphaSources, alphaOperands, alpha);
        // A pass-through is filled in only when the other channel succeeded. If both fail, both
        // records keep a count of 0, which tells them apart from a real pass-through with its
        // count of 1.
        if (colourDone && !alphaDone)
            alpha = PassThrough();
        if (alphaDone && !colourDone)
            colour = PassThrough();
        break;
    }
    default:
        colour = PassThrough();
        alpha = PassThrough();
        break;
    }
}

} // namespace Fm3
