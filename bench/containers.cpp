// Engine containers against their standard peers.
#include "engine/foundation/core/Array.h"
#include "engine/foundation/core/HashTable.h"
#include "engine/foundation/core/String.h"

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace
{

constexpr int Appends = 1000000;
constexpr int Names = 10000;

void ArrayAppend(benchmark::State& state)
{
    for (auto _ : state)
    {
        // A new array each pass, so growth from empty and the release at the end of the pass are
        // both timed.
        Fm3::Array<int> array;
        for (int i = 0; i < Appends; ++i)
            array.Append(i);
        benchmark::DoNotOptimize(array.GetArray());
    }
    state.SetItemsProcessed(state.iterations() * Appends);
}
BENCHMARK(ArrayAppend)->Unit(benchmark::kMillisecond);

void VectorPushBack(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::vector<int> vector;
        for (int i = 0; i < Appends; ++i)
            vector.push_back(i);
        benchmark::DoNotOptimize(vector.data());
    }
    state.SetItemsProcessed(state.iterations() * Appends);
}
BENCHMARK(VectorPushBack)->Unit(benchmark::kMillisecond);

// Names shaped like the registries' keys: "Fm3.Type1234" and the like.
std::vector<std::string> MakeNames()
{
    std::vector<std::string> names;
    names.reserve(Names);
    // The running number keeps the names distinct: Fm3.Node0, Game.State1, Sound.Group2,
    // Fm3.Node3.
    for (int i = 0; i < Names; ++i)
        names.push_back((i % 3 == 0   ? "Fm3.Node"
                         : i % 3 == 1 ? "Game.State"
                                      : "Sound.Group") +
                        std::to_string(i));
    return names;
}

void HashTableFind(benchmark::State& state)
{
    const std::vector<std::string> names = MakeNames();
    // Converted ahead of the timed loop, so that it measures lookups and not the making of
    // strings.
    std::vector<Fm3::String> keys;
    for (const std::string& name : names)
        keys.emplace_back(name.c_str());
    Fm3::HashTable<Fm3::String, int> table(1024);
    for (int i = 0; i < Names; ++i)
        table.Insert(keys[static_cast<std::size_t>(i)], i);
    for (auto _ : state)
    {
        long sum = 0;
        // Each key was inserted above, so the result is dereferenced without a test for a miss.
        for (const Fm3::String& key : keys)
            sum += *table.Find(key);
        // Using the sum, 49995000 each pass, keeps the compiler from dropping the lookups.
        benchmark::DoNotOptimize(sum);
    }
    // Counts lookups, 10000 a pass, so the reported rate compares directly with that of
    // UnorderedMapFind.
    state.SetItemsProcessed(state.iterations() * Names);
}
BENCHMARK(HashTableFind)->Unit(benchmark::kMicrosecond);

void UnorderedMapFind(benchmark::State& state)
{
    const std::vector<std::string> names = MakeNames();
    // Starts at its default size and grows while it is filled, outside the timing.
    std::unordered_map<std::string, int> table;
    for (int i = 0; i < Names; ++i)
        table.emplace(names[static_cast<std::size_t>(i)], i);
    for (auto _ : state)
    {
        long sum = 0;
        // The map stores its own copies of the names, so a hit has to compare characters.
        for (const std::string& key : names)
            sum += table.find(key)->second;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * Names);
}
BENCHMARK(UnorderedMapFind)->Unit(benchmark::kMicrosecond);

} // namespace
