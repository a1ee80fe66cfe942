/*
 * Supplies the constants, enumerations and plain records that pass between the renderer and a
 * device through the Direct3D interfaces. The functions here are constexpr and nothing keeps
 * state. The enumerations fix their underlying type, so a number without an enumerator of its own
 * can still be cast and passed. The records have no default initialisers: a local one holds
 * indeterminate values until it is filled or initialised with empty braces.
 */
#pragma once

// The values and records of our Direct3D 9 stand-in, declared from what the
// renderer asks of the device. Numbers are our own layer's; only the
// renderer and the devices of this layer see them.

#include "compat/os/PlatformTypes.h"

#include <cstdint>

namespace Fm3
{

using D3DCOLOR = std::uint32_t;
using UINT = std::uint32_t;
using DWORD = std::uint32_t;
using BOOL = std::int32_t;

constexpr HRESULT D3D_OK = 0;
// The failure codes have the top bit set, so the cast to the signed HRESULT makes them negative;
// the two tests below rest on that sign.
constexpr HRESULT D3DERR_WRONGTEXTUREFORMAT = static_cast<HRESULT>(0x88760818u);
constexpr HRESULT D3DERR_DEVICELOST = static_cast<HRESULT>(0x88760868u);
constexpr HRESULT D3DERR_DEVICENOTRESET = static_cast<HRESULT>(0x88760869u);
constexpr HRESULT D3DERR_NOTAVAILABLE = static_cast<HRESULT>(0x8876086Au);
constexpr HRESULT D3DERR_INVALIDCALL = static_cast<HRESULT>(0x8876086Cu);
constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = static_cast<HRESULT>(0x8876017Cu);

// Tests the sign and not equality with D3D_OK, so a positive code also counts as success.
constexpr bool D3dSucceeded(HRESULT result)
{
    return result >= 0;
}

constexpr bool D3dFailed(HRESULT result)
{
    return result < 0;
}

// The version Direct3DCreate9 expects.
constexpr UINT D3D_SDK_VERSION = 31;
constexpr UINT D3DADAPTER_DEFAULT = 0;

// Puts the first character in the lowest byte, so the code reads in order in little-endian memory:
// 'D', 'X', 'T', '1' gives 0x31545844. Each char goes through unsigned char first; a negative char
// would otherwise extend its sign over the higher bytes.
constexpr DWORD MakeFourCc(char a, char b, char c, char d)
{
    return static_cast<DWORD>(static_cast<unsigned char>(a)) |
           static_cast<DWORD>(static_cast<unsigned char>(b)) << 8 |
           static_cast<DWORD>(static_cast<unsigned char>(c)) << 16 |
           static_cast<DWORD>(static_cast<unsigned char>(d)) << 24;
}

// Names list the channels from the highest bits to the lowest, so A8R8G8B8 lies in little-endian
// memory as blue, green, red, alpha. An X marks bits that carry no alpha. The DXT values are
// four-character codes, far above the small numbers of the other formats.
enum D3DFORMAT : DWORD
{
    D3DFMT_UNKNOWN = 0,
    D3DFMT_R8G8B8 = 20,
    D3DFMT_A8R8G8B8 = 21,
    D3DFMT_X8R8G8B8 = 22,
    D3DFMT_R5G6B5 = 23,
    D3DFMT_X1R5G5B5 = 24,
    D3DFMT_A1R5G5B5 = 25,
    D3DFMT_A8 = 28,
    D3DFMT_A8B8G8R8 = 32,
    D3DFMT_X8B8G8R8 = 33,
    D3DFMT_D24S8 = 75,
    D3DFMT_D24X8 = 77,
    D3DFMT_D16 = 80,
    D3DFMT_INDEX16 = 101,
    D3DFMT_INDEX32 = 102,
    D3DFMT_DXT1 = MakeFourCc('D', 'X', 'T', '1'),
    D3DFMT_DXT3 = MakeFourCc('D', 'X', 'T', '3'),
    D3DFMT_DXT5 = MakeFourCc('D', 'X', 'T', '5'),
};

enum D3DDEVTYPE : DWORD
{
    D3DDEVTYPE_HAL = 1,
    D3DDEVTYPE_REF = 2,
    D3DDEVTYPE_SW = 3,
};

enum D3DMULTISAMPLE_TYPE : DWORD
{
    D3DMULTISAMPLE_NONE = 0,
    D3DMULTISAMPLE_NONMASKABLE = 1,
    D3DMULTISAMPLE_2_SAMPLES = 2,
    D3DMULTISAMPLE_4_SAMPLES = 4,
};

enum D3DSWAPEFFECT : DWORD
{
    D3DSWAPEFFECT_DISCARD = 1,
    D3DSWAPEFFECT_FLIP = 2,
    D3DSWAPEFFECT_COPY = 3,
};

// In Direct3D 9 the pool decides what becomes of an object at a device reset: those of
// D3DPOOL_DEFAULT have to be released and made again, while managed and system-memory ones keep
// their contents.
enum D3DPOOL : DWORD
{
    D3DPOOL_DEFAULT = 0,
    D3DPOOL_MANAGED = 1,
    D3DPOOL_SYSTEMMEM = 2,
    D3DPOOL_SCRATCH = 3,
};

enum D3DBACKBUFFER_TYPE : DWORD
{
    D3DBACKBUFFER_TYPE_MONO = 0,
};

// Behaviour flags of CreateDevice.
constexpr DWORD D3DCREATE_FPU_PRESERVE = 0x02;
// The behaviour flags are single bits and can be combined. The three kinds of vertex processing
// exclude one another in Direct3D 9, and a device is made with exactly one of them.
constexpr DWORD D3DCREATE_MULTITHREADED = 0x04;
constexpr DWORD D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x20;
constexpr DWORD D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x40;
constexpr DWORD D3DCREATE_MIXED_VERTEXPROCESSING = 0x80;

constexpr UINT D3DPRESENT_INTERVAL_DEFAULT = 0;
constexpr UINT D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000u;

// Clear takes these as a bit set: D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER is 3 and leaves the stencil
// alone.
constexpr DWORD D3DCLEAR_TARGET = 1;
constexpr DWORD D3DCLEAR_ZBUFFER = 2;
constexpr DWORD D3DCLEAR_STENCIL = 4;

constexpr DWORD D3DUSAGE_RENDERTARGET = 0x001;
constexpr DWORD D3DUSAGE_DEPTHSTENCIL = 0x002;
constexpr DWORD D3DUSAGE_WRITEONLY = 0x008;
constexpr DWORD D3DUSAGE_DYNAMIC = 0x200;

constexpr DWORD D3DLOCK_READONLY = 0x0010;
// A promise by the caller in Direct3D 9: it does not touch data that earlier draws still use, so
// the lock need not wait for them. D3DLOCK_DISCARD instead gives up the old contents of the whole
// buffer.
constexpr DWORD D3DLOCK_NOOVERWRITE = 0x1000;
constexpr DWORD D3DLOCK_DISCARD = 0x2000;

// Each capability bit is 1 << (operation - 1) for the matching D3DSTENCILOP value:
// D3DSTENCILOP_INVERT is 6, and 1 << 5 is 0x20. Keep the two lists in step if either changes.
constexpr DWORD D3DSTENCILCAPS_KEEP = 0x01;
constexpr DWORD D3DSTENCILCAPS_ZERO = 0x02;
constexpr DWORD D3DSTENCILCAPS_REPLACE = 0x04;
constexpr DWORD D3DSTENCILCAPS_INCRSAT = 0x08;
constexpr DWORD D3DSTENCILCAPS_DECRSAT = 0x10;
constexpr DWORD D3DSTENCILCAPS_INVERT = 0x20;
constexpr DWORD D3DSTENCILCAPS_INCR = 0x40;
constexpr DWORD D3DSTENCILCAPS_DECR = 0x80;

// The major number takes the second byte and the minor the lowest, so versions of one kind compare
// as plain integers: 2.0 gives 0xFFFE0200, which is below 0xFFFE0300 for 3.0. Both parts must stay
// within 0 to 255 or they spill into their neighbours.
constexpr DWORD D3dVertexShaderVersion(int major, int minor)
{
    return 0xFFFE0000u | static_cast<DWORD>(major) << 8 | static_cast<DWORD>(minor);
}

// Packed like the vertex version but with another high word, so a pixel version must not be
// compared with a vertex version; 2.0 gives 0xFFFF0200.
constexpr DWORD D3dPixelShaderVersion(int major, int minor)
{
    return 0xFFFF0000u | static_cast<DWORD>(major) << 8 | static_cast<DWORD>(minor);
}

// The numbers have gaps, so a table indexed by state needs room up to the highest value, 168, and
// not just one slot for each name. Direct3D 9 passes the float states, such as fog start, end and
// density, as the bit pattern of the float in the DWORD, not as a converted integer.
enum D3DRENDERSTATETYPE : DWORD
{
    D3DRS_ZENABLE = 7,
    D3DRS_FILLMODE = 8,
    D3DRS_SHADEMODE = 9,
    D3DRS_ZWRITEENABLE = 14,
    D3DRS_ALPHATESTENABLE = 15,
    D3DRS_SRCBLEND = 19,
    D3DRS_DESTBLEND = 20,
    D3DRS_CULLMODE = 22,
    D3DRS_ZFUNC = 23,
    D3DRS_ALPHAREF = 24,
    D3DRS_ALPHAFUNC = 25,
    D3DRS_DITHERENABLE = 26,
    D3DRS_ALPHABLENDENABLE = 27,
    D3DRS_FOGENABLE = 28,
    D3DRS_SPECULARENABLE = 29,
    D3DRS_FOGCOLOR = 34,
    D3DRS_FOGTABLEMODE = 35,
    D3DRS_FOGSTART = 36,
    D3DRS_FOGEND = 37,
    D3DRS_FOGDENSITY = 38,
    D3DRS_STENCILENABLE = 52,
    D3DRS_STENCILFAIL = 53,
    D3DRS_STENCILZFAIL = 54,
    D3DRS_STENCILPASS = 55,
    D3DRS_STENCILFUNC = 56,
    D3DRS_STENCILREF = 57,
    D3DRS_STENCILMASK = 58,
    D3DRS_STENCILWRITEMASK = 59,
    D3DRS_TEXTUREFACTOR = 60,
    D3DRS_LIGHTING = 137,
    D3DRS_AMBIENT = 139,
    D3DRS_FOGVERTEXMODE = 140,
    D3DRS_COLORVERTEX = 141,
    D3DRS_NORMALIZENORMALS = 143,
    D3DRS_DIFFUSEMATERIALSOURCE = 145,
    D3DRS_SPECULARMATERIALSOURCE = 146,
    D3DRS_AMBIENTMATERIALSOURCE = 147,
    D3DRS_EMISSIVEMATERIALSOURCE = 148,
    D3DRS_CLIPPLANEENABLE = 152,
    D3DRS_COLORWRITEENABLE = 168,
};

enum D3DTRANSFORMSTATETYPE : DWORD
{
    D3DTS_VIEW = 2,
    D3DTS_PROJECTION = 3,
    // The transform of texture stage n is D3DTS_TEXTURE0 + n in Direct3D 9, so stage 1 uses 17
    // although it has no enumerator.
    D3DTS_TEXTURE0 = 16,
    D3DTS_WORLD = 256,
};

enum D3DTEXTURESTAGESTATETYPE : DWORD
{
    D3DTSS_COLOROP = 1,
    D3DTSS_COLORARG1 = 2,
    D3DTSS_COLORARG2 = 3,
    D3DTSS_ALPHAOP = 4,
    D3DTSS_ALPHAARG1 = 5,
    D3DTSS_ALPHAARG2 = 6,
    D3DTSS_TEXCOORDINDEX = 11,
    D3DTSS_TEXTURETRANSFORMFLAGS = 24,
    D3DTSS_COLORARG0 = 26,
    D3DTSS_ALPHAARG0 = 27,
};

enum D3DSAMPLERSTATETYPE : DWORD
{
    D3DSAMP_ADDRESSU = 1,
    D3DSAMP_ADDRESSV = 2,
    D3DSAMP_BORDERCOLOR = 4,
    D3DSAMP_MAGFILTER = 5,
    D3DSAMP_MINFILTER = 6,
    D3DSAMP_MIPFILTER = 7,
    D3DSAMP_MIPMAPLODBIAS = 8,
};

enum D3DTEXTUREOP : DWORD
{
    D3DTOP_DISABLE = 1,
    D3DTOP_SELECTARG1 = 2,
    D3DTOP_SELECTARG2 = 3,
    D3DTOP_MODULATE = 4,
    D3DTOP_MODULATE2X = 5,
    D3DTOP_MODULATE4X = 6,
    D3DTOP_ADD = 7,
    D3DTOP_ADDSIGNED = 8,
    D3DTOP_ADDSIGNED2X = 9,
    D3DTOP_SUBTRACT = 10,
    D3DTOP_BLENDTEXTUREALPHA = 13,
    D3DTOP_DOTPRODUCT3 = 24,
    D3DTOP_LERP = 26,
};

// Texture-stage arguments and their modifiers.
constexpr DWORD D3DTA_DIFFUSE = 0;
// The low values choose one source and are not bits to combine; the modifiers from 0x10 upwards
// are added with a bitwise or. The complement of the texture colour is 2 | 0x10, which is 0x12.
constexpr DWORD D3DTA_CURRENT = 1;
constexpr DWORD D3DTA_TEXTURE = 2;
constexpr DWORD D3DTA_TFACTOR = 3;
constexpr DWORD D3DTA_COMPLEMENT = 0x10;
constexpr DWORD D3DTA_ALPHAREPLICATE = 0x20;

// These go into D3DTSS_TEXCOORDINDEX above the low 16 bits, which hold the coordinate-set number,
// so both fit in one value.
constexpr DWORD D3DTSS_TCI_CAMERASPACENORMAL = 0x10000;
constexpr DWORD D3DTSS_TCI_CAMERASPACEPOSITION = 0x20000;

constexpr DWORD D3DTTFF_DISABLE = 0;
constexpr DWORD D3DTTFF_COUNT2 = 2;
constexpr DWORD D3DTTFF_COUNT4 = 4;
// Combined with a count: D3DTTFF_COUNT4 | D3DTTFF_PROJECTED is 260, and the last of the counted
// coordinates then divides the others.
constexpr DWORD D3DTTFF_PROJECTED = 256;

enum D3DTEXTUREFILTERTYPE : DWORD
{
    D3DTEXF_NONE = 0,
    D3DTEXF_POINT = 1,
    D3DTEXF_LINEAR = 2,
};

enum D3DTEXTUREADDRESS : DWORD
{
    D3DTADDRESS_WRAP = 1,
    D3DTADDRESS_MIRROR = 2,
    D3DTADDRESS_CLAMP = 3,
    D3DTADDRESS_BORDER = 4,
};

enum D3DBLEND : DWORD
{
    D3DBLEND_ZERO = 1,
    D3DBLEND_ONE = 2,
    D3DBLEND_SRCCOLOR = 3,
    D3DBLEND_INVSRCCOLOR = 4,
    D3DBLEND_SRCALPHA = 5,
    D3DBLEND_INVSRCALPHA = 6,
    D3DBLEND_DESTALPHA = 7,
    D3DBLEND_INVDESTALPHA = 8,
    D3DBLEND_DESTCOLOR = 9,
    D3DBLEND_INVDESTCOLOR = 10,
    D3DBLEND_SRCALPHASAT = 11,
};

// Less one, each value is a bit set of less (1), equal (2) and greater (4): D3DCMP_LESSEQUAL is 4,
// and 3 is 1 | 2; D3DCMP_ALWAYS gives 7, all three.
enum D3DCMPFUNC : DWORD
{
    D3DCMP_NEVER = 1,
    D3DCMP_LESS = 2,
    D3DCMP_EQUAL = 3,
    D3DCMP_LESSEQUAL = 4,
    D3DCMP_GREATER = 5,
    D3DCMP_NOTEQUAL = 6,
    D3DCMP_GREATEREQUAL = 7,
    D3DCMP_ALWAYS = 8,
};

enum D3DSTENCILOP : DWORD
{
    D3DSTENCILOP_KEEP = 1,
    D3DSTENCILOP_ZERO = 2,
    D3DSTENCILOP_REPLACE = 3,
    D3DSTENCILOP_INCRSAT = 4,
    D3DSTENCILOP_DECRSAT = 5,
    D3DSTENCILOP_INVERT = 6,
    D3DSTENCILOP_INCR = 7,
    D3DSTENCILOP_DECR = 8,
};

// Names the winding that is dropped, not the one that is drawn.
enum D3DCULL : DWORD
{
    D3DCULL_NONE = 1,
    D3DCULL_CW = 2,
    D3DCULL_CCW = 3,
};

enum D3DSHADEMODE : DWORD
{
    D3DSHADE_FLAT = 1,
    D3DSHADE_GOURAUD = 2,
};

enum D3DFILLMODE : DWORD
{
    D3DFILL_POINT = 1,
    D3DFILL_WIREFRAME = 2,
    D3DFILL_SOLID = 3,
};

enum D3DFOGMODE : DWORD
{
    D3DFOG_NONE = 0,
    D3DFOG_EXP = 1,
    D3DFOG_EXP2 = 2,
    D3DFOG_LINEAR = 3,
};

enum D3DMATERIALCOLORSOURCE : DWORD
{
    D3DMCS_MATERIAL = 0,
    D3DMCS_COLOR1 = 1,
    D3DMCS_COLOR2 = 2,
};

enum D3DLIGHTTYPE : DWORD
{
    D3DLIGHT_POINT = 1,
    D3DLIGHT_SPOT = 2,
    D3DLIGHT_DIRECTIONAL = 3,
};

// Draw calls count primitives, and the type decides how many vertices those need. For n triangles
// a list takes 3n and a strip or fan n + 2, so two triangles need 6 or 4; n lines take 2n as a
// list and n + 1 as a strip.
enum D3DPRIMITIVETYPE : DWORD
{
    D3DPT_POINTLIST = 1,
    D3DPT_LINELIST = 2,
    D3DPT_LINESTRIP = 3,
    D3DPT_TRIANGLELIST = 4,
    D3DPT_TRIANGLESTRIP = 5,
    D3DPT_TRIANGLEFAN = 6,
};

// The flexible vertex format of DrawPrimitiveUP: which elements a vertex
// has, in this order: position (3 floats), normal (3 floats), diffuse and
// specular colour (a D3DCOLOR each), then the texture-coordinate sets (2
// floats each).
constexpr DWORD D3DFVF_XYZ = 0x002;
constexpr DWORD D3DFVF_NORMAL = 0x010;
constexpr DWORD D3DFVF_DIFFUSE = 0x040;
constexpr DWORD D3DFVF_SPECULAR = 0x080;
// The number of coordinate sets is a four-bit field, read as (fvf & mask) >> shift. Position,
// diffuse and one set make 0x142: the field gives 1, and a vertex takes 12 + 4 + 8 = 24 bytes.
constexpr DWORD D3DFVF_TEXCOUNT_MASK = 0xF00;
constexpr DWORD D3DFVF_TEXCOUNT_SHIFT = 8;
constexpr DWORD D3DFVF_TEX1 = 0x100;
// A count of two, not a second flag: combined with D3DFVF_TEX1 it would read as three sets.
constexpr DWORD D3DFVF_TEX2 = 0x200;

// One byte wide, like the method and usage enumerations below, so that the values fit the byte
// fields of D3DVERTEXELEMENT9.
enum D3DDECLTYPE : std::uint8_t
{
    D3DDECLTYPE_FLOAT1 = 0,
    D3DDECLTYPE_FLOAT2 = 1,
    D3DDECLTYPE_FLOAT3 = 2,
    D3DDECLTYPE_FLOAT4 = 3,
    D3DDECLTYPE_D3DCOLOR = 4,
    D3DDECLTYPE_UBYTE4 = 5,
    D3DDECLTYPE_SHORT2 = 6,
    D3DDECLTYPE_SHORT4 = 7,
    D3DDECLTYPE_UNUSED = 17,
};

enum D3DDECLMETHOD : std::uint8_t
{
    D3DDECLMETHOD_DEFAULT = 0,
};

enum D3DDECLUSAGE : std::uint8_t
{
    D3DDECLUSAGE_POSITION = 0,
    D3DDECLUSAGE_BLENDWEIGHT = 1,
    D3DDECLUSAGE_BLENDINDICES = 2,
    D3DDECLUSAGE_NORMAL = 3,
    D3DDECLUSAGE_TEXCOORD = 5,
    D3DDECLUSAGE_TANGENT = 6,
    D3DDECLUSAGE_BINORMAL = 7,
    D3DDECLUSAGE_COLOR = 10,
    D3DDECLUSAGE_FOG = 11,
};

// One element of a vertex declaration; the list ends with stream 0xFF and
// type D3DDECLTYPE_UNUSED.
struct D3DVERTEXELEMENT9
{
    std::uint16_t Stream;
    // Bytes from the start of the vertex within its stream.
    std::uint16_t Offset;
    std::uint8_t Type;
    std::uint8_t Method;
    std::uint8_t Usage;
    // Tells apart elements of the same usage, such as texture-coordinate sets 0 and 1.
    std::uint8_t UsageIndex;
};

// A clear rectangle; like RECT, x2 and y2 lie outside it.
struct D3DRECT
{
    std::int32_t x1;
    std::int32_t y1;
    std::int32_t x2;
    std::int32_t y2;
};

struct D3DVIEWPORT9
{
    DWORD X;
    DWORD Y;
    DWORD Width;
    DWORD Height;
    float MinZ;
    float MaxZ;
};

// A matrix in the row-vector convention: a point is a row that multiplies
// the matrix from the left; the translation is the fourth row.
struct D3DMATRIX
{
    // Indexed row first, then column, so the translation is m[3][0] to m[3][2].
    float m[4][4];
};

struct D3DVECTOR
{
    float x;
    float y;
    float z;
};

struct D3DCOLORVALUE
{
    float r;
    float g;
    float b;
    float a;
};

struct D3DMATERIAL9
{
    D3DCOLORVALUE Diffuse;
    D3DCOLORVALUE Ambient;
    D3DCOLORVALUE Specular;
    D3DCOLORVALUE Emissive;
    float Power;
};

// Direct3D 9 divides the light by Attenuation0 + Attenuation1 * d + Attenuation2 * d * d at
// distance d, so the three must not all be zero for a point or spot light. Theta and Phi are the
// full inner and outer cone angles of a spot light in radians.
struct D3DLIGHT9
{
    D3DLIGHTTYPE Type;
    D3DCOLORVALUE Diffuse;
    D3DCOLORVALUE Specular;
    D3DCOLORVALUE Ambient;
    D3DVECTOR Position;
    D3DVECTOR Direction;
    float Range;
    float Falloff;
    float Attenuation0;
    float Attenuation1;
    float Attenuation2;
    float Theta;
    float Phi;
};

class DeviceWindow;

struct D3DPRESENT_PARAMETERS
{
    UINT BackBufferWidth;
    UINT BackBufferHeight;
    D3DFORMAT BackBufferFormat;
    UINT BackBufferCount;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    DWORD MultiSampleQuality;
    D3DSWAPEFFECT SwapEffect;
    // A plain pointer; this record does not own the window or keep it alive.
    DeviceWindow* hDeviceWindow;
    BOOL Windowed;
    BOOL EnableAutoDepthStencil;
    D3DFORMAT AutoDepthStencilFormat;
    DWORD Flags;
    UINT FullScreen_RefreshRateInHz;
    UINT PresentationInterval;
};

struct D3DDISPLAYMODE
{
    UINT Width;
    UINT Height;
    UINT RefreshRate;
    D3DFORMAT Format;
};

struct D3DLOCKED_RECT
{
    // Bytes from one row to the next, which may exceed the bytes of the pixels in a row; for DXT
    // formats a row is a row of blocks. With pitch 256 and 4 bytes a pixel, pixel (10, 3) starts
    // at 3 * 256 + 10 * 4 = 808.
    std::int32_t Pitch;
    void* pBits;
};

struct D3DSURFACE_DESC
{
    D3DFORMAT Format;
    DWORD Usage;
    D3DPOOL Pool;
    UINT Width;
    UINT Height;
};

struct D3DADAPTER_IDENTIFIER9
{
    char Driver[512];
    char Description[512];
    char DeviceName[32];
    DWORD VendorId;
    DWORD DeviceId;
};

struct D3DVSHADERCAPS2_0
{
    DWORD Caps;
    std::int32_t DynamicFlowControlDepth;
    std::int32_t NumTemps;
    std::int32_t StaticFlowControlDepth;
};

// What a device can do; the fields the renderer reads.
struct D3DCAPS9
{
    D3DDEVTYPE DeviceType;
    UINT AdapterOrdinal;
    DWORD DevCaps;
    DWORD TextureCaps;
    DWORD StencilCaps;
    DWORD MaxTextureWidth;
    DWORD MaxTextureHeight;
    DWORD MaxTextureBlendStages;
    DWORD MaxSimultaneousTextures;
    DWORD MaxActiveLights;
    DWORD MaxUserClipPlanes;
    DWORD MaxPrimitiveCount;
    DWORD MaxVertexIndex;
    DWORD MaxStreams;
    DWORD MaxStreamStride;
    DWORD VertexShaderVersion;
    DWORD MaxVertexShaderConst;
    DWORD PixelShaderVersion;
    D3DVSHADERCAPS2_0 VS20Caps;
    DWORD MaxVShaderInstructionsExecuted;
    DWORD MaxPShaderInstructionsExecuted;
};

} // namespace Fm3
