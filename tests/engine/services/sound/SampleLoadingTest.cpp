/*
 * Loads sample files through a recording sound device and checks how often the disk is read, which
 * bytes arrive at the device and whether the asking channel starts. The fixture builds a temporary
 * tree with two search paths, and each test writes its files there, usually asks a channel to play
 * and then steps the renderer. Loading happens within those steps, or in a held task when the
 * renderer was made with a queue. The read counter, the log and the renderer's records then tell
 * what took place.
 */
#include "engine/platform/TempDirectory.h"
#include "engine/services/sound/RecordingSoundBackEnd.h"
#include "engine/services/sound/SoundTestSupport.h"

#include "engine/crypto/FileScrambler.h"
#include "engine/services/sound/Channel2d.h"
#include "engine/services/sound/Sample.h"
#include "engine/services/sound/SampleLoader.h"
#include "engine/services/sound/SoundCreation.h"
#include "engine/services/sound/SoundLoaderFactory.h"
#include "engine/services/sound/StreamSource.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

using namespace Fm3;
using SoundTesting::CountLines;
using SoundTesting::RecordingSoundBackEnd;

namespace
{

// The real file access, counting its reads.
class CountingFileIO : public FileIO
{
public:
    int reads = 0;
    // Counts before the real load is tried, so an attempt that finds no file is a read too. The
    // tests with missing files depend on that.
    bool Load(const String& name, char*& data, int& length) override
    {
        ++reads;
        return FileIO::Load(name, data, length);
    }
};

// Runs queued loads when the test says so, as a worker would.
class HeldTasks : public SoundLoaderFactory::TaskQueue
{
public:
    // Returns the number of tasks held after adding, so the first task gets 1. The queue number is
    // only noted down and does not change the order in which tasks run.
    int AddTask(bool (*function)(Object*), Pointer<Object> object, int queue) override
    {
        queues.push_back(queue);
        tasks.emplace_back(function, object);
        return static_cast<int>(tasks.size());
    }
    // Runs the tasks on the test's own thread, in the order added, and drops their results. A task
    // must not add another one, since the loop is walking the vector that AddTask grows. The queue
    // numbers are kept for the test to look at afterwards.
    void RunAll()
    {
        for (auto& task : tasks)
            task.first(task.second);
        tasks.clear();
    }
    std::vector<std::pair<bool (*)(Object*), Pointer<Object>>> tasks;
    std::vector<int> queues;
};

std::string ReadBytes(const std::string& path)
{
    return ReadFileText(path);
}

// Binary mode keeps the bytes exactly as given. The assertion needs a function that returns void,
// so a failure is reported through the test framework and not by a result.
void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

// A quarter second of a 440 Hz tone, 16-bit mono at 22050 Hz.
void WriteTone(const std::string& path)
{
    SF_INFO info = {};
    info.samplerate = 22050;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    // There is no handle to ask after a failed open; a null one makes the library give the error
    // of that last open.
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    // Integer division gives 5512 samples, which is 11024 bytes of sound after the header.
    std::vector<short> samples(22050 / 4);
    // The peak of 8000 lies well inside the 16-bit range of 32767, so the cast cannot overflow.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<short>(8000.0 * std::sin(2.0 * 3.14159265358979 * 440.0 * i / 22050.0));
    sf_write_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
    // Closing completes the header and writes out what is buffered, so it has to come before
    // anyone reads the file back.
    sf_close(file);
}

// Writes the tone, scrambled as installed data is under the name it is
// asked for by.
void WriteScrambledTone(const std::string& path, const std::string& name)
{
    WriteTone(path);
    std::string bytes = ReadBytes(path);
    // Scrambles in place and keeps the size. The name is the one later asked for, such as
    // "sounds/installed.wav", and not the full path under the temporary root.
    ScrambleData(String(name.c_str()), bytes.data(), static_cast<int>(bytes.size()));
    WriteBytes(path, bytes);
}

class SampleLoadingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = MakeTempDirectory("sound");
        // With an empty root the directories below would be made at the top of the file system, so
        // setup ends here.
        ASSERT_FALSE(root.empty());
        ::mkdir((root + "/data").c_str(), 0700);
        ::mkdir((root + "/data/sounds").c_str(), 0700);
        ::mkdir((root + "/installed").c_str(), 0700);
        ::mkdir((root + "/installed/sounds").c_str(), 0700);
        files = new CountingFileIO();
        // Names are asked for relative to these paths: "sounds/plain.wav" is found in root +
        // "/data/sounds/". The flag is true for the path whose files are stored scrambled.
        files->AddSearchPath(String((root + "/data/").c_str()), false);
        files->AddSearchPath(String((root + "/installed/").c_str()), true);
        MakeRenderer(nullptr);
    }

    void TearDown() override
    {
        // The renderer goes first, while the files it was given still exist.
        renderer.reset();
        std::filesystem::remove_all(root);
    }

    // Without a queue the loads are done during the renderer's steps. A call replaces the renderer
    // made in SetUp, so it has to come before Asking, which ties samples and channels to the
    // current one.
    void MakeRenderer(SoundLoaderFactory::TaskQueue* queue)
    {
        renderer = std::make_unique<RecordingSoundBackEnd>(new SoundLoaderFactory(files, queue));
        renderer->Init(-1);
    }

    // A bound sample of that file with a channel asking to play.
    Pointer<Channel2d> Asking(const char* fileName, Pointer<Sample>* keep = nullptr)
    {
        Pointer<Sample> sample = CreateSoundSample(renderer.get(), String(fileName));
        if (keep)
            *keep = sample;
        Pointer<Channel2d> channel = CreateSoundChannel2d(sample, renderer.get());
        channel->loop = true;
        // Only leaves a request; nothing is loaded or started until Updates steps the renderer.
        channel->request = Channel::RequestPlay;
        return channel;
    }

    // The clock runs on across calls, 0.1 seconds a step: after Updates(5) and Updates(1) it
    // stands at about 0.6.
    void Updates(int count)
    {
        for (int i = 0; i < count; ++i)
            renderer->Step(time += 0.1);
    }

    CapturedLog log;
    std::string root;
    // Shared with the loader factory, so the test sees the reads made on the renderer's behalf.
    Pointer<CountingFileIO> files;
    std::unique_ptr<RecordingSoundBackEnd> renderer;
    double time = 0.0;
};

} // namespace

