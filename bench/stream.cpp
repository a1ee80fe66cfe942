// Object stream: save and load of a graph of 100k small linked objects,
// against a plain std::vector<char> serialisation of the same data that
// builds the same objects. The save also reports the share of its time that
// goes into the CRC ids.

#include "engine/foundation/stream/Stream.h"
#include "engine/foundation/object/Object.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/foundation/stream/StreamCrc.h"
#include "engine/foundation/stream/StreamFormatVersion.h"
#include "engine/foundation/stream/StreamLink.h"
#include "engine/runtime/system/System.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace Fm3;

namespace
{

// Times saving and loading one graph of linked nodes in two ways: through the object stream, and
// through a flat vector of bytes as its peer. The graph is built at the first call of TheGraph,
// which also installs the factory for BenchNode, and the benchmarks share it. The stream registers
// the nodes reachable from the chain heads before it saves them; loading reads the objects first
// and joins them in a separate link pass. The peer loads in two passes as well, with list indices
// in place of ids.
constexpr int NodeCount = 100000;
constexpr int ChainLength = 100; // each chain's head is a root

// A small node: a value and two links.
class BenchNode : public Object
{
    FM3_DECLARE_TYPE

public:
    static Object* Factory() { return new BenchNode; }

    // Only the ids are noted here, since a linked node may not have been read yet; Link turns them
    // into pointers later. The reads must keep the order of the writes in Save.
    void Load(Stream& stream, StreamLink* record) override
    {
        Object::Load(stream, record);
        stream.ReadValue4(value);
        for (int k = 0; k < 2; ++k)
        {
            std::uint32_t id = 0;
            stream.ReadValue4(id);
            record->AddId(id);
        }
    }
    void Link(Stream& stream, StreamLink* record) override
    {
        // The ids come back in the order in which Load added them, so both loops must visit the
        // links in the same order.
        for (Pointer<Object>& link : links)
            link = stream.GetLinkedObject(record->GetNextId());
        Object::Link(stream, record);
    }
    bool Register(Stream& stream, Object* owner, const char* streamName) override
    {
        // The walk goes on only if the base accepts the node. Node 2 of a chain is reached from
        // node 1 and again from node 0, and without this stop the shared nodes would be walked
        // over and over.
        if (!Object::Register(stream, owner, streamName))
            return false;
        // The first link leads to the next node, so the calls nest as deep as a chain is long, 100
        // here. A much longer ChainLength would cost stack.
        for (Pointer<Object>& link : links)
        {
            if (link)
                link->Register(stream, this, nullptr);
        }
        return true;
    }
    void Save(Stream& stream) override
    {
        Object::Save(stream);
        stream.WriteValue4(value);
        stream.WriteLink(links[0]);
        stream.WriteLink(links[1]);
    }
    int GetStreamSize(const StreamFormatVersion& version) const override
    {
        // Four bytes for the value and four for each of the two link ids; this must change
        // together with Save.
        return Object::GetStreamSize(version) + 12;
    }

    std::int32_t value = 0;
    Pointer<Object> links[2];
};

FM3_IMPLEMENT_TYPE(BenchNode, "Bench.Node", Object)

// The graph: chains of ChainLength nodes; node i links to i+1 and i+2 of
// its chain.
struct Graph
{
    std::vector<Pointer<BenchNode>> nodes;
    // Plain pointers, valid because the node list holds a reference to every node.
    std::vector<Object*> roots;

