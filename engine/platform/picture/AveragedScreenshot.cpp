/*
 * Averages several frames of the back buffer and writes the result as a JPEG file. Begin sets up a
 * sum per colour byte and a DevIL image, AddFrame reads a frame into that image's buffer and adds
 * it to the sums, and Save divides by the frame count. The pixels pointer is the sign that Begin
 * succeeded; AddFrame and Save do nothing useful without it. DevIL works on a globally bound
 * image, so its calls are made under the shared lock.
 */
#include "engine/platform/picture/AveragedScreenshot.h"

#include "engine/foundation/log/Log.h"
#include "engine/services/image/DevIL.h"
#include "engine/runtime/system/System.h"
#include "engine/scene/render/Renderer.h"

#include <IL/il.h>
#include <IL/ilu.h>

#include <cstddef>

namespace Fm3
{

namespace
{
constexpr int JpegQuality = 99;
}

AveragedScreenshot::AveragedScreenshot() : width(0), height(0), sums(1, 1), frameCount(0), imageName(0), pixels(nullptr)
{
}

AveragedScreenshot::~AveragedScreenshot()
{
    if (imageName)
    {
        std::unique_lock<std::mutex> lock = DevIL::Lock();
        ILuint name = imageName;
        ilDeleteImages(1, &name);
    }
}

void AveragedScreenshot::Begin()
{
    System* system = System::Current();
    width = system ? system->GetWidth() : 0;
    height = system ? system->GetHeight() : 0;
    // The byte count must fit an int, as the array is sized with one; the cast makes the test
    // itself run in 64 bits. A window of 1920 x 1080 needs 6220800 sums.
    if (width <= 0 || height <= 0 || static_cast<long long>(width) * height * 3 > 0x7FFFFFFF)
    {
        Log::Error("AveragedScreenshot::Begin: window size %ix%i can not be captured", width, height);
        width = height = 0;
    }
    sums.SetQuantity(width * height * 3);
    // A quantity other than the one asked for means that the allocation failed. Setting the size
    // to 0 also skips the picture below.
    if (sums.GetQuantity() != width * height * 3)
    {
        Log::Error("AveragedScreenshot::Begin: no memory for the sums of %ix%i", width, height);
        width = height = 0;
        sums.SetQuantity(0);
    }
    // The buffer of an earlier Begin may be replaced by ilTexImage, so the old pointer is given up
    // first.
    pixels = nullptr;
    if (width > 0)
    {
        std::unique_lock<std::mutex> lock = DevIL::Lock();
        if (!imageName)
        {
            ILuint name = 0;
            ilGenImages(1, &name);
            imageName = name;
        }
        ilBindImage(imageName);
        // Rows as the back buffer gives them: the bottom row first.
        if (ilTexImage(static_cast<ILuint>(width), static_cast<ILuint>(height), 1, 3, IL_RGB, IL_UNSIGNED_BYTE,
                       nullptr))
        {
            ilRegisterOrigin(IL_ORIGIN_LOWER_LEFT);
            pixels = ilGetData();
        }
        ilGetError();
        if (!pixels)
        {
            Log::Error("AveragedScreenshot::Begin: no picture of %ix%i", width, height);
            width = height = 0;
            sums.SetQuantity(0);
        }
    }
    Reset();
}

void AveragedScreenshot::Reset()
{
    int* sum = sums.GetArray();
    for (int i = 0; i < sums.GetQuantity(); ++i)
        sum[i] = 0;
    frameCount = 0;
}

void AveragedScreenshot::AddFrame()
{
    Renderer* renderer = System::CurrentRenderer();
    if (!pixels || !renderer)
        return;
    // The buffer belongs to this picture alone: reading into it needs no
    // call of the image library.
    renderer->ReadBackBuffer(pixels, 0, 0, width, height);
    // An int holds the sum of at least 8421504 frames at the full value of 255 per byte.
    int* sum = sums.GetArray();
    const std::size_t count = static_cast<std::size_t>(width) * height * 3;
    for (std::size_t i = 0; i < count; ++i)
        sum[i] += pixels[i];
    ++frameCount;
}

bool AveragedScreenshot::Save(const String& name)
{
    const String path = name + String(".jpg");
    if (frameCount == 0 || !pixels)
    {
        Log::Error("AveragedScreenshot::Save: no frame added, '%s' not written", path.GetText());
        return false;
    }
    const int* sum = sums.GetArray();
    const std::size_t count = static_cast<std::size_t>(width) * height * 3;
    const unsigned frames = static_cast<unsigned>(frameCount);
    // The division drops the fraction: 10, 11 and 11 add up to 32 and give 10. The sums are left
    // as they are, so more frames can be added after saving and a later Save averages them all.
    for (std::size_t i = 0; i < count; ++i)
        pixels[i] = static_cast<std::uint8_t>(static_cast<unsigned>(sum[i]) / frames);

    std::unique_lock<std::mutex> lock = DevIL::Lock();
    ilBindImage(imageName);
    // Takes an older error out of the way, so that the one read after ilSave belongs to the
    // saving.
    ilGetError();
    ilSetInteger(IL_JPG_QUALITY, JpegQuality);
    // A file of that name from an earlier run is replaced.
    const ILboolean overwrite = ilIsEnabled(IL_FILE_OVERWRITE);
    ilEnable(IL_FILE_OVERWRITE);
    const ILboolean saved = ilSave(IL_JPG, path.GetText());
    const ILenum error = ilGetError();
    if (!overwrite)
        ilDisable(IL_FILE_OVERWRITE);
    if (!saved)
    {
        Log::Error("AveragedScreenshot::Save: could not write '%s': %s", path.GetText(),
                   iluErrorString(error != IL_NO_ERROR ? error : IL_COULD_NOT_OPEN_FILE));
        return false;
    }
    return true;
}

} // namespace Fm3
