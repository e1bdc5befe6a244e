// The instrument: from a note-on to its first sample in the buffer handed to
// the device (goal: at most one 256-frame buffer, 5.8 ms, plus 1 ms), the
// tables after an edit (goal: 5 ms), and sixteen voices for a second of sound
// (goal: 3 % of a core, that is 30 ms); and the callback's worst time while
// MIDI floods in (goal: a quarter of the buffer's duration).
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

// The callback at the device's pace (256 or 2048 frames) while a thread of
// its own, as RtMidi's, posts 100,000 MIDI events a second: notes on and
// off, bends and the pedal on every channel. Sixteen voices sound throughout.
// The time is the callback's alone; worst_of_quarter_buffer is the worst
// callback over a quarter of the buffer's duration, to stay below 1.
void Callback_UnderAMidiFlood(benchmark::State& state)
{
    const int frames = static_cast<int>(state.range(0));
    TNoteInbox midi;
    TInstrument inst(&midi);
    const auto period = Period(5);
    inst.SetPeriod(period.data(), 80);
    inst.WaitForTables();
    std::atomic<bool> done {false};
    std::atomic<std::uint64_t> posted {0}, refused {0};
    std::thread flood([&] {
        using clock = std::chrono::steady_clock;
        auto next = clock::now();
        std::uint32_t n = 0;
        while (!done.load(std::memory_order_relaxed)) {
            for (int i = 0; i < 100; ++i, ++n) {  // 100 a millisecond
                TNoteEvent e;
                const std::uint32_t k = n % 20;
                e.kind = k < 8 ? TNoteEvent::Bend : k < 14 ? TNoteEvent::NoteOn : k < 19 ? TNoteEvent::NoteOff : TNoteEvent::Sustain;
                e.channel = static_cast<std::uint8_t>(n % 16);
                e.note = static_cast<std::uint8_t>(24 + n * 7 % 80);
                e.velocity = 100;
                e.value = static_cast<std::int16_t>(e.kind == TNoteEvent::Sustain ? n / 20 % 2 : static_cast<int>(n * 131 % 16384) - 8192);
                if (!midi.Post(e)) refused.fetch_add(1, std::memory_order_relaxed);
            }
            posted.fetch_add(100, std::memory_order_relaxed);
            next += std::chrono::milliseconds(1);
            std::this_thread::sleep_until(next);
        }
    });
    const auto buffer = std::chrono::duration<double>(frames / TBandLimitedSet::kRate);
    std::vector<float> out(static_cast<std::size_t>(frames));
    double worst = 0;
    auto next = std::chrono::steady_clock::now();
    for (auto _ : state) {
        next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(buffer);
        std::this_thread::sleep_until(next);
        std::fill(out.begin(), out.end(), 0.0f);
        const auto t0 = std::chrono::steady_clock::now();
        inst.Render(out.data(), frames);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        worst = std::max(worst, s);
        state.SetIterationTime(s);
        benchmark::DoNotOptimize(out.data());
    }
    done = true;
    flood.join();
    state.counters["worst_ms"] = worst * 1000;
    state.counters["worst_of_quarter_buffer"] = worst / (buffer.count() / 4);
    state.counters["events_per_s"] = static_cast<double>(posted.load()) / (static_cast<double>(state.iterations()) * buffer.count());
    state.counters["refused"] = static_cast<double>(refused.load());
}
BENCHMARK(Callback_UnderAMidiFlood)->Arg(256)->Iterations(700)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(Callback_UnderAMidiFlood)->Arg(2048)->Iterations(90)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return RunWithDiskAudio(argc, argv); }