    Graph()
    {
        Object::InstallFactory(BenchNode::ClassType(), &BenchNode::Factory);
        nodes.reserve(NodeCount);
        for (int i = 0; i < NodeCount; ++i)
        {
            Pointer<BenchNode> node(new BenchNode);
            // The number in the name is the node's place in the list, and VectorSave reads it back
            // from there, so the form "n" plus digits must stay.
            char name[16];
            std::snprintf(name, sizeof name, "n%d", i);
            node->SetName(String(name));
            node->value = i * 7;
            nodes.push_back(node);
        }
        // A second pass, because links point forward to nodes that the first pass has yet to make.
        for (int i = 0; i < NodeCount; ++i)
        {
            const int inChain = i % ChainLength;
            // Links stay inside a chain: node 98 of a chain has only its first link, to 99, and
            // node 99 has none. The test against NodeCount matters only if the last chain is cut
            // short.
            if (inChain + 1 < ChainLength && i + 1 < NodeCount)
                nodes[i]->links[0] = nodes[i + 1].Get();
            if (inChain + 2 < ChainLength && i + 2 < NodeCount)
                nodes[i]->links[1] = nodes[i + 2].Get();
            if (inChain == 0)
                roots.push_back(nodes[i].Get());
        }
    }
};

Graph& TheGraph()
{
    static Graph graph;
    return graph;
}

std::string SaveGraph(Stream& stream)
{
    // Registering must come before saving, as it gathers the nodes that the inserted roots lead
    // to.
    stream.RegisterObjects();
    char* buffer = nullptr;
    int length = 0;
    if (!stream.Save(buffer, length))
        return std::string();
    // The buffer is the caller's to release once Save succeeds, so the bytes are copied out first.
    // An empty result means that the save failed.
    std::string bytes(buffer, static_cast<std::size_t>(length));
    System::Deallocate(buffer);
    return bytes;
}

void BM_StreamSave(benchmark::State& state)
{
    Graph& graph = TheGraph();
    Stream stream;
    for (Object* root : graph.roots)
        stream.Insert(root);
    std::int64_t bytes = 0;
    double seconds = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        stream.RegisterObjects();
        char* buffer = nullptr;
        int length = 0;
        if (!stream.Save(buffer, length))
        {
            state.SkipWithError("save failed");
            break;
        }
        // This clock stops before the buffer is released, whereas the benchmark's own time
        // includes the release. The sum serves only for crc_share below.
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        bytes = length;
        System::Deallocate(buffer);
    }
    state.SetItemsProcessed(state.iterations() * NodeCount);
    state.SetBytesProcessed(state.iterations() * bytes);

    // The ids are CRCs over nearly every byte of the records.
    const std::string saved = SaveGraph(stream);
    const int rounds = 5;
    std::uint32_t sink = 0;
    const auto start = std::chrono::steady_clock::now();
    // Folding the results into sink, which is then passed to DoNotOptimize, keeps the compiler
    // from dropping the loop.
    for (int r = 0; r < rounds; ++r)
        sink ^= StreamCrc(saved.data(), static_cast<int>(saved.size()));
    const double crcSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(sink);
    // One checksum pass over the mean save: 5 rounds in 50 ms make 10 ms, and against saves of 40
    // ms the share is 0.25.
    if (state.iterations() > 0 && seconds > 0)
        state.counters["crc_share"] =
            (crcSeconds / rounds) / (seconds / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_StreamSave)->Unit(benchmark::kMillisecond);

void BM_StreamLoad(benchmark::State& state)
{
    std::string saved;
    {
        // TheGraph must have run before the first Load, since it installs the factory. The block
        // ends this stream's life before the timed loop.
        Stream stream;
        for (Object* root : TheGraph().roots)
            stream.Insert(root);
        saved = SaveGraph(stream);
    }
    double loadSeconds = 0;
    double linkSeconds = 0;
    for (auto _ : state)
    {
        auto stream = std::make_unique<Stream>();
        const auto start = std::chrono::steady_clock::now();
        const bool loaded = stream->Load(saved.data(), static_cast<int>(saved.size()));
        const auto read = std::chrono::steady_clock::now();
        // Link runs only after a successful Load. The count is of the inserted roots, 100000 / 100
        // = 1000, not of all nodes.
        if (!loaded || !stream->Link() || stream->GetObjectCount() != NodeCount / ChainLength)
        {
            state.SkipWithError("load failed");
            break;
        }
        const auto linked = std::chrono::steady_clock::now();
        loadSeconds += std::chrono::duration<double>(read - start).count();
        linkSeconds += std::chrono::duration<double>(linked - read).count();
        state.PauseTiming();
        stream.reset(); // frees the loaded graph
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * NodeCount);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(saved.size()));
    // The share of the link pass in the whole.
    if (loadSeconds + linkSeconds > 0)
        state.counters["link_share"] = linkSeconds / (loadSeconds + linkSeconds);
}
BENCHMARK(BM_StreamLoad)->Unit(benchmark::kMillisecond);

