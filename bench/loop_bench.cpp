// The loop audition: building the period that follows a change, and the time
// from handing it over to the audio callback taking it for the device.
#include "preview/PreviewU.h"
#include "platform/SoundService.h"
#include "wave/writewaveU.h"

#include "DiskAudioMain.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

namespace {

void Wave(std::int16_t* wave, int seed)
{
    for (int k = 0; k < 256; ++k) wave[k] = static_cast<std::int16_t>((k * 37 + seed * 11) % 256 - 128);
}

// One spline and 200 multiplications (goal: under 50 µs).
void LoopPeriod_Build(benchmark::State& state)
{
    TSpline spline;
    std::int16_t wave[256], period[kPreviewPeriod];
    int n = 0;
    for (auto _ : state) {
        Wave(wave, n++);
        preview::LoopPeriod(spline, wave, 80, period);
        benchmark::DoNotOptimize(period);
    }
}
BENCHMARK(LoopPeriod_Build)->Unit(benchmark::kMicrosecond);

// Through SDL's disk driver, which calls back every 256 frames at the pace
// of a real device: from UpdateLoop until the callback has put the new period
// into the buffer it hands to the device.
void Loop_ChangeToDevice(benchmark::State& state)
{
    TSoundService sound;
    TSpline spline;
    std::int16_t wave[256], period[kPreviewPeriod];
    Wave(wave, 0);
    preview::LoopPeriod(spline, wave, 80, period);
    if (!sound.StartLoop(period, kPreviewPeriod)) {
        state.SkipWithError("no sound device");
        return;
    }
    double worst = 0;
    int n = 1;
    std::mt19937 rng(1);
    for (auto _ : state) {
        // Changes come at any moment of the device's cycle.
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 8000));
        Wave(wave, n++);
        preview::LoopPeriod(spline, wave, 80, period);
        const std::uint64_t before = sound.PeriodsTaken();
        const auto t0 = std::chrono::steady_clock::now();
        sound.UpdateLoop(period, kPreviewPeriod);
        while (sound.PeriodsTaken() == before) {
        }
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        worst = std::max(worst, s);
        state.SetIterationTime(s);
    }
    state.counters["worst_ms"] = worst * 1000;
    sound.Shutdown();
}
BENCHMARK(Loop_ChangeToDevice)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace

int main(int argc, char** argv) { return RunWithDiskAudio(argc, argv); }
