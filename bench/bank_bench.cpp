// Banks. A spectral morph filling the 254 frames between two keys (goal:
// 20 ms). A 256-frame wavetable of 2048 24-bit samples a frame exported and
// made durable (resampled, written to a temporary file, synced, renamed, the
// folder synced) against writing the same bytes plainly to a new file with
// no sync at all, measured together in one run (goal: at most 3 times). The
// files go into a folder under the working directory, on a disk, not a tmpfs
// where a sync costs nothing.
#include "platform/Files.h"
#include "wave/BankMorphU.h"
#include "wave/WavetableU.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

bank::TFrames RandomFrames(std::size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> u(-128, 127);
    bank::TFrames frames(n);
    for (auto& f : frames)
        for (auto& v : f) v = static_cast<std::int16_t>(u(rng));
    return frames;
}

double Seconds(const std::chrono::steady_clock::time_point& t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_SpectralFill254(benchmark::State& state)
{
    const bank::TFrames keys = RandomFrames(256, 1);
    for (auto _ : state) {
        bank::TFrames frames = keys;
        if (!bank::FillBetweenKeys(frames, {0, 255}, bank::TMorph::Spectral).empty()) state.SkipWithError("refused");
        benchmark::DoNotOptimize(frames.data());
    }
}
BENCHMARK(BM_SpectralFill254)->Unit(benchmark::kMillisecond);

void BM_CrossfadeFill254(benchmark::State& state)
{
    const bank::TFrames keys = RandomFrames(256, 1);
    for (auto _ : state) {
        bank::TFrames frames = keys;
        bank::FillBetweenKeys(frames, {0, 255}, bank::TMorph::Crossfade);
        benchmark::DoNotOptimize(frames.data());
    }
}
BENCHMARK(BM_CrossfadeFill254)->Unit(benchmark::kMillisecond);

void BM_Table256x2048x24DurableAgainstPlainWrite(benchmark::State& state)
{
    const fs::path root = fs::current_path() / ("bank-bench-" + std::to_string(::getpid()));
    fs::create_directories(root);
    const bank::TFrames frames = RandomFrames(256, 2);
    synth_export::TOptions o;
    o.length = 2048;
    o.bits = synth_export::TBits::S24;
    o.cycleMarker = true;
    const std::vector<std::uint8_t> bytes = wavetable::Export(frames, o);
    double plain = 0, plainSynced = 0, durable = 0, computed = 0, synced = 0;
    int round = 0;
    for (auto _ : state) {
        const std::string name = (root / ("table" + std::to_string(round) + ".wav")).string();
        const std::string plainName = (root / ("plain" + std::to_string(round) + ".wav")).string();
        const std::string againName = (root / ("again" + std::to_string(round) + ".wav")).string();
        ++round;
        auto t0 = std::chrono::steady_clock::now();
        wavetable::Save(name, frames, o);
        const double d = Seconds(t0);

        t0 = std::chrono::steady_clock::now();
        const int fd = ::open(plainName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || !WriteAll(fd, bytes.data(), bytes.size())) state.SkipWithError("plain write failed");
        const double p = Seconds(t0);
        // The same plain file made durable too: what the disk alone costs.
        ::fsync(fd);
        ::close(fd);
        const double ps = Seconds(t0);

        // Where the time goes: the file's bytes made, and made durable.
        t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(wavetable::Export(frames, o).data());
        const double c = Seconds(t0);
        t0 = std::chrono::steady_clock::now();
        WriteFileAtomically(againName, bytes.data(), bytes.size());
        const double w = Seconds(t0);

        durable += d;
        plain += p;
        plainSynced += ps;
        computed += c;
        synced += w;
        state.SetIterationTime(d);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["plain_ms"] = plain / n * 1000;
    state.counters["durable_ms"] = durable / n * 1000;
    state.counters["ratio"] = durable / plain;
    state.counters["plain_synced_ms"] = plainSynced / n * 1000;
    state.counters["ratio_to_synced_plain"] = durable / plainSynced;
    state.counters["bytes_made_ms"] = computed / n * 1000;
    state.counters["atomic_write_ms"] = synced / n * 1000;
    fs::remove_all(root);
}
BENCHMARK(BM_Table256x2048x24DurableAgainstPlainWrite)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
