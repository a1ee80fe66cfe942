// The pilot file: its runs are decoded once, when it is read, within one
// budget of stream bytes that a file past it is refused on before anything
// is decompressed; a race start then only looks its run up and gets a copy
// whose input starts at the first step.

#include "game/app/PilotRuns.h"

#include "game/app/GameHarness.h"

#include "engine/foundation/codec/Codecs.h"
#include "engine/foundation/input/KeyEventStream.h"
#include "engine/platform/TempDirectory.h"
#include "game/physics/record/DecompressionCount.h"
#include "game/physics/record/PlayerData.h"
#include "game/physics/record/RaceData.h"
#include "game/physics/record/RaceDataText.h"

#include <gtest/gtest.h>

#include "compat/os/TerminationSignals.h"

#include <chrono>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <string>

using Fm3::Pointer;
using Fm3::String;

namespace
{

using DecompressionCount::Decompressions;

void InstallFactories()
{
    PlayerData::InitializeFactory();
    RaceData::InitializeFactory();
    Fm3::KeyEventStream::InitializeFactory();
}

// A run of track 7 in weather 4 under that credit whose input presses key 2
// at step 5 and releases it at step 9; without input when withInput is off.
std::string RunText(int credit, bool withInput = true)
{
    Pointer<RaceData> run(new RaceData(new PlayerData, 7, 4, 1, credit, 0));
    run->mpKeyEvents->AddKeyEvent(5, 2, true);
    run->mpKeyEvents->AddKeyEvent(9, 2, false);
    if (!withInput)
        run->mpKeyEvents = nullptr;
    String text;
    if (!RaceDataText::Encode(text, run))
        return "";
    return text.GetText();
}

std::uint32_t StatedLengthOf(const std::string& text)
{
    std::uint32_t length = 0;
    return RaceDataText::StatedLength(String(text.c_str()), length) ? length : 0;
}

// A head that states `length` bytes of stream before a bzip2 mark and a few
// bytes that are no bzip2 stream: costless to write, and refused only when
// decompressed.
std::string ForgedText(std::uint32_t length)
{
    std::string block;
    for (std::uint32_t word : {length, RaceDataText::FormatWord})
        for (int i = 0; i < 4; ++i)
            block += static_cast<char>((word >> (8 * i)) & 0xFF);
    block += "BZh91AY&SY0123456789";
    String text;
    Fm3::Base64EncodeBytes(text, block.data(), static_cast<int>(block.size()));
    return text.GetText();
}

std::string WriteFile(const std::string& folder, const std::string& name, const std::string& text)
{
    const std::string path = folder + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// The first key record the run's input gives at step 5.
bool PressesAtStepFive(RaceData* run)
{
    unsigned char key = 0;
    bool pressed = false;
    return run && run->mpKeyEvents && run->mpKeyEvents->GetKeyEvent(5, key, pressed) && key == 2 && pressed;
}

class PilotRunsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallFactories();
        folder = MakeTempDirectory("pilot");
    }
    std::string folder;
};

} // namespace

