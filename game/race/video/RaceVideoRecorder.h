#pragma once

#include "engine/foundation/core/String.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Fm3
{
class IStream;
class Renderer;
class WmfMixedEncoder;
} // namespace Fm3

// Turns a replayed run into a video file: 25 video frames a second of race
// time, each the average of several rendered sub-frames (a motion blur),
// scaled to the video size and handed to the video writer over the
// edition's looping music. When it stops, the edition's intro and outro are
// joined around the recording into a file on the desktop.
//
// The race mode creates one per capture; Start, GrabFrame after every drawn
// frame, Stop at the end.
class RaceVideoRecorder
{
public:
    static constexpr int MaxSubFrames = 16;
    // The writer's output, in the current folder.
    static constexpr const char* RecordingName = "main.wmv";

    // The render size is the renderer's now; the bit rate is in kbit/s and
    // the sub-frames are limited to 1..16. With high quality the recording
    // keeps its name and nothing is joined.
    RaceVideoRecorder(Fm3::Renderer* renderer, int videoWidth, int videoHeight, int kiloBitRate, int subFrames,
                      bool highQuality);
    // Ends a running writer's file (without the join) and frees everything.
    virtual ~RaceVideoRecorder();

    RaceVideoRecorder(const RaceVideoRecorder&) = delete;
    RaceVideoRecorder& operator=(const RaceVideoRecorder&) = delete;

    // Begins writing "main.wmv" with the edition's video music; nothing
    // without the edition's video entry or a renderer. A render or video
    // size that is not positive, or a writer that cannot begin, is logged
    // and records nothing.
    void Start();
    // Reads the back buffer into the next sub-frame; after the last one of a
    // video frame, averages, scales and writes the frame.
    void GrabFrame();
    // Finishes the recording and, unless in high quality, joins intro,
    // recording and outro into the desktop file, deleting "main.wmv" once
    // the join has succeeded. True when the video was saved or nothing was
    // started; false when it could not be begun, finished or joined. A
    // failed join leaves neither "main.wmv" nor a part of the desktop file.
    bool Stop();

    bool IsWriting() const;
    int GetFrameCounter() const { return frameCounter; }
    int GetSubFrames() const { return subFrames; }
    int GetBitRate() const { return bitRate; }
    int GetVideoWidth() const { return videoWidth; }
    int GetVideoHeight() const { return videoHeight; }
    bool IsHighQuality() const { return highQuality; }
    // The joined file of the last Stop; empty when nothing was joined.
    const std::string& GetVideoFileName() const { return videoFileName; }
    // The file the last Stop saved: the joined file, or in high quality the
    // recording itself; empty when it saved nothing.
    const std::string& GetSavedFileName() const { return savedFileName; }

    // One video frame from the sub-frames (each renderWidth x renderHeight
    // RGB pixels): every byte summed over them and shifted right by 1, 2, 3
    // or 4 for 2, 4, 8 or 16 sub-frames (0 otherwise) into the accumulation
    // (only the rows the scaling takes); then each output pixel takes the
    // accumulated pixel at row floor(renderHeight / videoHeight x r) and
    // column floor(renderWidth / videoWidth x c), as BGR. Rows keep their
    // order.
    static void ComposeFrame(const std::uint8_t* const* subFrameBuffers, int count, int renderWidth,
                             int renderHeight, std::uint8_t* accumulation, std::uint8_t* output, int videoWidth,
                             int videoHeight);
    // The first free name of base + ".wmv", base + "-2.wmv", "-3" ...
    static std::string FreeFileName(const std::string& base);

protected:
    // The video writer; a new encoder.
    virtual Fm3::WmfMixedEncoder* CreateWriter();

private:
    void StopWriter(bool& finished);
    bool Join();
    void FreeBuffers();

    Fm3::String introFile;
    Fm3::String outroFile;
    Fm3::String musicFile;
    std::vector<std::uint8_t> subFrameBuffers[MaxSubFrames];
    std::vector<std::uint8_t> output;
    std::vector<std::uint8_t> accumulation;
    int renderWidth;
    int renderHeight;
    int videoWidth;
    int videoHeight;
    // Bits per second.
    int bitRate;
    int subFrames;
    int frameCounter = 0;
    // A recording was begun since the last Stop: there is something to join.
    bool begun = false;
    // The last Start found the edition's video entry but could not begin.
    bool failedToBegin = false;
    Fm3::Renderer* renderer;
    std::unique_ptr<Fm3::WmfMixedEncoder> writer;
    bool highQuality;
    std::vector<std::uint8_t> music;
    Fm3::IStream* musicStream = nullptr;
    std::u16string recordingName;
    std::string videoFileName;
    std::string savedFileName;
};
