// Reference counting: a Pointer copy and release (one global-lock entry per
// change) against a std::shared_ptr copy and release (atomic count).
#include "engine/foundation/object/Object.h"
#include "engine/foundation/object/Pointer.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
void PointerCopyRelease(benchmark::State& state)
{
    Fm3::Pointer<Fm3::Object> held(new Fm3::Object);
    for (auto _ : state)
    {
        Fm3::Pointer<Fm3::Object> copy(held);
        benchmark::DoNotOptimize(copy.Get());
    }
}
BENCHMARK(PointerCopyRelease)->ThreadRange(1, 4);

void SharedPtrCopyRelease(benchmark::State& state)
{
    static std::shared_ptr<int> held = std::make_shared<int>(1);
    for (auto _ : state)
    {
        std::shared_ptr<int> copy(held);
        benchmark::DoNotOptimize(copy.get());
    }
}
BENCHMARK(SharedPtrCopyRelease)->ThreadRange(1, 4);

// Creating, sharing and deleting an object: registry insert and removal.
void PointerCreateDelete(benchmark::State& state)
{
    for (auto _ : state)
    {
        Fm3::Pointer<Fm3::Object> object(new Fm3::Object);
        benchmark::DoNotOptimize(object.Get());
    }
}
BENCHMARK(PointerCreateDelete);

void SharedPtrCreateDelete(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::shared_ptr<int> object = std::make_shared<int>(1);
        benchmark::DoNotOptimize(object.get());
    }
}
BENCHMARK(SharedPtrCreateDelete);
} // namespace