TEST_F(PilotRunsTest, EachRunIsDecodedOnceAndEveryRaceGetsItsInputFromTheStart)
{
    // Two runs among lines that are none: a foreign text, a run without
    // input, a damaged run, blank lines and carriage returns.
    const std::string first = RunText(1234);
    const std::string second = RunText(1235);
    const std::string path = WriteFile(folder, "pilot.txt",
                                       first + "\r\nnot a run\n\n" + RunText(1236, false) + "\n" +
                                           first.substr(0, first.size() / 2) + "\n" + second);
    PilotRuns runs;
    std::string reason;
    const int before = Decompressions();
    ASSERT_TRUE(runs.Read(path, reason)) << reason;
    EXPECT_EQ(runs.GetCount(), 2);
    const int decoded = Decompressions();
    EXPECT_EQ(decoded - before, 4);

    const Pointer<RaceData> race = runs.Find(7, 4, 1235);
    ASSERT_TRUE(race);
    EXPECT_EQ(race->mCredit, 1235);
    EXPECT_TRUE(PressesAtStepFive(race));
    // The same race again (a restart) starts from the first step as well.
    const Pointer<RaceData> again = runs.Find(7, 4, 1235);
    ASSERT_TRUE(again);
    EXPECT_NE(again.Get(), race.Get());
    EXPECT_TRUE(PressesAtStepFive(again));
    EXPECT_EQ(runs.Find(7, 4, 1234)->mCredit, 1234);
    // No run of that credit (the one without input), weather or track.
    const int others[][3] = {{7, 4, 1236}, {7, 3, 1234}, {8, 4, 1234}};
    for (const auto& other : others)
        EXPECT_FALSE(runs.Find(other[0], other[1], other[2]));
    // Looking runs up decompresses nothing.
    EXPECT_EQ(Decompressions(), decoded);
}

