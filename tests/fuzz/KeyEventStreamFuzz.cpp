// Fuzzes the key-event stream of recorded runs: the input is the stored form
// of one KeyEventStream (what follows Object's part), framed into the stream
// of an empty recording in place of its own. What loads is replayed step by step as a ghost is,
// saved, and must load again to the same bytes.
//
// Seeds (FM_FUZZ_SEEDS): stored forms of generated recordings.

#include "FuzzSeeds.h"

#include "engine/foundation/input/KeyEventStream.h"
#include "engine/foundation/object/Main.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/foundation/stream/Stream.h"
#include "engine/foundation/stream/StreamBytes.h"
#include "engine/foundation/stream/StreamFormatVersion.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace Fm3;

namespace
{

std::string prefix; // the stream up to the stored form
std::string suffix; // the stream after it

std::string Save(KeyEventStream* events)
{
    return StreamTesting::StreamBytes({events});
}

Pointer<KeyEventStream> Recording(int keys, int texts)
{
    Pointer<KeyEventStream> events(new KeyEventStream);
    for (int i = 0; i < keys; ++i)
        events->AddKeyEvent(i * 3, static_cast<unsigned char>(0x20 + i), i % 2 == 0);
    for (int i = 0; i < texts; ++i)
    {
        Array<char> characters;
        for (int c = 0; c <= i; ++c)
            characters.Append(static_cast<char>('a' + c));
        events->AddTextEvent(i * 5, characters);
    }
    return events;
}

// The record of an object starts with its stored type name; Object's part
// (type name included) is followed by the stored form, here the two zero
// counts of an empty recording.
void FindFrame()
{
    Pointer<KeyEventStream> empty = Recording(0, 0);
    const std::string saved = Save(empty);
    const std::string typeName = KeyEventStream::ClassType().GetName();
    std::string stored(4, '\0');
    for (int i = 0; i < 4; ++i)
        stored[static_cast<std::size_t>(i)] = static_cast<char>((typeName.size() >> (8 * i)) & 0xff);
    stored += typeName;
    const std::size_t record = saved.find(stored);
    const StreamFormatVersion current = StreamFormatVersion::Current();
    const auto objectPart = static_cast<std::size_t>(empty->Object::GetStreamSize(current));
    const auto whole = static_cast<std::size_t>(empty->GetStreamSize(current));
    if (record == std::string::npos || record + whole > saved.size())
    {
        std::fprintf(stderr, "key event fuzz: no record of the recording in its stream\n");
        std::abort();
    }
    prefix = saved.substr(0, record + objectPart);
    suffix = saved.substr(record + whole);
}

[[noreturn]] void Fault(const char* what)
{
    std::fprintf(stderr, "key event fuzz: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Main::Initialize();
    FindFrame();
    const int shapes[][2] = {{0, 0}, {1, 0}, {0, 1}, {4, 3}, {12, 6}};
    for (const auto& shape : shapes)
    {
        // The stored form alone: the prefix (of the same length, the saved id
        // aside) and the suffix cut off.
        const std::string saved = Save(Recording(shape[0], shape[1]));
        const std::size_t head = prefix.size();
        if (saved.size() < head + suffix.size())
            continue;
        FuzzSeeds::Write("keys" + std::to_string(shape[0]) + "-" + std::to_string(shape[1]) + ".bin",
                         saved.substr(head, saved.size() - head - suffix.size()));
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 20))
        return 0;
    const std::string framed = prefix + std::string(reinterpret_cast<const char*>(data), size) + suffix;
    std::vector<char> exact(framed.begin(), framed.end());
    Stream stream;
    if (!stream.Load(exact.data(), static_cast<int>(exact.size())) || !stream.Link())
        return 0;
    if (stream.GetObjectCount() != 1 || !stream.GetObjectAt(0)->GetType()->InheritsFrom(&KeyEventStream::ClassType()))
        return 0;
    auto* events = static_cast<KeyEventStream*>(stream.GetObjectAt(0));

    // The replay asks for the steps in increasing order: the step of every
    // record's sum of deltas, and the step after each.
    std::int64_t step = 0;
    for (int i = 0; i < events->GetKeyRecordCount(); ++i)
    {
        step += events->GetKeyRecord(i).delta;
        if (step < 0 || step > INT32_MAX - 1)
            break;
        unsigned char key = 0;
        bool pressed = false;
        int replayed = 0;
        while (events->GetKeyEvent(static_cast<int>(step), key, pressed))
        {
            if (++replayed > events->GetKeyRecordCount())
                Fault("the key replay does not move on");
        }
    }
    step = 0;
    for (int i = 0; i < events->GetTextRecordCount(); ++i)
    {
        step += events->GetTextRecord(i).delta;
        if (step < 0 || step > INT32_MAX - 1)
            break;
        Array<char> characters;
        int replayed = 0;
        while (events->GetTextEvent(static_cast<int>(step), characters))
        {
            if (++replayed > events->GetTextRecordCount())
                Fault("the text replay does not move on");
        }
    }

    // Stored again, the recording is the bytes it was loaded from.
    const std::string saved = Save(events);
    if (saved.empty())
        Fault("a loaded recording did not save");
    Stream again;
    if (!again.Load(saved.data(), static_cast<int>(saved.size())) || !again.Link() || again.GetObjectCount() != 1)
        Fault("the save of a loaded recording did not load");
    const std::string resaved = Save(static_cast<KeyEventStream*>(again.GetObjectAt(0)));
    if (resaved != saved)
        Fault("a recording changed between two saves");
    return 0;
}
