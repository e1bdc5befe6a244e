// The recovery copy. What a change costs the window's thread: the history's
// own step alone (the baseline) and with the copy told of it, for a short
// history and a full one (10,000 steps). And how long a change takes to be
// on disk (file and folder synced), measured from the moment it is told;
// the goals are 0.2 ms and 2 s. The copies go into a folder under the
// working directory, on a disk, not a tmpfs where a sync costs nothing.
#include "platform/RecoveryCopyU.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

const std::string kFolder = (fs::current_path() / "recovery-bench-state").string();

// A history of `steps` steps, each a different waveform.
void Fill(TWaveHistory& history, TRecoveryCopy* copy, std::int16_t* wave, long steps)
{
    for (long i = 0; i < steps; ++i) {
        wave[i % 256] = static_cast<std::int16_t>(1 + i % 127);
        wave[(i + 1) % 256] = static_cast<std::int16_t>(-(i % 127));
        history.Record(wave);
        if (copy) copy->Record(wave);
    }
}

void Change(benchmark::State& state, bool told)
{
    std::int16_t wave[256] = {};
    TWaveHistory history(wave);
    TRecoveryCopy copy(kFolder, wave);
    Fill(history, &copy, wave, state.range(0));
    copy.Flush(std::chrono::seconds(60));
    int v = 0;
    for (auto _ : state) {
        v = (v + 1) % 100;
        wave[7] = static_cast<std::int16_t>(v + 1);  // a stroke's end: one step
        history.Record(wave);
        if (told) copy.Record(wave);
        benchmark::ClobberMemory();
    }
    copy.Discard();
}

void BM_ChangeHistoryOnly(benchmark::State& state) { Change(state, false); }
void BM_ChangeHistoryAndCopy(benchmark::State& state) { Change(state, true); }
BENCHMARK(BM_ChangeHistoryOnly)->Arg(10)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChangeHistoryAndCopy)->Arg(10)->Arg(10000)->Unit(benchmark::kMicrosecond);

// One change at a time, from being told to the file and folder synced.
void BM_ChangeToDurable(benchmark::State& state)
{
    std::int16_t wave[256] = {};
    TWaveHistory history(wave);
    TRecoveryCopy copy(kFolder, wave);
    Fill(history, &copy, wave, state.range(0));
    copy.Flush(std::chrono::seconds(60));
    double worst = 0;
    int v = 0;
    for (auto _ : state) {
        v = (v + 1) % 100;
        wave[7] = static_cast<std::int16_t>(v + 1);
        const auto t0 = std::chrono::steady_clock::now();
        copy.Record(wave);
        if (!copy.Flush(std::chrono::seconds(60))) state.SkipWithError("the copy could not be written");
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        worst = std::max(worst, s);
        state.SetIterationTime(s);
    }
    state.counters["worst_ms"] = worst * 1000;
    copy.Discard();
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
