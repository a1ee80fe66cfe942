/*
 * Checks that the pixels fit the size, copies them into a temporary DevIL image and saves that as
 * JPEG, holding the library's lock throughout. Once the image exists, success and failure both
 * pass through its deletion.
 */
#include "tools/demodata/media/JpegFile.h"

#include "engine/services/image/DevIL.h"

#include <IL/il.h>
#include <IL/ilu.h>

namespace DemoData
{

bool JpegFile::Write(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgb,
                     std::string& error)
{
    if (width <= 0 || height <= 0 || rgb.size() != static_cast<std::size_t>(width) * height * 3)
    {
        error = "no pixels for " + path;
        return false;
    }
    std::unique_lock<std::mutex> lock = Fm3::DevIL::Lock();
    ILuint name = 0;
    ilGenImages(1, &name);
    ilBindImage(name);
    // Takes off an error left by earlier work, which could otherwise be reported below as this
    // write's reason.
    ilGetError();
    // The rows as given: the top row first.
    bool written = ilTexImage(static_cast<ILuint>(width), static_cast<ILuint>(height), 1, 3, IL_RGB,
                              IL_UNSIGNED_BYTE, const_cast<std::uint8_t*>(rgb.data())) != IL_FALSE;
    if (written)
    {
        ilRegisterOrigin(IL_ORIGIN_UPPER_LEFT);
        ilSetInteger(IL_JPG_QUALITY, Quality);
        // ilSave refuses an existing file unless this is on; the setting is shared by all DevIL
        // users, so its old value is put back.
        const ILboolean overwrite = ilIsEnabled(IL_FILE_OVERWRITE);
        ilEnable(IL_FILE_OVERWRITE);
        written = ilSave(IL_JPG, path.c_str()) != IL_FALSE;
        if (!overwrite)
            ilDisable(IL_FILE_OVERWRITE);
    }
    const ILenum code = ilGetError();
    ilDeleteImages(1, &name);
    if (!written)
    {
        error = "cannot write " + path + ": " +
                iluErrorString(code != IL_NO_ERROR ? code : IL_COULD_NOT_OPEN_FILE);
        return false;
    }
    return true;
}

} // namespace DemoData
