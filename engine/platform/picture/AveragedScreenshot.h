#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/core/String.h"

#include <cstdint>

namespace Fm3
{

// Adds up the back buffer's pixels over several rendered frames and writes
// their mean as a JPEG file (quality 99): several sub-frames of a moving
// scene give one picture with motion blur. The size is the window's at
// Begin; a window resized later needs Begin again.
class AveragedScreenshot
{
public:
    AveragedScreenshot();
    ~AveragedScreenshot();
    AveragedScreenshot(const AveragedScreenshot&) = delete;
    AveragedScreenshot& operator=(const AveragedScreenshot&) = delete;

    // Takes the window's size and makes the sums and the picture buffer.
    void Begin();
    // Every sum 0, no frame added.
    void Reset();
    // Adds the back buffer of the system's renderer.
    void AddFrame();
    // Writes the mean of the frames added since Reset to name + ".jpg";
    // false, with a log line, when no frame was added or the file could
    // not be written.
    bool Save(const String& name);

    int GetWidth() const { return width; }
    int GetHeight() const { return height; }
    int GetFrameCount() const { return frameCount; }

private:
    int width;
    int height;
    Array<int> sums;
    int frameCount;
    // The image library's picture of width x height RGB bytes, which the
    // back buffer is read into and which is written.
    unsigned int imageName;
    // Its pixel buffer; only Begin changes it.
    std::uint8_t* pixels;
};

} // namespace Fm3