// Both files hold the same tone, so one expected head and one expected length serve for the plain
// and the scrambled case.
TEST_F(SampleLoadingTest, SamplesComeThroughTheSearchPathsDescrambledFromInstalledOnes)
{
    WriteTone(root + "/data/sounds/plain.wav");
    WriteScrambledTone(root + "/installed/sounds/installed.wav", "sounds/installed.wav");
    const std::string plainBytes = ReadBytes(root + "/data/sounds/plain.wav");
    ASSERT_EQ(plainBytes.compare(0, 4, "RIFF"), 0);

    struct Case
    {
        const char* name;
    };
    for (const Case& c : {Case{"sounds/plain.wav"}, Case{"sounds/installed.wav"}})
    {
        // The channel lives for one pass only. Its sample goes with it, which is why each pass
        // counts one allocated sample and not two in the second.
        Pointer<Channel2d> channel = Asking(c.name);
        // Cleared so that the second case cannot pass on the head left by the first.
        renderer->lastHead.clear();
        Updates(1);
        EXPECT_EQ(renderer->lastHead, "RIFF") << c.name;
        EXPECT_EQ(renderer->GetSampleLength(renderer->FindSourceBinding(channel->GetSource())),
                  static_cast<int>(plainBytes.size()))
            << c.name;
        EXPECT_EQ(channel->state, Channel::StatePlaying) << c.name;
        EXPECT_EQ(renderer->GetAllocatedSamples(), 1) << c.name;
    }
    // Gone with their channels, the samples were freed.
    EXPECT_EQ(renderer->GetAllocatedSamples(), 0);
}

TEST_F(SampleLoadingTest, APlainFileIsReadFromItsPathWithoutSearchPathsOrDescrambling)
{
    // The file lies where a search would descramble it, so a scrambled head at the device shows
    // that the search paths were passed by.
    const std::string path = root + "/installed/sounds/loose.wav";
    WriteScrambledTone(path, "sounds/loose.wav");
    Pointer<Sample> sample;
    Pointer<Channel2d> channel = Asking(path.c_str(), &sample);
    // Has to be set before the first step, because that is when the load is made.
    sample->plainFile = true;
    Updates(2);
    EXPECT_EQ(files->reads, 0);
    EXPECT_EQ(renderer->sampleLoads, 1);
    // Handed over as it lies on the disk.
    EXPECT_EQ(renderer->lastHead, ReadBytes(path).substr(0, 4));
    // Proves the file on disk really is scrambled; without this the comparison above would also
    // hold for a plain one.
    EXPECT_NE(renderer->lastHead, "RIFF");

    // Through the search paths the same name is not found.
    Pointer<Channel2d> searched = Asking("sounds/nowhere.wav");
    Updates(1);
    EXPECT_EQ(files->reads, 1);
}

