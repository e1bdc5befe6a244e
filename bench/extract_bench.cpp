// One cycle out of a 10-minute 48 kHz stereo FLAC (goal: under 1 s), at a
// given time and at the loudest half-second (which has to hear the whole
// file); and new waveforms from shapes and harmonics (goal: over 10,000 a
// second).
#include "wave/CycleExtractU.h"
#include "wave/WaveShapesU.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Ten minutes of a slowly changing tone with a louder stretch at 7 minutes.
const std::string& LongFlac()
{
    // The static initialiser writes the file once per process; the process id in the name keeps
    // concurrent runs apart, and main removes the same name.
    static const std::string path = [] {
        const std::string p = (fs::temp_directory_path() / ("morlix-bench-" + std::to_string(::getpid()) + ".flac")).string();
        SF_INFO info {};
        info.samplerate = 48000;
        info.channels = 2;
        info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
        SNDFILE* f = sf_open(p.c_str(), SFM_WRITE, &info);
        std::vector<float> block(2 * 48000);
        for (int second = 0; second < 600; ++second) {
            // Second 420 is seven minutes in, at 0.8 against 0.3 elsewhere.
            const double gain = second == 420 ? 0.8 : 0.3;
            for (int i = 0; i < 48000; ++i) {
                // Absolute time keeps the 220 Hz sine's phase continuous from one one-second block
                // to the next.
                const double t = second + i / 48000.0;
                const auto v = static_cast<float>(gain * std::sin(2 * std::numbers::pi * 220 * t));
                // Interleaved stereo: both channels get the same sample.
                block[static_cast<std::size_t>(2 * i)] = v;
                block[static_cast<std::size_t>(2 * i + 1)] = v;
            }
            // The count is in frames, so 48000 frames take all 96000 floats of the block.
            sf_writef_float(f, block.data(), 48000);
        }
        sf_close(f);
        return p;
    }();
    return path;
}

void Extract_TenMinuteFlac_At(benchmark::State& state)
{
    extract::TOptions options;
    options.at = 300;
    const std::string& file = LongFlac();
    // Only the extraction is timed; LongFlac writes the file once, on its first call.
    for (auto _ : state) benchmark::DoNotOptimize(extract::ExtractCycle(file, options));
}
BENCHMARK(Extract_TenMinuteFlac_At)->Unit(benchmark::kMillisecond);

void Extract_TenMinuteFlac_Loudest(benchmark::State& state)
{
    const std::string& file = LongFlac();
    // Default options make ExtractCycle go through the whole file, so this benchmark is capped at
    // three iterations.
    for (auto _ : state) benchmark::DoNotOptimize(extract::ExtractCycle(file, {}));
}
BENCHMARK(Extract_TenMinuteFlac_Loudest)->Unit(benchmark::kMillisecond)->Iterations(3);

void Generate_Shapes(benchmark::State& state)
{
    std::int16_t wave[256];
    std::uint32_t n = 0;
    for (auto _ : state) {
        // n % 5 cycles through shape values 0 to 4 in turn.
        const auto shape = static_cast<shapes::TShape>(n % 5);
        shapes::Generate(shape, 127, 0.5, n++, wave);
        benchmark::DoNotOptimize(wave);
    }
    // kIsRate divides the iteration count by the elapsed time, giving waveforms per second.
    state.counters["per_second"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(Generate_Shapes);

void Generate_EightHarmonics(benchmark::State& state)
{
    // Parsed once outside the loop, so only FromHarmonics is timed.
    const auto harmonics = shapes::ParseHarmonics("1:1 2:0.5 3:0.333 4:0.25@90 5:0.2 6:0.17 7:0.14@45 8:0.125");
    std::int16_t wave[256];
    for (auto _ : state) {
        shapes::FromHarmonics(harmonics, wave);
        benchmark::DoNotOptimize(wave);
    }
    state.counters["per_second"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(Generate_EightHarmonics);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The error_code overload reports failure through ec instead of throwing, so a missing file
    // does not stop a clean exit.
    std::error_code ec;
    fs::remove(fs::temp_directory_path() / ("morlix-bench-" + std::to_string(::getpid()) + ".flac"), ec);
    return 0;
}
