#include "engine/services/image/DevIL.h"

#include <IL/il.h>
#include <IL/ilu.h>

namespace Fm3
{

namespace
{
std::mutex& Mutex()
{
    static std::mutex mutex;
    return mutex;
}

std::once_flag& InitializedFlag()
{
    static std::once_flag flag;
    return flag;
}
} // namespace

void DevIL::Initialize()
{
    std::call_once(InitializedFlag(),
                   []
                   {
                       std::lock_guard<std::mutex> guard(Mutex());
                       ilInit();
                       iluInit();
                   });
}

std::unique_lock<std::mutex> DevIL::Lock()
{
    Initialize();
    return std::unique_lock<std::mutex>(Mutex());
}

namespace
{
ILenum DrainErrors()
{
    const ILenum first = ilGetError();
    ILenum error = first;
    for (int i = 0; i < 64 && error != IL_NO_ERROR; ++i)
        error = ilGetError();
    return first;
}
} // namespace

unsigned int DevIL::Decode(const void* data, int length)
{
    DrainErrors();
    if (!data || length <= 0)
        return IL_INVALID_PARAM;
    const ILboolean decoded = ilLoadL(IL_TYPE_UNKNOWN, data, static_cast<ILuint>(length));
    const ILenum error = DrainErrors();
    if (decoded)
    {
        // Each decoder keeps its format's own row order (bitmaps and some
        // targa files bottom row first); every picture leaves here top row
        // first.
        if (ilGetInteger(IL_IMAGE_ORIGIN) == IL_ORIGIN_LOWER_LEFT)
        {
            iluFlipImage();
            ilRegisterOrigin(IL_ORIGIN_UPPER_LEFT);
            DrainErrors();
        }
        return IL_NO_ERROR;
    }
    return error != IL_NO_ERROR ? error : IL_INVALID_FILE_HEADER;
}

unsigned int DevIL::Convert(unsigned int format, unsigned int type)
{
    DrainErrors();
    const ILboolean converted = ilConvertImage(format, type);
    const ILenum error = DrainErrors();
    if (converted)
        return IL_NO_ERROR;
    return error != IL_NO_ERROR ? error : IL_INVALID_CONVERSION;
}

} // namespace Fm3