TEST_F(SampleLoadingTest, AMissingOrEmptyFileIsReadOnceAndItsChannelsWait)
{
    WriteBytes(root + "/data/sounds/empty.wav", "");
    struct Case
    {
        const char* name;
        const char* line;
    };
    const Case cases[] = {
        {"sounds/missing.wav", "SampleLoader::LoadSound: can not read file 'sounds/missing.wav'"},
        {"sounds/empty.wav", "file is 0 bytes long"},
    };
    for (const Case& c : cases)
    {
        // The cases share one fixture, so the counter and the log start afresh for each.
        files->reads = 0;
        log.lines.clear();
        Pointer<Channel2d> channel = Asking(c.name);
        // Five steps with the request still open give five chances to read again, yet one read and
        // one log line are expected.
        Updates(5);
        EXPECT_EQ(CountLines(log, c.line), 1) << c.name << "\n" << log.All();
        EXPECT_EQ(files->reads, 1) << c.name;
        EXPECT_EQ(channel->request, Channel::RequestPlay) << c.name;
        EXPECT_EQ(channel->state, Channel::StateStopped) << c.name;
        EXPECT_EQ(renderer->sampleLoads, 0) << c.name;
    }
    EXPECT_EQ(renderer->GetAllocatedSamples(), 0);
}

// The device refusing the data is like a missing file: no new read every
// frame while the source stays bound.
TEST_F(SampleLoadingTest, AFileTheDeviceRejectsIsReadOnce)
{
    WriteTone(root + "/data/sounds/odd.wav");
    renderer->rejectSamples = true;
    Pointer<Sample> sample;
    Pointer<Channel2d> channel = Asking("sounds/odd.wav", &sample);
    Updates(5);
    EXPECT_EQ(files->reads, 1);
    // The renderer counts the attempt although the device refused it, while no sample stays
    // allocated.
    EXPECT_EQ(renderer->sampleLoads, 1);
    EXPECT_EQ(renderer->GetAllocatedSamples(), 0);
    EXPECT_EQ(channel->request, Channel::RequestPlay);

    // Bound anew, it is tried again.
    renderer->UnbindSource(sample);
    renderer->rejectSamples = false;
    channel->SetSource(sample);
    renderer->BindChannel(channel);
    Updates(1);
    EXPECT_EQ(files->reads, 2);
    EXPECT_EQ(channel->state, Channel::StatePlaying);
}

TEST_F(SampleLoadingTest, AStreamSourceNeverGetsDataAndItsChannelsNeverStart)
{
    // The file exists, so the zero reads below come from the kind of source and not from a missing
    // file.
    WriteTone(root + "/data/sounds/music.wav");
    Pointer<StreamSource> stream(new StreamSource(String("sounds/music.wav")));
    renderer->BindSource(stream);
    EXPECT_STREQ(stream->GetName().GetText(), "sounds/music.wav");
    Pointer<Channel2d> channel = CreateSoundChannel2d(stream, renderer.get());
    channel->request = Channel::RequestPlay;
    Updates(5);
    EXPECT_EQ(files->reads, 0);
    EXPECT_EQ(renderer->sampleLoads, 0);
    EXPECT_EQ(channel->request, Channel::RequestPlay);
    EXPECT_EQ(channel->state, Channel::StateStopped);
    // A loader is there but never finishes, which keeps the channel waiting. The assertion stops
    // the test before the next line would use a null loader.
    ASSERT_NE(renderer->FindSourceBinding(stream)->pendingLoader, nullptr);
    EXPECT_FALSE(renderer->FindSourceBinding(stream)->pendingLoader->IsLoaded());
}

TEST_F(SampleLoadingTest, WithATaskQueueTheLoadRunsAsATaskAndIsPolled)
{
    WriteTone(root + "/data/sounds/late.wav");
    HeldTasks tasks;
    MakeRenderer(&tasks);
    Pointer<Channel2d> channel = Asking("sounds/late.wav");
    // Three steps queue only one task: once a load is pending, later steps ask whether it is done.
    Updates(3);
    ASSERT_EQ(tasks.tasks.size(), 1u);
    EXPECT_EQ(tasks.queues, std::vector<int>{0});
    EXPECT_EQ(files->reads, 0);
    EXPECT_EQ(channel->state, Channel::StateStopped);
    tasks.RunAll();
    // The finished load is noticed at a step, so the channel starts in this one and not inside
    // RunAll.
    Updates(1);
    EXPECT_EQ(files->reads, 1);
    EXPECT_EQ(channel->state, Channel::StatePlaying);
}

TEST_F(SampleLoadingTest, LoadSoundRefusesAMissingNameOrBinding)
{
    // The name is good here and the binding is missing; the second loader has it the other way
    // round. Both refuse before any file is read.
    SampleLoader unbound(files, nullptr, renderer.get());
    EXPECT_FALSE(unbound.LoadSound(String("sounds/any.wav")));
    SourceBinding binding;
    SampleLoader loader(files, &binding, renderer.get());
    EXPECT_FALSE(loader.LoadSound(String()));
    EXPECT_FALSE(loader.IsLoaded());
    EXPECT_EQ(files->reads, 0);
}
