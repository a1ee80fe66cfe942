/*
 * Loads a picture file into an image kept by the image library and hands it out as a Picture.
 * LoadPicture reads and decodes the bytes, converts them to the layout asked for and wraps the
 * library's image name; nothing is copied out. The pixel pointer taken in the constructor
 * therefore stays good only while that image exists, which is until the destructor deletes it.
 */
#include "engine/services/image/DevILPicture.h"

#include "engine/foundation/core/String.h"
#include "engine/foundation/log/Log.h"
#include "engine/foundation/core/SystemCalls.h"
#include "engine/services/files/FileIO.h"
#include "engine/services/image/DevIL.h"

#include <IL/il.h>
#include <IL/ilu.h>

namespace Fm3
{

// Called with the library locked and the image bound.
DevILPicture::DevILPicture(unsigned int name, int bytes)
    : imageName(name), bytesPerPixel(bytes), width(ilGetInteger(IL_IMAGE_WIDTH)),
      height(ilGetInteger(IL_IMAGE_HEIGHT)), data(ilGetData())
{
}

DevILPicture::~DevILPicture()
{
    // Takes the lock itself, and the mutex is not recursive: a thread already holding it must not
    // delete a picture.
    std::unique_lock<std::mutex> lock = DevIL::Lock();
    ILuint name = imageName;
    ilDeleteImages(1, &name);
}

Picture* LoadPicture(const char* path, FileIO* fileIO, int bytesPerPixel)
{
    ILenum format = 0;
    switch (bytesPerPixel)
    {
    case 1:
        format = IL_LUMINANCE;
        break;
    case 3:
        format = IL_RGB;
        break;
    case 4:
        format = IL_RGBA;
        break;
    default:
        return nullptr;
    }
    if (!path || !fileIO)
        return nullptr;

    std::unique_lock<std::mutex> lock = DevIL::Lock();
    ILuint name = 0;
    ilGenImages(1, &name);
    ilBindImage(name);
    Log::Debug("LoadPicture(%s)", path);
    char* data = nullptr;
    int length = 0;
    if (!fileIO->Load(String(path), data, length))
    {
        Log::Error("can not read file '%s'", path);
        ilDeleteImages(1, &name);
        return nullptr;
    }
    ILenum error = DevIL::Decode(data, length);
    // Released before the outcome is looked at, so neither path below leaks the file's bytes.
    SystemCalls::Deallocate(data);
    if (error == IL_NO_ERROR)
        error = DevIL::Convert(format, IL_UNSIGNED_BYTE);
    if (error != IL_NO_ERROR)
    {
        Log::Error("can not load file '%s': %s", path, iluErrorString(error));
        ilDeleteImages(1, &name);
        return nullptr;
    }
    // Ownership of the image name passes to the picture here.
    return new DevILPicture(name, bytesPerPixel);
}

} // namespace Fm3
