// The instrument: from a note-on to its first sample in the buffer handed to
// the device (goal: at most one 256-frame buffer, 5.8 ms, plus 1 ms), the
// tables after an edit (goal: 5 ms), and sixteen voices for a second of sound
// (goal: 3 % of a core, that is 30 ms).
#include "instrument/InstrumentU.h"
#include "platform/SoundService.h"
#include "preview/PreviewU.h"

#include "DiskAudioMain.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

namespace {

std::vector<std::int32_t> Period(int seed)
{
    std::int16_t wave[256];
    for (int k = 0; k < 256; ++k) wave[k] = static_cast<std::int16_t>((k * 37 + seed * 11) % 256 - 128);
    TSpline spline;
    std::vector<std::int32_t> sound(1024);
    preview::InterpolateWave(spline, wave, sound.data());
    return sound;
}

// Through SDL's disk driver, which calls back every 256 frames at a real
// device's pace: the note is posted as the window posts a key's, at any
// moment of the device's cycle, and the clock stops in the callback that
// first puts a sample of it into the device's buffer.
void NoteOn_ToFirstSample(benchmark::State& state)
{
    TInstrument inst;
    const auto period = Period(1);
    inst.SetPeriod(period.data(), 80);
    inst.WaitForTables();
    struct TProbe {
        TInstrument* inst;
        std::atomic<bool> heard {false};
    } probe {&inst};
    TSoundService sound;
    sound.SetMixer(
        [](void* p, float* out, int n) {
            auto* probe = static_cast<TProbe*>(p);
            probe->inst->Render(out, n);
            if (!probe->heard.load(std::memory_order_relaxed) && std::any_of(out, out + n, [](float v) { return v != 0; }))
                probe->heard.store(true, std::memory_order_release);
        },
        &probe);
    if (!sound.OpenForMixing()) {
        state.SkipWithError("no sound device");
        return;
    }
    std::mt19937 rng(1);
    double worst = 0;
    TNoteEvent e;
    e.note = 60;
    e.velocity = 127;
    for (auto _ : state) {
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 8000));
        probe.heard.store(false);
        e.kind = TNoteEvent::NoteOn;
        const auto t0 = std::chrono::steady_clock::now();
        inst.Post(TInstrument::Keyboard, e);
        while (!probe.heard.load(std::memory_order_acquire)) {
        }
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        worst = std::max(worst, s);
        state.SetIterationTime(s);
        e.kind = TNoteEvent::NoteOff;
        inst.Post(TInstrument::Keyboard, e);
        while (inst.Sounding() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    state.counters["worst_ms"] = worst * 1000;
    sound.SetMixer(nullptr, nullptr);
    sound.Shutdown();
}
BENCHMARK(NoteOn_ToFirstSample)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

// From a new waveform to tables every note can take.
void Tables_AfterAnEdit(benchmark::State& state)
{
    TInstrument inst;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto period = Period(n++);
        state.ResumeTiming();
        inst.SetPeriod(period.data(), 80);
        inst.WaitForTables();
    }
}
BENCHMARK(Tables_AfterAnEdit)->Unit(benchmark::kMillisecond)->UseRealTime();

// Sixteen notes across the keyboard for a second, in the callback's 256-frame
// pieces; the time is what a second of sound costs a core.
void SixteenVoices_OneSecond(benchmark::State& state)
{
    TInstrument inst;
    const auto period = Period(3);
    inst.SetPeriod(period.data(), 80);
    inst.WaitForTables();
    TNoteEvent e;
    e.kind = TNoteEvent::NoteOn;
    e.velocity = 100;
    for (int k = 0; k < 16; ++k) {
        e.note = static_cast<std::uint8_t>(24 + 5 * k);
        inst.Post(TInstrument::Keyboard, e);
    }
    std::vector<float> out(256);
    for (auto _ : state) {
        for (int at = 0; at < 44100; at += 256) {
            std::fill(out.begin(), out.end(), 0.0f);
            inst.Render(out.data(), 256);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["voices"] = inst.Sounding();
}
BENCHMARK(SixteenVoices_OneSecond)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunWithDiskAudio(argc, argv); }