// The peer: name, value and the two links as indices into the node list.
void AppendInt(std::vector<char>& out, std::int32_t v)
{
    // Names of varying length leave the integers at unaligned offsets, so they are copied
    // bytewise, in the machine's own byte order.
    const std::size_t at = out.size();
    out.resize(at + 4);
    std::memcpy(out.data() + at, &v, 4);
}

// The count comes first, then for each node the name's length, its characters without a
// terminator, the value and two indices, -1 for no link. Node 0 takes 4 + 2 + 4 + 8 = 18 bytes:
// "n0", 0, 1 and 2.
std::vector<char> VectorSave(const std::vector<Pointer<BenchNode>>& nodes)
{
    std::vector<char> out;
    AppendInt(out, static_cast<std::int32_t>(nodes.size()));
    for (const Pointer<BenchNode>& node : nodes)
    {
        const String& name = node->GetName();
        AppendInt(out, name.GetLength());
        out.insert(out.end(), name.GetText(), name.GetText() + name.GetLength());
        AppendInt(out, node->value);
        for (const Pointer<Object>& link : node->links)
        {
            // The peer knows its indices from the names it generated.
            AppendInt(out, link ? std::atoi(link->GetName().GetText() + 1) : -1);
        }
    }
    return out;
}

void BM_VectorSave(benchmark::State& state)
{
    const Graph& graph = TheGraph();
    std::size_t bytes = 0;
    for (auto _ : state)
    {
        const std::vector<char> out = VectorSave(graph.nodes);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * NodeCount);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_VectorSave)->Unit(benchmark::kMillisecond);

void BM_VectorLoad(benchmark::State& state)
{
    const std::vector<char> saved = VectorSave(TheGraph().nodes);
    for (auto _ : state)
    {
        // Held by a pointer so that the nodes can be freed at a chosen moment, while the timer is
        // paused.
        auto nodes = std::make_unique<std::vector<Pointer<BenchNode>>>();
        std::vector<std::int32_t> links;
        const char* p = saved.data();
        // Each call moves p on by four bytes, so the calls below must follow the order of
        // VectorSave exactly.
        auto readInt = [&p]()
        {
            std::int32_t v;
            std::memcpy(&v, p, 4);
            p += 4;
            return v;
        };
        const int count = readInt();
        nodes->reserve(static_cast<std::size_t>(count));
        links.reserve(2 * static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
        {
            Pointer<BenchNode> node(new BenchNode);
            const int n = readInt();
            node->SetName(String(n, p));
            p += n;
            node->value = readInt();
            // The indices are set aside, since they point to nodes further on that do not exist
            // yet.
            links.push_back(readInt());
            links.push_back(readInt());
            nodes->push_back(node);
        }
        for (int i = 0; i < count; ++i)
        {
            for (int k = 0; k < 2; ++k)
            {
                // Node i's indices lie at 2i and 2i + 1, so node 3 finds its own at 6 and 7. A
                // negative one leaves the link null.
                const std::int32_t target = links[2 * i + k];
                if (target >= 0)
                    (*nodes)[i]->links[k] = (*nodes)[target].Get();
            }
        }
        state.PauseTiming();
        nodes.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * NodeCount);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(saved.size()));
}
BENCHMARK(BM_VectorLoad)->Unit(benchmark::kMillisecond);

} // namespace
