// The loop's hand-over between the window's thread and the audio callback,
// on the real sound service with SDL's disk driver: what reaches the device
// is whole periods, each one handed over, in order, switching only at period
// boundaries. Free of Qt, so that it also runs under ThreadSanitizer.
#include "preview/PreviewU.h"
#include "platform/SoundService.h"
#include "DiskAudio.h"
#include "wave/writewaveU.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using TPeriodSamples = std::vector<std::int16_t>;


// A waveform whose period has no zero sample, so silence is never content.
TPeriodSamples Period(TSpline& spline, int seed, int volume)
{
    std::int16_t wave[256];
    for (int k = 0; k < 256; ++k) wave[k] = static_cast<std::int16_t>(40 + (k * (seed + 3) + seed) % 60);
    TPeriodSamples p(kPreviewPeriod);
    preview::LoopPeriod(spline, wave, volume, p.data());
    return p;
}

// Splits what the device got into whole periods from the first non-zero
// sample on, each one of `periods` at or after the one before.
struct TPlayed {
    std::size_t last = 0, blocks = 0, switches = 0;
    std::size_t end = 0;  // where the whole periods end
};
TPlayed Played(const std::vector<std::int16_t>& out, const std::vector<TPeriodSamples>& periods)
{
    TPlayed played;
    const auto start = std::find_if(out.begin(), out.end(), [](std::int16_t v) { return v != 0; });
    played.end = static_cast<std::size_t>(start - out.begin());
    while (played.end + kPreviewPeriod <= out.size()) {
        const auto block = out.begin() + static_cast<std::ptrdiff_t>(played.end);
        std::size_t which = played.last;
        while (which < periods.size() && !std::equal(block, block + kPreviewPeriod, periods[which].begin())) ++which;
        if (which == periods.size()) break;
        played.switches += which != played.last;
        played.last = which;
        ++played.blocks;
        played.end += kPreviewPeriod;
    }
    return played;
}

TEST(LoopHandOver, TheDeviceGetsWholePeriodsInTheOrderHandedOver)
{
    const char* file = std::getenv("SDL_DISKAUDIOFILE");
    ASSERT_TRUE(file && std::string(std::getenv("SDL_AUDIODRIVER")) == "disk") << "run with SDL's disk driver";
    fs::remove(file);

    TSpline spline;
    std::vector<TPeriodSamples> periods;
    for (int i = 0; i < 400; ++i) periods.push_back(Period(spline, i, 20 + i % 80));
    for (const auto& p : periods) ASSERT_EQ(std::count(p.begin(), p.end(), 0), 0);

    TSoundService sound;
    ASSERT_TRUE(sound.StartLoop(periods[0].data(), kPreviewPeriod));
    ASSERT_TRUE(WaitForRecording(file, [&](const auto& out) { return Played(out, periods).blocks > 0; }))
        << "the loop played";
    // The window's side: changes come in bursts and pauses, as a pen makes them.
    std::mt19937 rng(7);
    for (std::size_t i = 1; i < periods.size(); ++i) {
        sound.UpdateLoop(periods[i].data(), kPreviewPeriod);
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 1500));
    }
    // Until the device has played the last period handed over, and 40 in all;
    // or until it plays something that is none of them.
    WaitForRecording(file, [&](const std::vector<std::int16_t>& out) {
        const TPlayed played = Played(out, periods);
        return (played.last == periods.size() - 1 && played.blocks > 40) || played.end + kPreviewPeriod <= out.size();
    });
    const std::uint64_t taken = sound.PeriodsTaken();
    sound.Stop();
    // Until it has played a period's length past the last whole one: silence.
    WaitForRecording(file, [&](const std::vector<std::int16_t>& out) {
        return Played(out, periods).end + kPreviewPeriod <= out.size();
    });
    sound.Shutdown();

    const auto out = ReadSamples(file);
    const TPlayed played = Played(out, periods);
    const std::size_t last = played.last;
    EXPECT_EQ(last, periods.size() - 1) << "the last period handed over was heard";
    EXPECT_GT(played.blocks, 40u);
    EXPECT_EQ(played.switches, taken) << "every period the device took began on a boundary";
    // Stopped in the middle of a period: part of it, then only silence.
    const auto tail = out.begin() + static_cast<std::ptrdiff_t>(played.end);
    const auto silence = std::find(tail, out.end(), 0);
    EXPECT_TRUE(std::equal(tail, silence, periods[last].begin())) << "a cut period is a beginning of the last one";
    EXPECT_TRUE(std::all_of(silence, out.end(), [](std::int16_t v) { return v == 0; }));
}

}  // namespace