TEST_F(PilotRunsTest, AFilePastTheBudgetIsRefusedBeforeAnythingIsDecompressed)
{
    const std::string run = RunText(1000);
    const std::uint32_t one = StatedLengthOf(run);
    ASSERT_GT(one, 0u);
    const std::string two = run + "\n" + RunText(1001) + "\n";
    const std::uint64_t both = one + StatedLengthOf(RunText(1001));
    // A head that states more than one run may is no run: not counted.
    const std::string oversized = two + ForgedText(RaceDataText::MaxStreamLength + 1) + "\n";
    // The file: a few kilobytes whose lines each state the most a
    // run may, so that decompressing them all would take minutes.
    std::string hostile;
    for (int line = 0; line < 300; ++line)
        hostile += ForgedText(RaceDataText::MaxStreamLength) + "\n";

    struct Case
    {
        const char* what;
        std::string text;
        std::uint64_t budget;
        int count; // -1: refused
    };
    const Case cases[] = {
        {"two runs within the budget", two, both, 2},
        {"two runs one byte past it", two, both - 1, -1},
        {"a head stating more than a run may", oversized, both, 2},
        {"300 lines of the most a run may state", hostile, PilotRuns::DefaultBudget, -1},
        {"two of them: the budget", hostile.substr(0, hostile.size() / 150), PilotRuns::DefaultBudget, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string path = WriteFile(folder, "pilot.txt", c.text);
        PilotRuns runs(c.budget);
        std::string reason;
        // Runs held from an earlier read are replaced, by none on a refusal.
        ASSERT_TRUE(runs.Read(WriteFile(folder, "earlier.txt", run), reason));
        ASSERT_EQ(runs.GetCount(), 1);
        const int before = Decompressions();
        EXPECT_EQ(runs.Read(path, reason), c.count >= 0);
        if (c.count < 0)
        {
            EXPECT_EQ(runs.GetCount(), 0);
            EXPECT_EQ(Decompressions(), before);
            EXPECT_EQ(reason.rfind("could not read the pilot file " + path + ": its runs take ", 0), 0u)
                << reason;
            EXPECT_NE(reason.find("more than " + std::to_string(c.budget)), std::string::npos) << reason;
        }
        else
        {
            EXPECT_EQ(runs.GetCount(), c.count);
        }
    }
}

// The file: lines whose heads each state a run of one byte over a
// bzip2 block of some 900,000 symbols (45 MB of one byte in a few dozen).
// Each line is refused before its block is decoded: the file is read in a
// moment, where decoding the blocks took 14 s.
TEST_F(PilotRunsTest, LinesStatingOneByteOverAWholeBlockAreRefusedInAMoment)
{
    const std::string data(45000000, 'a');
    unsigned int capacity = 4096;
    std::string stream(capacity, '\0');
    ASSERT_EQ(BZ2_bzBuffToBuffCompress(stream.data(), &capacity, const_cast<char*>(data.data()),
                                       static_cast<unsigned int>(data.size()), 9, 0, 30),
              BZ_OK);
    stream.resize(capacity);
    std::string block;
    for (std::uint32_t word : {1u, RaceDataText::FormatWord})
        for (int i = 0; i < 4; ++i)
            block += static_cast<char>((word >> (8 * i)) & 0xFF);
    block += stream;
    String line;
    Fm3::Base64EncodeBytes(line, block.data(), static_cast<int>(block.size()));
    std::string text;
    const int lines = 10000;
    for (int i = 0; i < lines; ++i)
        text += std::string(line.GetText()) + "\n";
    const std::string path = WriteFile(folder, "pilot.txt", text + RunText(1300) + "\n");

    PilotRuns runs;
    std::string reason;
    const int before = Decompressions();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(runs.Read(path, reason)) << reason;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(Decompressions() - before, lines + 1);
    EXPECT_EQ(runs.GetCount(), 1);
    EXPECT_TRUE(PressesAtStepFive(runs.Find(7, 4, 1300)));
}

// A termination signal during the read ends it between two lines: nothing
// is held, and the reason says why.
TEST_F(PilotRunsTest, ARequestToEndTheProgramStopsTheRead)
{
    const std::string path = WriteFile(folder, "pilot.txt", RunText(1400) + "\n" + RunText(1401) + "\n");
    PilotRuns runs;
    std::string reason;
    ASSERT_TRUE(runs.Read(path, reason)) << reason;
    ASSERT_EQ(runs.GetCount(), 2);
    Fm3::InstallTerminationSignals();
    ASSERT_EQ(std::raise(SIGTERM), 0);
    const int before = Decompressions();
    EXPECT_FALSE(runs.Read(path, reason));
    Fm3::RemoveTerminationSignals();
    EXPECT_EQ(runs.GetCount(), 0);
    EXPECT_EQ(Decompressions(), before);
    EXPECT_EQ(reason, "stopped reading the pilot file " + path + ", the program was asked to end");
}

TEST_F(PilotRunsTest, AFileThatCannotBeReadIsRefused)
{
    PilotRuns runs;
    std::string reason;
    EXPECT_FALSE(runs.Read(folder + "/none.txt", reason));
    EXPECT_EQ(reason, "could not read the pilot file " + folder + "/none.txt");
}

// The game reads the file of its option "pilot" at its start: a race start
// finds its run without decompressing, and a file past the budget fails the
// start with the reason.
TEST_F(PilotRunsTest, TheGameReadsThePilotOnceAtItsStart)
{
    {
        GameHarness::GameStart start;
        WriteFile(start.directory, "pilot.txt", RunText(1500) + "\n");
        ASSERT_TRUE(start.PreStart("-pilot pilot.txt")) << start.Log();
        EXPECT_TRUE(start.Logged("pilot: runs read from pilot.txt: 1")) << start.Log();
        const int decoded = Decompressions();
        for (int race = 0; race < 2; ++race)
            EXPECT_TRUE(PressesAtStepFive(start.game->GetPilotRun(7, 4, 1500)));
        EXPECT_FALSE(start.game->GetPilotRun(7, 4, 1501));
        EXPECT_TRUE(start.Logged("pilot: no run of track 7, weather 4 and credit 1501 in pilot.txt"));
        EXPECT_EQ(Decompressions(), decoded);
    }
    {
        GameHarness::GameStart start;
        std::string hostile;
        for (int line = 0; line < 3; ++line)
            hostile += ForgedText(RaceDataText::MaxStreamLength) + "\n";
        WriteFile(start.directory, "pilot.txt", hostile);
        EXPECT_FALSE(start.PreStart("-pilot pilot.txt"));
        EXPECT_TRUE(start.Logged("could not read the pilot file pilot.txt: its runs take 50331648 bytes, more "
                                 "than 33554432"))
            << start.Log();
    }
}
