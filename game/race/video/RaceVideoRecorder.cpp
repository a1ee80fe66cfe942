/*
 * Records a rendered race into a WMV file by averaging groups of back-buffer reads. Start loads
 * the music, sizes the buffers and opens the writer; GrabFrame, called once per drawn frame, fills
 * the sub-frame buffers in turn and, when a group is full, has ComposeFrame average and scale it
 * for the writer; Stop closes the writer and has Join put intro and outro around the recording
 * unless high quality is set. The flags begun and failedToBegin carry the outcome of Start to
 * Stop. While writer is null nothing is being recorded, and GrabFrame does nothing.
 */
#include "game/race/video/RaceVideoRecorder.h"

#include "compat/media/MediaText.h"
#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/log/Log.h"
#include "engine/platform/video/MemoryStream.h"
#include "engine/platform/video/WmfMixedEncoder.h"
#include "engine/platform/video/WmvAppender.h"
#include "engine/runtime/system/System.h"
#include "engine/scene/render/Renderer.h"
#include "engine/services/files/FileIO.h"
#include "game/race/app/RaceHost.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

using Fm3::Log;
using Fm3::String;

namespace
{

// The whole file of the edition's video folder; empty when it cannot be read.
std::vector<std::uint8_t> LoadVideoFile(const String& name)
{
    std::vector<std::uint8_t> bytes;
    Fm3::System* system = Fm3::System::Current();
    Fm3::FileIO* files = system ? system->GetFileIO() : nullptr;
    char* data = nullptr;
    int length = 0;
    if (files && files->Load(String("videoencoder/") + name, data, length))
    {
        bytes.assign(data, data + length);
        // Load hands over a buffer that has to be given back through Deallocate once its bytes are
        // copied.
        Fm3::SystemCalls::Deallocate(data);
    }
    return bytes;
}

// Stands in for a division by count: 16 sub-frames give 4, as 16 is 2 to the power of 4. A count
// of 1 takes the default 0, which leaves the values unchanged.
int ShiftFor(int count)
{
    switch (count)
    {
        case 2:
            return 1;
        case 4:
            return 2;
        case 8:
            return 3;
        case 16:
            return 4;
        default:
            return 0;
    }
}

} // namespace

// At least 1 sub-frame keeps the modulo in GrabFrame from dividing by zero, and at most 16 keeps
// its index inside subFrameBuffers. A kiloBitRate of 2000 becomes 2000000 bits per second.
RaceVideoRecorder::RaceVideoRecorder(Fm3::Renderer* renderer, int videoWidth, int videoHeight, int kiloBitRate,
                                     int subFrames, bool highQuality)
    : renderWidth(renderer ? renderer->GetWidth() : 0), renderHeight(renderer ? renderer->GetHeight() : 0),
      videoWidth(videoWidth), videoHeight(videoHeight), bitRate(kiloBitRate * 1000),
      subFrames(std::clamp(subFrames, 1, MaxSubFrames)), renderer(renderer), highQuality(highQuality),
      recordingName(Fm3::MediaTextFromUtf8(RecordingName))
{
}

RaceVideoRecorder::~RaceVideoRecorder()
{
    bool finished = true;
    StopWriter(finished);
    FreeBuffers();
}

bool RaceVideoRecorder::IsWriting() const
{
    return writer != nullptr;
}

Fm3::WmfMixedEncoder* RaceVideoRecorder::CreateWriter()
{
    return new Fm3::WmfMixedEncoder;
}

