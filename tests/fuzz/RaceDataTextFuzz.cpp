// Fuzzes the race-data text, which comes from the game server, the cash
// server and the profile file: whatever the text, decoding gives null or a
// run record, and a record that decodes encodes again into a text that
// decodes to the same stored bytes.
//
// Seeds (FM_FUZZ_SEEDS): the texts of generated runs, from a bare record
// to a run of some thousand steps, one of them with a stream of block
// size 1.

#include "FuzzSeeds.h"

#include "engine/foundation/codec/Codecs.h"
#include "engine/foundation/input/KeyEventStream.h"
#include "engine/foundation/object/Main.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/foundation/stream/StreamBytes.h"
#include "game/physics/record/PlayerData.h"
#include "game/physics/record/RaceData.h"
#include "game/physics/record/RaceDataText.h"

#include <bzlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace Fm3;

namespace
{

std::string StreamOf(Object* root)
{
    return StreamTesting::StreamBytes({root});
}

Pointer<RaceData> MakeRun(int steps, int checkpoints, bool player)
{
    Pointer<PlayerData> data;
    if (player)
    {
        data = new PlayerData;
        data->mName = u"Läufer";
        data->mEdition = String("de");
    }
    Pointer<RaceData> race(new RaceData(data, 3, 4, 1, 100, 60000));
    for (int step = 0; step < steps; step += 7)
        race->mpKeyEvents->AddKeyEvent(step, static_cast<unsigned char>(step % 6), (step / 7) % 2 == 0);
    for (int i = 0; i < checkpoints; ++i)
        race->mCheckpointTimes.Append(1000 * (i + 1));
    race->mFinalTime = steps * 10;
    race->mStatus = RaceData::Finished;
    return race;
}

void WriteText(const std::string& name, const String& text)
{
    FuzzSeeds::Write(name, text.GetText(), static_cast<std::size_t>(text.GetLength()));
}

void WriteSeeds()
{
    const int shapes[][3] = {{0, 0, 0}, {10, 1, 1}, {300, 3, 1}, {3000, 5, 1}};
    for (const auto& shape : shapes)
    {
        String text;
        if (RaceDataText::Encode(text, MakeRun(shape[0], shape[1], shape[2] != 0)))
            WriteText("run" + std::to_string(shape[0]) + ".txt", text);
    }
    // Block size 1 behind the same head.
    const std::string stream = StreamOf(MakeRun(300, 3, true));
    std::vector<char> block(8 + stream.size() + stream.size() / 100 + 600);
    unsigned int length = static_cast<unsigned int>(block.size() - 8);
    const std::uint32_t n = static_cast<std::uint32_t>(stream.size());
    for (int i = 0; i < 4; ++i)
    {
        block[static_cast<std::size_t>(i)] = static_cast<char>((n >> (8 * i)) & 0xFF);
        block[static_cast<std::size_t>(4 + i)] =
            static_cast<char>((RaceDataText::FormatWord >> (8 * i)) & 0xFF);
    }
    if (BZ2_bzBuffToBuffCompress(block.data() + 8, &length, const_cast<char*>(stream.data()), n, 1, 0, 30) ==
        BZ_OK)
    {
        String text;
        Base64EncodeBytes(text, block.data(), static_cast<int>(length) + 8);
        WriteText("run300-block1.txt", text);
    }
}

[[noreturn]] void Fault(const char* what)
{
    std::fprintf(stderr, "race data text fuzz: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Main::Initialize();
    WriteSeeds();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 20))
        return 0;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const String text(input.c_str());
    const Pointer<RaceData> decoded = RaceDataText::Decode(text);
    if (!decoded)
        return 0;

    const std::string stored = StreamOf(decoded);
    if (stored.empty())
        Fault("a decoded record did not save");
    String again;
    if (!RaceDataText::Encode(again, decoded))
        Fault("a decoded record did not encode");
    const Pointer<RaceData> redecoded = RaceDataText::Decode(again);
    if (!redecoded)
        Fault("the text of a decoded record did not decode");
    if (StreamOf(redecoded) != stored)
        Fault("a record changed between encoding and decoding");
    return 0;
}
