#include "engine/services/image/DevIL.h"

#include "engine/foundation/log/Log.h"

#include <IL/il.h>
#include <IL/ilu.h>

#include <cstdlib>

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

namespace
{
// The library's allocator: refuses a block beyond the limit, so that a
// header declaring a huge size fails before the memory is taken.
void* ILAPIENTRY AllocateBlock(const ILsizei size)
{
    if (static_cast<unsigned long long>(size) > DevIL::MaxBlockBytes)
    {
        Log::Error("image library: a block of %llu bytes refused, the limit is %llu (%lld pixels)",
                   static_cast<unsigned long long>(size), DevIL::MaxBlockBytes, DevIL::MaxPixels);
        return nullptr;
    }
    return std::malloc(size > 0 ? static_cast<std::size_t>(size) : 1);
}

void ILAPIENTRY FreeBlock(const void* block)
{
    std::free(const_cast<void*>(block));
}
} // namespace

void DevIL::Initialize()
{
    std::call_once(InitializedFlag(),
                   []
                   {
                       std::lock_guard<std::mutex> guard(Mutex());
                       ilSetMemory(&AllocateBlock, &FreeBlock);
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
        return IL_NO_ERROR;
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