void RaceVideoRecorder::Start()
{
    RaceHost* host = RaceHost::Get();
    // GetVideoFiles also fills the three file names. Returning here does not set failedToBegin, so
    // Stop does not count a missing video entry as a failure.
    if (!host || !host->GetVideoFiles(introFile, outroFile, musicFile) || !renderer)
        return;

    bool finished = true;
    // Ends a recording that is still open, so its writer and music are released before new ones
    // are made.
    StopWriter(finished);
    begun = false;
    failedToBegin = false;
    frameCounter = 0;
    // No picture to read or to write.
    if (renderWidth <= 0 || renderHeight <= 0 || videoWidth <= 0 || videoHeight <= 0)
    {
        Log::Error("RaceVideoRecorder: cannot record %d x %d into %d x %d", renderWidth, renderHeight, videoWidth,
                   videoHeight);
        failedToBegin = true;
        return;
    }
    // Three bytes per pixel: 1280 x 720 needs 2764800 bytes. The factors are widened first, so the
    // product is not formed in int.
    const std::size_t renderBytes = 3 * static_cast<std::size_t>(renderWidth) * static_cast<std::size_t>(renderHeight);
    for (int i = 0; i < subFrames; ++i)
        subFrameBuffers[i].assign(renderBytes, 0);
    accumulation.assign(renderBytes, 0);
    output.assign(3 * static_cast<std::size_t>(videoWidth) * static_cast<std::size_t>(videoHeight), 0);

    writer.reset(CreateWriter());
    music = LoadVideoFile(musicFile);
    Fm3::CreateMemoryStream(music.data(), static_cast<std::int32_t>(music.size()), &musicStream);
    writer->SetAudioSource(musicStream);
    writer->SetSize(videoWidth, videoHeight);
    writer->SetBitRate(bitRate);
    writer->SetHighQuality(highQuality);
    writer->SetOutputFileName(recordingName.c_str());
    // A writer that could not begin has no file to write into; whatever
    // "main.wmv" is there is not this recording's and is left alone.
    if (!writer->BeginWriting())
    {
        Log::Error("RaceVideoRecorder: could not begin writing %s", RecordingName);
        StopWriter(finished);
        FreeBuffers();
        failedToBegin = true;
        return;
    }
    begun = true;
}

void RaceVideoRecorder::GrabFrame()
{
    if (!writer)
        return;
    // With 4 sub-frames, counters 0 to 3 fill buffers 0 to 3 and the fourth grab writes a video
    // frame. A group left incomplete at Stop is not written.
    const int index = frameCounter % subFrames;
    renderer->ReadBackBuffer(subFrameBuffers[index].data(), 0, 0, renderWidth, renderHeight);
    if (index == subFrames - 1)
    {
        const std::uint8_t* sources[MaxSubFrames];
        for (int i = 0; i < subFrames; ++i)
            sources[i] = subFrameBuffers[i].data();
        ComposeFrame(sources, subFrames, renderWidth, renderHeight, accumulation.data(), output.data(), videoWidth,
                     videoHeight);
        writer->WriteFrame(output.data());
    }
    ++frameCounter;
}

bool RaceVideoRecorder::Stop()
{
    // StopWriter overwrites this only when the writer is writing, so a failed Start stays false
    // and a recorder that was not started reports true.
    bool finished = !failedToBegin;
    StopWriter(finished);
    videoFileName.clear();
    savedFileName.clear();
    // Join stands left of && so that it runs even after the writer failed to finish; whether it
    // succeeds or not, it removes the recording.
    if (begun && !highQuality)
        finished = Join() && finished;
    if (begun && finished)
        savedFileName = highQuality ? std::string(RecordingName) : videoFileName;
    begun = false;
    failedToBegin = false;
    FreeBuffers();
    return finished;
}

void RaceVideoRecorder::StopWriter(bool& finished)
{
    if (writer && writer->IsWriting())
        finished = writer->Stop();
    writer.reset();
    // The writer is gone before the music it read from.
    if (musicStream)
    {
        musicStream->Release();
        musicStream = nullptr;
    }
    music.clear();
    music.shrink_to_fit();
}

bool RaceVideoRecorder::Join()
{
    Fm3::System* system = Fm3::System::Current();
    const String desktop = system ? system->GetDesktopFolder() : String();
    const String stamp = system ? system->GetDateTimeText() : String();
    videoFileName = FreeFileName(std::string(desktop.GetText()) + "Zandoria-" + stamp.GetText());

    // Declared outside the branches and ahead of the appender, so the bytes outlive any use the
    // appender makes of them.
    std::vector<std::uint8_t> intro;
    std::vector<std::uint8_t> outro;
    Fm3::WmvAppender appender;
    if (introFile.GetLength() > 0)
    {
        intro = LoadVideoFile(introFile);
        appender.AddMemory(intro.data(), static_cast<std::int32_t>(intro.size()));
    }
    appender.AddFile(recordingName.c_str());
    if (outroFile.GetLength() > 0)
    {
        outro = LoadVideoFile(outroFile);
        appender.AddMemory(outro.data(), static_cast<std::int32_t>(outro.size()));
    }
    const std::u16string target = Fm3::MediaTextFromUtf8(videoFileName.c_str());
    appender.SetOutputFileName(target.c_str());
    if (appender.Append())
    {
        std::remove(RecordingName);
        return true;
    }
    // Nothing of a failed export stays behind: the player is told instead.
    Log::Error("RaceVideoRecorder: joining the video into %s failed", videoFileName.c_str());
    std::remove(videoFileName.c_str());
    std::remove(RecordingName);
    return false;
}

