// The recovery copy. What a change costs the window's thread: the history's
// own step alone (the baseline) and with the copy told of it, for a short
// history and a full one (10,000 steps). And how long a change takes to be
// on disk (file and folder synced), measured from the moment it is told;
// the goals are 0.2 ms and 2 s. The copies go into a folder under the
// working directory, on a disk, not a tmpfs where a sync costs nothing.
#include "wave/RecoveryCopyU.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

const std::string kFolder = (fs::current_path() / "recovery-bench-state").string();

// A window's history of `steps` steps, each a different waveform, and its
// copy, on disk before the measuring starts.
struct TFilled {
    std::int16_t wave[256] = {};
    TWaveHistory history {wave};
    TRecoveryCopy copy {kFolder, wave};
    int v = 0;

    explicit TFilled(long steps)
    {
        for (long i = 0; i < steps; ++i) {
            wave[i % 256] = static_cast<std::int16_t>(1 + i % 127);
            wave[(i + 1) % 256] = static_cast<std::int16_t>(-(i % 127));
            history.Record(wave);
            copy.Record(wave);
        }
        copy.Flush(std::chrono::seconds(60));
    }
    ~TFilled() { copy.Discard(); }
    // A stroke's end: one step that differs from the last.
    void Change()
    {
        v = (v + 1) % 100;
        wave[7] = static_cast<std::int16_t>(v + 1);
    }
};

void Change(benchmark::State& state, bool told)
{
    TFilled f(state.range(0));
    for (auto _ : state) {
        f.Change();
        f.history.Record(f.wave);
        if (told) f.copy.Record(f.wave);
        benchmark::ClobberMemory();
    }
}

void BM_ChangeHistoryOnly(benchmark::State& state) { Change(state, false); }
void BM_ChangeHistoryAndCopy(benchmark::State& state) { Change(state, true); }
BENCHMARK(BM_ChangeHistoryOnly)->Arg(10)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChangeHistoryAndCopy)->Arg(10)->Arg(10000)->Unit(benchmark::kMicrosecond);

// One change at a time, from being told to the file and folder synced.
void BM_ChangeToDurable(benchmark::State& state)
{
    TFilled f(state.range(0));
    double worst = 0;
    for (auto _ : state) {
        f.Change();
        const auto t0 = std::chrono::steady_clock::now();
        f.copy.Record(f.wave);
        if (!f.copy.Flush(std::chrono::seconds(60))) state.SkipWithError("the copy could not be written");
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        worst = std::max(worst, s);
        state.SetIterationTime(s);
    }
    state.counters["worst_ms"] = worst * 1000;
}
BENCHMARK(BM_ChangeToDurable)->Arg(10)->Arg(10000)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(kFolder);
    return 0;
}