void RaceVideoRecorder::FreeBuffers()
{
    // clear alone keeps the capacity; shrink_to_fit asks for the memory itself to be given back.
    for (std::vector<std::uint8_t>& buffer : subFrameBuffers)
    {
        buffer.clear();
        buffer.shrink_to_fit();
    }
    accumulation.clear();
    accumulation.shrink_to_fit();
    output.clear();
    output.shrink_to_fit();
}

std::string RaceVideoRecorder::FreeFileName(const std::string& base)
{
    std::string name = base + ".wmv";
    std::error_code error;
    // The error_code overload reports a failed check as false instead of throwing, and the current
    // name is then taken. If "a.wmv" and "a-2.wmv" exist, the result is "a-3.wmv".
    for (int n = 2; std::filesystem::exists(name, error); ++n)
        name = base + "-" + std::to_string(n) + ".wmv";
    return name;
}

void RaceVideoRecorder::ComposeFrame(const std::uint8_t* const* sources, int count, int renderWidth,
                                     int renderHeight, std::uint8_t* accumulation, std::uint8_t* output,
                                     int videoWidth, int videoHeight)
{
    const int shift = ShiftFor(count);
    const std::size_t rowBytes = 3 * static_cast<std::size_t>(renderWidth);
    // Nearest pixel: floor(render / video x index), exactly, in integers;
    // the columns once for all rows.
    std::vector<std::size_t> columns(static_cast<std::size_t>(videoWidth));
    // These are byte offsets, not pixel indexes: from 1920 to 640 wide, column 1 maps to pixel 3
    // and offset 9. The 64-bit product avoids overflow.
    for (int c = 0; c < videoWidth; ++c)
        columns[static_cast<std::size_t>(c)] =
            3 * static_cast<std::size_t>(static_cast<std::int64_t>(renderWidth) * c / videoWidth);

    // Only the rows the scaling takes are averaged: the output is the same
    // as from a whole averaged frame, for less than half of the reading.
    std::vector<std::uint16_t> sums(rowBytes);
    // No source row is -1, so the first output row is sure to be averaged.
    std::int64_t averagedRow = -1;
    for (int r = 0; r < videoHeight; ++r)
    {
        const std::int64_t sourceRow = static_cast<std::int64_t>(renderHeight) * r / videoHeight;
        std::uint8_t* row = accumulation + static_cast<std::size_t>(sourceRow) * rowBytes;
        // When the video is taller than the render, neighbouring rows share a source row: 480 to
        // 720 maps rows 0, 1, 2 to 0, 0, 1, and the repeated row is not averaged again.
        if (sourceRow != averagedRow)
        {
            // One pass over each sub-frame's row into 16-bit sums (16 x 255
            // fits), simple enough to vectorise.
            const std::size_t offset = static_cast<std::size_t>(sourceRow) * rowBytes;
            const std::uint8_t* first = sources[0] + offset;
            for (std::size_t j = 0; j < rowBytes; ++j)
                sums[j] = first[j];
            for (int k = 1; k < count; ++k)
            {
                const std::uint8_t* source = sources[k] + offset;
                for (std::size_t j = 0; j < rowBytes; ++j)
                    sums[j] = static_cast<std::uint16_t>(sums[j] + source[j]);
            }
            // Sixteen samples of 255 sum to 4080, and 4080 >> 4 is 255 again; the shift rounds
            // down.
            for (std::size_t j = 0; j < rowBytes; ++j)
                row[j] = static_cast<std::uint8_t>(sums[j] >> shift);
            averagedRow = sourceRow;
        }
        std::uint8_t* target = output + 3 * static_cast<std::size_t>(videoWidth) * static_cast<std::size_t>(r);
        for (int c = 0; c < videoWidth; ++c)
        {
            const std::uint8_t* pixel = row + columns[static_cast<std::size_t>(c)];
            target[3 * c] = pixel[2];
            target[3 * c + 1] = pixel[1];
            target[3 * c + 2] = pixel[0];
        }
    }
}
